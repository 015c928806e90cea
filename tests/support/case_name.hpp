#pragma once

// Names for the cases of a parameterised test, made from the label each case carries: GoogleTest
// takes only letters, digits and underscores in a name.

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// `label` with every character that is neither a letter nor a digit turned into '_'.
inline std::string caseName(std::string_view label) {
    std::string name;
    for (char c : label) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// INSTANTIATE_TEST_SUITE_P's name generator for cases with a `label` member.
struct LabelName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return caseName(info.param.label);
    }
};

} // namespace testsupport
