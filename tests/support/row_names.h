// Test names for the rows of parameterised tests, from each row's `name`.
#pragma once

#include <ctype.h>

#include <string>

namespace row_names {

// A table row's name as a test name: every run of characters outside
// [A-Za-z0-9] becomes one '_' ("0: width" is "0_width").
inline std::string RowName(const std::string &text) {
    std::string name;
    for (char c : text) {
        if (isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// The name generator of a parameterised test whose rows have a `name`.
struct NamedRow {
    template <typename Info>
    std::string operator()(const Info &info) const {
        return RowName(info.param.name);
    }
};

}  // namespace row_names
