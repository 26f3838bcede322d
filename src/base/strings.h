// Building messages from pieces (this compiler has no std::format), and the one
// character test that both escape decoders need.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace dth {

namespace detail {
inline void appendPiece(std::string& out, std::string_view s) { out += s; }
inline void appendPiece(std::string& out, char c) { out += c; }
template <std::integral I>
  requires(!std::same_as<I, char> && !std::same_as<I, bool>)
void appendPiece(std::string& out, I v) {
  out += std::to_string(v);
}
}  // namespace detail

// Texts and integers, one after another.
template <class... A>
std::string concat(const A&... pieces) {
  std::string out;
  (detail::appendPiece(out, pieces), ...);
  return out;
}

// The value of a hexadecimal digit, or -1.
constexpr int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace dth
