/*
 * Checks the readers that take game folders and instance names out of launchers' own configuration
 * files, in INI-like and JSON form. Text goes through cfgInstanceDir(), profileGameDirs(),
 * cfgInstanceName() or jsonInstanceName(), and readProfileGameDirs() and readInstanceName() do the
 * same starting from disk. The shared rule is that damaged input gives an empty result, not a
 * partial one, so a caller can fall back to something else. The tables pair an input with the
 * wanted result and print the input, or the folder's name, on failure.
 */
#include "launcher_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace dth {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CfgInstanceDirTest, ReadsWhatTheLaunchersWrite) {
  // The last InstanceDir that applies wins, and it wins even when it is damaged: /good followed by
  // a value with a lone surrogate gives nothing, not /good. Keys count before any section header
  // or under [General], are matched without case and may have spaces around them. The escapes
  // \xd83c\xdfb5 are a surrogate pair and join into U+1F3B5, four bytes in UTF-8. The case with a
  // raw NUL passes its length, 17, because a std::string built from the literal alone would end at
  // the NUL.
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
      {"InstanceDir=/a\\x0\n", ""},
      {"InstanceDir=/good\nInstanceDir=/bad\\xdc00\n", ""},
      {std::string("InstanceDir=/a\0b\n", 17), ""},
      {"InstanceDir=/games/\xFF\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cfgInstanceDir(c.text), c.want) << c.text;
}

TEST(ProfileGameDirsTest, EveryProfilesGameDirAndNothingElse) {
  // Only a string gameDir directly inside an entry of the top-level profiles object counts; one
  // level higher or deeper, or under an array, it is ignored. Results keep the file's order, and a
  // repeated key takes its last value, so /a then /b gives /b. A value of the wrong type loses
  // just that profile, but a syntax error, even after a complete profile, empties the whole list.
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
      // A NUL would end the path in the file calls: dropped.
      {R"({"profiles": {"x": {"gameDir": "/g/mods\u0000"}, "y": {"gameDir": "/g"}}})", {"/g"}},
      {R"([{"profiles": {"x": {"gameDir": "/a"}}}])", {}},
      {R"("profiles")", {}},
      {R"({"profiles": {"x": {"gameDir": "/a"}}, "broken": )", {}},
      {R"({"profiles": {"x": {"gameDir": "/a"}}} trailing)", {}},
      {"", {}},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(profileGameDirs(c.text), c.want) << c.text;
}

TEST(ProfileGameDirsTest, EscapesAndUtf8AsTheJsonGrammarHasThem) {
  // In most damaged cases the fault sits in an unrelated key such as icon or n, after a valid
  // gameDir of "/a". The result is still empty, so values the reader does not need have to be
  // checked as strictly as the ones it returns. For example, 1e999 is well-formed JSON but exceeds
  // the largest double, about 1.8e308, and 01 has a leading zero that the grammar forbids.
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {R"({"profiles": {"x": {"gameDir": "/m\u00e9\/\ud83c\udfb5\t\"q\"\\"}}})",
       {"/m\xC3\xA9/\xF0\x9F\x8E\xB5\t\"q\"\\"}},
      {R"({"profiles": {"x": {"game\u0044ir": "/escaped/key"}}})", {"/escaped/key"}},
      {"{\"profiles\": {\"x\": {\"gameDir\": \"/caf\xC3\xA9\"}}}", {"/caf\xC3\xA9"}},
      {"\xEF\xBB\xBF{\"profiles\": {\"x\": {\"gameDir\": \"/bom\"}}}", {"/bom"}},
      {R"({"profiles": {"x": {"gameDir": "/a", "n": [-0.5e+3, 1E2, 0, true, false, null]}}})",
       {"/a"}},
      // Damaged: a lone surrogate, an overlong or stray UTF-8 byte, a raw control
      // character, an unknown escape, a number beyond double or outside the grammar.
      {R"({"profiles": {"x": {"gameDir": "/\udc00"}}})", {}},
      {R"({"profiles": {"x": {"gameDir": "/\ud83c"}}})", {}},
      {"{\"profiles\": {\"x\": {\"gameDir\": \"/\xC0\xAF\"}}}", {}},
      {"{\"profiles\": {\"x\": {\"gameDir\": \"/\xED\xA0\x80\"}}}", {}},
      {"{\"profiles\": {\"x\": {\"gameDir\": \"/a\", \"icon\": \"\x80\"}}}", {}},
      {"{\"profiles\": {\"x\": {\"gameDir\": \"/a\", \"icon\": \"\t\"}}}", {}},
      {R"({"profiles": {"x": {"gameDir": "/a", "icon": "\x41"}}})", {}},
      {R"({"profiles": {"x": {"gameDir": "/a", "n": 1e999}}})", {}},
      {R"({"profiles": {"x": {"gameDir": "/a", "n": 01}}})", {}},
      {R"({"profiles": {"x": {"gameDir": "/a", "n": [1,]}}})", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(profileGameDirs(c.text), c.want) << c.text;
}

