/*
 * Both functions walk the text one code point at a time with decodeRune. quote rebuilds it with
 * escapes, so its result is valid UTF-8 even when the input is not. displayPath uses the walk only
 * as a test and hands the whole path, not just the rest, to quote at the first character that
 * fails.
 */
#include "base/quote.h"

#include "base/unicode.h"

namespace dth {

namespace {

// Writes the lowest `digits` hex digits, highest first. Higher bits are dropped, so the caller
// must ask for enough: 0x1B with 4 digits gives 001b.
void appendHex(std::string& out, unsigned long v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) out += kHex[(v >> (4 * i)) & 0xF];
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    if (!r.valid) {
      out += "\\x";
      // Only this one byte is escaped; decoding starts afresh at the next, so valid text after a
      // stray byte stays readable.
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
      i += 1;
      continue;
    }
    char32_t c = r.cp;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (isPrint(c)) {
          out.append(s.substr(i, r.len));
        } else if (c < 0x10000) {
          out += "\\u";
          appendHex(out, c, 4);
        } else {
          out += "\\U";
          appendHex(out, c, 8);
        }
    }
    i += r.len;
  }
  out += '"';
  return out;
}

std::string displayPath(std::string_view path) {
  for (std::size_t i = 0; i < path.size();) {
    // Printable ASCII, nearly every byte of a real path, needs no decoding.
    if (const auto b = static_cast<unsigned char>(path[i]); b >= 0x20 && b < 0x7F) {
      ++i;
      continue;
    }
    Rune r = decodeRune(path, i);
    if (!r.valid || !isPrint(r.cp)) return quote(path);
    i += r.len;
  }
  return std::string(path);
}

}  // namespace dth
