/*
 * Exercises the delivery of files into a game's inbox folder: a one-line JSON request named after
 * a set id, and a copy of a beatmap package under a cleaned-up name. Tests with files work in a
 * temporary folder and check the returned path, the bytes, and what is left in the inbox or
 * outside it. The steps behind a delivery, insideInbox, safePackageName and freeName, are also
 * tested by themselves. The last three tests use threads to disturb a delivery while it runs, with
 * inotify and renameat2 from Linux.
 */
#include "inbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "base/fs.h"
#include "base/path.h"
#include "support/test_support.h"
#include "target.h"

namespace dth {
namespace {

using namespace std::chrono_literals;
using ::dth::support::exists;
using ::dth::support::fileMode;
using ::dth::support::listNames;
using ::dth::support::makeDirs;
using ::dth::support::makeSymlink;
using ::dth::support::readFile;
using ::dth::support::ScopedTempDir;
using ::dth::support::writeFile;
using ::dth::support::zipPackage;

// The signature of a zip local file header. Shorter pieces of it make the files that are too small
// to judge.
const std::string kZip("PK\x03\x04", 4);
const std::string kIncomplete = "the file is incomplete; the download may not have finished";

// Modes are checked exactly, so the creation mask is cleared while a test runs.
class InboxTest : public ::testing::Test {
 protected:
  void SetUp() override { oldMask_ = ::umask(0); }
  void TearDown() override { ::umask(oldMask_); }

  std::string game() const { return tmp_ / "game"; }
  // Must match the folder that writeRequest and copyPackage derive from the game folder. The
  // fixture does not create it, so a test that needs it beforehand calls makeDirs, and the others
  // show that a delivery creates it.
  std::string inbox() const { return tmp_ / "game/music_battle_tracks/tessark_inbox"; }

  // Names in the inbox that are leftovers of an atomic write.
  std::vector<std::string> tempFiles() const {
    std::vector<std::string> out;
    for (const std::string& n : listNames(inbox())) {
      // The prefix has to stay the one the atomic writer uses. If they differed, this list would
      // be empty whatever was left behind, and the checks on it would prove nothing.
      if (n.starts_with(".dovrik-helper-")) out.push_back(n);
    }
    return out;
  }

  ScopedTempDir tmp_;

