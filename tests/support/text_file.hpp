#pragma once

// Small helpers for the text the tests handle: files a program wrote, its output, and bytes
// spelled out in hex digits (for a fixture's command line, or a message that must show them).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The whole file, its bytes as they are; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The lines of `text`, without their line feeds; a last line without one counts too.
std::vector<std::string> lines(const std::string& text);

// Each byte of `bytes` as two lower-case hex digits.
std::string hex(std::string_view bytes);

// The bytes that pairs of hex digits spell (what hex() gives, or a capture's dump); a digit
// left over at the end is dropped.
std::string fromHex(std::string_view digits);

} // namespace testsupport
