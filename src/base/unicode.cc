/*
 * Decodes and encodes UTF-8, maps case and classifies characters. The loops step through text by
 * the length decodeRune returns, which is at least 1, so they advance even over bad bytes. Case
 * mapping decodes a code point, finds it in sorted runs by binary search and encodes the result;
 * the character tests search sorted boundaries in the same way. ASCII is answered before any table
 * is searched.
 */
#include "base/unicode.h"

#include <algorithm>

#include "base/unicode_tables.h"

namespace dth {

Rune decodeRune(std::string_view s, std::size_t pos) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const Rune bad{0xFFFD, 1, false};
  unsigned char c0 = b(pos);
  if (c0 < 0x80) return {c0, 1, true};
  std::size_t need;
  char32_t cp;
  char32_t min;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms, and 0xF5 upwards
  // would exceed U+10FFFF. `min` is the smallest value that needs this length.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    need = 1, cp = c0 & 0x1F, min = 0x80;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    need = 2, cp = c0 & 0x0F, min = 0x800;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    need = 3, cp = c0 & 0x07, min = 0x10000;
  } else {
    return bad;
  }
  // pos + need is the index of the last byte, so a sequence cut off by the end of the text is
  // invalid.
  if (pos + need >= s.size()) return bad;
  for (std::size_t i = 1; i <= need; ++i) {
    unsigned char c = b(pos + i);
    if ((c & 0xC0) != 0x80) return bad;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad;
  return {cp, need + 1, true};
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    if (!r.valid) return false;
    i += r.len;
  }
  return true;
}

namespace {

// The mapped value of `c` under runs of deltas, or `c` itself.
char32_t mapByRuns(std::span<const ucd::CaseRun> runs, char32_t c) {
  // Finds the first run that starts after `c`; only the run before it can hold `c`. With first
  // 0x100, step 2 and delta 1, 0x102 becomes 0x103, while 0x101 falls between steps and stays.
  auto it = std::upper_bound(runs.begin(), runs.end(), c,
                             [](char32_t v, const ucd::CaseRun& r) { return v < r.first; });
  if (it == runs.begin()) return c;
  const ucd::CaseRun& r = *--it;
  char32_t off = c - r.first;
  if (off % r.step != 0 || off / r.step >= r.count) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + r.delta);
}

bool inSet(std::span<const char32_t> bounds, char32_t c) {
  // With the boundaries 10 and 20, 19 has one boundary at or below it and is in; 20 has two and is
  // out.
  return (std::upper_bound(bounds.begin(), bounds.end(), c) - bounds.begin()) % 2 == 1;
}

// `map` must keep ASCII within ASCII, since its result there is cast to one char. The output may
// differ in length from the input, as a mapped code point can need more or fewer bytes.
template <class Map>
std::string mapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {  // the common case, without a table search
      out += static_cast<char>(map(c));
      ++i;
      continue;
    }
    Rune r = decodeRune(s, i);
    if (r.valid) {
      appendUtf8(out, map(r.cp));
    } else {
      out += s[i];
    }
    i += r.len;
  }
  return out;
}

char32_t lowerRune(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return mapByRuns(ucd::kLower, c);
}

char32_t foldRune(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return mapByRuns(ucd::kFold, c);
}

}  // namespace

std::string toLower(std::string_view s) { return mapRunes(s, lowerRune); }
std::string foldCase(std::string_view s) { return mapRunes(s, foldRune); }
bool foldEqual(std::string_view a, std::string_view b) {
  return a == b || foldCase(a) == foldCase(b);
}

bool isSpace(char32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
      return true;
  }
  if (cp < 0x80) return false;
  return inSet(ucd::kWhiteSpace, cp);
}

std::string_view trimSpace(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    Rune r = decodeRune(s, start);
    if (!r.valid || !isSpace(r.cp)) break;
    start += r.len;
  }
  std::size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last code point.
    std::size_t b = end - 1;
    while (b > start && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80 && end - b < 4) --b;
    Rune r = decodeRune(s, b);
    // The length check keeps a stray continuation byte: in a blank followed by 0x80, the step back
    // lands on the blank, whose length 1 does not reach `end`, so nothing is cut.
    if (!r.valid || b + r.len != end || !isSpace(r.cp)) break;
    end = b;
  }
  return s.substr(start, end - start);
}

bool isPrint(char32_t cp) {
  // The blank is a separator, a category kGraphic does not hold. Other blanks, such as U+00A0,
  // therefore count as not printable.
  if (cp == ' ') return true;
  if (cp < 0x80) return cp > 0x20 && cp < 0x7F;
  return inSet(ucd::kGraphic, cp);
}

}  // namespace dth
