// Building messages from pieces (this compiler has no std::format), the one character
// test that both escape decoders need, and the one markup escape the dialogs and the
// notifications share.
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

// How much escapeMarkup does: Entities makes &, < and > entities, as a notification body
// needs; RichText also makes " an entity and each newline a <br>, for rich-text dialogs.
enum class MarkupEscape { Entities, RichText };

// `text` that a reader of markup shows as written.
inline std::string escapeMarkup(std::string_view text, MarkupEscape how) {
  const bool rich = how == MarkupEscape::RichText;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (rich && c == '"') {
      out += "&quot;";
    } else if (rich && c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace dth
