/*
 * Checks where the program looks for game instances on each platform. defaultRoots gives a fixed
 * table built from the home folder and a few variables; launcherRoots takes that table, reads the
 * launchers' own settings files and adds the folders they name. discover then turns the combined
 * roots into instances. The table tests compare plain text and touch no game folders, while the
 * fixture tests build settings files and instances in temporary folders. The order of roots is
 * part of the contract: it decides which launcher a folder reachable twice is credited to.
 */
#include "roots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "base/path.h"
#include "launcher_files.h"
#include "support/platform_fixtures.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::describe;
using support::envOf;
using support::makeDirs;
using support::makeInstance;
using support::ScopedTempDir;
using support::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A launcher_profiles.json whose profiles carry these gameDir texts, written as they are
// (so JSON escapes pass through), besides one profile without a gameDir.
std::string profilesJson(std::initializer_list<std::string> dirs) {
  // Leaves the outer object and the profiles object open; the two braces added at the end close
  // them.
  std::string out = R"({"profiles": {"plain": {"name": "Latest release"})";
  int n = 0;
  // If a text has no slash, rfind returns npos, adding one wraps to zero, and the whole text is
  // used in the name. A text ending in a slash gives a name with nothing after "Profile ".
  for (const std::string& d : dirs) {
    // Each profile named after its folder, as the launcher shows it.
    const std::string name = "Profile " + d.substr(d.rfind('/') + 1);
    out += ", \"p" + std::to_string(n++) + R"(": {"name": ")" + name + R"(", "gameDir": ")" + d +
           "\"}";
  }
  return out + "}}";
}

// "label|dir" of every instance discovery finds for the platform.
std::vector<std::string> found(const Platform& p) {
  std::vector<std::string> out;
  // The order is discovery's own. In the larger test below it comes out sorted by label and not in
  // order of the roots.
  for (const Instance& i : discover(searchRoots(p), {})) out.push_back(i.label() + "|" + i.dir);
  return out;
}

// The lines have the form launcher|path|kind, in search order. A root of kind "game" is itself a
// game folder, while one of kind "instances" holds instances as subfolders. The path given must
// have no trailing slash.
std::vector<std::string> darwinRoots(const std::string& h) {
  const std::string s = h + "/Library/Application Support";
  return {
      "Minecraft Launcher|" + s + "/minecraft|game",
      "Modrinth App|" + s + "/com.modrinth.theseus/profiles|instances",
      "Modrinth App|" + s + "/ModrinthApp/profiles|instances",
      "Prism Launcher|" + s + "/PrismLauncher/instances|instances",
      "MultiMC|" + s + "/MultiMC/instances|instances",
      "ATLauncher|" + s + "/ATLauncher/instances|instances",
      "CurseForge|" + h + "/Documents/curseforge/minecraft/Instances|instances",
      "Minecraft Launcher|" + h + "/.minecraft|game",
  };
}

// The part of the Windows table that depends on APPDATA and is absent without it.
std::vector<std::string> windowsAppDataRoots(const std::string& a) {
  return {
      "Minecraft Launcher|" + a + "/.minecraft|game",
      "Modrinth App|" + a + "/com.modrinth.theseus/profiles|instances",
      "Modrinth App|" + a + "/ModrinthApp/profiles|instances",
      "Prism Launcher|" + a + "/PrismLauncher/instances|instances",
      "MultiMC|" + a + "/MultiMC/instances|instances",
      "ATLauncher|" + a + "/ATLauncher/instances|instances",
  };
}

// The part that depends on the user's profile folder. It assumes Documents lies inside that
// folder; the case with a separate Documents path writes out its own list.
std::vector<std::string> windowsProfileRoots(const std::string& u) {
  return {
      "CurseForge|" + u + "/curseforge/minecraft/Instances|instances",
      "CurseForge|" + u + "/Documents/curseforge/minecraft/Instances|instances",
      "MultiMC|" + u + "/MultiMC/instances|instances",
      "Prism Launcher|" + u + "/PrismLauncher/instances|instances",
  };
}

// The folder name multimc is in lower case here, unlike on the other platforms, and matters on
// file systems that tell the two apart.
std::vector<std::string> xdgDataRoots(const std::string& d) {
  return {
      "Modrinth App|" + d + "/com.modrinth.theseus/profiles|instances",
      "Modrinth App|" + d + "/ModrinthApp/profiles|instances",
      "Prism Launcher|" + d + "/PrismLauncher/instances|instances",
      "MultiMC|" + d + "/multimc/instances|instances",
      "ATLauncher|" + d + "/ATLauncher/instances|instances",
  };
}

// The roots below the data folder sit between two groups that need a home folder. Without a home,
// xdgDataRoots alone is the expected table.
std::vector<std::string> xdgRoots(const std::string& h, const std::string& d) {
  std::vector<std::string> out = {"Minecraft Launcher|" + h + "/.minecraft|game"};
  for (const std::string& r : xdgDataRoots(d)) out.push_back(r);
  for (const std::string& r : {
           "Prism Launcher|" + h +
               "/.var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/instances|instances",
           "Modrinth App|" + h +
               "/.var/app/com.modrinth.ModrinthApp/data/ModrinthApp/profiles|instances",
           "CurseForge|" + h + "/Documents/curseforge/minecraft/Instances|instances",
           "MultiMC|" + h + "/.multimc/instances|instances",
       }) {
    out.push_back(r);
  }
  return out;
}

// Takes the first list by value, so it can be extended and returned without changing the caller's.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DefaultRootsTest, EveryPlatformTable) {
  // Sets the variables of several platforms at once, so a branch that reads one it should ignore
  // gives a visibly wrong path.
  const auto everything = envOf({{"APPDATA", "/appdata"},
                                 {"USERPROFILE", "/profile"},
                                 {"XDG_DATA_HOME", "/data"},
                                 {"XDG_CONFIG_HOME", "/cfg"}});
  struct Case {
    const char* what;
    Platform p;
    std::vector<std::string> want;
  };
  // Platform ids match exactly, and one that is not known gets the XDG table, which is why Darwin
  // and win end up there. A missing lookup counts as no variables set. Paths are tidied, so
  // /Users/./x/../ann// becomes /Users/ann. A relative XDG_DATA_HOME is kept as it is, apart from
  // its trailing slash.
  const Case cases[] = {
      {"darwin, empty home", {"darwin", "", everything}, {}},
      {"darwin ignores the environment",
       {"darwin", "/Users/ann", everything},
       darwinRoots("/Users/ann")},
      {"darwin, trailing separator", {"darwin", "/Users/ann/", nullptr}, darwinRoots("/Users/ann")},
      {"darwin, dot elements",
       {"darwin", "/Users/./x/../ann//", nullptr},
       darwinRoots("/Users/ann")},
      {"windows, no lookup", {"windows", "/home/ann", nullptr}, windowsProfileRoots("/home/ann")},
      {"windows, APPDATA only",
       {"windows", "", envOf({{"APPDATA", "/appdata"}})},
       windowsAppDataRoots("/appdata")},
      {"windows, USERPROFILE wins over home",
       {"windows", "/home/ann", everything},
       join(windowsAppDataRoots("/appdata"), windowsProfileRoots("/profile"))},
      {"windows, empty USERPROFILE falls back to home",
       {"windows", "/home/ann", envOf({{"USERPROFILE", ""}})},
       windowsProfileRoots("/home/ann")},
      {"windows, Documents where the system says it is",
       {"windows", "/home/ann", envOf({{"USERPROFILE", "/profile"}}), "/docs"},
       {"CurseForge|/profile/curseforge/minecraft/Instances|instances",
        "CurseForge|/docs/curseforge/minecraft/Instances|instances",
        "MultiMC|/profile/MultiMC/instances|instances",
        "Prism Launcher|/profile/PrismLauncher/instances|instances"}},
      {"xdg, no XDG_DATA_HOME",
       {"linux", "/home/ann", nullptr},
       xdgRoots("/home/ann", "/home/ann/.local/share")},
      {"xdg, XDG_DATA_HOME and empty home",
       {"linux", "", envOf({{"XDG_DATA_HOME", "/data"}})},
       xdgDataRoots("/data")},
      {"xdg, relative XDG_DATA_HOME",
       {"freebsd", "", envOf({{"XDG_DATA_HOME", "rel/data/"}})},
       xdgDataRoots("rel/data")},
      {"xdg, nothing at all", {"linux", "", nullptr}, {}},
      {"Darwin is not darwin",
       {"Darwin", "/home/ann", nullptr},
       xdgRoots("/home/ann", "/home/ann/.local/share")},
      {"win is not windows",
       {"win", "/home/ann", envOf({{"APPDATA", "/appdata"}})},
       xdgRoots("/home/ann", "/home/ann/.local/share")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(defaultRoots(c.p)), c.want) << c.what;
  }
}

