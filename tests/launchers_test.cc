/*
 * Checks how launcher settings turn into folders to search for game instances. Two pure parsers
 * are tested on text alone: one takes a folder from a cfg file, the other takes game folders from
 * profile JSON. The remaining tests lay out launcher files in temporary folders, describe a
 * platform by id, home and environment lookup, and compare the extra roots as "launcher|path|kind"
 * strings. Some go on to discovery over the whole set of roots, and the last runs the helper
 * itself. Lists are compared in order, so the order of roots and of instances is part of what is
 * fixed here.
 */
#include "launchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "base/path.h"
#include "support/platform_fixtures.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::envOf;
using support::describe;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using support::makeDirs;
using support::makeInstance;
using support::ScopedTempDir;
using support::writeFile;

// A launcher_profiles.json whose profiles carry these gameDir texts, written as they are
// (so JSON escapes pass through), besides one profile without a gameDir.
std::string profilesJson(std::initializer_list<std::string> dirs) {
  // The profiles object is left open after the "plain" entry. Since that entry is there from the
  // start, each added profile can begin with a comma, and an empty list still closes into valid
  // JSON.
  std::string out = R"({"profiles": {"plain": {"name": "Latest release"})";
  int n = 0;
  for (const std::string& d : dirs) {
    // The counter gives the profiles distinct keys (p0, p1, ...), so none repeats another's key.
    // The text of d is not escaped, so a caller must pass something valid inside a JSON string.
    out += ", \"p" + std::to_string(n++) + R"(": {"name": "x", "gameDir": ")" + d + "\"}";
  }
  return out + "}}";
}

// "Label|Dir" of every instance discovery finds for the platform.
std::vector<std::string> found(const Platform& p) {
  std::vector<std::string> out;
  // The order of discovery is kept, which lets callers check sorting as well as content.
  for (const Instance& i : Discover(SearchRoots(p), {})) out.push_back(i.Label() + "|" + i.Dir);
  return out;
}

TEST(CfgInstanceDirTest, ReadsWhatTheLaunchersWrite) {
  // The wanted text is the value after unescaping but before any path resolution, so "instances"
  // stays relative. An empty want covers both a missing key and a refused value. The surrogate
  // pair d83c, dfb5 works out as 0x10000 + 0x3c * 0x400 + 0x3b5 = 0x1f3b5, four bytes in UTF-8.
  // When the key repeats the last one counts, even if it is bad: /good followed by a lone dc00
  // gives nothing, not /good. The raw NUL case passes its length, 17, because a plain literal
  // would end at the NUL.
  struct Case {
    std::string text, want;
  } cases[] = {
      {"InstanceDir=/games/mc\n", "/games/mc"},
      {"Language=en\n  InstanceDir  =  instances  \r\nJavaPath=java\r\n", "instances"},
      // The INI form: a General section, quotes around values with separators in them.
      {"[General]\nConfigVersion=1.2\nInstanceDir=\"/games/a, b\"\n", "/games/a, b"},
      {"\xEF\xBB\xBFinstancedir=/games/bom\n", "/games/bom"},
      {"InstanceDir=/first\nInstanceDir=/second\n", "/second"},
      // Escapes of both formats: backslash, hash, UTF-16 units for other characters.
      {"InstanceDir=C:\\\\Games\\\\MC\n", "C:\\Games\\MC"},
      {"InstanceDir=/games/\\#1\n", "/games/#1"},
      {"InstanceDir=/home/jos\\xe9/mc\n", "/home/jos\xC3\xA9/mc"},
      {"InstanceDir=/m/\\xd83c\\xdfb5\n", "/m/\xF0\x9F\x8E\xB5"},
      {"InstanceDir=/home/jos\xC3\xA9\n", "/home/jos\xC3\xA9"},
      // Not ours: other sections, comments, keys that merely contain the name.
      {"[Other]\nInstanceDir=/elsewhere\n", ""},
      {"[Other]\nInstanceDir=/elsewhere\n[General]\nInstanceDir=/here\n", "/here"},
      {"# InstanceDir=/commented\n; InstanceDir=/too\n", ""},
      {"OldInstanceDir=/old\nInstanceDirs=/x\n", ""},
      {"InstanceDir=\n", ""},
      {"", ""},
      // Damaged: a value that could only name another folder, a binary or non-UTF-8 file.
      {"InstanceDir=/a\\x\n", ""},
      {"InstanceDir=/a\\xd83c\n", ""},
      {"InstanceDir=/a\\x110000\n", ""},
      {"InstanceDir=/a\\0b\n", ""},
      {"InstanceDir=/good\nInstanceDir=/bad\\xdc00\n", ""},
      {std::string("InstanceDir=/a\0b\n", 17), ""},
      {"InstanceDir=/games/\xFF\n", ""},
  };
  // The input is printed on failure because the rows have no names.
  for (const Case& c : cases) EXPECT_EQ(cfgInstanceDir(c.text), c.want) << c.text;
}

TEST(ProfileGameDirsTest, EveryProfilesGameDirAndNothingElse) {
  // Only a string gameDir directly inside a member of the top-level profiles object counts, and
  // the results come in file order. A repeated key takes its last value, so /a then /b gives /b
  // alone. An entry of the wrong type is skipped without harming its neighbours, but a syntax
  // error drops the whole file: /a is complete before "broken" and is still not returned.
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {R"({"profiles": {
           "a": {"name": "Vanilla", "type": "latest-release"},
           "b": {"name": "Modded", "gameDir": "/games/modded", "resolution": {"width": 854}},
           "c": {"gameDir": "relative/dir", "javaArgs": ["-Xmx2G"]}},
          "settings": {"gameDir": "/not/a/profile"},
          "version": 3})",
       {"/games/modded", "relative/dir"}},
      {R"({"gameDir": "/top", "profiles": {"x": {"deeper": {"gameDir": "/deeper"}}}})", {}},
      {R"({"profiles": {"x": {"gameDir": 7}, "y": {"gameDir": null}, "z": {"gameDir": ["/a"]}}})",
       {}},
      {R"({"profiles": {"x": {"gameDir": "/a", "gameDir": "/b"}, "y": "text", "z": []}})", {"/b"}},
      {R"({"profiles": [{"gameDir": "/in/array"}]})", {}},
      {R"([{"profiles": {"x": {"gameDir": "/a"}}}])", {}},
      {R"("profiles")", {}},
      {R"({"profiles": {"x": {"gameDir": "/a"}}, "broken": )", {}},
      {R"({"profiles": {"x": {"gameDir": "/a"}}} trailing)", {}},
      {"", {}},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(profileGameDirs(c.text), c.want) << c.text;
}

