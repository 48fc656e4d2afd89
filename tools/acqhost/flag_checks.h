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

// The sentence either check gives for text, empty when it passes (tests
// and the board flags share it).
std::string WholeNumberRefusal(const std::string &text, int64_t low, int64_t high);

}  // namespace acqhost