TEST(DefaultRootsTest, AskOnlyTheVariablesOfTheirBranch) {
  std::map<std::string, std::vector<std::string>> asked;
  for (const char* id : {"darwin", "windows", "linux"}) {
    // The lookup answers with an empty text and notes the name it was asked for, filed under the
    // platform's id. The roots returned are of no interest here.
    Platform p{id, "/h", [&asked, id](std::string_view name) {
                 asked[id].emplace_back(name);
                 return std::string();
               }};
    defaultRoots(p);
  }
  // Indexing the map creates an empty list for a platform that asked nothing. Comparing whole
  // lists also fixes the order of the questions and rules out asking twice.
  EXPECT_EQ(asked["darwin"], std::vector<std::string>{});
  EXPECT_EQ(asked["windows"], (std::vector<std::string>{"APPDATA", "USERPROFILE"}));
  EXPECT_EQ(asked["linux"], std::vector<std::string>{"XDG_DATA_HOME"});
}

// The README lists each system's fixed places in search order, with its bases written as
// letters. Each list is held to the table: the paths in backquotes after the bullet's first
// ": " are the roots of a platform whose bases are those letters.
TEST(DefaultRootsTest, TheReadmeListsEachTableInOrder) {
  // DTH_SOURCE_DIR has to be a string literal set by the build, as it is joined to the file name
  // at compile time.
  const std::string readme = support::readFile(DTH_SOURCE_DIR "/README.md");
  auto listed = [&readme](const std::string& bullet) {
    std::size_t at = readme.find("\n- " + bullet + ", with ");
    EXPECT_NE(at, std::string::npos) << bullet;
    if (at == std::string::npos) return std::vector<std::string>{};
    // The bullet ends at the next bullet or at a blank line, whichever comes first. If neither
    // follows, both searches give npos and the rest of the text is taken.
    const std::size_t end = std::min(readme.find("\n- ", at + 1), readme.find("\n\n", at));
    std::string text = readme.substr(at, end - at);
    // The part before the colon introduces the letters and may hold backquotes of its own, so it
    // is cut off.
    text = text.substr(text.find(": ") + 2);
    std::vector<std::string> paths;
    // From an opening backquote, the inner search finds the closing one and the outer search
    // starts just behind it. The backquotes in a bullet must therefore come in pairs.
    for (std::size_t open = text.find('`'); open != std::string::npos;
         open = text.find('`', text.find('`', open + 1) + 1)) {
      paths.push_back(text.substr(open + 1, text.find('`', open + 1) - open - 1));
    }
    return paths;
  };
  auto paths = [](const Platform& p, const std::string& from, const std::string& to) {
    std::vector<std::string> out;
    for (const SearchRoot& r : defaultRoots(p)) {
      // Swaps a leading base for its letter. With S standing for ~/Library/Application Support,
      // the first macOS root reads S/minecraft, while paths elsewhere under ~ stay as they are.
      out.push_back(r.path.starts_with(from) ? to + r.path.substr(from.size()) : r.path);
    }
    return out;
  };
  EXPECT_EQ(listed("macOS"), paths({"darwin", "~"}, "~/Library/Application Support", "S"));
  // Here the bases are already single letters, with D as the separate Documents folder, so no
  // prefix needs swapping.
  EXPECT_EQ(listed("Windows"),
            paths({"windows", "", envOf({{"APPDATA", "A"}, {"USERPROFILE", "U"}}), "D"}, "", ""));
  EXPECT_EQ(listed("XDG systems"), paths({"linux", "~", envOf({{"XDG_DATA_HOME", "D"}})}, "", ""));
}

