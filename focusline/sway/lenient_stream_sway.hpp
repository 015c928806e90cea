#pragma once

// sway's reply as RapidJSON reads it in place, with what a client can smuggle into a string made
// harmless. sway passes a client's title on as the client set it, and a peer that is not sway
// may send anything; RapidJSON refuses the whole document for one lone surrogate escape or one
// raw control character in one string. Read through this stream instead:
//
// - a raw control character in a string (U+0000 to U+001F) reads as its \u00XX escape, so it is
//   kept as the character it is;
// - an escape that is not one (\x, a \u with fewer than four hex digits, a surrogate escape
//   without its other half) reads as the byte 0xFF, which can start no UTF-8 sequence and so
//   becomes U+FFFD once the string is made well-formed;
// - a NUL outside a string reads as a byte no JSON text has there, so it is an error rather
//   than the end of the text.
//
// Everything else passes unchanged. Each string is decoded into the bytes it was read from:
// what a string decodes to is never longer than what was read for it (an escape of k bytes
// decodes to at most k, a raw control character to itself), so the writing never overtakes
// the reading.

#include <cstddef>

namespace focusline::sway {

class LenientStream {
public:
    using Ch = char;

    LenientStream(char* begin, char* end) : begin_(begin), src_(begin), end_(end) {}

    // The next byte as RapidJSON sees it; NUL at the end of the text.
    Ch Peek() {
        if (!ready_) {
            next();
        }
        return next_;
    }
    Ch Take() {
        Ch c = Peek();
        ready_ = false;
        return c;
    }
    std::size_t Tell() const { return static_cast<std::size_t>(src_ - begin_); }

    // The in-place writing of a decoded string, which starts where its opening quotation mark
    // was read.
    Ch* PutBegin() { return dst_ = src_; }
    void Put(Ch c) { *dst_++ = c; }
    void Flush() {}
    std::size_t PutEnd(Ch* begin) { return static_cast<std::size_t>(dst_ - begin); }

    // Skips white space (which is only ever skipped outside strings) without going through
    // Peek for every byte.
    void skipWhitespace() {
        if (ready_) {
            if (!isSpace(next_)) {
                return;
            }
            ready_ = false;
        }
        while (src_ != end_ && isSpace(*src_)) {
            ++src_;
        }
    }

private:
    static bool isSpace(Ch c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    void next() {
        ready_ = true;
        if (pendingAt_ != pendingEnd_) {
            next_ = pending_[pendingAt_++];
            return;
        }
        if (src_ == end_) {
            next_ = '\0';
            return;
        }
        Ch c = *src_;
        if (inString_) {
            if (c == '\\') {
                escape();
                return;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                control();
                return;
            }
            inString_ = c != '"';
        } else if (c == '"') {
            inString_ = true;
        } else if (c == '\0') {
            c = '\x01';
        }
        ++src_;
        next_ = c;
    }

    // The escape at src_, or what stands for it.
    void escape();
    // The raw control character at src_ as its escape.
    void control();
    // The `count` bytes at src_ as they are: the first now, the rest pending.
    void pass(std::size_t count);

    char* begin_;
    char* src_;
    char* end_;
    char* dst_ = nullptr;
    bool inString_ = false;
    bool ready_ = false;
    Ch next_ = '\0';
    // Bytes still to come of what the last read of the text stands for (the rest of an escape).
    char pending_[11] = {};
    unsigned char pendingAt_ = 0;
    unsigned char pendingEnd_ = 0;
};

// Found by RapidJSON's reader (argument-dependent lookup), in place of its byte-by-byte loop.
inline void SkipWhitespace(LenientStream& stream) {
    stream.skipWhitespace();
}

} // namespace focusline::sway
