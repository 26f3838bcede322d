// quote() is the only way outside text reaches the terminal: its result must be plain,
// printable UTF-8 that still says exactly what the input held.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/quote.h"
#include "base/unicode.h"
#include "fuzz_check.h"

namespace {

std::optional<unsigned long> hexValue(std::string_view s) {
  unsigned long v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    v = v * 16 + static_cast<unsigned long>(d);
  }
  return v;
}

// The inverse of quote: the text between the quotes with every escape undone.
std::optional<std::string> unquote(std::string_view q) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < q.size();) {
    char c = q[i];
    if (c == '"') return std::nullopt;  // an unescaped quote would end the text early
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= q.size()) return std::nullopt;
    char e = q[i + 1];
    i += 2;
    std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    if (digits > 0) {
      if (i + digits > q.size()) return std::nullopt;
      auto v = hexValue(q.substr(i, digits));
      if (!v) return std::nullopt;
      i += digits;
      if (e == 'x') {
        out += static_cast<char>(*v);
      } else {
        dth::appendUtf8(out, static_cast<char32_t>(*v));
      }
      continue;
    }
    switch (e) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string q = dth::quote(in);
  FUZZ_CHECK(dth::validUtf8(q));
  for (std::size_t i = 0; i < q.size();) {
    dth::Rune r = dth::decodeRune(q, i);
    // No C0 or C1 control, no DEL, nothing that is not printable.
    FUZZ_CHECK(r.cp >= 0x20 && !(r.cp >= 0x7F && r.cp < 0xA0));
    FUZZ_CHECK(dth::isPrint(r.cp));
    i += r.len;
  }
  auto back = unquote(q);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == in);
  return 0;
}