TEST(ProfileGameDirsTest, DeepNestingIsRefusedWithoutRecursion) {
  std::string deep = R"({"profiles": {"x": {"gameDir": "/a", "n": )";
  // The brackets balance and the text is valid JSON, so depth alone must cause the refusal. A
  // parser that called itself once per level could run out of stack here. The valid "/a" before
  // the nesting must not be returned either.
  deep += std::string(200000, '[') + std::string(200000, ']') + "}}}";
  EXPECT_THAT(profileGameDirs(deep), IsEmpty());

  // Nesting a launcher really writes is fine.
  EXPECT_THAT(profileGameDirs(R"({"profiles": {"x": {"gameDir": "/a", "n": [[[[[{}]]]]]}}})"),
              ElementsAre("/a"));
}

class LauncherRootsTest : public ::testing::Test {
 protected:
  // The environment is empty, so nothing from the machine running the tests leaks in and the data
  // folder falls back to .local/share under home.
  Platform xdg() const { return {"linux", home.path(), envOf({})}; }
  // Matches the fallback used by xdg(). A test that sets XDG_DATA_HOME has to spell out its paths
  // instead.
  std::string data(const std::string& rel) const { return home / (".local/share/" + rel); }
  ScopedTempDir home;
  // Lies apart from home, so a folder in here can only be found when a settings file names it.
  ScopedTempDir elsewhere;
};

