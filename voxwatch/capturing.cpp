/*
 * Hands the decision's line to stdio by its explicit byte count.
 */
#include "capturing.hpp"

#include <cstdio>

namespace voxwatch {

void writeLine(bool on) {
    const std::string_view line = outputLine(on);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

} // namespace voxwatch