TEST(ProfileGameDirsTest, AFileReadInBlocksFindsWhatTheWholeTextHas) {
  // Escapes, UTF-8 sequences, keys and the closing quotes fall on every position around the
  // edges of the blocks the file is read in.
  support::ScopedTempDir dir;
  const std::string file = dir / "launcher_profiles.json";
  const std::string dirText = "/caf\\u00e9/caf\xC3\xA9/\\ud83c\\udfb5/\\\"x\\\"";
  for (std::size_t edge : {std::size_t{16384}, std::size_t{32768}, std::size_t{65536}}) {
    // Each step lengthens the icon value by one byte and so moves everything after it by one byte.
    // The padding has no effect on the expected path.
    for (std::size_t pad = edge - 48; pad < edge; ++pad) {
      const std::string text = R"({"profiles": {"a": {"icon": ")" + std::string(pad, 'Q') +
                               R"(", "gameDir": ")" + dirText + R"("}}})";
      support::writeFile(file, text);
      // The padding length is printed instead of the text, which is at least 16 KB long.
      EXPECT_THAT(readProfileGameDirs(file),
                  ElementsAre("/caf\xC3\xA9/caf\xC3\xA9/\xF0\x9F\x8E\xB5/\"x\""))
          << pad;
    }
  }
}

TEST(ProfileGameDirsTest, DeepNestingIsRefusedWithoutRecursion) {
  // The brackets are balanced, so the text is valid JSON and is refused for its depth alone. A
  // parser that calls itself for each level could exhaust the stack at 200,000 levels. The valid
  // gameDir in front of the nesting is discarded as well.
  std::string deep = R"({"profiles": {"x": {"gameDir": "/a", "n": )";
  deep += std::string(200000, '[') + std::string(200000, ']') + "}}}";
  EXPECT_THAT(profileGameDirs(deep), IsEmpty());

  // Nesting a launcher really writes is fine.
  EXPECT_THAT(profileGameDirs(R"({"profiles": {"x": {"gameDir": "/a", "n": [[[[[{}]]]]]}}})"),
              ElementsAre("/a"));
}

// Shaped as the launchers write them: the name sits among other keys called "name" that
// are not the instance's.
const char* const kPrismCfg =
    "[General]\nConfigVersion=1.2\nInstanceType=OneSix\niconKey=default\n"
    "lastLaunchTime=1718000000000\nname=Rhythm Battles\nnotes=\ntotalTimePlayed=3600\n";
// The name wanted is the one at the top level. Those inside baseModLoader and installedAddons come
// earlier in the text, so taking the first "name" found would return "forge-47.2.0".
const char* const kCurseForgeJson =
    R"({"baseModLoader":{"forgeVersion":"47.2.0","name":"forge-47.2.0","type":1,)"
    R"("filename":"forge-1.20.1-47.2.0-installer.jar"},"isUnlocked":true,)"
    R"("javaArgsOverride":null,"lastPlayed":"2024-06-01T10:00:00Z","playedCount":3,)"
    R"("installedAddons":[{"addonID":1,"name":"Lumatune","installedFile":{"fileName":)"
    R"("luma_tune-1.0.jar"}}],"projectID":0,"allocatedMemory":4096,)"
    R"("installPath":"C:\\Users\\alex\\curseforge\\minecraft\\Instances\\Rhythm Battles",)"
    R"("gameVersion":"1.20.1","name":"Rhythm Battles","gameVersionFlavor":null})";
// Here the name belongs to the launcher object. There is no top-level "name", and the entries of
// libraries and mods have names of their own, before and after the wanted one.
const char* const kAtLauncherJson =
    R"({"id":"1.20.1","javaVersion":{"component":"java-runtime-gamma","majorVersion":17},)"
    R"("type":"release","libraries":[{"name":"com.mojang:logging:1.1.1"}],)"
    R"("mainClass":"net.minecraft.client.main.Main","launcher":{"name":"Rhythm Battles",)"
    R"("pack":"Fabric Pack","version":"1.0","loaderVersion":{"version":"0.15.11",)"
    R"("type":"Fabric"},"mods":[{"name":"Lumatune","file":"luma_tune-1.0.jar"}],)"
    R"("numPlays":0}})";
// The name is inside metadata. The path value, "rhythm", differs from it, so a mix-up of the two
// would show.
const char* const kModrinthJson =
    R"({"uuid":"4c3e","install_stage":"installed","path":"rhythm",)"
    R"("metadata":{"name":"Rhythm Battles","icon":null,"groups":[],"game_version":"1.20.1",)"
    R"("loader":"fabric","loader_version":{"id":"0.15.11","stable":true}},"projects":{}})";

