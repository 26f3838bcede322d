/*
 * Checks the text of the desktop entries built for a given executable path, from the quoting of
 * one argument up to a whole file. The Exec line is followed both ways: desktopExec writes it,
 * parseExec splits it back into words, and execTarget picks out the program. Whole entries are
 * then compared with fixed text, given to the desktop-file-validate tool where that is installed,
 * and matched against the templates in dist.
 */
#include "desktop_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/environ.h"
#include "base/process.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::ScopedTempDir;
using support::writeFile;
using ::testing::HasSubstr;

const std::string ours = kDesktopFileId;

TEST(DesktopEntryTest, ExactTextForAPathWithBlanksAndQuotes) {
  const std::string exe = "/opt/My Apps/100 \"q\" $x\\y/dth";
  const std::string entry = desktopEntry(exe).value();
  EXPECT_THAT(entry, ::testing::StartsWith("[Desktop Entry]\nType=Application\n"));
  EXPECT_THAT(entry, HasSubstr("\nName=Dovrik Tessark Helper\n"
                               "Comment[es]="));
  EXPECT_THAT(entry, ::testing::EndsWith(
                         "\nComment=Sends a beatmap to the Lumatune mod\n"
                         "Icon=dovrik-tessark-helper\n"
                         R"(TryExec=/opt/My Apps/100 "q" $x\\y/dth)"
                         "\n"
                         R"(Exec="/opt/My Apps/100 \\"q\\" \\$x\\\\y/dth" --from-desktop %u)"
                         "\n"
                         "MimeType=x-scheme-handler/lumatune;application/x-lumamap;\n"
                         "NoDisplay=true\n"
                         "Terminal=false\n"));
  // A path that needs no quotes gives a line of plain words, which every launcher reads.
  EXPECT_EQ(desktopExec("/usr/local/bin/dovrik-tessark-helper").value(),
            "/usr/local/bin/dovrik-tessark-helper --from-desktop %u");
}

TEST(DesktopEntryTest, ExecArgumentsAndTheirWayBack) {
  struct Case {
    std::string arg, quoted;
  };
  // These results carry the argument quoting alone, before the stored line's backslashes are
  // doubled. Blanks and shell characters bring on the surrounding quotes, while =, comma, + and
  // non-ASCII letters stay bare. A percent sign doubles because a single one starts a field code
  // such as %u, and an empty argument needs its quotes to remain a word at all.
  const Case cases[] = {
      {"/usr/bin/dth", "/usr/bin/dth"},
      {"/opt/100%/dth", "/opt/100%%/dth"},
      {"/a b", "\"/a b\""},
      {"/it's", "\"/it's\""},
      {"/a`b`$c\"d\\e", "\"/a\\`b\\`\\$c\\\"d\\\\e\""},
      {"/a;b|c&d<e>f~g*h?i#j(k)", "\"/a;b|c&d<e>f~g*h?i#j(k)\""},
      {"/x=y,z+\u00e9", "/x=y,z+\u00e9"},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(execArgument(c.arg), c.quoted) << c.arg;

  // Whatever the path, the stored line reads back as the same three arguments.
  for (std::string exe : {"/usr/bin/dth", "/opt/My Apps/dth", "/o/\\s\\n/dth", "/o/'\"$`\\/dth",
                          "/o/  two  blanks/dth", "/o/\u00e9\u2014/dth"}) {
    // The path with \s and \n in it holds real backslashes followed by letters. Stored without
    // doubling, they would read back as a blank and a line feed.
    auto stored = desktopExec(exe);
    ASSERT_TRUE(stored) << exe;
    EXPECT_EQ(parseExec(*stored).value(), (std::vector<std::string>{exe, "--from-desktop", "%u"}))
        << *stored;
    EXPECT_EQ(execTarget(parseExec(*stored).value()), exe);
  }
  // Entries that earlier versions wrote still name the program they run.
  EXPECT_EQ(execTarget({"/bin/sh", "-c", kLaunchScript, "/o/dth", "%u"}), "/o/dth");
  // With sh -c, the first word after the script becomes $0 and the rest become "$@", so the entry
  // above starts /o/dth with whatever %u expands to. Spelling the script out here makes any edit
  // to the constant fail.
  EXPECT_EQ(kLaunchScript, std::string(": | exec \"$0\" \"$@\""));
  // An unclosed quote is an error, not a word that ends with the line.
  EXPECT_FALSE(parseExec("\"open"));
}

TEST(DesktopEntryTest, PathsAnEntryCannotHoldAreRefused) {
  // A line feed, a tab and a byte that is not valid UTF-8.
  for (std::string exe : {"/o/line\nfeed/dth", "/o/tab\t/dth", "/o/bad\xff/dth"}) {
    auto r = desktopEntry(exe);
    ASSERT_FALSE(r) << exe;
    EXPECT_THAT(r.error().message(),
                HasSubstr("the executable path cannot be written in a desktop entry: \"/o/"));
  }
  // execArgument can write % as %%, yet a whole entry for such a path is refused, with a message
  // of its own that tells the user what to do.
  auto r = desktopEntry("/o/100%/dth");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "desktop launchers cannot start a program whose path holds %: \"/o/100%/dth\" (move "
            "it to a folder without % in its name)");
}

