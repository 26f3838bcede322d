/*
 * Checks how game folders are discovered, named, merged and ordered as instances. The discovery
 * tests build a real folder tree in a temporary directory, pass discover() launcher roots together
 * with remembered folders, and compare the rows it returns, order included. The describe() helpers
 * turn rows into short text with the temporary path cut out, so the expected lists can be
 * constants. Remembered rows come first, then names are compared without regard to case, then
 * folders. The last tests exercise that order directly through instanceBefore() and
 * sortInstances(). Several trees hold names that differ only in case, so the temporary directory
 * must be on a case-sensitive file system.
 */
#include "instances.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/fs.h"
#include "support/platform_fixtures.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::envOf;
using support::ScopedTempDir;

TEST(InstanceNameTest, MinecraftFoldersTakeTheirParentsName) {
  // Only the exact spellings minecraft and .minecraft give way to the parent; MineCraft and
  // .Minecraft keep their own name. A trailing slash does not count as an empty last part. Where
  // no parent name exists, as in /.minecraft or a bare .minecraft, the folder keeps its own name.
  const std::pair<const char*, const char*> cases[] = {
      {"/g/instances/Pack/.minecraft", "Pack"},
      {"/g/instances/Pack/minecraft", "Pack"},
      {"/g/instances/Pack/minecraft/", "Pack"},
      {"/Users/ann/Library/Application Support/minecraft", "Application Support"},
      {"/home/ann/.minecraft", "ann"},
      {"/.minecraft", ".minecraft"},
      {"/minecraft", "minecraft"},
      {".minecraft", ".minecraft"},
      {"Pack/.minecraft", "Pack"},
      {"g/Pack/minecraft", "Pack"},
      {"/g/MineCraft", "MineCraft"},
      {"/g/.Minecraft", ".Minecraft"},
      {"/g/Survival", "Survival"},
      {"/g/Survival/", "Survival"},
      {"/", "/"},
      {"", "."},
  };
  for (const auto& [dir, name] : cases) EXPECT_EQ(instanceName(dir), name) << dir;
}

TEST(LabelTest, LauncherInParenthesesUnlessRememberedOrGiven) {
  // The parentheses depend on the launcher text: when it is empty the label is the bare name, with
  // the remembered flag set or clear. The word Remembered is treated like any other launcher text.
  EXPECT_EQ((Instance{"Survival", "Prism Launcher", "/x", false}).label(),
            "Survival (Prism Launcher)");
  EXPECT_EQ((Instance{"Survival", "", "/x", true}).label(), "Survival");
  EXPECT_EQ((Instance{"Survival", "", "/x", false}).label(), "Survival");
  EXPECT_EQ((Instance{"Survival", "Remembered", "/x", false}).label(), "Survival (Remembered)");
}

// Gives one row as name|launcher|dir|flag, with R for a remembered folder and a dash otherwise. An
// empty launcher leaves two bars side by side, as in "Zeta||T/known/Zeta|R".
std::string describe(const Instance& i) {
  return i.name + "|" + i.launcher + "|" + i.dir + "|" + (i.remembered ? "R" : "-");
}

std::vector<std::string> describe(const std::vector<Instance>& list, const std::string& strip) {
  std::vector<std::string> out;
  // Taken by value because the folder is rewritten below, while the caller's list is const.
  for (Instance i : list) {
    // With strip "/tmp/ab", the folder "/tmp/ab/known/Zeta" becomes "T/known/Zeta". A folder
    // outside the temporary directory stays whole, so it shows up as a mismatch.
    if (i.dir.starts_with(strip)) i.dir = "T" + i.dir.substr(strip.size());
    out.push_back(describe(i));
  }
  return out;
}

