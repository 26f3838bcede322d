#include "base/cmdline.h"

#include <gtest/gtest.h>

namespace dth {
namespace {

// Cases from the Microsoft C runtime's rules for splitting a command line: 2n backslashes
// before a double quote give n and the quote delimits; 2n+1 give n and a literal quote;
// backslashes anywhere else are literal.
TEST(CmdlineTest, ArgumentsSurviveTheRuntimesSplitting) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", R"("")"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {"line\nfeed", "\"line\nfeed\""},
      {R"(C:\Program Files\x\)", R"("C:\Program Files\x\\")"},
      {R"(C:\dir\)", R"(C:\dir\)"},  // no blank: passed as it is, backslashes literal
      {R"(a"b)", R"("a\"b")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(\\server\share\)", R"(\\server\share\)"},
      {R"(\\server\my share\)", R"("\\server\my share\\")"},
      {R"(")", R"("\"")"},
      {R"(\)", R"(\)"},
      {R"(\ )", R"("\ ")"},
      {"Über café 日本", "\"Über café 日本\""},
      {"lumatune://install/42", "lumatune://install/42"},
      {"%1", "%1"},
  };
  for (const Case& c : cases) EXPECT_EQ(windowsArgument(c.in), c.want) << c.in;
}

TEST(CmdlineTest, ProgramIsQuotedWithoutEscapes) {
  EXPECT_EQ(windowsCommandLine(R"(C:\Program Files\dth\x.exe)", {"--no-console", "a b", ""}),
            R"("C:\Program Files\dth\x.exe" --no-console "a b" "")");
  EXPECT_EQ(windowsCommandLine(R"(C:\x.exe)", {}), R"("C:\x.exe")");
}

}  // namespace
}  // namespace dth
