#include "base/unicode.h"

#include <gtest/gtest.h>

namespace dth {
namespace {

TEST(UnicodeTest, LowerAndFold) {
  EXPECT_EQ(toLower("LUMA_TUNE-2.0.JAR"), "luma_tune-2.0.jar");
  EXPECT_EQ(toLower("ÜBER Ωmega"), "über ωmega");
  EXPECT_EQ(toLower("bad\xff"
                    "A"),
            "bad\xff"
            "a");  // invalid bytes kept
  // Long s and the Kelvin sign: folding and lower-casing disagree.
  EXPECT_EQ(toLower("\u017f"), "\u017f");
  EXPECT_EQ(foldCase("\u017f"), "s");
  EXPECT_EQ(toLower("\u212a"), "k");
  EXPECT_EQ(foldCase("\u03c2"), "\u03c3");
  EXPECT_TRUE(foldEqual(".LumaMap", ".lumamap"));
  EXPECT_TRUE(foldEqual("/Users/ME/Pack", "/users/me/pack"));
  EXPECT_FALSE(foldEqual("straße", "strasse"));  // simple folding only
  EXPECT_FALSE(foldEqual("a", "b"));
}

TEST(UnicodeTest, TrimSpace) {
  EXPECT_EQ(trimSpace("  a b \t\n"), "a b");
  EXPECT_EQ(trimSpace("\u00a0\u3000x\u2029"), "x");
  EXPECT_EQ(trimSpace(" \xff "), "\xff");
  EXPECT_EQ(trimSpace("\u200b"), "\u200b");  // zero-width space is not white space
  EXPECT_EQ(trimSpace("   "), "");
}

TEST(UnicodeTest, DecodeRejectsMalformedSequences) {
  const std::string bad[] = {"\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                             "\xc3", "\xe2\x82"};
  for (const std::string& s : bad) {
    Rune r = decodeRune(s, 0);
    EXPECT_FALSE(r.valid) << s;
    EXPECT_EQ(r.len, 1u);
  }
  Rune ok = decodeRune("\xf0\x9f\x98\x80", 0);
  EXPECT_TRUE(ok.valid);
  EXPECT_EQ(ok.cp, 0x1F600u);
  EXPECT_EQ(ok.len, 4u);
}

}  // namespace
}  // namespace dth
