// The JSON documents commands print: one on standard output, its numbers
// with the digits they need.
#pragma once

#include <stdio.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace acqhost {

// Seconds rounded to microseconds: printed in their shortest form they
// carry at most six decimals, never a binary fraction's tail.
inline double JsonSeconds(double seconds) { return std::round(seconds * 1e6) / 1e6; }

// A rate (per second) rounded to thousandths.
inline double JsonRate(double perSecond) { return std::round(perSecond * 1e3) / 1e3; }

// The document on standard output, indented; text that is not UTF-8 (a
// vendor text of another library) replaced, not thrown.
inline void PrintJson(const nlohmann::json &document) {
    printf("%s\n", document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    fflush(stdout);
}

}  // namespace acqhost
