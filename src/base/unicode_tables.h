// The Unicode Character Database facts the program needs, as compact tables. The data
// is generated into unicode_tables.cc by scripts/gen/unicode-tables; the lookups are in
// unicode.cc.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace dth::ucd {

// `count` code points from `first`, each `step` apart, that map to themselves plus `delta`.
// The runs are sorted and no run's span holds a code point of another run.
struct CaseRun {
  char32_t first;
  std::int32_t delta;
  std::uint16_t count;
  std::uint16_t step;  // 1, or 2 where capitals and small letters alternate
};

// The Unicode version the tables were generated from, such as "15.0.0".
extern const std::string_view kVersion;
// Simple_Lowercase_Mapping (UnicodeData.txt).
extern const std::span<const CaseRun> kLower;
// Simple case folding: the C and S entries of CaseFolding.txt.
extern const std::span<const CaseRun> kFold;
// Sets of code points as sorted boundaries: a code point c is in the set when the number
// of boundaries <= c is odd.
// The White_Space property (PropList.txt).
extern const std::span<const char32_t> kWhiteSpace;
// General categories L, M, N, P and S: letters, marks, numbers, punctuation, symbols.
extern const std::span<const char32_t> kGraphic;

}  // namespace dth::ucd
