#include "base/quote.h"

#include <gtest/gtest.h>

namespace dth {
namespace {

TEST(QuoteTest, EscapesWhatCouldChangeTheTerminal) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"--bogus", R"("--bogus")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"esc\x1b[2J", R"("esc\u001b[2J")"},
      {"\x7f", R"("\u007f")"},
      {"bad\xff\xfe", R"("bad\xff\xfe")"},
      {"\xc3", R"("\xc3")"},                  // truncated sequence
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate
      {"Über café 日本 ✓", "\"Über café 日本 ✓\""},
      {"nb\u00a0sp", R"("nb\u00a0sp")"},
      {"ideo\u3000sp", R"("ideo\u3000sp")"},
      {"zw\u200bsp", R"("zw\u200bsp")"},
      {"\ufeffbom", R"("\ufeffbom")"},
      {"ls\u2028ps\u2029", R"("ls\u2028ps\u2029")"},
      {"rtl\u202eoverride", R"("rtl\u202eoverride")"},
      {"\U000e0001tag", R"("\U000e0001tag")"},
      {"emoji \U0001F600", "\"emoji \U0001F600\""},
      {"combining e\u0301", "\"combining e\u0301\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.in;
}

TEST(QuoteTest, DisplayPathQuotesOnlyWhatCouldChangeTheTerminal) {
  for (const char* plain : {"/Users/me/Some Map.lumamap", "/tmp/Über café/\"x\"", "", "a\\b"}) {
    EXPECT_EQ(displayPath(plain), plain);
  }
  EXPECT_EQ(displayPath("/tmp/\x1b[2J"), R"("/tmp/\u001b[2J")");
  EXPECT_EQ(displayPath("/tmp/\x9b"
                        "2J"),
            R"("/tmp/\x9b2J")");
  EXPECT_EQ(displayPath("/tmp/a\nb"), R"("/tmp/a\nb")");
  EXPECT_EQ(displayPath("/tmp/rtl\u202e"), R"("/tmp/rtl\u202e")");
}

}  // namespace
}  // namespace dth
