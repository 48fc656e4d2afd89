// Numeric flag checks that state their bounds.

#include "tools/acqhost/cli/flag_checks.h"

#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tools/acqhost/files/file_replace.h"

namespace acqhost {
namespace {

// Turns the text of a flag into either an empty string, which CLI11 takes as a pass, or a sentence
// that states the bounds and quotes what was given. The validators are thin wrappers: their
// lambdas capture the bounds by value, because they run long after the function that made them has
// returned, and none changes the text. Where a check is also needed outside CLI11, its sentence
// comes from a plain Refusal function that the validator calls. Bounds are printed with %g, so
// 0.01 and 1000 appear without trailing zeros.
std::string Shown(double value) {
    char text[64];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string WholeNumberRefusal(const std::string &text, int64_t low, int64_t high) {
    const std::string bounds =
        "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    char *end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 0);
    // Catches text without digits and text with a tail, such as "12x". It is shown in quotes,
    // whereas a real number out of bounds is shown bare.
    if (text.empty() || end == text.c_str() || *end != 0) {
        return bounds + " (it is \"" + text + "\")";
    }
    // On overflow strtoll returns the nearest limit, which could lie within the bounds; ERANGE
    // tells the two apart.
    if (errno == ERANGE || value < low || value > high) return bounds + " (it is " + text + ")";
    return "";
}

CLI::Validator WholeNumber(int64_t low, int64_t high) {
    return CLI::Validator(
        [low, high](std::string &text) { return WholeNumberRefusal(text, low, high); },
        "[" + std::to_string(low) + " to " + std::to_string(high) + "]");
}

// Number(0, 5, true) reads "above 0 and at most 5", and Number(0, -1) reads "0 or more".
CLI::Validator Number(double low, double high, bool aboveLow) {
    std::string bounds = aboveLow ? "above " + Shown(low) : Shown(low) + " or more";
    if (high >= 0) {
        bounds = aboveLow ? "above " + Shown(low) + " and at most " + Shown(high)
                          : "from " + Shown(low) + " to " + Shown(high);
    }
    return CLI::Validator(
        [low, high, aboveLow, bounds](std::string &text) -> std::string {
            char *end = nullptr;
            // strtod also accepts "inf" and "nan" and turns 1e999 into infinity; isfinite refuses
            // all three.
            const double value = strtod(text.c_str(), &end);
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

CLI::Validator ExistingFile() {
    return CLI::Validator(
        [](std::string &text) -> std::string {
            // With an error_code status reports a failure instead of throwing out of the
            // validator.
            std::error_code asked;
            const std::filesystem::file_status status =
                std::filesystem::status(PathOf(text), asked);
            if (!std::filesystem::exists(status)) return "File does not exist: " + text;
            if (std::filesystem::is_directory(status))
                return "File is actually a directory: " + text;
            return "";
        },
        "FILE");
}

// Splits at the first colon: "32:1" gives 32 and 1, while "32:1:2" fails because "1:2" is no whole
// number. The outputs are written only on success.
bool ParseBoardPick(const std::string &text, uint32_t *family, uint32_t *number) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string first = text.substr(0, colon);
    const std::string second = text.substr(colon + 1);
    // The range makes the casts below lossless. The sign tests refuse "-0" and "+5", which the
    // range alone would let through; they come after the checks that refuse an empty half.
    if (!WholeNumberRefusal(first, 0, UINT32_MAX).empty() ||
        !WholeNumberRefusal(second, 0, UINT32_MAX).empty() || first[0] == '-' || second[0] == '-' ||
        first[0] == '+' || second[0] == '+') {
        return false;
    }
    *family = static_cast<uint32_t>(strtoull(first.c_str(), nullptr, 0));
    *number = static_cast<uint32_t>(strtoull(second.c_str(), nullptr, 0));
    return true;
}

CLI::Validator BoardPick() {
    return CLI::Validator(
        [](std::string &text) -> std::string {
            uint32_t family = 0, number = 0;
            if (ParseBoardPick(text, &family, &number)) return "";
            return "must be FAMILY:NUMBER, two whole numbers from 0 to 4294967295, e.g. 32:1 "
                   "(it is \"" +
                   text + "\")";
        },
        "FAMILY:NUMBER");
}

CLI::Validator Rate(double high, const char *zeroMeans) {
    std::string bounds = "from " + Shown(kLowestRate) + " to " + Shown(high) + " per second";
    if (zeroMeans != nullptr)
        bounds = "0 (" + std::string(zeroMeans) + ") or a number " + bounds;
    else
        bounds = "a number " + bounds;
    const bool zeroAllowed = zeroMeans != nullptr;
    return CLI::Validator(
        [high, zeroAllowed, bounds](std::string &text) -> std::string {
            char *end = nullptr;
            const double value = strtod(text.c_str(), &end);
            const bool number =
                !text.empty() && end != text.c_str() && *end == 0 && std::isfinite(value);
            // Zero is a case of its own: 0.005 is refused even where 0 is allowed.
            const bool inside =
                number && ((value >= kLowestRate && value <= high) || (zeroAllowed && value == 0));
            if (inside) return "";
            return "must be " + bounds + " (it is " + (number ? "" : "\"") + text +
                   (number ? "" : "\"") + ")";
        },
        "[" + bounds + "]");
}

// Looks for ".." anywhere, so "a..b" is refused too; InsideFolderRefusal objects only to a whole
// part.
std::string FileNamePrefixRefusal(const std::string &text) {
#if defined(_WIN32)
    const char *const kRefused = "/\\:";
    const char *const kSaid = "/, \\ or :";
#else
    const char *const kRefused = "/\\";
    const char *const kSaid = "/ or \\";
#endif
    if (text.find_first_of(kRefused) == std::string::npos && text.find("..") == std::string::npos) {
        return "";
    }
    return "must be the start of a file name, without " + std::string(kSaid) +
           " and without .. (it is " + text + "); give the folder as --output-dir";
}

CLI::Validator FileNamePrefix() {
    return CLI::Validator([](std::string &text) { return FileNamePrefixRefusal(text); },
                          "[a file-name prefix]");
}

std::string InsideFolderRefusal(const std::string &text) {
    bool outside = text.empty() ? false : text[0] == '/' || text[0] == '\\';
    // A drive such as "C:" is refused on every platform.
    outside = outside || (text.size() >= 2 && text[1] == ':');
    size_t start = 0;
    // Walks the parts between separators: "a/../b" gives "a", then "..", and stops there. An empty
    // text has one empty part and passes.
    while (!outside && start <= text.size()) {
        const size_t end = std::min(text.find_first_of("/\\", start), text.size());
        outside = text.compare(start, end - start, "..") == 0;
        start = end + 1;
    }
    if (!outside) return "";
    return "must name a file inside --output-dir, without a root, a drive or a .. part (it is " +
           text + "); give the folder as --output-dir";
}

CLI::Validator InsideFolder() {
    return CLI::Validator([](std::string &text) { return InsideFolderRefusal(text); },
                          "[a file in --output-dir]");
}

}  // namespace acqhost
