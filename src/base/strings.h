// Building messages from pieces (this compiler has no std::format).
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

}  // namespace dth
