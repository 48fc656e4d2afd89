// The shared journal and fault registry of the stand-ins. Recording and
// counting allocate; where memory runs out, a line or a fault is left out
// and a call counts as not to fail, rather than anything being thrown.

#include "simulator/trace/simtrace.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Entry {
    std::string source;
    std::string line;
};

struct Fault {
    // The number counts from the last reset, not from when the fault was registered.
    uint32_t nth;  // absolute call number that fails, 0: every call
    uint32_t status;
};

struct TraceState {
    bool enabled = true;
    std::vector<Entry> journal;
    std::map<std::string, uint32_t, std::less<>> calls;  // found by name without a copy
    // One function can have several faults pending at once, such as its second and its fifth call.
    std::multimap<std::string, Fault> faults;
    SimTraceListener listener = nullptr;
    void *listenerContext = nullptr;
};

TraceState &State() {
    static TraceState *state = new TraceState;  // outlives every static destructor
    return *state;
}

}  // namespace

// Counts and faults go together, since a fault's stored number only has meaning against the
// running count. The enabled flag and the listener stay as they were.
void simtrace_reset(void) {
    TraceState &state = State();
    state.journal.clear();
    state.calls.clear();
    state.faults.clear();
}

void simtrace_clear_journal(void) { State().journal.clear(); }

void simtrace_set_enabled(int enabled) { State().enabled = enabled != 0; }

int simtrace_journaling(void) {
    const TraceState &state = State();
    return state.enabled || state.listener != nullptr ? 1 : 0;
}

void simtrace_record(const char *source, const char *line) {
    TraceState &state = State();
    // The listener runs ahead of the enabled check, so it receives lines even while the journal is
    // switched off.
    if (state.listener != nullptr) {
        state.listener(source, line, state.listenerContext);
    }
    if (!state.enabled) {
        return;
    }
    simtrace::NoThrow(false, [&] {
        state.journal.push_back(Entry{source, line});
        return true;
    });
}

size_t simtrace_count(void) { return State().journal.size(); }

// The pointer leads into the journal's own string, so a later record or clear can invalidate it;
// copy the text to keep it. An index past the end gives null.
const char *simtrace_line(size_t index) {
    const TraceState &state = State();
    return index < state.journal.size() ? state.journal[index].line.c_str() : nullptr;
}

const char *simtrace_source(size_t index) {
    const TraceState &state = State();
    return index < state.journal.size() ? state.journal[index].source.c_str() : nullptr;
}

void simtrace_set_listener(SimTraceListener listener, void *context) {
    State().listener = listener;
    State().listenerContext = context;
}

void simtrace_get_listener(SimTraceListener *listener, void **context) {
    if (listener != nullptr) *listener = State().listener;
    if (context != nullptr) *context = State().listenerContext;
}

void simtrace_fail(const char *function, uint32_t nth, uint32_t status) {
    TraceState &state = State();
    simtrace::NoThrow(false, [&] {
        const uint32_t made = state.calls[function];
        // Turns a relative number into an absolute one: with 3 calls made, nth 2 is stored as 5,
        // so the fifth call fails. Zero stays zero and matches every call.
        state.faults.emplace(function, Fault{nth == 0 ? 0 : made + nth, status});
        return true;
    });
}

// Call counts survive, so faults registered afterwards are still numbered from the calls already
// made.
void simtrace_clear_faults(void) { State().faults.clear(); }

int simtrace_should_fail(const char *function, uint32_t *status) {
    TraceState &state = State();
    return simtrace::NoThrow(0, [&] {
        auto counted = state.calls.find(std::string_view(function));
        if (counted == state.calls.end()) counted = state.calls.emplace(function, 0).first;
        // Counted even when no fault is registered, because simtrace_fail works out its absolute
        // numbers from this count.
        const uint32_t call = ++counted->second;
        // Leaving here spares building the std::string key that the fault lookup needs.
        if (state.faults.empty()) {
            return 0;
        }
        auto range = state.faults.equal_range(function);
        // Among matching faults the one registered first supplies the status. A match is not
        // removed, so a fault with nth 0 keeps failing calls until the faults are cleared.
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second.nth == 0 || it->second.nth == call) {
                if (status != nullptr) *status = it->second.status;
                return 1;
            }
        }
        return 0;
    });
}

// Refused calls are included, as counting comes before the fault check; a name never asked about
// gives 0.
uint32_t simtrace_calls(const char *function) {
    const TraceState &state = State();
    auto it = state.calls.find(std::string_view(function));
    return it == state.calls.end() ? 0 : it->second;
}
