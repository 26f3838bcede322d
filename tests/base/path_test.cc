#include "base/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace dth {
namespace {

TEST(PathTest, Clean) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"/a/b/", "/a/b"},
      {"a//b", "a/b"},
      {"./a/./b/.", "a/b"},
      {"/a/../b", "/b"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"a/b/../../..", ".."},
      {"/Users/ann/", "/Users/ann"},
      {"x/..", "."},
      {"/a/b/c/../../d", "/a/d"},
      // Already clean, or nearly: names that only begin or end with dots are names.
      {"a", "a"},
      {"/a/b", "/a/b"},
      {".a/..b/c.", ".a/..b/c."},
      {"a/b/.", "a/b"},
      {"/a/b/..", "/a"},
      {"..", ".."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
}

TEST(PathTest, JoinParentBase) {
  EXPECT_EQ(joinPath({"/Users/ann/", "Library", "Application Support"}),
            "/Users/ann/Library/Application Support");
  EXPECT_EQ(joinPath({"", "a", "", "b"}), "a/b");
  EXPECT_EQ(joinPath({"", ""}), "");
  EXPECT_EQ(joinPath("rel", "../x"), "x");

  const std::pair<std::string, std::string> parents[] = {{"/a/b", "/a"},  {"/a", "/"}, {"a", "."},
                                                         {"a/b/", "a/b"}, {"/", "/"},  {"", "."}};
  for (const auto& [in, want] : parents) EXPECT_EQ(parentPath(in), want) << in;

  const std::pair<std::string, std::string> bases[] = {{"/a/b", "b"}, {"/a/b//", "b"}, {"/", "/"},
                                                       {"//", "/"},   {"", "."},       {"x", "x"}};
  for (const auto& [in, want] : bases) EXPECT_EQ(baseName(in), want) << in;
}

TEST(PathTest, WindowsStyle) {
  constexpr PathStyle w = PathStyle::Windows;
  const std::pair<std::string, std::string> cleaned[] = {
      {R"(C:\Users\ann\)", R"(C:\Users\ann)"},
      {"C:/Users//ann/./x/..", R"(C:\Users\ann)"},
      {R"(C:\..\a)", R"(C:\a)"},
      {R"(C:\)", R"(C:\)"},
      {"C:", "C:"},
      {R"(C:a\..\..)", R"(C:..)"},
      {R"(\\srv\share\a\..\..)", R"(\\srv\share\)"},
      {"//srv/share/x", R"(\\srv\share\x)"},
      {R"(\a\.\b)", R"(\a\b)"},
      {R"(a\b/c)", R"(a\b\c)"},
      {"", "."},
  };
  for (const auto& [in, want] : cleaned) EXPECT_EQ(cleanPath(in, w), want) << in;

  EXPECT_EQ(joinPath({R"(C:\Users\ann\AppData\Roaming)", ".minecraft", "mods"}, w),
            R"(C:\Users\ann\AppData\Roaming\.minecraft\mods)");
  EXPECT_EQ(parentPath(R"(C:\a\b)", w), R"(C:\a)");
  EXPECT_EQ(parentPath(R"(C:\a)", w), R"(C:\)");
  EXPECT_EQ(parentPath(R"(\\srv\share\a)", w), R"(\\srv\share\)");
  EXPECT_EQ(baseName(R"(C:\a\b.lumamap)", w), "b.lumamap");
  EXPECT_EQ(baseName("C:/a/b/", w), "b");
  EXPECT_EQ(baseName(R"(C:\)", w), R"(C:\)");

  for (const char* abs : {R"(C:\x)", "c:/x", R"(\\srv\share)", R"(\\?\C:\x)"})
    EXPECT_TRUE(isAbsolute(abs, w)) << abs;
  for (const char* rel : {"x", R"(\x)", "C:x", "C:", ""}) EXPECT_FALSE(isAbsolute(rel, w)) << rel;
  // A POSIX name may hold a backslash.
  EXPECT_EQ(cleanPath(R"(/a\b/)", PathStyle::Posix), R"(/a\b)");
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