TEST(DiscoverTest, ScansRootsAndKnownFolders) {
  ScopedTempDir tmp;
  const std::string t = tmp.path();
  using support::makeDirs;
  using support::makeInstance;
  using support::makeSymlink;
  using support::writeFile;

  // Zeta is reached both as a root and as a remembered folder with a trailing slash, and has to
  // end up as one row.
  makeInstance(t + "/known/Zeta");
  makeDirs(t + "/known/gone");  // no mod any more
  const std::string prism = t + "/prism/instances";
  makeInstance(prism + "/alpha/.minecraft");
  makeInstance(prism + "/Beta/minecraft");
  // An entry of an instances folder can itself be the game folder or hold one named .minecraft or
  // minecraft. Pack has the mod in all three places, which gives three rows that share a name and
  // differ in folder.
  makeInstance(prism + "/Pack");
  makeInstance(prism + "/Pack/.minecraft");
  makeInstance(prism + "/Pack/minecraft");
  makeInstance(prism + "/MineCraft");
  makeInstance(t + "/elsewhere");
  makeSymlink(t + "/elsewhere", prism + "/linked");  // a link to a folder: not a candidate
  writeFile(prism + "/notes.txt", "");
  // A mods folder alone is not enough; without the mod's jar in it, plain gives no row.
  makeDirs(prism + "/plain/mods");
  makeDirs(prism + "/jarfolder/mods/luma_tune-1.0.jar");  // a folder named like the jar
  writeFile(prism + "/shouting/mods/LUMA_TUNE-2.0.JAR", "");
  // Neither file here counts: one has a further suffix after .jar, the other lacks the hyphen and
  // version after luma_tune. The upper-case name in shouting does count, so the match ignores
  // case.
  writeFile(prism + "/disabled/mods/luma_tune-2.0.jar.disabled", "");
  writeFile(prism + "/disabled/mods/luma_tune.jar", "");
  makeDirs(prism + "/broken/mods");
  // The link's target does not exist, yet broken is expected in the result. A dangling link with
  // the right name still marks an instance, while a folder with such a name does not.
  makeSymlink(t + "/nowhere/luma_tune-3.0.jar", prism + "/broken/mods/luma_tune-3.0.jar");
  makeInstance(t + "/multimc/instances/pack");
  makeInstance(t + "/dup/Game");
  makeSymlink(t + "/dup/Game", t + "/dup/GAME");
  writeFile(t + "/file", "");

  // Order matters: when two roots reach the same folder, the earlier one supplies the spelling and
  // launcher, so dup/Game is kept and dup/GAME adds nothing. A root that is missing or is a plain
  // file is passed over without stopping the scan.
  const std::vector<SearchRoot> roots = {
      {"Minecraft Launcher", t + "/known/Zeta", RootMode::GameDir},  // also remembered
      {"Prism Launcher", prism, RootMode::InstancesDir},
      {"MultiMC", t + "/multimc/instances", RootMode::InstancesDir},
      {"Minecraft Launcher", t + "/dup/Game", RootMode::GameDir},
      {"Minecraft Launcher", t + "/dup/GAME", RootMode::GameDir},  // the same folder, by case
      {"Minecraft Launcher", t + "/file", RootMode::GameDir},
      {"ATLauncher", t + "/missing", RootMode::InstancesDir},
      {"CurseForge", t + "/file", RootMode::InstancesDir},
  };
  // The empty entry is skipped and gone is dropped because it no longer holds the mod. The "/./"
  // in the Beta path has to be normalised away, or the folder would appear a second time when the
  // Prism root is scanned.
  const std::vector<std::string> known = {t + "/known/Zeta/", "", t + "/known/gone",
                                          prism + "/Beta/./minecraft"};

  // Beta and Zeta lead because they are remembered, and their launcher is empty although roots
  // reach them too. Among the rest, pack and Pack are equal without case, so the folder decides:
  // T/multimc sorts before T/prism, and within Pack the dot of .minecraft sorts before the m of
  // minecraft.
  EXPECT_EQ(describe(discover(roots, known), t),
            (std::vector<std::string>{
                "Beta||T/prism/instances/Beta/minecraft|R",
                "Zeta||T/known/Zeta|R",
                "alpha|Prism Launcher|T/prism/instances/alpha/.minecraft|-",
                "broken|Prism Launcher|T/prism/instances/broken|-",
                "Game|Minecraft Launcher|T/dup/Game|-",
                "MineCraft|Prism Launcher|T/prism/instances/MineCraft|-",
                "pack|MultiMC|T/multimc/instances/pack|-",
                "Pack|Prism Launcher|T/prism/instances/Pack|-",
                "Pack|Prism Launcher|T/prism/instances/Pack/.minecraft|-",
                "Pack|Prism Launcher|T/prism/instances/Pack/minecraft|-",
                "shouting|Prism Launcher|T/prism/instances/shouting|-",
            }));

  // With no roots and nothing remembered the result is empty; discover() does not fall back to
  // default roots.
  EXPECT_TRUE(discover({}, {}).empty());
}