 private:
  // The mask belongs to the whole process, so TearDown puts this value back for the tests that
  // follow.
  mode_t oldMask_ = 0;
};

// The day is fixed at 1 March 2025 and only the time of day varies. The milliseconds are there to
// show that a request drops them.
std::chrono::system_clock::time_point utc(int h, int m, int s, int ms) {
  using namespace std::chrono;
  return sys_days(year(2025) / March / 1) + hours(h) + minutes(m) + seconds(s) + milliseconds(ms);
}

// A sparse file of `size` bytes that begins and ends like a zip archive.
void writeSparsePackage(const std::string& path, off_t size) {
  // writeFile puts the signature at offset 0, ftruncate stretches the file with a hole, and pwrite
  // sets the end record so that its last byte is the file's last. A file at the size limit thus
  // takes hardly any disk space. A failed ASSERT here leaves only this helper, and the calling
  // test goes on.
  writeFile(path, kZip);
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  const std::string end = support::zipEnd();
  ASSERT_EQ(::pwrite(fd, end.data(), end.size(), size - static_cast<off_t>(end.size())),
            static_cast<ssize_t>(end.size()));
  ::close(fd);
}

// The first four bytes, without reading a large file whole.
std::string head(const std::string& path) {
  char buf[4] = {};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened or read gives an empty string and a short one gives fewer bytes,
  // so a comparison with kZip fails in either case.
  if (fd < 0) return "";
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  ::close(fd);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST_F(InboxTest, WritesTheRequestLine) {
  // Nothing exists below the temporary folder yet, so the call has to create the game folder, its
  // subfolder and the inbox. The 750 milliseconds are cut off, not rounded: the text says
  // 09:30:00.
  auto path = writeRequest(game(), "42", utc(9, 30, 0, 750));
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, inbox() + "/42.lumamap-request");
  EXPECT_EQ(readFile(*path),
            "{\"v\":1,\"setId\":42,\"source\":\"helper\",\"at\":\"2025-03-01T09:30:00Z\"}\n");
  EXPECT_EQ(fileMode(*path), 0644u);
  EXPECT_EQ(fileMode(game() + "/music_battle_tracks"), 0755u);
  EXPECT_EQ(fileMode(inbox()), 0755u);
  // The exact listing also shows that no temporary file stayed behind.
  EXPECT_EQ(listNames(inbox()), std::vector<std::string>{"42.lumamap-request"});
}

TEST_F(InboxTest, ASecondRequestReplacesTheFirst) {
  ASSERT_TRUE(writeRequest(game(), "42", utc(9, 30, 0, 0)));
  // The file name comes from the set id alone, so the newer request takes the older one's place;
  // packages are numbered instead. Even 999 milliseconds do not push the second from 07 to 08.
  ASSERT_TRUE(writeRequest(game(), "42", utc(10, 15, 7, 999)));
  EXPECT_EQ(listNames(inbox()), std::vector<std::string>{"42.lumamap-request"});
  EXPECT_EQ(readFile(inbox() + "/42.lumamap-request"),
            "{\"v\":1,\"setId\":42,\"source\":\"helper\",\"at\":\"2025-03-01T10:15:07Z\"}\n");
}

TEST_F(InboxTest, WritesALongIDAsReceived) {
  // Nineteen nines exceed the signed 64-bit maximum of 9223372036854775807, so an id read into
  // such an integer would not come back as these digits.
  auto path = writeRequest(game(), "9999999999999999999", utc(0, 0, 0, 0));
  ASSERT_TRUE(path);
  EXPECT_EQ(readFile(*path),
            "{\"v\":1,\"setId\":9999999999999999999,\"source\":\"helper\",\"at\":\"2025-03-01T00:"
            "00:00Z\"}\n");
}

TEST_F(InboxTest, RefusesABadIDBeforeTouchingTheDisk) {
  // The game folder exists beforehand so that its empty listing at the end proves that no
  // subfolder was made for a bad id.
  makeDirs(game());
  for (std::string id : {"0042", "abc", "42\n", ""}) {
    auto path = writeRequest(game(), id, utc(0, 0, 0, 0));
    ASSERT_FALSE(path) << id;
    EXPECT_FALSE(path.error().is(kErrNotLink));
  }
  EXPECT_EQ(writeRequest(game(), "0042", utc(0, 0, 0, 0)).error().message(),
            "\"0042\" is not a set id");
  // The line feed appears escaped in the message, which therefore stays on one line.
  EXPECT_EQ(writeRequest(game(), "42\n", utc(0, 0, 0, 0)).error().message(),
            "\"42\\n\" is not a set id");
  EXPECT_TRUE(listNames(game()).empty());
}

TEST_F(InboxTest, RefusesAnInboxThatIsNotAFolder) {
  writeFile(tmp_ / "package.lumamap", zipPackage("rest"));
  // A link to a real folder, and a regular file in the inbox's place.
  makeDirs(tmp_ / "elsewhere");
  makeDirs(game() + "/music_battle_tracks");
  // The link leads to a usable folder, so a write that followed it would succeed. The refusal has
  // to come from looking at the link itself, and the empty listing of elsewhere confirms that
  // nothing went through it.
  makeSymlink(tmp_ / "elsewhere", inbox());
  auto request = writeRequest(game(), "42", utc(0, 0, 0, 0));
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error().message(), inbox() + " is a symbolic link");
  auto copy = copyPackage(game(), tmp_ / "package.lumamap");
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().message(), inbox() + " is a symbolic link");
  EXPECT_TRUE(listNames(tmp_ / "elsewhere").empty());
  EXPECT_EQ(::unlink(inbox().c_str()), 0);