// Gives a test two temporary folders: home acts as the user's home, and elsewhere is where
// launchers have been moved to, outside the places the fixed table covers.
class LauncherRootsTest : public ::testing::Test {
 protected:
  // No variable is set, so the data folder falls back to .local/share under home, which is what
  // data() builds on.
  Platform xdg() const { return {"linux", home.path(), envOf({})}; }
  std::string data(const std::string& rel) const { return home / (".local/share/" + rel); }
  ScopedTempDir home;
  ScopedTempDir elsewhere;
};

TEST_F(LauncherRootsTest, NoSettingsFilesGiveOnlyTheFixedPlaces) {
  Platform p = xdg();
  // These two places come from launcherRoots and not from the default table. They are listed
  // although nothing exists there yet: being a root does not require a folder on disk.
  EXPECT_THAT(
      describe(launcherRoots(p, defaultRoots(p))),
      ElementsAre("Minecraft Launcher|" + home / ".var/app/com.mojang.Minecraft/.minecraft|game",
                  "ATLauncher|" + data("atlauncher/instances") + "|instances"));

  // The fixed places follow XDG_DATA_HOME, exist only on XDG systems and need their base.
  p.env = envOf({{"XDG_DATA_HOME", "/xdg"}});
  EXPECT_EQ(describe(launcherRoots(p, defaultRoots(p))).back(),
            "ATLauncher|/xdg/atlauncher/instances|instances");
  // Without a home the Flatpak folder has no base and is left out, while the ATLauncher folder
  // still has one.
  Platform noHome{"linux", "", envOf({{"XDG_DATA_HOME", "/xdg"}})};
  EXPECT_THAT(describe(launcherRoots(noHome, defaultRoots(noHome))),
              ElementsAre("ATLauncher|/xdg/atlauncher/instances|instances"));
  for (const char* id : {"darwin", "windows"}) {
    Platform other{id, home.path(), envOf({{"APPDATA", home / "AppData"}})};
    EXPECT_THAT(launcherRoots(other, defaultRoots(other)), IsEmpty()) << id;
  }
}

