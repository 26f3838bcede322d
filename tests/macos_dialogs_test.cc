#include "macos_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_tool.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::readFile;
using support::ScopedTempDir;

// A fake script runner with a canned answer.
class FakeRunner {
 public:
  explicit FakeRunner(const std::string& answer, int status = 0) { tool_.answer(answer, status); }
  std::string path() const { return tool_.path(); }
  std::vector<std::string> args() const { return tool_.args(); }
  ScopedTempDir dir;

 private:
  support::FakeTool tool_{dir.path(), "osascript"};
};

const std::vector<ChooserRow> kTwo = {
    {"Modded", "", "/m/Modded"},
    {"Survival", "Prism Launcher", "/p/Survival/.minecraft"},
};

// Both scripts come to the front first, and name no other application: a `tell` would ask
// the user for Automation permission.
void expectInFrontWithoutTell(const std::string& script) {
  EXPECT_TRUE(script.starts_with("on run argv\n\tactivate\n")) << script;
  EXPECT_EQ(script.find("tell"), std::string::npos) << script;
}

TEST(MacosChooserTest, PassesTheScriptAndOneArgumentPerRow) {
  FakeRunner runner("2\n");
  MacosDialogs d(runner.path());
  auto r = d.nativeChoose(kTwo);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, 1);
  EXPECT_EQ(runner.args(), (std::vector<std::string>{
                               "-e", kChooserScript, "Modded \u2014 /m/Modded",
                               "Survival (Prism Launcher) \u2014 /p/Survival/.minecraft"}));
  expectInFrontWithoutTell(kChooserScript);
  EXPECT_THAT(kChooserScript, ::testing::HasSubstr("default items {item 1 of choices}"));
}

// The script answers with a position counted from 1, never with a row's text.
TEST(MacosChooserTest, Answers) {
  struct Case {
    std::string answer;
    int status;
    int want;             // position, or -1 for an error
    std::string message;  // the error's text
  };
  const std::string unknown = "the chooser returned an unknown answer";
  const Case cases[] = {
      {"cancelled\n", 0, -1, "cancelled"},
      {"", 0, -1, "cancelled"},
      {"  \n", 0, -1, "cancelled"},
      {"Cancelled\n", 0, -1, unknown},
      {"1\n", 0, 0, ""},
      {"\n\n  2  \n\n", 0, 1, ""},
      {"0\n", 0, -1, unknown},
      {"3\n", 0, -1, unknown},
      {"-1\n", 0, -1, unknown},
      {"+1\n", 0, -1, unknown},
      {"1.0\n", 0, -1, unknown},
      {"1 2\n", 0, -1, unknown},
      {"18446744073709551617\n", 0, -1, unknown},
      {"Modded \u2014 /m/Modded\n", 0, -1, unknown},
      {"1\n", 1, -1, "exit status 1"},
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
      EXPECT_EQ(r.error().message(), c.message) << c.answer;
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
  expectInFrontWithoutTell(kAlertScript);
  // A missing runner: nothing happens, nothing is reported.
  MacosDialogs missing(runner.dir / "none");
  missing.showMessage("t", "m");
  EXPECT_FALSE(missing.nativeChoose(kTwo));
}

}  // namespace
}  // namespace dth
