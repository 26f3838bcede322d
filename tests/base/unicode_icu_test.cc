// The generated Unicode tables against ICU, which built them before: on every code point.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "base/unicode_tables.h"

namespace dth {
namespace {

constexpr char32_t kMax = 0x10FFFF;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string utf8(char32_t c) {
  std::string s;
  appendUtf8(s, c);
  return s;
}

// Collects the code points where the tables and ICU disagree, and reports the first few.
class Differences {
 public:
  void add(char32_t c, std::string what) {
    if (++count_ <= 10) {
      char cp[16];
      std::snprintf(cp, sizeof cp, "U+%04X ", static_cast<unsigned>(c));
      shown_ += cp + what + "\n";
    }
  }
  std::string report() const { return std::to_string(count_) + " differences\n" + shown_; }
  long count() const { return count_; }

 private:
  long count_ = 0;
  std::string shown_;
};

TEST(UnicodeIcuTest, TablesAreOfIcusUnicodeVersion) {
  UVersionInfo v;
  u_getUnicodeVersion(v);
  char icu[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(v, icu);
  // ICU drops trailing zeros ("15.0"); the database names all three parts ("15.0.0").
  EXPECT_EQ(std::string(icu) + (std::string(icu).size() == 4 ? ".0" : ""), ucd::kVersion);
}

// Surrogates cannot be encoded, so the mappings are compared on every other code point.
TEST(UnicodeIcuTest, LowerAndFoldAgreeWithIcu) {
  Differences lower, fold;
  for (char32_t c = 0; c <= kMax; ++c) {
    if (isSurrogate(c)) continue;
    const std::string s = utf8(c);
    const std::string wantLower = utf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    const std::string wantFold =
        utf8(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
    if (toLower(s) != wantLower) lower.add(c, "toLower");
    if (foldCase(s) != wantFold) fold.add(c, "foldCase");
  }
  EXPECT_EQ(lower.count(), 0) << lower.report();
  EXPECT_EQ(fold.count(), 0) << fold.report();
}

TEST(UnicodeIcuTest, SpaceAndPrintAgreeWithIcu) {
  constexpr std::uint32_t kGraphicMask =
      U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  Differences space, print;
  for (char32_t c = 0; c <= kMax; ++c) {
    const auto u = static_cast<UChar32>(c);
    if (isSpace(c) != static_cast<bool>(u_isUWhiteSpace(u))) space.add(c, "isSpace");
    const bool wantPrint = c == ' ' || (U_GET_GC_MASK(u) & kGraphicMask) != 0;
    if (isPrint(c) != wantPrint) print.add(c, "isPrint");
  }
  EXPECT_EQ(space.count(), 0) << space.report();
  EXPECT_EQ(print.count(), 0) << print.report();
}

}  // namespace
}  // namespace dth