// Names as the launchers show them: their files first, the Minecraft Launcher's own folder
// and its profiles by the roots' names, the folder's name otherwise. A remembered folder
// keeps the launcher, and the root's name, of the place it lies in.
TEST(DiscoverTest, NamesAsTheLaunchersShowThem) {
  ScopedTempDir tmp;
  const std::string t = tmp.path();
  const std::string prism = t + "/prism/instances";
  // The game folder lies one level below instance.cfg here, so the name has to be looked up in the
  // parent. The CurseForge file further down lies in the game folder itself.
  support::makeInstance(prism + "/1.20.1/.minecraft");
  support::writeFile(prism + "/1.20.1/instance.cfg", "[General]\nname=Rhythm Battles\n");
  support::makeInstance(prism + "/1.20.1(1)/.minecraft");
  support::writeFile(prism + "/1.20.1(1)/instance.cfg", "[General]\nname=\n");  // damaged
  support::makeInstance(t + "/curse/Instances/rb");
  support::writeFile(t + "/curse/Instances/rb/minecraftinstance.json", R"({"name":"Curse RB"})");
  support::makeInstance(t + "/home/.minecraft");
  support::makeInstance(t + "/profiles/modded");
  support::makeInstance(t + "/elsewhere/zeta");

  // The optional fourth value is the root's own name for the folder. Without it home/.minecraft
  // would be called "home", after its parent.
  const std::vector<SearchRoot> roots = {
      {"Minecraft Launcher", t + "/home/.minecraft", RootMode::GameDir, "Minecraft"},
      {"Prism Launcher", prism, RootMode::InstancesDir},
      {"CurseForge", t + "/curse/Instances", RootMode::InstancesDir},
      {"Minecraft Launcher", t + "/profiles/modded", RootMode::GameDir, "Modded 1.20"},
  };
  const std::vector<std::string> known = {t + "/home/.minecraft", prism + "/1.20.1/.minecraft",
                                          t + "/elsewhere/zeta"};
  std::vector<std::string> got;
  for (const Instance& i : discover(roots, known)) {
    got.push_back(i.name + "|" + i.placeLauncher + "|" + (i.remembered ? "R" : "-"));
  }
  // zeta lies under none of the roots, so its launcher stays empty. The blank name in the damaged
  // instance.cfg gives way to the folder name, which is "1.20.1(1)" and not ".minecraft", since
  // the parent's name is used.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Minecraft|Minecraft Launcher|R",
                     "Rhythm Battles|Prism Launcher|R",
                     "zeta||R",
                     "1.20.1(1)|Prism Launcher|-",
                     "Curse RB|CurseForge|-",
                     "Modded 1.20|Minecraft Launcher|-",
                 }));
  // gameName() gets no roots, so it can use only the launcher's files and the folder's name.
  EXPECT_EQ(gameName(prism + "/1.20.1/.minecraft"), "Rhythm Battles");
  EXPECT_EQ(gameName(t + "/elsewhere/zeta"), "zeta");
}

TEST(DiscoverTest, CaseTwinsAreTwoInstancesUnlessTheSameFolder) {
  ScopedTempDir tmp;
  const std::string t = tmp.path();
  const std::string prism = t + "/PrismLauncher/instances";
  support::makeInstance(prism + "/Fabric");
  support::makeInstance(prism + "/fabric");
  support::makeInstance(t + "/Same");
  support::makeSymlink(t + "/Same", t + "/SAME");  // one folder under two spellings
  const std::vector<SearchRoot> roots = {
      {"Prism Launcher", prism, RootMode::InstancesDir},
      {"Minecraft Launcher", t + "/Same", RootMode::GameDir},
  };
  // A remembered twin that no longer exists is the same folder as the one that does.
  const std::vector<std::string> known = {t + "/SAME", prism + "/FABRIC"};
  // The remembered spelling SAME wins over the root's Same, which is the same folder and adds no
  // row. The missing FABRIC gives no row either, and it does not mark Fabric or fabric as
  // remembered.
  EXPECT_EQ(describe(discover(roots, known), t),
            (std::vector<std::string>{
                "SAME||T/SAME|R",
                "Fabric|Prism Launcher|T/PrismLauncher/instances/Fabric|-",
                "fabric|Prism Launcher|T/PrismLauncher/instances/fabric|-",
            }));

  // When both paths exist, the folders on disk decide, so Fabric and fabric differ while Same and
  // SAME agree through the link. When one or both are missing, there is nothing on disk to
  // compare, and names equal without case count as the same folder.
  EXPECT_FALSE(sameFolder(prism + "/Fabric", prism + "/fabric"));
  EXPECT_TRUE(sameFolder(t + "/Same", t + "/SAME"));
  EXPECT_TRUE(sameFolder(t + "/gone", t + "/Gone"));
  EXPECT_TRUE(sameFolder(prism + "/FABRIC", prism + "/Fabric"));
}

