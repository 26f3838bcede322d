#include "base/file_changes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace dth {
namespace {

using support::ScopedTempDir;

// Undo gives back the folders it made, unless someone else put a file in one meanwhile.
TEST(FileChangesTest, UndoRemovesTheFoldersItCreatedOnlyWhenEmpty) {
  struct Case {
    const char* name;
    const char* othersFile;  // placed after the write, before the undo; "" for none
    bool aStays, bStays;
  };
  for (const Case& c :
       {Case{"untouched", "", false, false}, Case{"other file in a", "a/other", true, false},
        Case{"other file in b", "a/b/other", true, true}}) {
    ScopedTempDir dir;
    support::makeDirs(dir / "kept");
    {
      FileChanges changes;
      ASSERT_TRUE(changes.write(dir / "a/b/file", "text", 0644)) << c.name;
      ASSERT_TRUE(changes.write(dir / "kept/file", "text", 0644)) << c.name;
      if (*c.othersFile) support::writeFile(dir / c.othersFile, "theirs");
    }
    EXPECT_EQ(support::exists(dir / "a"), c.aStays) << c.name;
    EXPECT_EQ(support::exists(dir / "a/b"), c.bStays) << c.name;
    EXPECT_FALSE(support::exists(dir / "a/b/file")) << c.name;
    EXPECT_TRUE(support::exists(dir / "kept")) << c.name;  // it was there before
    EXPECT_FALSE(support::exists(dir / "kept/file")) << c.name;
  }
}

TEST(FileChangesTest, AFailedWriteRemovesTheFoldersItCreated) {
  ScopedTempDir dir;
  FileChanges changes;
  // The folders and the temporary file can be made; the final name is too long.
  auto r = changes.write(dir / ("new/deep/" + std::string(300, 'n')), "text", 0644);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message(), ::testing::HasSubstr("name too long"));
  EXPECT_FALSE(support::exists(dir / "new"));
}

}  // namespace
}  // namespace dth
