#include "base/atomic_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <thread>

#include "base/posix_sys.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::listNames;
using support::readFile;
using support::ScopedTempDir;
using ::testing::ElementsAre;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ::umask(022); }
  ScopedTempDir dir;
};

// Private while written, so no one else can open it to lock it or read a part; the
// caller's mode, less the umask, only once it is finished.
TEST_F(AtomicFileTest, TempFileNameAndMode) {
  auto folder = openFolder(dir.path(), FinalLink::Refuse);
  ASSERT_TRUE(folder);
  for (mode_t mode : {0600, 0644, 0666}) {
    auto t = tempFile(*folder, mode);
    ASSERT_TRUE(t);
    EXPECT_TRUE(std::regex_match(t->path(),
                                 std::regex(dir.path() + "/\\.dovrik-helper-[0-9a-f]{16}\\.tmp")));
    EXPECT_EQ(support::fileMode(t->path()), 0600u);
    ASSERT_TRUE(t->write("data"));
    EXPECT_EQ(support::fileMode(t->path()), 0600u);
    ASSERT_TRUE(t->finish());
    EXPECT_EQ(support::fileMode(t->path()), mode & ~022u) << std::oct << mode;
    std::string path = t->path();
    {
      auto gone = std::move(*t);
    }
    EXPECT_FALSE(support::exists(path));  // removed unless committed
  }
}

TEST_F(AtomicFileTest, WriteReplacesInOneStepWithTheCallersMode) {
  std::string target = dir / "settings.json";
  ASSERT_TRUE(writeFileAtomic(target, "old", 0600));
  ASSERT_TRUE(writeFileAtomic(target, "new\n", 0644));
  EXPECT_EQ(readFile(target), "new\n");
  EXPECT_EQ(support::fileMode(target), 0644u);
  EXPECT_THAT(listNames(dir.path()), ElementsAre("settings.json"));
}

TEST_F(AtomicFileTest, FailuresLeaveNothingBehind) {
  auto missing = writeFileAtomic(dir / "none/x", "data", 0644);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + dir.path() + "/none: no such file or directory");

  support::makeDirs(dir / "taken");
  auto folder = writeFileAtomic(dir / "taken", "data", 0644);
  ASSERT_FALSE(folder);
  EXPECT_THAT(folder.error().message(), ::testing::HasSubstr("is a directory"));
  EXPECT_THAT(listNames(dir.path()), ElementsAre("taken"));
  EXPECT_TRUE(listNames(dir / "taken").empty());
}

TEST_F(AtomicFileTest, CopyHonoursTheLimit) {
  const std::int64_t limit = 10;
  struct Case {
    std::string content;
    bool ok;
  };
  for (const Case& c : {Case{"", true}, Case{"0123456789", true}, Case{"0123456789A", false},
                        Case{std::string(100000, 'z'), false}}) {
    support::writeFile(dir / "src", c.content);
    auto src = openRead(dir / "src");
    ASSERT_TRUE(src);
    std::string target = dir / "out/copy";
    support::makeDirs(dir / "out");
    auto r = copyAtomic(target, src->get(), "src", limit);
    EXPECT_EQ(bool(r), c.ok) << c.content.size();
    if (c.ok) {
      EXPECT_EQ(readFile(target), c.content);
      EXPECT_EQ(support::fileMode(target), 0644u);
    } else {
      EXPECT_TRUE(r.error().is(kErrNotPackage));
      EXPECT_EQ(
          r.error().message(),
          "not a Lumatune beatmap package: the file grew past the 10 byte limit while copying");
      EXPECT_FALSE(support::exists(target));
    }
    ::unlink(target.c_str());
    EXPECT_TRUE(listNames(dir / "out").empty());
  }
}

TEST_F(AtomicFileTest, CopyFromAPipeFallsBackToReadAndWrite) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ASSERT_EQ(::write(p[1], "PK\3\4rest", 8), 8);
  ::close(p[1]);
  ASSERT_TRUE(copyAtomic(dir / "copy", p[0], "pipe", 100));
  ::close(p[0]);
  EXPECT_EQ(readFile(dir / "copy"), std::string("PK\3\4rest", 8));
}