TEST_F(LauncherRootsTest, NoSettingsFilesGiveOnlyTheFixedPlaces) {
  Platform p = xdg();
  // Neither folder has been created: roots are listed without checking that they exist.
  EXPECT_THAT(
      describe(LauncherRoots(p, DefaultRoots(p))),
      ElementsAre("Minecraft Launcher|" + home / ".var/app/com.mojang.Minecraft/.minecraft|game",
                  "ATLauncher|" + data("atlauncher/instances") + "|instances"));

  // The fixed places follow XDG_DATA_HOME, exist only on XDG systems and need their base.
  p.env = envOf({{"XDG_DATA_HOME", "/xdg"}});
  // ATLauncher comes last, so back() picks it out without repeating the Flatpak entry.
  EXPECT_EQ(describe(LauncherRoots(p, DefaultRoots(p))).back(),
            "ATLauncher|/xdg/atlauncher/instances|instances");
  // With no home the Flatpak place has no base and drops out, while ATLauncher still has one from
  // XDG_DATA_HOME.
  Platform noHome{"linux", "", envOf({{"XDG_DATA_HOME", "/xdg"}})};
  EXPECT_THAT(describe(LauncherRoots(noHome, DefaultRoots(noHome))),
              ElementsAre("ATLauncher|/xdg/atlauncher/instances|instances"));
  // Both a home and APPDATA are given, so the empty result comes from the platform id and not from
  // a missing base.
  for (const char* id : {"darwin", "windows"}) {
    Platform other{id, home.path(), envOf({{"APPDATA", home / "AppData"}})};
    EXPECT_THAT(LauncherRoots(other, DefaultRoots(other)), IsEmpty()) << id;
  }
}

