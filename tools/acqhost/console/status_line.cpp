// Progress and notes, and whether they are shown.

#include "tools/acqhost/console/status_line.h"
#include "tools/acqhost/session/record_replay.h"

#include <stdarg.h>
#include <stdio.h>

#if defined(_WIN32)
#include <io.h>
#define ACQHOST_ISATTY _isatty
#define ACQHOST_FILENO _fileno
#else
#include <unistd.h>
#define ACQHOST_ISATTY isatty
#define ACQHOST_FILENO fileno
#endif

namespace acqhost {
namespace {

bool quiet = false;
bool notesOnStandardError = false;

}  // namespace

void SetQuiet(bool q) { quiet = q; }
bool Quiet() { return quiet; }

void SetNotesOnStandardError(bool onStandardError) { notesOnStandardError = onStandardError; }

void Note(const char *format, ...) {
    if (quiet || ReplayDiverged()) return;
    FILE *const to = notesOnStandardError ? stderr : stdout;
    va_list args;
    va_start(args, format);
    vfprintf(to, format, args);
    va_end(args);
    fputc('\n', to);
    // Seen as it happens also through a pipe.
    fflush(to);
}

void Warn(const std::string &sentence) {
    if (ReplayDiverged()) return;
    fprintf(stderr, "acqhost: warning: %s\n", sentence.c_str());
}

StatusLine::StatusLine()
    : terminal_(!quiet && ACQHOST_ISATTY(ACQHOST_FILENO(stderr)) != 0), quiet_(quiet) {}

StatusLine::~StatusLine() { Finish(); }

void StatusLine::Redraw(const std::string &text) {
    if (!terminal_ || ReplayDiverged()) return;
    // Blanks over what a longer line before left.
    const size_t pad = width_ > text.size() ? width_ - text.size() : 0;
    fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    fflush(stderr);
    width_ = text.size();
    drawn_ = true;
}

void StatusLine::Line(const std::string &text) {
    if (terminal_ || quiet_ || ReplayDiverged()) return;
    fprintf(stderr, "%s\n", text.c_str());
    fflush(stderr);
}

void StatusLine::Finish() {
    if (!drawn_) return;
    fputc('\n', stderr);
    fflush(stderr);
    drawn_ = false;
    width_ = 0;
}

}  // namespace acqhost
