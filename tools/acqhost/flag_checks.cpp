/// \file
/// \brief Numeric flag checks that state their bounds.

#include "tools/acqhost/flag_checks.h"

#include <errno.h>
#include <stdlib.h>

#include <cmath>

namespace acqhost {
namespace {

// Formats bounds compactly for refusals, so 3600.0 reads "3600". The checks return an empty string
// to accept and a sentence to refuse, which is what a CLI11 validator expects. Each validator
// captures its bounds by value and so outlives the call that made it.
std::string Shown(double value) {
    char text[64];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string WholeNumberRefusal(const std::string &text, int64_t low, int64_t high) {
    const std::string bounds =
        "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    // strtoll sets errno on overflow but does not clear it, so an older ERANGE would refuse a good
    // number.
    errno = 0;
    char *end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 0);
    if (text.empty() || end == text.c_str() || *end != 0) {
        return bounds + " (it is \"" + text + "\")";
    }
    // An overflowing text is clamped to the nearest long long, which could pass a bound that wide;
    // ERANGE catches it.
    if (errno == ERANGE || value < low || value > high) return bounds + " (it is " + text + ")";
    return "";
}

CLI::Validator WholeNumber(int64_t low, int64_t high) {
    return CLI::Validator(
        [low, high](std::string &text) { return WholeNumberRefusal(text, low, high); },
        "[" + std::to_string(low) + " to " + std::to_string(high) + "]");
}

CLI::Validator Number(double low, double high, bool aboveLow) {
    std::string bounds = aboveLow ? "above " + Shown(low) : Shown(low) + " or more";
    if (high >= 0) {
        bounds = aboveLow ? "above " + Shown(low) + " and at most " + Shown(high)
                          : "from " + Shown(low) + " to " + Shown(high);
    }
    return CLI::Validator(
        [low, high, aboveLow, bounds](std::string &text) -> std::string {
            char *end = nullptr;
            const double value = strtod(text.c_str(), &end);
            // strtod also accepts "inf" and "nan"; isfinite turns them away, and they are quoted
            // like other text that is no number.
            const bool number =
                !text.empty() && end != text.c_str() && *end == 0 && std::isfinite(value);
            const bool inside =
                number && (aboveLow ? value > low : value >= low) && (high < 0 || value <= high);
            if (inside) return "";
            return "must be a number " + bounds + " (it is " + (number ? "" : "\"") + text +
                   (number ? "" : "\"") + ")";
        },
        "[" + bounds + "]");
}

}  // namespace acqhost
