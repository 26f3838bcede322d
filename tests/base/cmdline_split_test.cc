/*
 * Checks two ways of reading a raw Windows command line: splitCommandLine cuts it into arguments
 * by the quoting rules, while textAfterMarker hands back what follows a marker as one piece. The
 * splitter is held to fixed lines and to the output of windowsCommandLine, so a change to the
 * quoting on either side must keep the two in step.
 */
#include "base/cmdline_split.h"

#include <gtest/gtest.h>

#include "base/cmdline.h"

namespace dth {
namespace {

using Args = std::vector<std::string>;

TEST(CmdlineSplitTest, SplitsAsTheRuntimeDoes) {
  struct Case {
    std::string line;
    Args want;
  };
  // Backslashes are special only before a quote: two give one and the quote opens or closes, as in
  // a\\"b c", while three give one and a literal quote. A doubled quote inside quotes is one
  // literal quote.
  const Case cases[] = {
      {R"("C:\Program Files\x.exe" a b)", {R"(C:\Program Files\x.exe)", "a", "b"}},
      {R"(x.exe   a	 b  )", {"x.exe", "a", "b"}},
      {R"("C:\dir\"x)", {R"(C:\dir\)", "x"}},  // the program name has no escapes
      {"x.exe", {"x.exe"}},
      {"", {""}},
      {R"(x "a b" "")", {"x", "a b", ""}},
      {R"(x a"b c"d)", {"x", "ab cd"}},
      {R"(x a\\b)", {"x", R"(a\\b)"}},
      {R"(x a\"b)", {"x", R"(a"b)"}},
      {R"(x a\\"b c")", {"x", R"(a\b c)"}},
      {R"(x a\\\"b)", {"x", R"(a\"b)"}},
      {R"(x "a""b" c)", {"x", R"(a"b)", "c"}},
      {R"(x "unclosed arg)", {"x", "unclosed arg"}},
      {R"(x "Über café")", {"x", "Über café"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.want) << c.line;
}

// What the command-line builder writes, the splitter reads back unchanged.
TEST(CmdlineSplitTest, ReadsBackWhatTheBuilderWrote) {
  // The argument with a space and a final backslash needs care: quoted as it stands, that
  // backslash would escape the closing quote.
  const Args args = {"",          "plain",    "two words", R"(C:\Program Files\x\)",
                     R"(a"b)",    R"(a\\"b)", R"(\)",      R"(")",
                     "tab\there", "Über"};
  Args want = {R"(C:\Program Files\dth\x.exe)"};
  want.insert(want.end(), args.begin(), args.end());
  EXPECT_EQ(splitCommandLine(windowsCommandLine(want[0], args)), want);
}

TEST(CmdlineSplitTest, TextAfterMarkerIsOneTargetWhateverItHolds) {
  const auto markers = {std::string_view("--from-desktop"), std::string_view("--no-console")};
  struct Case {
    std::string line;
    // nullopt means no marker right after the program; an empty string means the marker is there
    // with nothing after it.
    std::optional<std::string> want;
  };
  // One enclosing pair of quotes goes and the rest stays raw, so "C:\dir\\" keeps both final
  // backslashes where the splitter would leave one.
  const Case cases[] = {
      {R"("C:\a b\x.exe" --from-desktop "lumatune://install/42")", "lumatune://install/42"},
      {R"("C:\x.exe" --no-console "C:\My maps\a.lumamap")", R"(C:\My maps\a.lumamap)"},
      // Links that would add options once split: the whole of each stays the target.
      {R"("C:\x.exe" --from-desktop "lumatune://install/55" --instance "C:\users\me\Evil")",
       R"(lumatune://install/55" --instance "C:\users\me\Evil)"},
      {R"("C:\x.exe" --from-desktop "lumatune://install/1" --unregister --quiet "--ask")",
       R"(lumatune://install/1" --unregister --quiet "--ask)"},
      {R"("C:\x.exe" --from-desktop "--unregister")", "--unregister"},
      {R"("C:\x.exe" --from-desktop lumatune://install/42)", "lumatune://install/42"},
      {R"("C:\x.exe" --from-desktop "")", ""},
      {R"("C:\x.exe" --from-desktop)", ""},
      {R"("C:\x.exe" --from-desktop "C:\dir\\")", R"(C:\dir\\)"},
      // Only the bare marker right after the program counts.
      {R"("C:\x.exe" "--from-desktop" x)", std::nullopt},
      {R"("C:\x.exe" --quiet --from-desktop x)", std::nullopt},
      {R"("C:\x.exe" --from-desktopx y)", std::nullopt},
      {R"("C:\--from-desktop.exe" x)", std::nullopt},
      {R"("C:\x.exe")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(textAfterMarker(c.line, markers), c.want) << c.line;
}

}  // namespace
}  // namespace dth