  // With a regular file in the way the error comes from mkdir instead, and the file must survive
  // both attempts unchanged.
  writeFile(inbox(), "");
  request = writeRequest(game(), "42", utc(0, 0, 0, 0));
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error().message(), "mkdir " + inbox() + ": not a directory");
  EXPECT_FALSE(copyPackage(game(), tmp_ / "package.lumamap"));
  EXPECT_EQ(readFile(inbox()), "");
  EXPECT_EQ(listNames(game() + "/music_battle_tracks"), std::vector<std::string>{"tessark_inbox"});
}

TEST_F(InboxTest, GuardsDirectChildrenOnly) {
  struct Case {
    std::string inbox;
    std::string target;
    bool ok;
  };
  // Both paths are cleaned before they are compared: /g/x/../inbox becomes /g/inbox, and
  // /g/inbox/../a.lumamap becomes /g/a.lumamap, which is outside. What remains after the inbox
  // must be exactly one name, so the inbox itself and anything in a subfolder fail. The inboxes
  // case rules out a plain comparison of leading characters.
  const Case cases[] = {
      {"/g/inbox", "/g/inbox/42.lumamap-request", true},
      {"/g/inbox/", "/g/./inbox//a.lumamap", true},
      {"/g/x/../inbox", "/g/inbox/a.lumamap", true},
      {"/g/inbox", "/g/inbox/sub/a.lumamap", false},
      {"/g/inbox", "/g/inbox/../a.lumamap", false},
      {"/g/inbox", "/g/inbox", false},
      {"/g/inbox", "/g/inboxes/a.lumamap", false},
      {"/g/inbox", "/g/a.lumamap", false},
  };
  for (const Case& c : cases) {
    auto got = insideInbox(c.inbox, c.target);
    EXPECT_EQ(got.has_value(), c.ok) << c.inbox << " " << c.target;
    if (!got) {
      EXPECT_EQ(got.error().message(), "refusing to write outside /g/inbox");
    }
  }
}

TEST_F(InboxTest, AcceptsARelativeGameFolder) {
  auto cwd = workingDir();
  ASSERT_TRUE(cwd);
  ASSERT_EQ(::chdir(tmp_.path().c_str()), 0);
  auto path = writeRequest("game", "7", utc(0, 0, 0, 0));
  // A relative inbox and an absolute target can match only once the working directory is taken
  // into account, so this call belongs between the two chdir calls.
  auto relInside = insideInbox("game/music_battle_tracks/tessark_inbox",
                               tmp_ / "game/music_battle_tracks/tessark_inbox/x");
  // The directory is restored before the results are asserted. An ASSERT that failed earlier would
  // return with the process still inside a folder about to be deleted.
  ASSERT_EQ(::chdir(cwd->c_str()), 0);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, "game/music_battle_tracks/tessark_inbox/7.lumamap-request");
  EXPECT_TRUE(relInside);
  EXPECT_TRUE(exists(inbox() + "/7.lumamap-request"));
}

TEST(SafePackageNameTest, KeepsOnlyPortableCharacters) {
  // The stem is cut at 120 characters and then trimmed again. Here the cut leaves 119 letters and
  // a blank, and the blank goes; in the next name it leaves 118 letters, a dot and a blank, and
  // both go.
  const std::string longName = std::string(119, 'a') + " b" + std::string(20, 'c');
  const std::string dotsAtCut = std::string(118, 'a') + ". .bbb";
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\u00DCber Song!.LUMAMAP", "ber Song.lumamap"},
      {"[Hard] Artist - Title #3.LumaMap", "Hard Artist - Title #3.lumamap"},
      {"a\t\t b.lumamap", "a b.lumamap"},
      {"a \u00E9 b.lumamap", "a b.lumamap"},
      {".hidden.lumamap", "hidden.lumamap"},
      {"..lumamap", "beatmap.lumamap"},
      {"   .lumamap", "beatmap.lumamap"},
      {".lumamap", "beatmap.lumamap"},
      {"map.tar.lumamap", "map.tar.lumamap"},
      {"no dot", "no dot.lumamap"},
      {"  (x) _y_ ", "(x) _y_.lumamap"},
      // Controls and broken UTF-8 are dropped.
      {std::string("a\x01\x7f\xff\xC3") + "b.lumamap", "ab.lumamap"},
      {"a/b\\c:d*e.lumamap", "abcde.lumamap"},
      {longName + ".lumamap", std::string(119, 'a') + ".lumamap"},  // the cut lands on " "
      {dotsAtCut + ".lumamap", std::string(118, 'a') + ".lumamap"},
      {std::string(130, 'z') + ".lumamap", std::string(120, 'z') + ".lumamap"},
  };
  for (const Case& c : cases) EXPECT_EQ(safePackageName(c.in), c.out) << c.in;
}

