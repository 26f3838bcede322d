#include "base/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace dth {
namespace {

TEST(PathTest, Clean) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},           {".", "."},          {"/", "/"},
      {"//", "/"},         {"/a/b/", "/a/b"},   {"a//b", "a/b"},
      {"./a/./b/.", "a/b"}, {"/a/../b", "/b"},  {"/..", "/"},
      {"/../a", "/a"},     {"a/../..", ".."},   {"../../a", "../../a"},
      {"a/b/../../..", ".."}, {"/Users/ann/", "/Users/ann"}, {"x/..", "."},
      {"/a/b/c/../../d", "/a/d"},
      // Already clean, or nearly: names that only begin or end with dots are names.
      {"a", "a"},          {"/a/b", "/a/b"},    {".a/..b/c.", ".a/..b/c."},
      {"a/b/.", "a/b"},    {"/a/b/..", "/a"},   {"..", ".."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
}

TEST(PathTest, JoinParentBase) {
  EXPECT_EQ(joinPath({"/Users/ann/", "Library", "Application Support"}),
            "/Users/ann/Library/Application Support");
  EXPECT_EQ(joinPath({"", "a", "", "b"}), "a/b");
  EXPECT_EQ(joinPath({"", ""}), "");
  EXPECT_EQ(joinPath("rel", "../x"), "x");

  const std::pair<std::string, std::string> parents[] = {
      {"/a/b", "/a"}, {"/a", "/"}, {"a", "."}, {"a/b/", "a/b"}, {"/", "/"}, {"", "."}};
  for (const auto& [in, want] : parents) EXPECT_EQ(parentPath(in), want) << in;

  const std::pair<std::string, std::string> bases[] = {
      {"/a/b", "b"}, {"/a/b//", "b"}, {"/", "/"}, {"//", "/"}, {"", "."}, {"x", "x"}};
  for (const auto& [in, want] : bases) EXPECT_EQ(baseName(in), want) << in;
}

TEST(PathTest, AbsoluteJoinsTheWorkingFolder) {
  support::ScopedTempDir dir;
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(*absolutePath("pack/./x/"), dir.path() + "/pack/x");
  EXPECT_EQ(*absolutePath("/abs//y/.."), "/abs");
  ASSERT_EQ(::chdir(old), 0);
}

}  // namespace
}  // namespace dth
