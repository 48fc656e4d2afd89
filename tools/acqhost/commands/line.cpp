// acqhost line: a snap and one run of one line, printed.

#include "tools/acqhost/commands/line.h"

#include <stdint.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "plugin/entry_points.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/console/json_output.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

void AddLineFlags(CLI::App *c, LineOptions *o) {
    c->description("snap, then print a run of one line");
    c->add_option("--line", o->line, "line number")
        ->check(WholeNumber(0, UINT32_MAX))
        ->capture_default_str();
    c->add_option("--start", o->start, "first pixel")
        ->check(WholeNumber(0, INT32_MAX))
        ->capture_default_str();
    c->add_option("--count", o->count, "number of pixels (clipped to the line)")
        ->check(WholeNumber(1, INT32_MAX))
        ->capture_default_str();
    c->add_flag("--decimal", o->decimal, "decimal instead of hex");
    c->add_flag("--eight-bit", o->eightBit, "8-bit view (control code 13)");
    c->add_flag("--json", o->json,
                "one JSON document: the run's place, its pixel size and the values read (a "
                "colour pixel as its three bytes)");
}

namespace {

std::string Hex(uint32_t value, int digits) {
    char text[16];
    snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

}  // namespace

int RunLine(const GlobalOptions &global, const LineOptions &o) {
    Session s(global);
    if (!s.Start() || !s.Open()) return kExitFailed;
    Plugin &p = s.plugin();
    s.ApplySwitches(o.eightBit, false);
    // The frame's size is known once the board is open: a run outside it is
    // bad input, refused before the snap.
    const int32_t width = s.Control(kControlWidth);
    const int32_t height = s.Control(kControlHeight);
    if (o.line >= static_cast<uint32_t>(height) || o.start >= width || o.count <= 0) {
        Session::Fail("line " + std::to_string(o.line) + " from pixel " + std::to_string(o.start) +
                      " lies outside the " + std::to_string(width) + " x " +
                      std::to_string(height) + " frame (lines 0 to " + std::to_string(height - 1) +
                      ", pixels 0 to " + std::to_string(width - 1) +
                      "); AcqGetLine would write nothing");
        return kExitUsage;
    }
    const size_t shown = s.Shown();
    p.AcqSnap();
    if (!s.CheckQuiet(shown, "the snap")) return kExitFailed;
    const int32_t depth = o.eightBit ? 8 : s.Control(kControlDepth);
    const int bytes = depth == 8 ? 1 : depth <= 16 ? 2 : 3;
    const int32_t count = std::min(o.count, width - o.start);
    // AcqGetLine writes no more than the line holds from start on.
    std::vector<uint8_t> buffer(static_cast<size_t>(count) * static_cast<size_t>(bytes), 0);
    p.AcqGetLine(o.start, o.line, count, buffer.data());
    if (ReplayDiverged()) return kExitFailed;
    if (o.json) {
        nlohmann::json values = nlohmann::json::array();
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t *px = buffer.data() + static_cast<size_t>(i) * static_cast<size_t>(bytes);
            if (bytes == 3) {
                values.push_back({px[0], px[1], px[2]});
            } else {
                values.push_back(bytes == 1 ? px[0] : static_cast<uint32_t>(px[0] | px[1] << 8));
            }
        }
        PrintJson({{"command", "line"},
                   {"line", o.line},
                   {"start", o.start},
                   {"count", count},
                   {"frameWidth", width},
                   {"frameHeight", height},
                   {"depth", depth},
                   {"eightBitView", o.eightBit},
                   {"pixelBytes", bytes},
                   {"values", values}});
        s.Close();
        return kExitOk;
    }
    printf("line %u, pixels %d to %d, %s:\n", o.line, static_cast<int>(o.start),
           static_cast<int>(o.start + count - 1),
           bytes == 1   ? "1 byte each"
           : bytes == 2 ? "16-bit words"
                        : "3 bytes each (byte 0 first)");
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *px = buffer.data() + static_cast<size_t>(i) * static_cast<size_t>(bytes);
        std::string value;
        if (bytes == 3) {
            value = o.decimal ? std::to_string(px[0]) + "," + std::to_string(px[1]) + "," +
                                    std::to_string(px[2])
                              : Hex(px[0], 2) + Hex(px[1], 2) + Hex(px[2], 2);
        } else {
            const uint32_t v = bytes == 1 ? px[0] : static_cast<uint32_t>(px[0] | px[1] << 8);
            value = o.decimal ? std::to_string(v) : Hex(v, bytes * 2);
        }
        text += value;
        text += (i + 1) % 16 == 0 || i + 1 == count ? "\n" : " ";
    }
    fputs(text.c_str(), stdout);
    s.Close();
    return kExitOk;
}

}  // namespace acqhost