// Windows would open the device, not a file, for these names, with any extension.
TEST(SafePackageNameTest, DeviceNamesGetASuffix) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The part before the first dot decides, ignoring case and trailing blanks, and the underscore
  // goes straight after the device name. The check follows the cleaning, since prn! turns into a
  // device name only then. The underscore counts towards the 120 characters: "con_." is 5 of them,
  // which leaves room for 115 of the x's.
  const Case cases[] = {
      {"CON.lumamap", "CON_.lumamap"},
      {"lpt1.lumamap", "lpt1_.lumamap"},
      {"Nul.tar.lumamap", "Nul_.tar.lumamap"},
      {"aux .x.lumamap", "aux_ .x.lumamap"},
      {"COM9", "COM9_.lumamap"},
      {"prn!.lumamap", "prn_.lumamap"},  // the safe form decides
      {".con.lumamap", "con_.lumamap"},
      {"CONSOLE.lumamap", "CONSOLE.lumamap"},
      {"COM10.lumamap", "COM10.lumamap"},
      {"my CON.lumamap", "my CON.lumamap"},
      {"con." + std::string(120, 'x') + ".lumamap", "con_." + std::string(115, 'x') + ".lumamap"},
  };
  for (const Case& c : cases) EXPECT_EQ(safePackageName(c.in), c.out) << c.in;
}

TEST_F(InboxTest, NumbersTakenNamesUpTo99) {
  makeDirs(inbox());
  std::vector<std::string> got;
  for (int i = 0; i < 99; ++i) {
    auto folder = openFolder(inbox(), FinalLink::Refuse);
    ASSERT_TRUE(folder);
    auto name = freeName(*folder, "beatmap.lumamap");
    ASSERT_TRUE(name) << i;
    got.push_back(*name);
    // freeName picks a name without reserving it, so the file must be created or the next round
    // would get the same answer. The first file has no number and the second gets (2), which is
    // why 99 rounds end at (99).
    writeFile(inbox() + "/" + *name, "");
  }
  EXPECT_EQ(got.front(), "beatmap.lumamap");
  EXPECT_EQ(got[1], "beatmap (2).lumamap");
  EXPECT_EQ(got[2], "beatmap (3).lumamap");
  EXPECT_EQ(got.back(), "beatmap (99).lumamap");
  auto full = freeName(*openFolder(inbox(), FinalLink::Refuse), "beatmap.lumamap");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message(), "the inbox already holds too many files with this name");

  // A copy into the full inbox changes nothing there.
  writeFile(tmp_ / "beatmap.lumamap", zipPackage("data"));
  // Comparing whole listings also catches a temporary file left by the failed copy.
  auto before = listNames(inbox());
  auto copy = copyPackage(game(), tmp_ / "beatmap.lumamap");
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().message(), "the inbox already holds too many files with this name");
  EXPECT_EQ(listNames(inbox()), before);
}

TEST_F(InboxTest, ADanglingLinkTakesAName) {
  makeDirs(inbox());
  // A lookup that follows links would find nothing here and call the name free. The entry itself
  // has to count as taken.
  makeSymlink(tmp_ / "nowhere", inbox() + "/song.lumamap");
  auto name = freeName(*openFolder(inbox(), FinalLink::Refuse), "song.lumamap");
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "song (2).lumamap");
}

