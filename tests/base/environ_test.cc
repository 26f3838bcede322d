#include "base/environ.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace dth {
namespace {

using support::makeDirs;
using support::ScopedTempDir;
using support::writeFile;
using support::writeScript;

TEST(EnvironTest, ValuesAndReplacement) {
  const std::vector<std::string> env = {"A=1", "AB=2", "A=3", "EMPTY=", "X==y"};
  EXPECT_EQ(envValue(env, "A"), "3");  // the last definition wins, as getenv's
  EXPECT_EQ(envValue(env, "AB"), "2");
  EXPECT_EQ(envValue(env, "EMPTY"), "");
  EXPECT_EQ(envValue(env, "X"), "=y");
  EXPECT_EQ(envValue(env, "B"), "");
  EXPECT_EQ(withEnv(env, "A", "4"), (std::vector<std::string>{"AB=2", "EMPTY=", "X==y", "A=4"}));
  EXPECT_FALSE(currentEnvironment().empty());
}

TEST(EnvironTest, FindProgramTakesTheFirstExecutableFileOnAbsoluteElements) {
  ScopedTempDir dir;
  makeDirs(dir / "a/tool");                           // a folder of that name
  writeFile(dir / "b/tool", "not executable", 0644);  // not executable
  writeScript(dir / "c/tool", "");
  writeScript(dir / "d/tool", "");
  const std::string path =
      ":relative:" + (dir / "a") + ":" + (dir / "b") + "::" + (dir / "c") + ":" + (dir / "d");
  EXPECT_EQ(findProgram("tool", path).value(), dir / "c/tool");
  EXPECT_EQ(findProgram("other", path).error().message(), "other was not found on PATH");
  EXPECT_FALSE(findProgram("tool", ""));
}

TEST(SplitColonListTest, KeepsEmptyElements) {
  using List = std::vector<std::string_view>;
  EXPECT_EQ(splitColonList(""), List{""});
  EXPECT_EQ(splitColonList("a"), List{"a"});
  EXPECT_EQ(splitColonList(":a::b:"), (List{"", "a", "", "b", ""}));
}

}  // namespace
}  // namespace dth