TEST_F(LauncherRootsTest, EachLaunchersOwnSettingsAreFollowed) {
  // Prism moved absolute, Flatpak Prism moved relative to its data folder, MultiMC moved.
  writeFile(data("PrismLauncher/prismlauncher.cfg"),
            "[General]\nInstanceDir=" + elsewhere / "prism" + "\n");
  const std::string kFlatpakPrism =
      home / ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher";
  // The path is relative to the folder of the settings file. Two steps up from data/PrismLauncher
  // lead to the Flatpak app's own folder, so the result is its moved/instances.
  writeFile(kFlatpakPrism + "/prismlauncher.cfg", "InstanceDir=../../moved/instances\n");
  // The trailing slash must be gone from the resulting root.
  writeFile(home / ".multimc/multimc.cfg", "InstanceDir=" + elsewhere / "multimc" + "/\n");
  // Two official-launcher profiles with their own game folders (only one holds the mod),
  // one from the Microsoft Store file, one relative to the game folder.
  writeFile(
      home / ".minecraft/launcher_profiles.json",
      profilesJson({elsewhere / "modded", elsewhere / "vanilla", " ", elsewhere / "nul\\u0000/x"}));
  // Relative to the game folder, so ../store-game under .minecraft means store-game directly under
  // home.
  writeFile(home / ".minecraft/launcher_profiles_microsoft_store.json",
            profilesJson({"../store-game"}));
  // The Flatpak official launcher keeps its own profiles too.
  writeFile(home / ".var/app/com.mojang.Minecraft/.minecraft/launcher_profiles.json",
            profilesJson({elsewhere / "flatprofile"}));

  makeInstance(elsewhere / "prism/Pack/.minecraft");
  makeInstance(home / ".var/app/org.prismlauncher.PrismLauncher/moved/instances/Flat");
  makeInstance(elsewhere / "multimc/Old/minecraft");
  makeInstance(elsewhere / "modded");
  makeInstance(elsewhere / "nul");  // what a path cut short at its NUL would name
  // Has a mods folder but is not set up as an instance: it must appear among the roots and be
  // missing from what is found.
  makeDirs(elsewhere / "vanilla/mods");
  makeInstance(home / "store-game");
  makeInstance(elsewhere / "flatprofile");
  makeInstance(home / ".var/app/com.mojang.Minecraft/.minecraft");
  makeInstance(data("atlauncher/instances/Lower"));

  const Platform p = xdg();
  // Settings come in a steady order: Prism, its Flatpak, MultiMC, then launcher profiles, with the
  // fixed places after them. The Flatpak launcher's profile precedes its own game folder. The
  // blank gameDir and the one with a NUL add no root.
  EXPECT_THAT(
      describe(launcherRoots(p, defaultRoots(p))),
      ElementsAre(
          "Prism Launcher|" + elsewhere / "prism" + "|instances",
          "Prism Launcher|" + home / ".var/app/org.prismlauncher.PrismLauncher/moved/instances" +
              "|instances",
          "MultiMC|" + elsewhere / "multimc" + "|instances",
          "Minecraft Launcher|" + elsewhere / "modded" + "|game",
          "Minecraft Launcher|" + elsewhere / "vanilla" + "|game",
          "Minecraft Launcher|" + home / "store-game" + "|game",
          "Minecraft Launcher|" + elsewhere / "flatprofile" + "|game",
          "Minecraft Launcher|" + home / ".var/app/com.mojang.Minecraft/.minecraft" + "|game",
          "ATLauncher|" + data("atlauncher/instances") + "|instances"));

  // An instance may keep its game files in .minecraft, in minecraft, or directly in its folder, as
  // Pack, Old and Flat do. The label comes from the instance's folder, and the path is where the
  // game files are.
  EXPECT_THAT(
      found(p),
      // The launcher's own game folders are "Minecraft", its profiles' go by their names.
      ElementsAre(
          "Flat (Prism Launcher)|" +
              home / ".var/app/org.prismlauncher.PrismLauncher/moved/instances/Flat",
          "Lower (ATLauncher)|" + data("atlauncher/instances/Lower"),
          "Minecraft (Minecraft Launcher)|" + home / ".var/app/com.mojang.Minecraft/.minecraft",
          "Old (MultiMC)|" + elsewhere / "multimc/Old/minecraft",
          "Pack (Prism Launcher)|" + elsewhere / "prism/Pack/.minecraft",
          "Profile flatprofile (Minecraft Launcher)|" + elsewhere / "flatprofile",
          "Profile modded (Minecraft Launcher)|" + elsewhere / "modded",
          "Profile store-game (Minecraft Launcher)|" + home / "store-game"));
}

