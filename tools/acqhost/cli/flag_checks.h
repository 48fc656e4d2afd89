// Checks of numeric flags whose refusals name the real bounds: "must be a
// whole number from 0 to 4294967295 (it is -1)" rather than the largest
// double.
#pragma once

#include <stdint.h>

#include <CLI/CLI.hpp>
#include <string>

namespace acqhost {

// A whole number from low to high, written in decimal or as 0x hex.
CLI::Validator WholeNumber(int64_t low, int64_t high);
// A number (fractions allowed) from low to high; high < 0: no upper bound.
// aboveLow: low itself is refused.
CLI::Validator Number(double low, double high, bool aboveLow = false);

// A file that exists (its name in UTF-8 on every build); CLI11's own check
// reads the name in the ANSI code page on Windows.
CLI::Validator ExistingFile();

// The lowest rate acqhost paces anything by: once in 100 s.
constexpr double kLowestRate = 0.01;
// A rate per second from kLowestRate to high; zeroMeans, when given, lets 0
// through with that meaning ("as fast as it can").
CLI::Validator Rate(double high, const char *zeroMeans = nullptr);

// --prefix: a file-name prefix, no path: / \ and .. refused (on Windows :
// too, which names a drive or a stream).
std::string FileNamePrefixRefusal(const std::string &text);
CLI::Validator FileNamePrefix();
// --stack: a file inside --output-dir: no absolute path, no .. part.
std::string InsideFolderRefusal(const std::string &text);
CLI::Validator InsideFolder();

// --select FAMILY:NUMBER: two whole numbers from 0 to 4294967295 (decimal
// or 0x hex); false for anything else.
bool ParseBoardPick(const std::string &text, uint32_t *family, uint32_t *number);
CLI::Validator BoardPick();

// The sentence either check gives for text, empty when it passes (tests
// and the board flags share it).
std::string WholeNumberRefusal(const std::string &text, int64_t low, int64_t high);

}  // namespace acqhost