TEST_F(AtomicFileTest, CopyStartsAtTheSourcesPosition) {
  support::writeFile(dir / "src", "skipKEEP");
  auto src = openRead(dir / "src");
  ASSERT_EQ(::lseek(src->get(), 4, SEEK_SET), 4);
  ASSERT_TRUE(copyAtomic(dir / "copy", src->get(), "src", 100));
  EXPECT_EQ(readFile(dir / "copy"), "KEEP");
}

TEST_F(AtomicFileTest, RenameNoReplaceRefusesATakenName) {
  support::writeFile(dir / "a", "new");
  support::writeFile(dir / "b", "old");
  auto folder = openFolder(dir.path(), FinalLink::Refuse);
  ASSERT_TRUE(folder);
  auto r = renameNoReplace(*folder, "a", "b");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().errnum(), EEXIST);
  EXPECT_EQ(readFile(dir / "b"), "old");
  ASSERT_TRUE(renameNoReplace(*folder, "a", "c"));
  EXPECT_EQ(readFile(dir / "c"), "new");
}

// A file system that refuses both the exclusive rename and hard links (SMB, FAT and exFAT
// on macOS) for as long as it lives; `link` stays the real one when not given.
class NoReplaceRefused {
 public:
  explicit NoReplaceRefused(int (*link)(int, const char*, const char*) = nullptr)
      : saved_(sys::noReplaceCalls()) {
    sys::noReplaceCalls().renameExclusive = [](int, const char*, int, const char*) {
      return ENOTSUP;
    };
    if (link != nullptr) sys::noReplaceCalls().link = link;
  }
  ~NoReplaceRefused() { sys::noReplaceCalls() = saved_; }
  NoReplaceRefused(const NoReplaceRefused&) = delete;
  NoReplaceRefused& operator=(const NoReplaceRefused&) = delete;

 private:
  sys::NoReplaceCalls saved_;
};

// The final name is reserved by an exclusive create and the rename replaces only that: a
// taken name stays refused, and a rename that fails takes its reservation back.
void expectRenamesThroughAReservation(const std::string& dir) {
  support::writeFile(dir + "/a", "new");
  support::writeFile(dir + "/b", "old");
  auto folder = openFolder(dir, FinalLink::Refuse);
  ASSERT_TRUE(folder);
  auto r = renameNoReplace(*folder, "a", "b");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().errnum(), EEXIST);
  EXPECT_EQ(readFile(dir + "/b"), "old");
  ASSERT_TRUE(renameNoReplace(*folder, "a", "c"));
  EXPECT_EQ(readFile(dir + "/c"), "new");
  r = renameNoReplace(*folder, "gone", "d");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().errnum(), ENOENT);
  EXPECT_EQ(r.error().message(),
            "rename " + dir + "/gone " + dir + "/d: no such file or directory");
  EXPECT_EQ(listNames(dir), (std::vector<std::string>{"b", "c"}));
}

TEST_F(AtomicFileTest, WithoutExclusiveRenameOrLinksTheNameIsReservedFirst) {
  // Linux's FAT drivers refuse a link with EPERM, macOS's SMB and FAT ones with ENOTSUP.
  for (int refusal : {EPERM, ENOTSUP}) {
    static int gRefusal;
    gRefusal = refusal;
    ScopedTempDir d;
    NoReplaceRefused refused([](int, const char*, const char*) { return gRefusal; });
    expectRenamesThroughAReservation(d.path());
  }
}