TEST_F(LauncherRootsTest, OtherPlatformsReadTheSameFilesInTheirOwnFolders) {
  const std::string support = home / "Library/Application Support";
  // A bare name is relative to the folder holding prismlauncher.cfg.
  writeFile(support + "/PrismLauncher/prismlauncher.cfg", "InstanceDir=Moved\n");
  writeFile(support + "/minecraft/launcher_profiles.json", profilesJson({elsewhere / "mac"}));
  Platform mac{"darwin", home.path(), nullptr};
  // The folders named by settings are the whole result, as this platform has no further fixed
  // places.
  EXPECT_THAT(describe(launcherRoots(mac, defaultRoots(mac))),
              ElementsAre("Prism Launcher|" + support + "/PrismLauncher/Moved|instances",
                          "Minecraft Launcher|" + elsewhere / "mac" + "|game"));

  const std::string appData = home / "AppData";
  writeFile(appData + "/MultiMC/multimc.cfg", "InstanceDir=" + elsewhere / "mmc" + "\n");
  // This settings file lies under the user's profile and the MultiMC one under APPDATA, so both
  // bases are searched for settings.
  writeFile(home / "PrismLauncher/prismlauncher.cfg", "InstanceDir=" + elsewhere / "p" + "\n");
  writeFile(appData + "/.minecraft/launcher_profiles_microsoft_store.json",
            profilesJson({elsewhere / "store"}));
  Platform win{"windows", "", envOf({{"APPDATA", appData}, {"USERPROFILE", home.path()}})};
  // Prism still precedes MultiMC, although in the default table the APPDATA folders come before
  // those of the profile. The store's profile file is read even when the ordinary one is absent.
  EXPECT_THAT(describe(launcherRoots(win, defaultRoots(win))),
              ElementsAre("Prism Launcher|" + elsewhere / "p" + "|instances",
                          "MultiMC|" + elsewhere / "mmc" + "|instances",
                          "Minecraft Launcher|" + elsewhere / "store" + "|game"));
}

