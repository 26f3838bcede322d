/*
 * Checks how executablePath combines the reported program path with the start-up folder. A table
 * covers the successful joins, and a second test covers the two error messages.
 */
#include "startup.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace dth {
namespace {

TEST(ExecutablePathTest, RelativeFormsJoinTheStartupFolder) {
  const Result<std::string> cwd = std::string("/Users/a/bin");
  struct Case {
    std::string reported;
    std::string want;
  };
  // Only relative paths are joined and cleaned: bin//x becomes /Users/a/bin/bin/x, while the
  // absolute /a//b/../x comes back with its double slash and dots intact.
  const Case cases[] = {
      {"/Applications/X.app/Contents/MacOS/x", "/Applications/X.app/Contents/MacOS/x"},
      {"./dovrik-tessark-helper", "/Users/a/bin/dovrik-tessark-helper"},
      {"bin/x", "/Users/a/bin/bin/x"},
      {"../x", "/Users/a/x"},  // joined, then cleaned
      {"../bin/./x", "/Users/a/bin/x"},
      {"bin//x", "/Users/a/bin/bin/x"},
      {"/a//b/../x", "/a//b/../x"},
  };
  for (const Case& c : cases) {
    auto got = executablePath({c.reported, cwd});
    ASSERT_TRUE(got) << c.reported;
    EXPECT_EQ(*got, c.want) << c.reported;
  }
}

TEST(ExecutablePathTest, Failures) {
  // The start-up folder is good here, so the error can only come from the empty reported path.
  auto empty = executablePath({"", std::string("/x")});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "cannot find executable path");

  // A start-up folder that could not be determined only matters for a relative path.
  const Result<std::string> noCwd = failure(sysError("getwd", ENOENT));
  auto rel = executablePath({"./x", noCwd});
  ASSERT_FALSE(rel);
  EXPECT_EQ(rel.error().message(), "getwd: no such file or directory");
  auto abs = executablePath({"/bin/x", noCwd});
  ASSERT_TRUE(abs);
  EXPECT_EQ(*abs, "/bin/x");
}

}  // namespace
}  // namespace dth