TEST_F(InboxTest, CopiesAPackageUnderItsSafeName) {
  // The explicit length of 23 keeps the leading zero byte; without it the string would end there
  // and the payload would be empty.
  const std::string content = zipPackage(std::string("\0\1\2 rest of the archive", 23));
  writeFile(tmp_ / "dl/[Hard] Song!.LumaMap", content);
  auto first = copyPackage(game(), tmp_ / "dl/[Hard] Song!.LumaMap");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, inbox() + "/Hard Song.lumamap");
  EXPECT_EQ(readFile(*first), content);
  EXPECT_EQ(fileMode(*first), 0644u);
  EXPECT_EQ(fileMode(inbox()), 0755u);
  // The same source copied again gets the next number, and the earlier copy is not replaced.
  auto second = copyPackage(game(), tmp_ / "dl/[Hard] Song!.LumaMap");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, inbox() + "/Hard Song (2).lumamap");
  EXPECT_EQ(readFile(*second), content);
  // The package itself is only read.
  EXPECT_EQ(readFile(tmp_ / "dl/[Hard] Song!.LumaMap"), content);
}

TEST_F(InboxTest, RefusesWhatIsNotAPackage) {
  const std::string np = "not a Lumatune beatmap package: ";
  makeDirs(tmp_ / "in");
  writeFile(tmp_ / "in/valid.lumamap", zipPackage("data"));
  writeFile(tmp_ / "in/valid.zip", zipPackage("data"));
  writeFile(tmp_ / "in/notes.lumamap", "these are notes, not an archive\n");
  writeFile(tmp_ / "in/zero.lumamap", "");
  // Files of one to three bytes are too short to hold the signature and are reported as empty,
  // like the file of zero bytes.
  writeFile(tmp_ / "in/one.lumamap", kZip.substr(0, 1));
  writeFile(tmp_ / "in/two.lumamap", kZip.substr(0, 2));
  writeFile(tmp_ / "in/three.lumamap", kZip.substr(0, 3));
  // Downloads cut short: they begin like a zip archive but do not end like one.
  writeFile(tmp_ / "in/four.lumamap", kZip);
  writeFile(tmp_ / "in/ten.lumamap", kZip + std::string(6, '\0'));
  const std::string whole = zipPackage(std::string(1000, 'z'));
  // One byte short is enough: the end record no longer fits before the end of the file.
  writeFile(tmp_ / "in/cut.lumamap", whole.substr(0, whole.size() - 1));
  // The last two bytes of the end record give its comment length, low byte first. Here they become
  // 5 and 0 while only "ab" follows, so the comment would run three bytes past the end of the
  // file.
  writeFile(tmp_ / "in/comment-past-end.lumamap",
            whole.substr(0, whole.size() - 2) + "\5" + std::string("\0ab", 3));
  // A record with the longest comment must begin within 65535 + 22 bytes of the end.
  std::string far = kZip + support::zipEnd() + std::string(65536, 'c');
  // These two bytes set the comment length to 65535 while 65536 bytes follow. The record then
  // begins 65536 + 22 bytes from the end, one byte further than the search may look. Extra bytes
  // after a comment are otherwise accepted, so the distance alone causes the refusal.
  far[far.size() - 65536 - 2] = '\xff';
  far[far.size() - 65536 - 1] = '\xff';
  writeFile(tmp_ / "in/far.lumamap", far);
  makeSymlink(tmp_ / "in/valid.lumamap", tmp_ / "in/link.lumamap");
  makeDirs(tmp_ / "in/folder.lumamap");
  // Opening a pipe for reading normally waits for a writer, and none comes here. A copy that
  // opened it that way before checking its type would hang this test.
  ASSERT_EQ(::mkfifo((tmp_ / "in/pipe.lumamap").c_str(), 0644), 0);
  writeSparsePackage(tmp_ / "in/over.lumamap", kPackageSizeLimit + 1);

  struct Case {
    std::string name;
    std::string message;
    bool isNotPackage;
  };
  // Messages give the limit in figures, so a change to kPackageSizeLimit shows up here. The
  // missing file is the one case that is a system error and not kErrNotPackage, which lets a
  // caller tell a bad file from an absent one.
  const Case cases[] = {
      {"missing.lumamap", "lstat " + tmp_ / "in/missing.lumamap" + ": no such file or directory",
       false},
      {"link.lumamap", np + "not a regular file", true},
      {"folder.lumamap", np + "not a regular file", true},
      {"pipe.lumamap", np + "not a regular file", true},
      {"valid.zip", np + "the name must end in .lumamap", true},
      {"over.lumamap", np + "177274881 bytes is over the 177274880 byte limit", true},
      {"zero.lumamap", np + "the file is empty", true},
      {"one.lumamap", np + "the file is empty", true},
      {"two.lumamap", np + "the file is empty", true},
      {"three.lumamap", np + "the file is empty", true},
      {"notes.lumamap", np + "it is not a zip archive", true},
      {"four.lumamap", np + kIncomplete, true},
      {"ten.lumamap", np + kIncomplete, true},
      {"cut.lumamap", np + kIncomplete, true},
      {"comment-past-end.lumamap", np + kIncomplete, true},
      {"far.lumamap", np + kIncomplete, true},
  };
  for (const Case& c : cases) {
    auto got = copyPackage(game(), tmp_ / ("in/" + c.name));
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().message(), c.message) << c.name;
    EXPECT_EQ(got.error().is(kErrNotPackage), c.isNotPackage) << c.name;
  }
  // A refused package never creates the inbox.
  EXPECT_FALSE(exists(game()));
}