TEST_F(LauncherRootsTest, AFolderReachableBothWaysKeepsTheDefaultLauncher) {
  // MultiMC pointed at Prism's default folder, Prism at its own default (written out),
  // a profile at a Prism instance and at the default game folder itself.
  writeFile(data("multimc/multimc.cfg"), "InstanceDir=" + data("PrismLauncher/instances") + "\n");
  // Relative to the file's own folder, this is the default instances folder again, so it must not
  // become a second root.
  writeFile(data("PrismLauncher/prismlauncher.cfg"), "InstanceDir=instances\n");
  // The second path differs from the default game folder only by its trailing slash and has to be
  // recognised as the same.
  writeFile(home / ".minecraft/launcher_profiles.json",
            profilesJson({data("PrismLauncher/instances/Pack/.minecraft"), home / ".minecraft/"}));
  makeInstance(data("PrismLauncher/instances/Pack/.minecraft"));
  makeInstance(home / ".minecraft");

  const Platform p = xdg();
  std::vector<SearchRoot> more = launcherRoots(p, defaultRoots(p));
  // Only the profile's game folder is new as a root; the rest were searched already.
  EXPECT_EQ(describe(more).front(),
            "Minecraft Launcher|" + data("PrismLauncher/instances/Pack/.minecraft") + "|game");
  // The profile's folder plus the two fixed places, Flatpak Minecraft and the lower-case
  // ATLauncher folder.
  EXPECT_EQ(more.size(), 3u);
  // Pack is reached as a Prism instance and again through the profile. It is reported once, and
  // the default root decides the label, so the profile's name is not used.
  EXPECT_THAT(found(p), ElementsAre("Minecraft (Minecraft Launcher)|" + home / ".minecraft",
                                    "Pack (Prism Launcher)|" +
                                        data("PrismLauncher/instances/Pack/.minecraft")));
}

TEST_F(LauncherRootsTest, BadSettingsFilesAddNothingAndNeverHang) {
  makeInstance(data("PrismLauncher/instances/Default"));
  makeInstance(home / ".minecraft");
  const Platform p = xdg();
  // The result before any settings file exists serves as the yardstick for the damaged ones.
  const std::vector<std::string> defaultsOnly = found(p);
  ASSERT_EQ(defaultsOnly.size(), 2u);

  // A FIFO would block a plain open until a writer came.
  ASSERT_EQ(::mkfifo(data("PrismLauncher/prismlauncher.cfg").c_str(), 0644), 0);
  // mkfifo does not create parent folders; the two instances made above provide them.
  ASSERT_EQ(::mkfifo((home / ".minecraft/launcher_profiles.json").c_str(), 0644), 0);
  // A folder where a file is expected must be passed over too.
  makeDirs(home / ".minecraft/launcher_profiles_microsoft_store.json");
  makeDirs(data("multimc"));
  // Oversized, though the value it names is real.
  makeInstance(elsewhere / "big/Big");
  // The setting comes first and the filler alone is as long as the limit, so the file exceeds it
  // by the length of that first line. Reading just the first part would wrongly accept the folder.
  writeFile(home / ".multimc/multimc.cfg",
            "InstanceDir=" + elsewhere / "big" + "\n" + std::string(kLauncherCfgLimit, '#'));
  // Binary, damaged and deeply nested.
  makeInstance(elsewhere / "bad/Bad");
  // The length is given explicitly because the text starts with a NUL, at which a plain literal
  // would end.
  writeFile(data("multimc/multimc.cfg"),
            "InstanceDir=" + elsewhere / "bad" + "\n" + std::string("\0\x01\x02", 3));
  const std::string flat = home / ".var/app/com.mojang.Minecraft/.minecraft";
  // The JSON breaks off after a complete profile. The gameDir before the break must not be used
  // either.
  writeFile(flat + "/launcher_profiles.json",
            R"({"profiles": {"a": {"gameDir": ")" + elsewhere / "bad/Bad" + R"("}, )");
  // This text is well formed, so depth is the one thing wrong with it. A parser that recurses
  // without a bound could run out of stack on 100000 nested arrays.
  writeFile(flat + "/launcher_profiles_microsoft_store.json",
            R"({"profiles": {"a": {"gameDir": ")" + elsewhere / "bad/Bad" + R"(", "x": )" +
                std::string(100000, '[') + std::string(100000, ']') + "}}}");
  // A backslash followed by x calls for hex digits, and zz are none. The setting is dropped as a
  // whole and not cut back to the folder before the escape, which exists.
  writeFile(home / ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/prismlauncher.cfg",
            "InstanceDir=" + elsewhere / "bad" + "\\xzz\n");

  EXPECT_EQ(found(p), defaultsOnly);
  // The Flatpak game folder remains a root of its own, although both profile files inside it are
  // unusable.
  EXPECT_THAT(describe(launcherRoots(p, defaultRoots(p))),
              ElementsAre("Minecraft Launcher|" + flat + "|game",
                          "ATLauncher|" + data("atlauncher/instances") + "|instances"));
}

