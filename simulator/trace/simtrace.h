// The stand-ins' shared journal and fault seam. Every call into the
// simulated board, host image library and Windows services is recorded here
// in call order, one compact line per call ("FgOpenBoard(*,*,1)=0"), and
// every call first asks here whether it is to fail.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(SIMTRACE_BUILDING)
#define SIMTRACE_API __declspec(dllexport)
#else
#define SIMTRACE_API __declspec(dllimport)
#endif
#else
#define SIMTRACE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Journal. None of these throws: where memory runs out, a line or a fault
// is left out and a call counts as not to fail.
// Forgets the journal, the faults and the call counts.
SIMTRACE_API void simtrace_reset(void);
// Forgets the journal lines only.
SIMTRACE_API void simtrace_clear_journal(void);
// Off: nothing is journaled (benchmarks, soak); a listener still hears.
SIMTRACE_API void simtrace_set_enabled(int enabled);
// Nonzero while lines are recorded or a listener takes them; off, calls skip
// formatting their lines, so the stand-ins cost next to nothing per call.
SIMTRACE_API int simtrace_journaling(void);
// Hands the line to the listener and, while enabled, appends it to the
// journal under its source.
SIMTRACE_API void simtrace_record(const char *source, const char *line);
// The number of journal lines.
SIMTRACE_API size_t simtrace_count(void);
// A journal line and its source ("board", "host" or "windows"); null past
// the end.
SIMTRACE_API const char *simtrace_line(size_t index);
SIMTRACE_API const char *simtrace_source(size_t index);
// Called with every line as it is recorded (tools print the trace live);
// it must not throw.
typedef void (*SimTraceListener)(const char *source, const char *line, void *context);
SIMTRACE_API void simtrace_set_listener(SimTraceListener listener, void *context);
// The listener set now and its context (null, null when none), so that a
// tool can listen for a while and hand every line on to it.
SIMTRACE_API void simtrace_get_listener(SimTraceListener *listener, void **context);

// Faults: the nth call (from 1, counted from now) of a function, or every
// call when nth is 0, fails with the given status (or result).
SIMTRACE_API void simtrace_fail(const char *function, uint32_t nth, uint32_t status);
SIMTRACE_API void simtrace_clear_faults(void);
// Counts the call; nonzero with *status set when it is to fail.
SIMTRACE_API int simtrace_should_fail(const char *function, uint32_t *status);
// How often a function asked whether it is to fail since the last reset.
SIMTRACE_API uint32_t simtrace_calls(const char *function);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <exception>
#include <string>
#include <vector>

namespace simtrace {

// The journal lines of one source (all sources when source is null).
inline std::vector<std::string> Lines(const char *source = nullptr) {
    std::vector<std::string> lines;
    const size_t count = simtrace_count();
    for (size_t i = 0; i < count; ++i) {
        if (source == nullptr || std::string(simtrace_source(i)) == source) {
            lines.emplace_back(simtrace_line(i));
        }
    }
    return lines;
}

// Answers what work answers, or failure should it throw. The stand-ins
// throw only for want of memory (exhausted, or past a library's cap), and a
// library answers that with its failure value: no exception leaves a
// library function.
template <typename Answer, typename Work>
Answer NoThrow(Answer failure, Work &&work) noexcept {
    try {
        return work();
    } catch (const std::exception &) {
        return failure;
    }
}

// One library call: its name, which the fault seam and the journal go by,
// and its journal line (name, arguments, result). Never throws: a line that
// cannot be formatted for want of memory is left out of the journal.
class Call {
  public:
    explicit Call(const char *name) noexcept : name_(name), active_(simtrace_journaling() != 0) {
        Append([&] {
            text_ = name;
            text_ += '(';
        });
    }
    const char *Name() const noexcept { return name_; }
    Call &Arg(uint64_t value) noexcept {
        Append([&] { Separate(std::to_string(value)); });
        return *this;
    }
    Call &Signed(int64_t value) noexcept {
        Append([&] { Separate(std::to_string(value)); });
        return *this;
    }
    Call &Ptr(const void *address) noexcept {
        Append([&] { Separate(address == nullptr ? "0" : "*"); });
        return *this;
    }
    Call &Text(const char *text) noexcept {
        Append([&] { Separate('"' + std::string(text == nullptr ? "" : text) + '"'); });
        return *this;
    }
    void Result(const char *source, uint64_t value) noexcept {
        Finish(source, [&] { return std::to_string(value); });
    }
    void SignedResult(const char *source, int64_t value) noexcept {
        Finish(source, [&] { return std::to_string(value); });
    }
    void PtrResult(const char *source, const void *address) noexcept {
        Finish(source, [&] { return std::string(address == nullptr ? "0" : "*"); });
    }
    void NoResult(const char *source) noexcept {
        Append([&] { text_ += ')'; });
        if (active_) simtrace_record(source, text_.c_str());
    }

  private:
    template <typename Format>
    void Append(Format format) noexcept {
        if (!active_) return;
        try {
            format();
        } catch (const std::exception &) {
            active_ = false;
        }
    }
    void Separate(const std::string &argument) {
        if (!first_) text_ += ',';
        first_ = false;
        text_ += argument;
    }
    template <typename Format>
    void Finish(const char *source, Format result) noexcept {
        Append([&] {
            text_ += ")=";
            text_ += result();
        });
        if (active_) simtrace_record(source, text_.c_str());
    }

    const char *name_;
    bool active_;
    std::string text_;
    bool first_ = true;
};

}  // namespace simtrace
#endif