TEST_F(InboxTest, AcceptsTheSmallestAndTheLargestPackage) {
  // The signature and an end record: an empty archive behind a local header's signature.
  writeFile(tmp_ / "smallest.lumamap", zipPackage(""));
  auto small = copyPackage(game(), tmp_ / "smallest.lumamap");
  ASSERT_TRUE(small) << small.error().message();
  EXPECT_EQ(readFile(*small), zipPackage(""));

  // The end record as far from the end as its longest comment lets it be, past one read
  // block of the search; and one whose comment is shorter than what follows it.
  std::string commented =
      kZip + std::string(10000, 'x') + support::zipEnd() + std::string(65535, 'c');
  // The same two length bytes as in far.lumamap, but now exactly 65535 bytes follow. The record
  // begins 65535 + 22 bytes from the end, the furthest place still accepted.
  commented[commented.size() - 65535 - 2] = '\xff';
  commented[commented.size() - 65535 - 1] = '\xff';
  writeFile(tmp_ / "commented.lumamap", commented);
  auto far = copyPackage(game(), tmp_ / "commented.lumamap");
  ASSERT_TRUE(far) << far.error().message();
  EXPECT_EQ(readFile(*far), commented);
  writeFile(tmp_ / "trailing.lumamap", zipPackage("x") + "more");
  EXPECT_TRUE(copyPackage(game(), tmp_ / "trailing.lumamap"));

  // The limit is inclusive: this size passes, and one byte more is refused as over.lumamap.
  writeSparsePackage(tmp_ / "limit.lumamap", kPackageSizeLimit);
  auto large = copyPackage(game(), tmp_ / "limit.lumamap");
  ASSERT_TRUE(large) << large.error().message();
  auto st = lstatPath(*large);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->size, kPackageSizeLimit);
  EXPECT_EQ(head(*large), kZip);
  EXPECT_TRUE(tempFiles().empty());
}

