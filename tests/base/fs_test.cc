#include "base/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace dth {
namespace {

using support::ScopedTempDir;

TEST(FsTest, ListingIsSortedAndDoesNotFollowLinks) {
  ScopedTempDir dir;
  support::writeFile(dir / "b", "");
  support::makeDirs(dir / "a");
  support::makeDirs(dir / "C");
  support::makeSymlink(dir / "a", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  auto entries = listDir(dir.path());
  ASSERT_TRUE(entries);
  std::vector<std::pair<std::string, EntryType>> got;
  for (const auto& e : *entries) got.emplace_back(e.name, e.type);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, EntryType>>{{"C", EntryType::Directory},
                                                                 {"a", EntryType::Directory},
                                                                 {"b", EntryType::Regular},
                                                                 {"fifo", EntryType::Other},
                                                                 {"link", EntryType::Symlink}}));

  auto missing = listDir(dir / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + (dir / "none") + ": no such file or directory");
  // A FIFO in place of a folder fails at once instead of blocking.
  EXPECT_FALSE(listDir(dir / "fifo"));
}

TEST(FsTest, HasEntrySeesListDirsEntriesAndStopsAtTheFirstMatch) {
  ScopedTempDir dir;
  // Long names over several reads of the folder.
  for (int i = 0; i < 400; ++i) {
    support::writeFile(dir / ("file-" + std::to_string(1000 + i) + std::string(60, 'x')), "");
  }
  support::makeDirs(dir / "sub");
  support::makeSymlink(dir / "nowhere", dir / "link");
  auto listed = listDir(dir.path());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 402u);
  EXPECT_TRUE(std::is_sorted(listed->begin(), listed->end(),
                             [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; }));

  std::vector<std::pair<std::string, EntryType>> seen;
  EXPECT_FALSE(hasEntry(dir.path(), [&](std::string_view name, EntryType type) {
    seen.emplace_back(name, type);
    return false;
  }));
  std::sort(seen.begin(), seen.end());
  std::vector<std::pair<std::string, EntryType>> want;
  for (const DirEntry& e : *listed) want.emplace_back(e.name, e.type);
  EXPECT_EQ(seen, want);

  int calls = 0;
  EXPECT_TRUE(hasEntry(dir.path(), [&](std::string_view, EntryType) { return ++calls == 3; }));
  EXPECT_EQ(calls, 3);
}

TEST(FsTest, HasEntryIsFalseWhereNothingCanBeListed) {
  ScopedTempDir dir;
  support::writeFile(dir / "file", "");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  const auto any = [](std::string_view, EntryType) { return true; };
  EXPECT_FALSE(hasEntry(dir / "none", any));
  EXPECT_FALSE(hasEntry(dir / "file", any));
  EXPECT_FALSE(hasEntry(dir / "fifo", any));  // at once, without waiting for a writer
  support::makeDirs(dir / "empty");
  EXPECT_FALSE(hasEntry(dir / "empty", any));  // "." and ".." are not entries
}

TEST(FsTest, MkdirAll) {
  ScopedTempDir dir;
  ::umask(022);
  ASSERT_TRUE(mkdirAll(dir / "x/y/z", 0755));
  EXPECT_EQ(support::fileMode(dir / "x/y"), 0755u);
  EXPECT_TRUE(mkdirAll(dir / "x/y/z/", 0755));  // existing is fine
  support::writeFile(dir / "file", "");
  auto r = mkdirAll(dir / "file/sub", 0755);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "mkdir " + (dir / "file") + ": not a directory");
}

TEST(FsTest, OpenReadNeverBlocksOnAFifoAndCanRefuseLinks) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  EXPECT_TRUE(openRead(dir / "fifo"));  // opened without waiting for a writer
  support::writeFile(dir / "f", "data");
  support::makeSymlink(dir / "f", dir / "l");
  EXPECT_TRUE(openRead(dir / "l"));
  auto refused = openRead(dir / "l", /*noFollow=*/true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "open " + (dir / "l") + ": too many levels of symbolic links");
  auto fd = openRead(dir / "f");
  EXPECT_EQ(*readAll(fd->get(), "f"), "data");
}

TEST(FsTest, ReadSmallFileTakesOnlyRegularFilesWithinTheLimit) {
  ScopedTempDir dir;
  support::writeFile(dir / "exact", std::string(8, 'x'));
  support::writeFile(dir / "over", std::string(9, 'x'));
  support::makeSymlink(dir / "exact", dir / "link");
  support::makeDirs(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(readSmallFile(dir / "exact", 8), std::string(8, 'x'));
  EXPECT_EQ(readSmallFile(dir / "link", 8), std::string(8, 'x'));  // links are followed
  for (const char* name : {"over", "folder", "fifo", "missing"}) {
    EXPECT_EQ(readSmallFile(dir / name, 8), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace dth
