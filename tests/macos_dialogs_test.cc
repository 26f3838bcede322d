#include "macos_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace dth {
namespace {

using support::readFile;
using support::ScopedTempDir;
using support::writeScript;

// A fake script runner: records its arguments, NUL-separated, and prints a canned answer.
class FakeRunner {
 public:
  explicit FakeRunner(const std::string& answer, int status = 0) {
    writeFile(answer, status);
  }
  void writeFile(const std::string& answer, int status) {
    support::writeFile(dir / "answer", answer);
    writeScript(dir / "osascript",
                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + (dir / "args") + "\"\n" +
                    "cat \"" + (dir / "answer") + "\"\nexit " + std::to_string(status) + "\n");
  }
  std::string path() const { return dir / "osascript"; }
  std::vector<std::string> args() const {
    return support::readNulSeparated(dir / "args");
  }
  ScopedTempDir dir;
};

const std::vector<ChooserRow> kTwo = {
    {"Modded", "", "/m/Modded"},
    {"Survival", "Prism Launcher", "/p/Survival/.minecraft"},
};

TEST(MacosChooserTest, PassesTheScriptAndOneArgumentPerRow) {
  FakeRunner runner("Survival (Prism Launcher) \u2014 /p/Survival/.minecraft\n");
  MacosDialogs d(runner.path());
  auto r = d.nativeChoose(kTwo);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, 1);
  EXPECT_EQ(runner.args(), (std::vector<std::string>{
                               "-e", kChooserScript, "Modded \u2014 /m/Modded",
                               "Survival (Prism Launcher) \u2014 /p/Survival/.minecraft"}));
  std::string script = kChooserScript;
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 8);
  EXPECT_THAT(script, ::testing::HasSubstr("\n\t\tset end of choices to (a as text)\n"));
}

TEST(MacosChooserTest, Answers) {
  struct Case {
    std::string answer;
    int status;
    int want;             // position, or -1 for an error
    std::string message;  // the error's text
  };
  const Case cases[] = {
      {"cancelled\n", 0, -1, "cancelled"},
      {"", 0, -1, "cancelled"},
      {"  \n", 0, -1, "cancelled"},
      {"Cancelled\n", 0, -1, "the chooser returned an unknown answer"},
      {"\n\n  Modded \u2014 /m/Modded  \n\n", 0, 0, ""},
      {"Modded \u2014 /m/modded\n", 0, -1, "the chooser returned an unknown answer"},
      {"Modded \u2014 /m/Modded\n", 1, -1, "exit status 1"},
  };
  for (const Case& c : cases) {
    FakeRunner runner(c.answer, c.status);
    MacosDialogs d(runner.path());
    auto r = d.nativeChoose(kTwo);
    if (c.want >= 0) {
      ASSERT_TRUE(r) << c.answer;
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r) << c.answer;
      EXPECT_EQ(r.error().message(), c.message);
      EXPECT_EQ(r.error().is(kErrCancelled), c.message == "cancelled");
    }
  }
}

TEST(MacosAlertTest, PassesTitleAndMessageAsTwoArguments) {
  FakeRunner runner("");
  MacosDialogs d(runner.path());
  d.showMessage("Dovrik Tessark Helper", "line one\nline two");
  EXPECT_EQ(runner.args(), (std::vector<std::string>{"-e", kAlertScript, "Dovrik Tessark Helper",
                                                     "line one\nline two"}));
  // A missing runner: nothing happens, nothing is reported.
  MacosDialogs missing(runner.dir / "none");
  missing.showMessage("t", "m");
  EXPECT_FALSE(missing.nativeChoose(kTwo));
}

}  // namespace
}  // namespace dth