TEST_F(LauncherRootsTest, AProfilesFileOfLargeIconsKeepsItsGameDirs) {
  // The official launcher keeps each profile's icon as base64 text inside the file.
  const std::string icon = "data:image/png;base64," + std::string(235000, 'Q');
  std::string text = R"({"profiles": {)";
  for (int i = 0; i < 12; ++i) {
    text += "\"p" + std::to_string(i) + R"(": {"name": "x", "icon": ")" + icon + "\"}, ";
  }
  // The one profile with a gameDir comes last, so the whole text has to be read to reach it. It
  // has no name, and the instance is labelled after its folder.
  text += R"("last": {"icon": ")" + icon + R"(", "gameDir": ")" + elsewhere / "modded" + R"("}}})";
  // Makes sure the sample stays above 2 MiB if the icon size or the number of profiles is changed.
  ASSERT_GT(text.size(), 2u << 20);
  const std::string file = home / ".minecraft/launcher_profiles.json";
  writeFile(file, text);
  makeInstance(elsewhere / "modded");
  EXPECT_THAT(found(xdg()), ElementsAre("modded (Minecraft Launcher)|" + elsewhere / "modded"));

  // At the bound the file is still read; past it, it is passed over as a whole.
  text.append(static_cast<std::size_t>(kProfilesFileLimit) - text.size(), ' ');
  writeFile(file, text);
  EXPECT_EQ(found(xdg()).size(), 1u);
  // One byte more than the limit.
  writeFile(file, text + " ");
  EXPECT_THAT(found(xdg()), IsEmpty());
}

TEST_F(LauncherRootsTest, StatusAndDeliveryFindAMovedInstance) {
  // The moved folder is known through this settings file alone, so the two runs below succeed only
  // if the whole program follows it.
  writeFile(data("PrismLauncher/prismlauncher.cfg"),
            "[General]\nInstanceDir=" + elsewhere / "prism" + "\n");
  makeInstance(elsewhere / "prism/Pack/.minecraft");

  auto status = support::runHelper({.args = {"--status"}, .home = home.path()});
  EXPECT_EQ(status.code, 0) << status.err;
  // The label and the path stand on two lines with different indents, and the path is the game
  // folder inside the instance.
  EXPECT_THAT(status.out, ::testing::HasSubstr("  Pack (Prism Launcher)\n    " +
                                               elsewhere / "prism/Pack/.minecraft" + "\n"));

  auto run = support::runHelper(
      {.args = {"lumatune://install/42"}, .home = home.path(), .input = support::Input::Null});
  EXPECT_EQ(run.code, 0) << run.err;
  // The number in the link becomes the name of the request file: install/42 gives
  // 42.lumamap-request in the inbox of the one instance found.
  EXPECT_TRUE(support::exists(
      elsewhere / "prism/Pack/.minecraft/music_battle_tracks/tessark_inbox/42.lumamap-request"));
}

}  // namespace
}  // namespace dth
