#pragma once

// Small readers of text the tests look into: files a program wrote, and its output.

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The whole file, its bytes as they are; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The lines of `text`, without their line feeds; a last line without one counts too.
std::vector<std::string> lines(const std::string& text);

} // namespace testsupport
