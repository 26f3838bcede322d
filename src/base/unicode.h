// UTF-8 decoding and the Unicode case and white-space rules the program relies on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dth {

struct Rune {
  char32_t cp;      // U+FFFD when !valid
  std::size_t len;  // bytes consumed; 1 for an invalid byte
  bool valid;
};

// Decodes the code point at `pos` (pos < s.size()). Overlong forms, surrogates and
// values above U+10FFFF are invalid and consume one byte.
Rune decodeRune(std::string_view s, std::size_t pos);
void appendUtf8(std::string& out, char32_t cp);
bool validUtf8(std::string_view s);

// Unicode lower-case mapping, code point by code point; invalid bytes stay as they are.
std::string toLower(std::string_view s);
// Unicode simple case folding, code point by code point; invalid bytes stay as they are.
std::string foldCase(std::string_view s);
// Equality under simple case folding.
bool foldEqual(std::string_view a, std::string_view b);

bool isSpace(char32_t cp);  // the Unicode White_Space property
// Removes Unicode white space from both ends.
std::string_view trimSpace(std::string_view s);
// Letters, marks, numbers, punctuation, symbols and the ASCII blank.
bool isPrint(char32_t cp);

}  // namespace dth