TEST(InstanceNameTest, TheNameEachLauncherShows) {
  // As with folders, the last name assignment wins, so "Last" replaces "Padded". The escaped \n in
  // "two\nlines" decodes to a line feed, which a name may not contain. The final case is one
  // character over kInstanceNameLimit and is rejected whole, not shortened.
  struct Case {
    std::string text, want;
  } cfgs[] = {
      {kPrismCfg, "Rhythm Battles"},
      // MultiMC's older form: no section, characters beyond ASCII escaped.
      {"InstanceType=OneSix\nname=\\xc9t\\xe9 \\xd83c\\xdfb5\n", "\u00C9t\u00E9 \U0001F3B5"},
      {"name=  Padded  \nname=Last\n", "Last"},
      // Damaged or not a name: the folder's name is used instead.
      {"name=\n", ""},
      {"name=two\\nlines\n", ""},
      {"[Other]\nname=Elsewhere\n", ""},
      {"name=bad \xFF\n", ""},
      {"name=" + std::string(kInstanceNameLimit + 1, 'x') + "\n", ""},
  };
  for (const Case& c : cfgs) EXPECT_EQ(cfgInstanceName(c.text), c.want) << c.text;

  // The file kind selects where the name is looked for: at the top level for CurseForge, in
  // launcher for AtLauncher, in metadata for Modrinth. A file of another shape gives nothing even
  // when it holds a name elsewhere. A name already read is dropped if the text turns out to be cut
  // short or malformed later, and {"name":"A","name":null} gives nothing because the later null
  // replaces "A".
  struct JsonCase {
    InstanceFile file;
    std::string text, want;
  } jsons[] = {
      {InstanceFile::CurseForge, kCurseForgeJson, "Rhythm Battles"},
      {InstanceFile::AtLauncher, kAtLauncherJson, "Rhythm Battles"},
      {InstanceFile::Modrinth, kModrinthJson, "Rhythm Battles"},
      // Each file by its own launcher's shape only.
      {InstanceFile::CurseForge, kAtLauncherJson, ""},
      {InstanceFile::AtLauncher, kModrinthJson, ""},
      {InstanceFile::CurseForge, R"({"name":"A \u00e9\ud83c\udfb5"})", "A \u00E9\U0001F3B5"},
      // Broken: cut short, no text, taken back, not an object, a line feed, bad JSON.
      {InstanceFile::CurseForge, R"({"name":"Cut","installedAddons":[)", ""},
      {InstanceFile::CurseForge, R"({"name":5})", ""},
      {InstanceFile::CurseForge, R"({"name":"A","name":null})", ""},
      {InstanceFile::CurseForge, R"([{"name":"A"}])", ""},
      {InstanceFile::CurseForge, R"({"name":"A\nB"})", ""},
      {InstanceFile::CurseForge, R"({"name":"A",})", ""},
      {InstanceFile::AtLauncher, R"({"launcher":"Rhythm Battles"})", ""},
  };
  for (const JsonCase& c : jsons) EXPECT_EQ(jsonInstanceName(c.text, c.file), c.want) << c.text;
}

TEST(InstanceNameTest, ReadFromTheInstanceFolderWithinBounds) {
  support::ScopedTempDir tmp;
  const std::string t = tmp.path();
  // These folders hold one launcher's file apiece, and readInstanceName() is told only the folder,
  // so the file's name has to tell it which shape to expect.
  support::writeFile(t + "/prism/instance.cfg", kPrismCfg);
  support::writeFile(t + "/curse/minecraftinstance.json", kCurseForgeJson);
  support::writeFile(t + "/at/instance.json", kAtLauncherJson);
  support::writeFile(t + "/modrinth/profile.json", kModrinthJson);
  // A damaged instance.cfg gives way to the next file.
  support::writeFile(t + "/both/instance.cfg", "name=\n");
  support::writeFile(t + "/both/minecraftinstance.json", R"({"name":"From JSON"})");
  // The filler alone is as long as kInstanceFileLimit, so the whole file exceeds it. The name
  // stands at the very start, yet the file is refused, not read up to the limit.
  support::writeFile(t + "/big/minecraftinstance.json",
                     R"({"name":"Big","x":")" + std::string(kInstanceFileLimit, 'x') + "\"}");
  support::makeDirs(t + "/empty");
  support::makeDirs(t + "/fifo");
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
  // reader that opened it like a regular file would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((t + "/fifo/instance.cfg").c_str(), 0600), 0);
  struct Case {
    std::string folder, want;
  } cases[] = {
      {"prism", "Rhythm Battles"},
      {"curse", "Rhythm Battles"},
      {"at", "Rhythm Battles"},
      {"modrinth", "Rhythm Battles"},
      {"both", "From JSON"},
      {"big", ""},
      {"empty", ""},
      {"missing", ""},
      {"fifo", ""},
  };
  // An empty string stands for every way of having no name: no known file, no folder, a file over
  // the limit or one that is not regular.
  for (const Case& c : cases) EXPECT_EQ(readInstanceName(t + "/" + c.folder), c.want) << c.folder;
}

}  // namespace
}  // namespace dth
