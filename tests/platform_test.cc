/*
 * Checks what osEnv reads from the running process, and the XDG folders worked out from a
 * Platform. Only the first test touches the real environment. The others build a Platform by hand
 * from an id, a home folder and a lookup function, so their results do not depend on the machine.
 */
#include "platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/platform_fixtures.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::envOf;
using support::ScopedTempDir;

TEST(OSEnvTest, DescribesThisProcess) {
  ScopedTempDir tmp;
  const char* oldHome = std::getenv("HOME");
  std::optional<std::string> saved;
  // Copied because setenv may invalidate the pointer getenv returned.
  if (oldHome != nullptr) saved = oldHome;
  ::setenv("HOME", tmp.path().c_str(), 1);
  ::setenv("DTH_OSENV_PROBE", "probe value", 1);
  // Taken while HOME is the temporary folder. HOME is put back before any check, so a failed
  // assertion cannot leave it changed.
  Platform p = osEnv();
  if (saved) {
    ::setenv("HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  EXPECT_EQ(p.id, kBuildPlatformId);
  EXPECT_EQ(p.home, tmp.path());
  ASSERT_TRUE(p.env);
  EXPECT_EQ(p.env("DTH_OSENV_PROBE"), "probe value");
  EXPECT_EQ(p.env("DTH_OSENV_SURELY_UNSET"), "");
  ::unsetenv("DTH_OSENV_PROBE");
}

TEST(XdgTest, BaseFoldersKeepOrIgnoreARelativeValue) {
  struct Case {
    const char* what;
    Platform p;
    std::string configKeep, configIgnore, dataKeep, dataIgnore;
  };
  // An empty variable counts as unset. Keep returns a set value as written, "/d//x" or "c/".
  // Ignore tidies an absolute value to "/d/x" and replaces a relative one with the default under
  // home, or with nothing when home is empty too.
  const Case cases[] = {
      {"unset",
       {"linux", "/h", nullptr},
       "/h/.config",
       "/h/.config",
       "/h/.local/share",
       "/h/.local/share"},
      {"empty values",
       {"linux", "/h/", envOf({{"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}})},
       "/h/.config",
       "/h/.config",
       "/h/.local/share",
       "/h/.local/share"},
      {"absolute",
       {"linux", "", envOf({{"XDG_CONFIG_HOME", "/c/"}, {"XDG_DATA_HOME", "/d//x"}})},
       "/c/",
       "/c",
       "/d//x",
       "/d/x"},
      {"relative",
       {"linux", "/h", envOf({{"XDG_CONFIG_HOME", "c/"}, {"XDG_DATA_HOME", "d"}})},
       "c/",
       "/h/.config",
       "d",
       "/h/.local/share"},
      {"relative without home",
       {"linux", "", envOf({{"XDG_CONFIG_HOME", "c"}, {"XDG_DATA_HOME", "d"}})},
       "c",
       "",
       "d",
       ""},
      {"nothing", {"linux", "", nullptr}, "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xdgConfigHome(c.p, RelativeXdg::Keep), c.configKeep) << c.what;
    EXPECT_EQ(xdgConfigHome(c.p, RelativeXdg::Ignore), c.configIgnore) << c.what;
    EXPECT_EQ(xdgDataHome(c.p, RelativeXdg::Keep), c.dataKeep) << c.what;
    EXPECT_EQ(xdgDataHome(c.p, RelativeXdg::Ignore), c.dataIgnore) << c.what;
  }
}

TEST(XdgTest, DirectoryListsKeepTheirAbsoluteEntries) {
  using List = std::vector<std::string>;
  EXPECT_EQ(xdgDataDirs({"linux", "/h", nullptr}), (List{"/usr/local/share", "/usr/share"}));
  EXPECT_EQ(xdgConfigDirs({"linux", "/h", nullptr}), (List{"/etc/xdg"}));
  const Platform set{"linux", "/h",
                     envOf({{"XDG_DATA_DIRS", "/a/:rel::/b//c"}, {"XDG_CONFIG_DIRS", "x:y"}})};
  // The value splits into "/a/", "rel", an empty entry and "/b//c"; the middle two are dropped and
  // the others tidied, in order.
  EXPECT_EQ(xdgDataDirs(set), (List{"/a", "/b/c"}));
  // A list of relative entries only is no empty list: it names nothing, not the default.
  EXPECT_EQ(xdgConfigDirs(set), List{});
}

}  // namespace
}  // namespace dth
