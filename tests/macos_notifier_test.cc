#include "macos_notifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_tool.h"
#include "support/test_support.h"

namespace dth {
namespace {

using ::testing::ElementsAre;
using support::ScopedTempDir;

TEST(MacosNotifierTest, TextsTravelAsArgumentsNeverAsScript) {
  ScopedTempDir dir;
  support::FakeTool osascript(dir.path(), "osascript");
  osascript.answer("");
  MacosNotifier(osascript.path()).notify("Set 42 sent to \"A\" \\ B", "Open Lumatune");
  EXPECT_THAT(osascript.args(),
              ElementsAre("-e", kNotifyScript, "Dovrik Tessark Helper", "Set 42 sent to \"A\" \\ B",
                          "Open Lumatune"));
  EXPECT_EQ(std::string(kNotifyScript),
            "on run argv\n\tdisplay notification (item 3 of argv) with title (item 1 of argv) "
            "subtitle (item 2 of argv)\nend run");

  // A runner that hangs is given up; a missing one is no failure.
  osascript.answer("", 0, "", "exec /bin/sleep 60");
  MacosNotifier(osascript.path()).notify("s", "b");
  MacosNotifier(dir / "missing").notify("s", "b");
}

}  // namespace
}  // namespace dth