TEST_F(LauncherRootsTest, EachLaunchersOwnSettingsAreFollowed) {
  // Prism moved absolute, Flatpak Prism moved relative to its data folder, MultiMC moved.
  writeFile(data("PrismLauncher/prismlauncher.cfg"),
            "[General]\nInstanceDir=" + elsewhere / "prism" + "\n");
  const std::string flatpakPrism =
      home / ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher";
  // A relative value starts at the folder holding the cfg file. Two steps up from
  // data/PrismLauncher is the Flatpak app's own folder, which gives moved/instances beside data.
  writeFile(flatpakPrism + "/prismlauncher.cfg", "InstanceDir=../../moved/instances\n");
  // The trailing slash must be gone from the resulting root, or the same folder could appear under
  // two spellings.
  writeFile(home / ".multimc/multimc.cfg", "InstanceDir=" + elsewhere / "multimc" + "/\n");
  // Two official-launcher profiles with their own game folders (only one holds the mod),
  // one from the Microsoft Store file, one relative to the game folder.
  writeFile(
      home / ".minecraft/launcher_profiles.json",
      profilesJson({elsewhere / "modded", elsewhere / "vanilla", " ", elsewhere / "nul\\u0000/x"}));
  // Taken from .minecraft, where the file lies, "../store-game" becomes store-game directly under
  // home.
  writeFile(home / ".minecraft/launcher_profiles_microsoft_store.json",
            profilesJson({"../store-game"}));
  // The Flatpak official launcher keeps its own profiles too.
  writeFile(home / ".var/app/com.mojang.Minecraft/.minecraft/launcher_profiles.json",
            profilesJson({elsewhere / "flatprofile"}));

  // The layouts differ on purpose: the game folder may be .minecraft or minecraft inside the
  // instance, or the instance folder itself, as with Flat below. The label is the instance
  // folder's name in each case.
  makeInstance(elsewhere / "prism/Pack/.minecraft");
  makeInstance(home / ".var/app/org.prismlauncher.PrismLauncher/moved/instances/Flat");
  makeInstance(elsewhere / "multimc/Old/minecraft");
  makeInstance(elsewhere / "modded");
  makeInstance(elsewhere / "nul");  // what a path cut short at its NUL would name
  // Has a mods folder but is not made an instance, so it shows up among the roots and is absent
  // from the instances found.
  makeDirs(elsewhere / "vanilla/mods");
  makeInstance(home / "store-game");
  makeInstance(elsewhere / "flatprofile");
  makeInstance(home / ".var/app/com.mojang.Minecraft/.minecraft");
  makeInstance(data("atlauncher/instances/Lower"));

  const Platform p = xdg();
  // Launchers' moved folders come first, then profile folders, then the fixed places. The blank
  // gameDir and the one with a NUL add no root.
  EXPECT_THAT(
      describe(LauncherRoots(p, DefaultRoots(p))),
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

  // Instances are ordered by label without regard to case, not by root: Flat comes before
  // flatprofile, and Lower before modded. A .minecraft folder takes its parent's name, hence
  // com.mojang.Minecraft.
  EXPECT_THAT(
      found(p),
      ElementsAre("com.mojang.Minecraft (Minecraft Launcher)|" +
                      home / ".var/app/com.mojang.Minecraft/.minecraft",
                  "Flat (Prism Launcher)|" +
                      home / ".var/app/org.prismlauncher.PrismLauncher/moved/instances/Flat",
                  "flatprofile (Minecraft Launcher)|" + elsewhere / "flatprofile",
                  "Lower (ATLauncher)|" + data("atlauncher/instances/Lower"),
                  "modded (Minecraft Launcher)|" + elsewhere / "modded",
                  "Old (MultiMC)|" + elsewhere / "multimc/Old/minecraft",
                  "Pack (Prism Launcher)|" + elsewhere / "prism/Pack/.minecraft",
                  "store-game (Minecraft Launcher)|" + home / "store-game"));
}

TEST_F(LauncherRootsTest, OtherPlatformsReadTheSameFilesInTheirOwnFolders) {
  const std::string support = home / "Library/Application Support";
  writeFile(support + "/PrismLauncher/prismlauncher.cfg", "InstanceDir=Moved\n");
  writeFile(support + "/minecraft/launcher_profiles.json", profilesJson({elsewhere / "mac"}));
  // No environment lookup is supplied at all, so the macOS paths have to come from home alone.
  Platform mac{"darwin", home.path(), nullptr};
  EXPECT_THAT(describe(LauncherRoots(mac, DefaultRoots(mac))),
              ElementsAre("Prism Launcher|" + support + "/PrismLauncher/Moved|instances",
                          "Minecraft Launcher|" + elsewhere / "mac" + "|game"));

  const std::string appData = home / "AppData";
  writeFile(appData + "/MultiMC/multimc.cfg", "InstanceDir=" + elsewhere / "mmc" + "\n");
  writeFile(home / "PrismLauncher/prismlauncher.cfg", "InstanceDir=" + elsewhere / "p" + "\n");
  writeFile(appData + "/.minecraft/launcher_profiles_microsoft_store.json",
            profilesJson({elsewhere / "store"}));
  // The platform's home is empty, so the Prism file directly under the home folder is reached
  // through USERPROFILE, and the other two through APPDATA.
  Platform win{"windows", "", envOf({{"APPDATA", appData}, {"USERPROFILE", home.path()}})};
  EXPECT_THAT(describe(LauncherRoots(win, DefaultRoots(win))),
              ElementsAre("Prism Launcher|" + elsewhere / "p" + "|instances",
                          "MultiMC|" + elsewhere / "mmc" + "|instances",
                          "Minecraft Launcher|" + elsewhere / "store" + "|game"));
}

TEST_F(LauncherRootsTest, AFolderReachableBothWaysKeepsTheDefaultLauncher) {
  // MultiMC pointed at Prism's default folder, Prism at its own default (written out),
  // a profile at a Prism instance and at the default game folder itself.
  writeFile(data("multimc/multimc.cfg"), "InstanceDir=" + data("PrismLauncher/instances") + "\n");
  // Resolves to PrismLauncher/instances in the data folder, which is already a default root and
  // must not be added again.
  writeFile(data("PrismLauncher/prismlauncher.cfg"), "InstanceDir=instances\n");
  writeFile(home / ".minecraft/launcher_profiles.json",
            profilesJson({data("PrismLauncher/instances/Pack/.minecraft"), home / ".minecraft/"}));
  makeInstance(data("PrismLauncher/instances/Pack/.minecraft"));
  makeInstance(home / ".minecraft");

  const Platform p = xdg();
  std::vector<searchRoot> more = LauncherRoots(p, DefaultRoots(p));
  // Only the profile's game folder is new as a root; the rest were searched already.
  EXPECT_EQ(describe(more).front(),
            "Minecraft Launcher|" + data("PrismLauncher/instances/Pack/.minecraft") + "|game");
  // The profile's folder plus the two fixed places, Flatpak and ATLauncher. The three settings
  // that name default folders add nothing.
  EXPECT_EQ(more.size(), 3u);
  // Pack is reachable through Prism's folder and as a game root of its own, yet it is listed once
  // and keeps the Prism label.
  EXPECT_THAT(
      found(p),
      ElementsAre(baseName(home.path()) + " (Minecraft Launcher)|" + home / ".minecraft",
                  "Pack (Prism Launcher)|" + data("PrismLauncher/instances/Pack/.minecraft")));
}

TEST_F(LauncherRootsTest, BadSettingsFilesAddNothingAndNeverHang) {
  // These two calls also create the folders that the FIFOs go into later, since mkfifo does not
  // make parent folders.
  makeInstance(data("PrismLauncher/instances/Default"));
  makeInstance(home / ".minecraft");
  const Platform p = xdg();
  // Taken before any bad file exists, as the baseline for the final comparison. The size check
  // below keeps that comparison from passing on two empty lists.
  const std::vector<std::string> defaultsOnly = found(p);
  ASSERT_EQ(defaultsOnly.size(), 2u);

  // A FIFO would block a plain open until a writer came.
  ASSERT_EQ(::mkfifo(data("PrismLauncher/prismlauncher.cfg").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((home / ".minecraft/launcher_profiles.json").c_str(), 0644), 0);
  // A directory stands where a file is expected, so the name exists but there is no text to read.
  makeDirs(home / ".minecraft/launcher_profiles_microsoft_store.json");
  makeDirs(data("multimc"));
  // Oversized, though the value it names is real.
  makeInstance(elsewhere / "big/Big");
  // The value comes first and the padding takes the file past the limit. Reading only the first
  // launcherFileLimit bytes would still find the folder, so the file has to be refused as a whole.
  writeFile(home / ".multimc/multimc.cfg",
            "InstanceDir=" + elsewhere / "big" + "\n" + std::string(launcherFileLimit, '#'));
  // Binary, damaged and deeply nested.
  makeInstance(elsewhere / "bad/Bad");
  // The InstanceDir line is well formed and its folder holds an instance, so only the bytes after
  // it can cause the refusal. The length of 3 keeps the leading NUL in the string.
  writeFile(data("multimc/multimc.cfg"),
            "InstanceDir=" + elsewhere / "bad" + "\n" + std::string("\0\x01\x02", 3));
  const std::string flat = home / ".var/app/com.mojang.Minecraft/.minecraft";
  // Cut off after a complete profile, so a reader that kept what it had parsed so far would add a
  // root.
  writeFile(flat + "/launcher_profiles.json",
            R"({"profiles": {"a": {"gameDir": ")" + elsewhere / "bad/Bad" + R"("}, )");
  writeFile(flat + "/launcher_profiles_microsoft_store.json",
            R"({"profiles": {"a": {"gameDir": ")" + elsewhere / "bad/Bad" + R"(", "x": )" +
                std::string(100000, '[') + std::string(100000, ']') + "}}}");
  // An x escape needs hex digits. Dropping the bad escape would leave a real folder with an
  // instance in it, so leniency would show up in the result.
  writeFile(home / ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/prismlauncher.cfg",
            "InstanceDir=" + elsewhere / "bad" + "\\xzz\n");

  EXPECT_EQ(found(p), defaultsOnly);
  // The Flatpak folder stays although both of its profile files are bad, because it is a fixed
  // place and does not depend on them.
  EXPECT_THAT(describe(LauncherRoots(p, DefaultRoots(p))),
              ElementsAre("Minecraft Launcher|" + flat + "|game",
                          "ATLauncher|" + data("atlauncher/instances") + "|instances"));
}

TEST_F(LauncherRootsTest, StatusAndDeliveryFindAMovedInstance) {
  writeFile(data("PrismLauncher/prismlauncher.cfg"),
            "[General]\nInstanceDir=" + elsewhere / "prism" + "\n");
  makeInstance(elsewhere / "prism/Pack/.minecraft");

  auto status = support::runHelper({.args = {"--status"}, .home = home.path()});
  EXPECT_EQ(status.code, 0) << status.err;
  // The label and the path sit on separate lines with different indents, so this also fixes the
  // layout of the status text.
  EXPECT_THAT(status.out, ::testing::HasSubstr("  Pack (Prism Launcher)\n    " +
                                               elsewhere / "prism/Pack/.minecraft" + "\n"));

  auto run = support::runHelper(
      {.args = {"lumatune://install/42"}, .home = home.path(), .input = support::Input::Null});
  EXPECT_EQ(run.code, 0) << run.err;
  // Pack is the only instance created, so a request file here, named after the link's 42, shows
  // that delivery follows the moved folder just as the status does.
  EXPECT_TRUE(support::exists(
      elsewhere / "prism/Pack/.minecraft/music_battle_tracks/tessark_inbox/42.lumamap-request"));
}

}  // namespace
}  // namespace dth