// The same on a real FAT file system, whose driver refuses the links itself; the exclusive
// rename is refused as macOS's driver does (Linux's has it).
TEST_F(AtomicFileTest, OnARealFatFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a FAT image";
  const std::string image = dir / "fat.img";
  const std::string mnt = dir / "mnt";
  support::makeDirs(mnt);
  const std::string log = dir / "mount.log";
  if (std::system(
          ("truncate -s 8M '" + image + "' && mkfs.vfat '" + image + "' >'" + log + "' 2>&1")
              .c_str()) != 0)
    GTEST_SKIP() << "cannot make a FAT image (mkfs.vfat from dosfstools): " << readFile(log);
  if (std::system(("mount -o loop '" + image + "' '" + mnt + "' >'" + log + "' 2>&1").c_str()) != 0)
    GTEST_SKIP() << "loop mounts of a FAT image do not work here: " << readFile(log);
  struct Unmount {
    std::string at;
    ~Unmount() { (void)std::system(("umount -l '" + at + "'").c_str()); }
  } unmount{mnt};
  NoReplaceRefused refused;
  expectRenamesThroughAReservation(mnt);
}

TEST_F(AtomicFileTest, AFailingPlacerRemovesTheTemporaryFile) {
  support::writeFile(dir / "src", "data");
  auto src = openRead(dir / "src");
  support::makeDirs(dir / "inbox");
  auto inbox = openFolder(dir / "inbox", FinalLink::Refuse);
  ASSERT_TRUE(inbox);
  auto r = copyAtomic(*inbox, src->get(), "src", 100,
                      [](const std::string&) -> Result<std::string> { return failure("no"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "no");
  EXPECT_TRUE(listNames(dir / "inbox").empty());
}

// A source rewritten during the copy must not be delivered torn: the copy fails and no
// temporary file is left. A writer appends to the source for as long as the copy runs; a
// copy that ends before the writer gets a turn proves nothing and is tried again.
TEST_F(AtomicFileTest, ASourceChangedDuringTheCopyFails) {
  support::makeDirs(dir / "inbox");
  int refused = 0;
  for (int attempt = 0; attempt < 5 && refused == 0; ++attempt) {
    support::writeFile(dir / "src", std::string(32 << 20, 'p'));
    auto src = openRead(dir / "src");
    ASSERT_TRUE(src);
    std::atomic<bool> started{false}, done{false};
    std::thread writer([&] {
      int fd = ::open((dir / "src").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      while (!done) {
        (void)::write(fd, "x", 1);
        started = true;
      }
      ::close(fd);
    });
    while (!started) std::this_thread::yield();
    auto r = copyAtomic(dir / "inbox/copy", src->get(), dir / "src", std::int64_t(1) << 40);
    done = true;
    writer.join();
    if (r) {
      ::unlink((dir / "inbox/copy").c_str());
      continue;
    }
    ++refused;
    EXPECT_EQ(r.error().message(),
              "copy " + (dir / "src") + ": the file changed while it was being copied");
    EXPECT_TRUE(listNames(dir / "inbox").empty());
  }
  EXPECT_EQ(refused, 1);
}

// The same file, left alone, copies: the checks do not refuse a file at rest or one read
// from the middle.
TEST_F(AtomicFileTest, AnUnchangedSourceFromItsPositionPassesTheChecks) {
  support::writeFile(dir / "src", std::string(1 << 20, 'q') + "tail");
  auto src = openRead(dir / "src");
  ASSERT_EQ(::lseek(src->get(), 1 << 20, SEEK_SET), 1 << 20);
  ASSERT_TRUE(copyAtomic(dir / "copy", src->get(), "src", 100));
  EXPECT_EQ(readFile(dir / "copy"), "tail");
}

TEST_F(AtomicFileTest, OpenFolderRefusesALinkOnlyWhenAsked) {
  support::makeDirs(dir / "real");
  support::makeSymlink(dir / "real", dir / "link");
  support::writeFile(dir / "file", "");
  struct Case {
    std::string name;
    FinalLink last;
    int errnum;  // 0: opens
  };
  const Case cases[] = {
      {"real", FinalLink::Refuse, 0},       {"link", FinalLink::Follow, 0},
      {"link", FinalLink::Refuse, ELOOP},   {"link/", FinalLink::Refuse, 0},  // the folder below it
      {"file", FinalLink::Refuse, ENOTDIR}, {"missing", FinalLink::Refuse, ENOENT},
  };
  for (const Case& c : cases) {
    auto f = openFolder(dir / c.name, c.last);
    EXPECT_EQ(f ? 0 : f.error().errnum(), c.errnum) << c.name;
  }
}

// Once open, the folder is where the files go, whatever its path names by then.
TEST_F(AtomicFileTest, WritesFollowTheOpenFolderNotItsPath) {
  support::makeDirs(dir / "inbox");
  support::makeDirs(dir / "elsewhere");
  auto inbox = openFolder(dir / "inbox", FinalLink::Refuse);
  ASSERT_TRUE(inbox);
  ASSERT_EQ(::rename((dir / "inbox").c_str(), (dir / "moved").c_str()), 0);
  support::makeSymlink(dir / "elsewhere", dir / "inbox");

  ASSERT_TRUE(writeFileAtomic(*inbox, "request", "r", 0644));
  support::writeFile(dir / "src", "package");
  auto src = openRead(dir / "src");
  auto placed = copyAtomic(*inbox, src->get(), "src", 100,
                           [&](const std::string& tempName) -> Result<std::string> {
                             TRY(renameNoReplace(*inbox, tempName, "package"));
                             return std::string("package");
                           });
  ASSERT_TRUE(placed) << placed.error().message();
  EXPECT_TRUE(lstatIn(*inbox, "package"));
  EXPECT_THAT(listNames(dir / "moved"), ElementsAre("package", "request"));
  EXPECT_TRUE(listNames(dir / "elsewhere").empty());
}

// Only a temporary file whose writer is gone goes: one still locked, one just created
// and still empty (a writer between creating and locking it), a link, a folder and other
// names stay.
TEST_F(AtomicFileTest, TheSweepRemovesOnlyAbandonedTemporaryFiles) {
  const std::string t = ".dovrik-helper-";
  support::writeFile(dir / (t + "000000000000dead.tmp"), "left by a killed run");
  support::writeFile(dir / (t + "000000000000b0b0.tmp"), "being written");
  support::writeFile(dir / (t + "000000000000e000.tmp"), "");
  support::writeFile(dir / "target", "kept");
  support::makeSymlink(dir / "target", dir / (t + "000000000000111c.tmp"));
  support::makeDirs(dir / (t + "000000000000d1d0.tmp"));
  support::writeFile(dir / (t + "short.tmp"), "not ours");
  support::writeFile(dir / "other.tmp", "not ours");
  // Names of the right length that are not 16 lower-case hex digits are someone else's.
  support::writeFile(dir / (t + "my-notes-backup!.tmp"), "not ours");
  support::writeFile(dir / (t + "0123456789abcdeg.tmp"), "not ours");
  support::writeFile(dir / (t + "0123456789ABCDEF.tmp"), "not ours");
  int held = ::open((dir / (t + "000000000000b0b0.tmp")).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  auto folder = openFolder(dir.path(), FinalLink::Refuse);
  ASSERT_TRUE(folder);
  auto live = tempFile(*folder, 0644);  // this run's own, locked while it exists
  ASSERT_TRUE(live);
  ASSERT_TRUE(live->write("data"));
  std::vector<std::string> before = listNames(dir.path());
  EXPECT_EQ(sweepTempFiles(*folder), 1);
  std::vector<std::string> after = listNames(dir.path());
  EXPECT_EQ(after.size(), before.size() - 1);
  EXPECT_FALSE(support::exists(dir / (t + "000000000000dead.tmp")));
  EXPECT_TRUE(support::exists(live->path()));
  EXPECT_EQ(readFile(dir / "target"), "kept");
  ::close(held);
  EXPECT_EQ(sweepTempFiles(*folder), 1);  // its writer let go
  EXPECT_FALSE(support::exists(dir / (t + "000000000000b0b0.tmp")));
}

}  // namespace
}  // namespace dth
