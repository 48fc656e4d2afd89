// What acqhost tells while it works: progress on standard error, as one
// status line redrawn in place on a terminal or as plain lines otherwise,
// and the lines on standard output that say what was done. --quiet leaves
// both out; results a command exists to print, warnings and errors stay.
#pragma once

#include <string>

#include "tools/acqhost/console/text_format.h"

namespace acqhost {

void SetQuiet(bool quiet);
bool Quiet();

// A line on standard output that says what was done (a newline is added);
// nothing with --quiet.
void Note(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(ACQHOST_PRINTF, 1, 2)))
#endif
    ;

// A command printing one JSON document on standard output sends its Note
// lines to standard error instead.
void SetNotesOnStandardError(bool onStandardError);

// A warning on standard error, also with --quiet.
void Warn(const std::string &sentence);

// The progress of one command on standard error.
class StatusLine {
  public:
    StatusLine();
    ~StatusLine();
    StatusLine(const StatusLine &) = delete;
    StatusLine &operator=(const StatusLine &) = delete;

    // Whether standard error is a terminal (and --quiet not given): then
    // Redraw draws and Line prints nothing.
    bool terminal() const { return terminal_; }
    // On a terminal: the status line, replaced by text.
    void Redraw(const std::string &text);
    // Off a terminal: text as a line of its own.
    void Line(const std::string &text);
    // Ends the status line, so that what follows starts on a line of its
    // own; the destructor does it too.
    void Finish();

  private:
    bool terminal_ = false;
    bool quiet_ = false;
    bool drawn_ = false;
    size_t width_ = 0;
};

}  // namespace acqhost
