/*
 * Appends text to a buffer as a quoted JSON string, decoding it rune by rune so that invalid UTF-8
 * becomes U+FFFD instead of broken output. Escaping <, >, & and the two Unicode line separators
 * also lets the result stand inside HTML or script.
 */
#include "base/json_writer.h"

#include "base/unicode.h"

namespace dth {

namespace {

void appendUnicodeEscape(std::string& out, char32_t cp) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 0xF];
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    const char32_t cp = r.cp;  // U+FFFD for an invalid byte
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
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
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029:
        appendUnicodeEscape(out, cp);
        break;
      default:
        // C0, DEL and C1: every character of the Cc category.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          appendUnicodeEscape(out, cp);
        } else if (r.valid) {
          out.append(s, i, r.len);
        } else {
          appendUtf8(out, cp);
        }
    }
    i += r.len;
  }
  out += '"';
}

}  // namespace dth
