// acqhost view on the command line.

#include "tools/acqhost/commands/view/view_command.h"

#include <stdio.h>

#include <charconv>

#include <CLI/CLI.hpp>

#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/cli/format_flags.h"
#include "tools/acqhost/cli/limits.h"

namespace acqhost {

// Declares the command line of the view: the help text of its keys, three parsers for paired
// values such as 1280x960 or 3:1, and the function that binds each flag to a field of ViewOptions.
// The parsers write their outputs only on success. The flags use them merely to accept or refuse
// the text: the option keeps the string, so whoever needs the numbers parses it again.
// ParseLevelLimits builds on ParseDialogPick, and the key text becomes the footer of the help.
const char kViewKeys[] =
    "  space       freeze (AcqFreeze) and resume (AcqStart)\n"
    "  s           save the frame on screen into --save-dir, as snap writes frames (--format)\n"
    "  v           switch the 8-bit view (control code 13)\n"
    "  t           switch the external trigger (control code 12)\n"
    "  i           integrate --integrate frames (AcqAdd), progress in the window; show the mean\n"
    "  b           the board-selection dialog (control code 21)\n"
    "  r           grey above 8 bits: automatic levels (percentiles), the depth's full range,\n"
    "              or the manual levels, in turn\n"
    "  [ ]         manual levels: move the low limit down, up\n"
    "  { }         manual levels: move the high limit down, up\n"
    "  h           show or hide the histogram (the levels marked)\n"
    "  l           the histogram on a log or a linear scale\n"
    "  z           saturation: samples at the depth's maximum red, at 0 blue\n"
    "  c           a crosshair through the cursor\n"
    "  p           profiles of the row and the column through the cursor (raw values)\n"
    "  wheel, + -  zoom about the cursor (+ and - about the middle of the window)\n"
    "  drag        pan; a click says the pixel's value on standard output\n"
    "  f           fit the frame to the window or show it 1:1\n"
    "  1           1:1\n"
    "  arrow keys  pan\n"
    "  ?, F1       show or hide the keys\n"
    "  q, Esc      end\n";

bool ParseViewArea(const std::string &text, int32_t *width, int32_t *height) {
    unsigned w = 0, h = 0;
    char tail = 0;
    // The %c is there to catch trailing text: "1280x960" converts two fields and passes,
    // "1280x960p" converts three and is refused. Empty text converts none.
    if (sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 16384 ||
        h > 16384) {
        return false;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

// Reads with from_chars, which takes neither leading blanks nor a plus sign and reports a number
// too large for 32 bits as an error, so all of these are refused. "3:1" gives family 3 and number
// 1.
bool ParseDialogPick(const std::string &text, uint32_t *family, uint32_t *number) {
    const char *end = text.data() + text.size();
    uint32_t f = 0, n = 0;
    const auto first = std::from_chars(text.data(), end, f);
    // The end is tested before the character is read, so a lone "3" is refused without looking
    // beyond the text.
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ':') return false;
    const auto second = std::from_chars(first.ptr + 1, end, n);
    // The second number has to use up the rest: "3:" has no digits and fails, "3:1x" stops before
    // the end and fails.
    if (second.ec != std::errc() || second.ptr != end) return false;
    *family = f;
    *number = n;
    return true;
}

// The form is the same pair of numbers with a colon, so "100:4000" passes while "100:100" fails.
// Low needs no upper check of its own, being below a high that is at most 65535.
bool ParseLevelLimits(const std::string &text, uint32_t *low, uint32_t *high) {
    uint32_t l = 0, h = 0;
    if (!ParseDialogPick(text, &l, &h) || l >= h || h > 65535) return false;
    *low = l;
    *high = h;
    return true;
}

// CLI11 stores the parsed values through references to these fields, so options must live until
// parsing is done. Defaults shown in the help are read from the fields at this point; set them
// before the call.
void AddViewFlags(CLI::App *c, ViewOptions *options) {
    ViewOptions &o = *options;
    c->description("live acquisition in a window: the frames as they come, with a status line");
    c->add_option("--frames", o.frames,
                  "end after this many frame copies, shown or failed (exit 1 when any failed; "
                  "default: run until q)");
    c->add_option("--screenshot", o.screenshot, "at the end, write what the window shows as PNG")
        ->check(RefuseStandardOutput);
    c->add_option("--frame-file", o.frameFile,
                  "at the end, write the frame shown as snap writes frames (the format by "
                  "--format or the name)")
        ->check(RefuseStandardOutput);
    c->add_option("--save-dir", o.saveDir, "folder for the frames 's' saves")
        ->capture_default_str();
    AddFormatFlags(c, &o.file);
    c->add_option("--rate", o.rate, "display frames per second at most (0: as fast as it can)")
        ->check(Rate(1000, "as fast as it can"))
        ->capture_default_str();
    c->add_option("--integrate", o.integrateFrames, "frames the 'i' key integrates")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    c->add_option("--window", o.window,
                  "the largest frame area, WIDTHxHEIGHT (default 1280x960); larger frames are fit")
        ->check(
            [](const std::string &text) {
                // A CLI11 check returns an empty string to accept and the message to refuse. The
                // two numbers are dropped here.
                int32_t w = 0, h = 0;
                return ParseViewArea(text, &w, &h)
                           ? std::string()
                           : "give the frame area as WIDTHxHEIGHT, 16 to 16384 each";
            },
            "WIDTHxHEIGHT");
    c->add_option("--title", o.title,
                  "the window's title, which the first status line follows (to tell windows "
                  "apart)")
        ->capture_default_str();
    // The option is kept because --levels excludes it further down, which makes giving both an
    // error. It must therefore be added before --levels.
    CLI::Option *fullRange = c->add_flag(
        "--full-range", o.fullRange,
        "start with the full range of the depth (key r; the board's own depth where the "
        "simulated board reports it)");
    // The limit of 49 leaves at least 2 percent of the samples between the two ends.
    c->add_option("--levels-ignore", o.levelsIgnore,
                  "automatic levels: the percent of samples left out at each end (the frame "
                  "stamp's bytes are never counted)")
        ->check(CLI::Range(0.0, 49.0))
        ->capture_default_str();
    c->add_option("--levels", o.levels, "start with manual levels LOW:HIGH (keys [ ] { })")
        ->check(
            [](const std::string &text) {
                uint32_t low = 0, high = 0;
                return ParseLevelLimits(text, &low, &high)
                           ? std::string()
                           : "give the levels as LOW:HIGH, two whole numbers, LOW below HIGH, "
                             "HIGH at most 65535";
            },
            "LOW:HIGH")
        ->excludes(fullRange);
    // The field's 0, meaning a size taken from the display, lies outside the accepted range: it is
    // reached only by leaving the flag out.
    c->add_option("--font-scale", o.fontScale,
                  "the size of the text, 1 to 4 (default: from the display's height, 1 up to "
                  "1999 pixels)")
        ->check(CLI::Range(1, 4));
    c->add_flag("--histogram", o.histogram, "start with the histogram shown (key h)");
    c->add_flag("--eight-bit", o.eightBit, "start in the 8-bit view (key v)");
    c->add_flag("--external-trigger", o.externalTrigger,
                "start with the external trigger switched on (key t)");
    c->add_option("--dialog-picks", o.dialogPicks,
                  "the simulated board's selection dialog (key b) picks the installed board "
                  "FAMILY:NUMBER instead of being cancelled")
        ->check(
            [](const std::string &text) {
                uint32_t family = 0, number = 0;
                return ParseDialogPick(text, &family, &number)
                           ? std::string()
                           : "give the board as FAMILY:NUMBER, two whole numbers";
            },
            "FAMILY:NUMBER");
    c->footer(std::string("Keys in the window:\n") + kViewKeys);
}

}  // namespace acqhost
