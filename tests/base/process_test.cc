#include "base/process.h"

#include <signal.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace dth {
namespace {

using support::readFile;
using support::ScopedTempDir;
using support::writeScript;

TEST(ProcessTest, ArgumentsReachTheProgramUnchanged) {
  ScopedTempDir dir;
  std::string tool = dir / "tool";
  // One argument per line, then whatever standard input held.
  writeScript(tool,
              "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\nprintf 'in=%s' \"$(cat)\"\necho "
              "err >&2\n");
  Outcome o = runCommand({tool, {"-e", "two words", "", "$HOME;`x`"}, Capture::Stdout, {}, {}});
  ASSERT_TRUE(o.status) << o.status.error().message();
  EXPECT_EQ(o.output, "[-e]\n[two words]\n[]\n[$HOME;`x`]\nin=");

  o = runCommand({tool, {}, Capture::Combined, std::string("fed"), {}});
  EXPECT_EQ(o.output, "in=federr\n");

  o = runCommand({tool, {"a"}, Capture::Separate, std::string("fed"), {}});
  EXPECT_EQ(o.output, "[a]\nin=fed");
  EXPECT_EQ(o.errors, "err\n");
}

TEST(ProcessTest, HowItEnded) {
  ScopedTempDir dir;
  writeScript(dir / "fails", "echo message\nexit 3\n");
  Outcome o = runCommand({dir / "fails", {}, Capture::Combined, {}, {}});
  ASSERT_FALSE(o.status);
  EXPECT_EQ(o.status.error().message(), "exit status 3");
  EXPECT_EQ(o.exitStatus(), 3);
  EXPECT_EQ(o.signal(), 0);
  EXPECT_EQ(o.output, "message\n");

  writeScript(dir / "killed", "kill -9 $$\n");
  o = runCommand({dir / "killed", {}, Capture::Nothing, {}, {}});
  ASSERT_FALSE(o.status);
  EXPECT_EQ(o.status.error().message(), "signal: killed");
  EXPECT_EQ(o.exitStatus(), std::nullopt);
  EXPECT_EQ(o.signal(), SIGKILL);

  o = runCommand({dir / "missing", {}, Capture::Stdout, {}, {}});
  ASSERT_FALSE(o.status);
  EXPECT_EQ(o.status.error().message(),
            "start " + (dir / "missing") + ": no such file or directory");
  EXPECT_EQ(o.status.error().errnum(), ENOENT);
  EXPECT_EQ(o.exitStatus(), std::nullopt);

  // A program that never reads a large input must not block the exchange.
  writeScript(dir / "quick", "echo done\n");
  o = runCommand({dir / "quick", {}, Capture::Stdout, std::string(1 << 20, 'x'), {}});
  EXPECT_TRUE(o.status);
  EXPECT_EQ(o.output, "done\n");
}

TEST(ProcessTest, TimeLimitEndsAChildThatHangs) {
  ScopedTempDir dir;
  writeScript(dir / "hangs", "echo started\nexec sleep 60\n");
  writeScript(dir / "quick", "echo done\n");
  for (Capture capture : {Capture::Nothing, Capture::Stdout}) {
    Command cmd{dir / "hangs", {}, capture, {}, {}, std::chrono::milliseconds(200)};
    Outcome o = runCommand(cmd);
    ASSERT_FALSE(o.status);
    EXPECT_EQ(o.status.error().message(), "timed out after 200 ms");
    cmd.path = dir / "quick";
    o = runCommand(cmd);
    EXPECT_TRUE(o.status) << o.status.error().message();
  }
}

TEST(ProcessTest, EnvironmentCanBeReplaced) {
  ScopedTempDir dir;
  writeScript(dir / "env", "printf '%s|%s' \"$ONLY\" \"$HOME\"\n");
  Outcome o =
      runCommand({dir / "env", {}, Capture::Stdout, {}, std::vector<std::string>{"ONLY=1"}});
  EXPECT_EQ(o.output, "1|");
}

TEST(ProcessTest, WorkingFolderCanBeChosen) {
  ScopedTempDir dir;
  support::makeDirs(dir / "work");
  writeScript(dir / "pwd", "pwd\n");
  Command cmd{dir / "pwd", {}, Capture::Stdout, {}, {}};
  cmd.workingDir = dir / "work";
  EXPECT_EQ(runCommand(cmd).output, dir / "work\n");
  // A folder that is not there fails the start: the child never runs elsewhere.
  cmd.workingDir = dir / "gone";
  Outcome o = runCommand(cmd);
  EXPECT_FALSE(o.status);
  EXPECT_EQ(o.output, "");
}

}  // namespace
}  // namespace dth