TEST(DiscoverTest, OneFolderIsOneRowWhateverItsSpelling) {
  // One folder under its composed name, its decomposed name and its upper-case name, and
  // through a parent folder spelt in upper case. Here the other spellings are links; on a
  // file system that folds case or normalises names (APFS, NTFS) they are the folder
  // itself. Beside it, two folders whose names differ only in case, which this file system
  // keeps apart.
  ScopedTempDir tmp;
  const std::string t = tmp.path();
  // The first spelling has é as the single character U+00E9, the second as e followed by the
  // combining accent U+0301, the third has É. They differ byte for byte, so comparing path strings
  // alone would not join them.
  const std::string composed = "Caf\xC3\xA9", decomposed = "Cafe\xCC\x81", upper = "CAF\xC3\x89";
  const std::string prism = t + "/prism/instances";
  support::makeInstance(prism + "/" + composed);
  support::makeInstance(prism + "/Fabric");
  support::makeInstance(prism + "/fabric");
  support::makeSymlink(prism + "/" + composed, t + "/" + decomposed);
  support::makeSymlink(prism + "/" + composed, t + "/" + upper);
  support::makeSymlink(t + "/prism", t + "/PRISM");
  const std::vector<SearchRoot> roots = {
      {"Prism Launcher", prism, RootMode::InstancesDir},
      {"MultiMC", t + "/PRISM/instances", RootMode::InstancesDir},
      {"Minecraft Launcher", t + "/" + upper, RootMode::GameDir},
  };
  // The remembered path is taken first, so the row keeps the decomposed spelling and its empty
  // launcher. The MultiMC root reaches the same folders through PRISM after the Prism root has
  // listed them, and adds nothing.
  EXPECT_EQ(describe(discover(roots, {t + "/" + decomposed}), t),
            (std::vector<std::string>{
                decomposed + "||T/" + decomposed + "|R",
                "Fabric|Prism Launcher|T/prism/instances/Fabric|-",
                "fabric|Prism Launcher|T/prism/instances/fabric|-",
            }));
}

TEST(DiscoverTest, RelativeFoldersBecomeAbsolute) {
  ScopedTempDir tmp;
  support::makeInstance(tmp / "data/PrismLauncher/instances/Rel");
  support::makeInstance(tmp / "kept");
  // The working directory belongs to the whole process, so it is saved here and restored before
  // the results are checked; later tests would otherwise run inside a deleted folder.
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  // Both inputs are relative: the data folder from the environment and the remembered "kept". They
  // can only be resolved while the working directory is the temporary one.
  auto found = discover(defaultRoots({"linux", "", envOf({{"XDG_DATA_HOME", "data"}})}), {"kept"});
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(describe(found, tmp.path()),
            (std::vector<std::string>{"kept||T/kept|R",
                                      "Rel|Prism Launcher|T/data/PrismLauncher/instances/Rel|-"}));
}

TEST(DiscoverTest, CaseFoldedNamesOrderTheSameWhateverTheDiscoveryOrder) {
  // Ordered by lower-cased names but compared equal by folding, these three would form
  // a cycle: s < t by name, t < U+017F by name, U+017F < s by folder.
  ScopedTempDir tmp;
  const std::string t = tmp.path();
  std::vector<std::string> dirs = {t + "/3/s", t + "/1/\u017F", t + "/t"};
  for (const std::string& d : dirs) support::makeInstance(d);
  // next_permutation() visits all six orders only when it starts from the sorted one.
  std::sort(dirs.begin(), dirs.end());
  do {
    std::vector<std::string> got;
    for (const Instance& i : discover({}, dirs)) got.push_back(i.dir.substr(t.size()));
    // U+017F folds to s, so the first two names are equal and their folders decide: /1 before /3.
    // The t follows by name.
    EXPECT_EQ(got, (std::vector<std::string>{"/1/\u017F", "/3/s", "/t"}));
  } while (std::next_permutation(dirs.begin(), dirs.end()));
}

