#include "base/process.h"

#include <signal.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace dth {
namespace {

using support::ScopedTempDir;
using support::readFile;
using support::writeScript;

TEST(ProcessTest, ArgumentsReachTheProgramUnchanged) {
  ScopedTempDir dir;
  std::string tool = dir / "tool";
  // One argument per line, then whatever standard input held.
  writeScript(tool, "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\nprintf 'in=%s' \"$(cat)\"\necho err >&2\n");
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
  EXPECT_EQ(o.status.error().message(), "start " + (dir / "missing") + ": no such file or directory");
  EXPECT_EQ(o.status.error().errnum(), ENOENT);
  EXPECT_EQ(o.exitStatus(), std::nullopt);

  // A program that never reads a large input must not block the exchange.
  writeScript(dir / "quick", "echo done\n");
  o = runCommand({dir / "quick", {}, Capture::Stdout, std::string(1 << 20, 'x'), {}});
  EXPECT_TRUE(o.status);
  EXPECT_EQ(o.output, "done\n");
}

TEST(ProcessTest, EnvironmentCanBeReplaced) {
  ScopedTempDir dir;
  writeScript(dir / "env", "printf '%s|%s' \"$ONLY\" \"$HOME\"\n");
  Outcome o = runCommand({dir / "env", {}, Capture::Stdout, {}, std::vector<std::string>{"ONLY=1"}});
  EXPECT_EQ(o.output, "1|");
}

}  // namespace
}  // namespace dth
