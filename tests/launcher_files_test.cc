#include "launcher_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dth {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CfgInstanceDirTest, ReadsWhatTheLaunchersWrite) {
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

TEST(ProfileGameDirsTest, DeepNestingIsRefusedWithoutRecursion) {
  std::string deep = R"({"profiles": {"x": {"gameDir": "/a", "n": )";
  deep += std::string(200000, '[') + std::string(200000, ']') + "}}}";
  EXPECT_THAT(profileGameDirs(deep), IsEmpty());

  // Nesting a launcher really writes is fine.
  EXPECT_THAT(profileGameDirs(R"({"profiles": {"x": {"gameDir": "/a", "n": [[[[[{}]]]]]}}})"),
              ElementsAre("/a"));
}

}  // namespace
}  // namespace dth