// A file that takes the chosen name after freeName looked is never replaced: the copy
// moves on to the next free name.
TEST_F(InboxTest, NeverReplacesAFileThatAppearedMeanwhile) {
  // Large enough that the copy is still running when the watcher reacts.
  const std::string content = zipPackage(std::string(8 << 20, 'x'));
  writeFile(tmp_ / "song.lumamap", content);
  int won = 0;
  // The race cannot be forced, so up to ten attempts are made and three wins are enough. Each
  // attempt has its own game folder, where song.lumamap is free again.
  for (int attempt = 0; attempt < 10 && won < 3; ++attempt) {
    ScopedTempDir scratch;
    const std::string gameDir = scratch / "game";
    const std::string box = gameDir + "/music_battle_tracks/tessark_inbox";
    makeDirs(box);
    int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The box must exist and be watched before the copy starts, or its first creation could be
    // missed. Nothing else writes there, so the first event comes from the copy.
    ASSERT_GE(::inotify_add_watch(watch, box.c_str(), IN_CREATE), 0);
    std::atomic<bool> placed{false};
    std::thread intruder([&] {
      alignas(struct inotify_event) char buf[4096];
      struct pollfd p = {watch, POLLIN, 0};
      // The ten-second limit lets the thread end, and the join return, even if no event arrives.
      if (::poll(&p, 1, 10000) != 1 || ::read(watch, buf, sizeof buf) <= 0) return;
      // Only an exclusive creation counts: then the name was free after freeName chose it.
      int fd =
          ::open((box + "/song.lumamap").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return;
      placed = ::write(fd, "intruder", 8) == 8;
      ::close(fd);
    });
    auto copy = copyPackage(gameDir, tmp_ / "song.lumamap");
    // Joining comes before the ASSERT because leaving the scope with a joinable thread would
    // terminate the program. It also has to precede closing the watch, which the thread reads, and
    // the final look at placed.
    intruder.join();
    ::close(watch);
    ASSERT_TRUE(copy) << copy.error().message();
    EXPECT_EQ(readFile(*copy), content);
    if (placed) {
      ++won;
      EXPECT_EQ(*copy, box + "/song (2).lumamap");
      EXPECT_EQ(readFile(box + "/song.lumamap"), "intruder");
    }
    for (const std::string& n : listNames(box)) EXPECT_FALSE(n.starts_with(".dovrik-helper-")) << n;
  }
  // Without a single win the numbered name was not put to the test, so the result is a skip and
  // not a pass.
  if (won == 0) GTEST_SKIP() << "the copy always finished before the other file appeared";
}

TEST_F(InboxTest, RacingCopiesAllArriveWhole) {
  constexpr int kCopies = 4;
  std::vector<std::string> contents;
  for (int i = 0; i < kCopies; ++i) {
    // Each source is filled with its own letter, so a copy mixed from two of them could not equal
    // any expected content.
    contents.push_back(zipPackage(std::string(1 << 20, static_cast<char>('a' + i))));
    writeFile(tmp_ / ("dl" + std::to_string(i) + "/song.lumamap"), contents.back());
  }
  makeDirs(inbox());
  std::atomic<int> ready{0};
  // Sized before the threads start, so each writes its own element and no lock is needed. The
  // initial failure would show up if a copy had not run.
  std::vector<Result<std::string>> results(kCopies, failure(std::string("not run")));
  std::vector<std::thread> threads;
  for (int i = 0; i < kCopies; ++i) {
    threads.emplace_back([&, i] {
      // Each thread counts itself in and spins until all four have, so the copies start close
      // together and compete for the same name.
      ++ready;
      while (ready < kCopies) std::this_thread::yield();
      results[i] = copyPackage(game(), tmp_ / ("dl" + std::to_string(i) + "/song.lumamap"));
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> paths;
  for (int i = 0; i < kCopies; ++i) {
    ASSERT_TRUE(results[i]) << results[i].error().message();
    paths.insert(*results[i]);
    EXPECT_EQ(readFile(*results[i]), contents[i]);
  }
  // Four different paths mean that no two copies were given the same name, and four names in the
  // inbox mean that no temporary file is left.
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kCopies));
  EXPECT_EQ(listNames(inbox()).size(), static_cast<std::size_t>(kCopies));
}

// A loop swaps the inbox with a link to another folder and back (an atomic exchange, so the
// inbox is never missing) while requests and copies are written: each write goes into the
// real inbox or fails as a link, nothing lands outside, and no temporary file is left.
TEST_F(InboxTest, NothingLandsOutsideAnInboxSwappedForALink) {
  // The loop below makes a copy whenever i is a multiple of 26: 1560 / 26 = 60 copies and 1500
  // requests. Changing either number means changing the 26 too. Sixty copies also stay below the
  // 99 names that freeName can give.
  constexpr int kRequests = 1500, kCopies = 60;
  makeDirs(inbox());
  const std::string outside = tmp_ / "outside";
  const std::string spare = tmp_ / "game/music_battle_tracks/spare";
  makeDirs(outside);
  makeSymlink(outside, spare);
  writeFile(tmp_ / "song.lumamap", zipPackage(std::string(64 << 10, 's')));
  auto exchange = [&] {
    return ::syscall(SYS_renameat2, AT_FDCWD, inbox().c_str(), AT_FDCWD, spare.c_str(),
                     2u /* RENAME_EXCHANGE */) == 0;
  };
  // The first call probes for support and leaves the link in the inbox's place; the second puts
  // the real folder back before the writes begin.
  if (!exchange()) GTEST_SKIP() << "no RENAME_EXCHANGE here";
  ASSERT_TRUE(exchange());
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    // The real inbox stays for a varying while, so the swaps fall at every step of a write.
    for (unsigned n = 0; !stop; ++n) {
      // The link stands in for the inbox only between these two calls. stop is read between pairs,
      // so the thread normally ends with the real folder in place.
      if (exchange() && exchange()) ++swaps;
      // The pause runs through 0 to 59 microseconds: n = 1 gives 7919 % 60 = 59, n = 2 gives 58,
      // and so on downwards.
      std::this_thread::sleep_for(std::chrono::microseconds(n * 7919 % 60));
    }
  });
  int requests = 0, copies = 0, refused = 0;
  std::vector<std::string> written;
  for (int i = 0; i < kRequests + kCopies; ++i) {
    Result<std::string> r = i % 26 == 0
                                ? copyPackage(game(), tmp_ / "song.lumamap")
                                : writeRequest(game(), std::to_string(i + 1), utc(0, 0, 0, 0));
    if (!r) {
      ++refused;
      // Being refused is a valid outcome here, but only for this reason; any other error means
      // that a swap broke a write halfway.
      EXPECT_EQ(r.error().message(), inbox() + " is a symbolic link");
      continue;
    }
    (i % 26 == 0 ? copies : requests)++;
    written.push_back(baseName(*r));
  }
  stop = true;
  swapper.join();
  // If the second exchange of a pair failed, the link is still in the inbox's place and one more
  // exchange is needed before the listings mean anything.
  if (lstatPath(inbox())->type == EntryType::Symlink) {
    ASSERT_TRUE(exchange());
  }

  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(listNames(outside).empty()) << listNames(outside).front();
  EXPECT_TRUE(tempFiles().empty());
  std::set<std::string> inside;
  for (const std::string& n : listNames(inbox())) inside.insert(n);
  for (const std::string& n : written) EXPECT_TRUE(inside.count(n)) << n;
  // Each reported name was found, and equal counts add the reverse: the inbox holds nothing that
  // was not reported. This works because every delivery has a different name.
  EXPECT_EQ(inside.size(), written.size());
  // Guards against a run in which the swapper hardly got a turn and the checks above passed
  // without a race.
  EXPECT_GT(swaps, 100);
  std::printf(
      "[ figures  ] swapped inbox: %d swaps; %d of %d requests and %d of %d copies written, "
      "%d refused as a link; %zu files outside, %zu temporary files\n",
      swaps.load(), requests, kRequests, copies, kCopies, refused, listNames(outside).size(),
      tempFiles().size());
}

}  // namespace
}  // namespace dth