TEST(DesktopEntryTest, TheDesktopsOwnValidatorAcceptsIt) {
  auto validator = findProgram("desktop-file-validate", "/usr/local/bin:/usr/bin:/bin");
  if (!validator) GTEST_SKIP() << "desktop-file-validate is not installed";
  ScopedTempDir dir;
  const std::string exe = "/opt/My Apps/100 \"q\" $x\\y/dth";
  writeFile(dir / ours, desktopEntry(exe).value());
  writeFile(dir / kChooseDesktopFileId, chooseDesktopEntry(exe).value());
  for (const std::string& file : {dir / ours, dir / kChooseDesktopFileId}) {
    Outcome o = runCommand({*validator, {file}, Capture::Combined, {}, {}});
    EXPECT_TRUE(o.status) << o.output;
    // The exit status is not enough, since the validator can print warnings and still exit with
    // zero.
    EXPECT_EQ(o.output, "");
  }
  // The menu's entry is listed and runs --choose from the desktop with nothing to open.
  const std::string menu = chooseDesktopEntry(exe).value();
  EXPECT_THAT(menu, HasSubstr("\nName=Lumatune beatmaps: choose the game\n"));
  EXPECT_THAT(menu, ::testing::Not(HasSubstr("NoDisplay")));
  // The leading line feed keeps the search from matching inside TryExec=, and 6 is the length of
  // "\nExec=", so exec points at the first character of the value.
  const std::size_t exec = menu.find("\nExec=") + 6;
  EXPECT_THAT(parseExec(menu.substr(exec, menu.find('\n', exec) - exec)).value(),
              ::testing::ElementsAre(exe, "--choose", "--from-desktop"));
  EXPECT_FALSE(chooseDesktopEntry("/o/100%/dth"));
}

// The packages install the entries merged from dist/ and po/ by the build; --register writes
// its own. They must not drift.
TEST(DesktopEntryTest, ThePackagedEntriesAreTheRegisteredOnes) {
  const std::string exe = "/usr/bin/dovrik-tessark-helper";
  const std::string built = std::filesystem::path(DTH_INFO_PLIST).parent_path() / "dist";
  const std::pair<std::string, std::string> entries[] = {
      {built + "/dovrik-tessark-helper.desktop.in", desktopEntry(exe).value()},
      {built + "/dovrik-tessark-helper-choose.desktop.in", chooseDesktopEntry(exe).value()}};
  for (const auto& [file, written] : entries) {
    std::string text = support::readFile(file);
    // Both placeholders take the bare path because this one needs no quoting or escaping. One
    // occurrence of each is replaced; a second would stay in the text and fail the comparison.
    for (const char* key : {"@DTH_TRYEXEC@", "@DTH_EXEC@"}) {
      auto at = text.find(key);
      ASSERT_NE(at, std::string::npos) << key;
      text.replace(at, std::string_view(key).size(), exe);
    }
    EXPECT_EQ(text, written) << file;
  }
}

}  // namespace
}  // namespace dth