TEST(InstanceOrderTest, StrictWeakOrderOverTroublesomeLetters) {
  // Letters whose simple case folding and lower-case mapping disagree, and their kin.
  const std::vector<std::string> alphabet = {"s",      "S",      "\u017F", "k",
                                             "K",      "\u212A", "\u03C3", "\u03C2",
                                             "\u03A3", "\u13A0", "\uAB70", "t"};
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 rng(20250601);
  auto randomInstance = [&]() {
    Instance inst;
    // Names of zero to three letters from a small alphabet collide often once folded, which brings
    // the later parts of the key into play. The empty name is included.
    int len = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int k = 0; k < len; ++k) {
      inst.name +=
          alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    }
    inst.remembered = std::uniform_int_distribution<int>(0, 4)(rng) == 0;
    // Few folders, so that equal keys occur too.
    inst.dir = "/g/" + std::to_string(std::uniform_int_distribution<int>(0, 5)(rng));
    return inst;
  };

  std::vector<Instance> sample;
  for (int i = 0; i < 60; ++i) sample.push_back(randomInstance());
  const std::size_t n = sample.size();
  // Holds the 60 by 60 comparisons once, so the 216,000 triples below read a table instead of
  // calling instanceBefore() several times each.
  std::vector<std::vector<char>> less(n, std::vector<char>(n));
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = 0; b < n; ++b) less[a][b] = instanceBefore(sample[a], sample[b]);
  }
  for (std::size_t a = 0; a < n; ++a) {
    ASSERT_FALSE(less[a][a]) << sample[a].name;
    for (std::size_t b = 0; b < n; ++b) {
      for (std::size_t c = 0; c < n; ++c) {
        // Sorting algorithms rely on this: if a comes before b and b before c, then a must come
        // before c. A comparison that breaks it makes std::sort undefined.
        if (less[a][b] && less[b][c]) {
          ASSERT_TRUE(less[a][c]) << sample[a].name << " < " << sample[b].name << " < "
                                  << sample[c].name;
        }
        // Incomparability is transitive as well.
        bool eqAB = !less[a][b] && !less[b][a];
        bool eqBC = !less[b][c] && !less[c][b];
        if (eqAB && eqBC) {
          ASSERT_TRUE(!less[a][c] && !less[c][a]);
        }
      }
    }
  }

  for (int round = 0; round < 50; ++round) {
    std::vector<Instance> list;
    for (int i = 0; i < 200; ++i) list.push_back(randomInstance());
    // The same elements in another order must sort to the same sequence of keys, whatever the
    // input order was.
    std::vector<Instance> shuffled = list;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    sortInstances(list);
    sortInstances(shuffled);
    ASSERT_EQ(list.size(), 200u);
    // Checking neighbours is enough, because the order was shown to be transitive above.
    for (std::size_t i = 1; i < list.size(); ++i) {
      ASSERT_FALSE(instanceBefore(list[i], list[i - 1]));
    }
    // Only instances with equal keys may differ between the two inputs' results.
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Neither before the other means equal keys. The elements themselves may still differ, for
      // instance in the spelling of the name.
      ASSERT_FALSE(instanceBefore(list[i], shuffled[i]) || instanceBefore(shuffled[i], list[i]));
    }
  }
}

TEST(InstanceOrderTest, SortIsStableAndNamesIgnoreCase) {
  // The two "same" rows agree in name, folder and flag and differ only in launcher, which is not
  // part of the order. They must therefore keep their input order, first before second. Zed leads
  // in spite of its letter because it is remembered.
  std::vector<Instance> list = {
      {"Beta", "", "/b", false}, {"same", "first", "/s", false},  {"alpha", "", "/a", false},
      {"Zed", "", "/z", true},   {"same", "second", "/s", false},
  };
  sortInstances(list);
  std::vector<std::string> got;
  for (const Instance& i : list) got.push_back(i.name + "/" + i.launcher);
  EXPECT_EQ(got,
            (std::vector<std::string>{"Zed/", "alpha/", "Beta/", "same/first", "same/second"}));
}

}  // namespace
}  // namespace dth
