#pragma once

// The text side of focusline's output: the escaping of a value, the length limits and the
// layout of the record line, and the one write of a line to standard output.

#include <cstddef>
#include <string>
#include <string_view>

namespace focusline {

inline constexpr std::size_t nameLimit = 200;  // characters of the name that are written
inline constexpr std::size_t titleLimit = 500; // characters of the title that are written

// The line written when no application is frontmost.
inline constexpr std::string_view emptyObjectLine = "{}";

// The JSON string content of `text` (well-formed UTF-8), without the surrounding quotation
// marks: two-character escapes for tab, line feed, carriage return, quotation mark and reverse
// solidus; \u00XX (lower-case hex) for the other controls below U+0020; everything else as is.
std::string esc(std::string_view text);

// The first `limit` characters (extended grapheme clusters) of `text`, the whole text when it
// has no more than that. Never splits a cluster.
std::string_view firstCharacters(std::string_view text, std::size_t limit);

// {"name":"…","path":"…","title":"…"} with the name cut to nameLimit characters and the title
// to titleLimit, each escaped; no line feed.
std::string jsonLine(std::string_view name, std::string_view path, std::string_view title);

// Writes `line` and one line feed to standard output as a single item, leaving the stream's
// buffering as it is; the stream is flushed when the process ends.
void writeLine(std::string_view line);

} // namespace focusline
