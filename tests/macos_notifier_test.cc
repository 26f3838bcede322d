#include "macos_notifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace dth {
namespace {

using ::testing::ElementsAre;
using support::ScopedTempDir;
using support::writeScript;

TEST(MacosNotifierTest, TextsTravelAsArgumentsNeverAsScript) {
  ScopedTempDir dir;
  writeScript(dir / "osascript", "printf '%s\\0' \"$@\" > '" + (dir / "args") + "'\n");
  MacosNotifier(dir / "osascript").notify("Set 42 sent to \"A\" \\ B", "Open Lumatune");
  EXPECT_THAT(support::readNulSeparated(dir / "args"),
              ElementsAre("-e", kNotifyScript, "Dovrik Tessark Helper", "Set 42 sent to \"A\" \\ B",
                          "Open Lumatune"));
  EXPECT_EQ(std::string(kNotifyScript),
            "on run argv\n\tdisplay notification (item 3 of argv) with title (item 1 of argv) "
            "subtitle (item 2 of argv)\nend run");

  // A runner that hangs is given up; a missing one is no failure.
  writeScript(dir / "osascript", "exec sleep 60\n");
  MacosNotifier(dir / "osascript").notify("s", "b");
  MacosNotifier(dir / "missing").notify("s", "b");
}

}  // namespace
}  // namespace dth
