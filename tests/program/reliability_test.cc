// The real program under injected faults, kills at any instant and many runs at once:
// it fails with the platform's error, leaves no temporary file, changes nothing it did
// not finish, and never reports a file that is not there.
// One file, longer than the rest: every case shares the scratch tree, its snapshots and the
// search for left-over temporary files, and the cases only mean something side by side.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/spawn.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::exists;
using support::HelperRun;
using support::listNames;
using support::makeDirs;
using support::makeInstance;
using support::readFile;
using support::runBounded;
using support::ScopedTempDir;
using support::SpawnOptions;
using support::writeFile;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

constexpr uid_t kNobody = 65534;
const char* kOpenLine =
    "Open Lumatune in Minecraft (Alt+B) \u2014 the map appears within a few seconds.\n";
const std::string kTmpPattern = "\\.dovrik-helper-[0-9a-f]{16}\\.tmp";

// A zip signature followed by bytes that differ at every offset, so that a copy cut
// short or shifted never equals its source.
std::string packageBytes(std::size_t size, unsigned seed = 1) {
  std::string s(size, '\0');
  std::mt19937_64 rng(seed);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t v = rng();
    std::memcpy(s.data() + i, &v, 8);
  }
  std::memcpy(s.data(), "PK\3\4", 4);
  const std::string end = support::zipEnd();
  s.replace(s.size() - end.size(), end.size(), end);
  return s;
}

using support::snapshot;

// The snapshot without the settings' lock file, an empty file the first run leaves.
std::map<std::string, std::string> withoutLock(std::map<std::string, std::string> snap) {
  std::erase_if(snap, [](const auto& e) { return e.first.ends_with("/tessark-helper.lock"); });
  return snap;
}

// Temporary files left anywhere below `dir`.
std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& [rel, what] : snapshot(dir)) {
    if (rel.find("/.dovrik-helper-") != std::string::npos) found.push_back(rel);
  }
  return found;
}

bool mountingWorks() {
  static const bool works = [] {
    ScopedTempDir d;
    if (::mount("tmpfs", d.path().c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    ::umount2(d.path().c_str(), MNT_DETACH);
    return true;
  }();
  return works;
}

// A mount that is undone with the test, whatever happens.
class ScopedMount {
 public:
  ScopedMount(const std::string& target) : target_(target) {}
  ~ScopedMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  bool tmpfs(const std::string& options) {
    mounted_ = ::mount("tmpfs", target_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
  }
  bool readOnlyBind() {
    mounted_ = ::mount(target_.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    return mounted_ && ::mount(nullptr, target_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                               nullptr) == 0;
  }

 private:
  std::string target_;
  bool mounted_ = false;
};

class ReliabilityTest : public ::testing::Test {
 protected:
  ReliabilityTest()
      : home(root / "home"),
        game(home + "/.minecraft"),
        inbox(game + "/music_battle_tracks/tessark_inbox"),
        settingsDir(home + "/.config/dovrik"),
        settings(settingsDir + "/tessark-helper.json"),
        runs(root / "runs") {
    // Another user must be able to reach the scratch folder.
    ::chmod(root.path().c_str(), 0755);
    makeInstance(game);
    makeDirs(runs);
  }

  SpawnOptions opts(std::vector<std::string> args) {
    return {.args = std::move(args), .home = home, .cwd = root.path()};
  }
  HelperRun deliver(SpawnOptions o) { return runBounded(std::move(o)); }

  // An inbox and a settings file that hold something, so "unchanged" means something.
  void prepareEarlierDeliveries() {
    writeFile(inbox + "/earlier.lumamap", packageBytes(100, 7));
    writeFile(inbox + "/7.lumamap-request", "{\"v\":1,\"setId\":7}\n");
    writeFile(settings, "{\n  \"v\": 1,\n  \"chosen\": \"" + game + "\"\n}\n", 0600);
  }

  // A run as another user: what it must reach is handed over to it.
  void handOver(const std::string& path) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
  }

  ScopedTempDir root;
  std::string home, game, inbox, settingsDir, settings, runs;
};

// Faults that end the run: each gives exit 1, the platform's error, no temporary file,
// and leaves the inbox and the settings exactly as they were.
TEST_F(ReliabilityTest, AWriteRefusedPartWayLeavesNothing) {
  prepareEarlierDeliveries();
  writeFile(root / "big.lumamap", packageBytes(1 << 20));
  auto before = snapshot(root.path());

  struct Case {
    std::string name;
    std::string arg;
    std::int64_t limit;
  };
  const Case cases[] = {
      // The copy stops after a quarter of the package.
      {"package over the file-size limit", root / "big.lumamap", 256 * 1024},
      // Not even the one request line fits.
      {"request over the file-size limit", "lumatune://install/42", 10},
  };
  for (const Case& c : cases) {
    SpawnOptions o = opts({c.arg});
    o.fileSizeLimit = c.limit;
    HelperRun r = deliver(o);
    EXPECT_EQ(r.code, 1) << c.name << ": " << r.err;
    EXPECT_THAT(r.err, MatchesRegex("Dovrik Tessark Helper: write " + inbox + "/" + kTmpPattern +
                                    ": file too large\n"))
        << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_THAT(leftovers(root.path()), IsEmpty()) << c.name;
    EXPECT_EQ(snapshot(root.path()), before) << c.name;
  }
}

TEST_F(ReliabilityTest, AFullFileSystemLeavesNothing) {
  if (!mountingWorks())
    GTEST_SKIP() << "cannot mount a small file system here (needs root and mount rights)";
  prepareEarlierDeliveries();
  writeFile(root / "big.lumamap", packageBytes(1 << 20));
  ScopedMount full(inbox);
  ASSERT_TRUE(full.tmpfs("size=256k,mode=0755"));
  writeFile(inbox + "/earlier.lumamap", packageBytes(100, 7));
  auto before = snapshot(root.path());

  HelperRun r = deliver(opts({root / "big.lumamap"}));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_THAT(r.err, MatchesRegex("Dovrik Tessark Helper: write " + inbox + "/" + kTmpPattern +
                                  ": no space left on device\n"));
  EXPECT_THAT(leftovers(root.path()), IsEmpty());
  EXPECT_EQ(snapshot(root.path()), before);
}

TEST_F(ReliabilityTest, ATargetNameTakenByAFolder) {
  prepareEarlierDeliveries();
  writeFile(inbox + "/42.lumamap-request/inside", "a folder stands where the request goes");
  auto before = snapshot(root.path());

  HelperRun r = deliver(opts({"lumatune://install/42"}));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_THAT(r.err, MatchesRegex("Dovrik Tessark Helper: rename " + inbox + "/" + kTmpPattern +
                                  " " + inbox + "/42.lumamap-request: is a directory\n"));
  EXPECT_THAT(leftovers(root.path()), IsEmpty());
  EXPECT_EQ(snapshot(root.path()), before);
}

TEST_F(ReliabilityTest, AnInboxWithoutWritePermission) {
  prepareEarlierDeliveries();
  writeFile(root / "map.lumamap", packageBytes(4096));
  ASSERT_EQ(::chmod(inbox.c_str(), 0555), 0);
  auto before = snapshot(root.path());

  for (const std::string& arg : {std::string("lumatune://install/42"), root / "map.lumamap"}) {
    SpawnOptions o = opts({arg});
    // Root writes anywhere: the run drops to an unprivileged user.
    if (::geteuid() == 0) o.uid = kNobody;
    HelperRun r = deliver(o);
    EXPECT_EQ(r.code, 1) << arg << ": " << r.err;
    EXPECT_THAT(r.err, MatchesRegex("Dovrik Tessark Helper: open " + inbox + "/" + kTmpPattern +
                                    ": permission denied\n"))
        << arg;
    EXPECT_EQ(snapshot(root.path()), before) << arg;
  }
}

TEST_F(ReliabilityTest, AnInboxOnAReadOnlyMount) {
  if (!mountingWorks()) GTEST_SKIP() << "cannot mount here (needs root and mount rights)";
  prepareEarlierDeliveries();
  ScopedMount readOnly(inbox);
  ASSERT_TRUE(readOnly.readOnlyBind());
  auto before = snapshot(root.path());

  HelperRun r = deliver(opts({"lumatune://install/42"}));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_THAT(r.err, MatchesRegex("Dovrik Tessark Helper: open " + inbox + "/" + kTmpPattern +
                                  ": read-only file system\n"));
  EXPECT_EQ(snapshot(root.path()), before);
}

// A settings file that cannot be written never undoes the delivery: the note line, exit
// 0, the file delivered, the settings exactly as before.
class SettingsSaveTest : public ReliabilityTest, public ::testing::WithParamInterface<int> {};

TEST_P(SettingsSaveTest, FailsWithANoteOnly) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string reason;  // regular expression after "note: could not save <settings>: "
    bool asNobody = false;
  };
  const std::string parent = home + "/.config";
  // Another user may write the inbox but not the settings folder.
  auto inboxForNobody = [&] {
    makeDirs(inbox);
    handOver(inbox);
  };
  const Case cases[] = {
      {"a file where the settings folder belongs", [&] { writeFile(parent, "not a folder"); },
       "mkdir " + parent + ": not a directory"},
      {"a settings folder that cannot be created",
       [&] {
         makeDirs(parent);
         inboxForNobody();
       },
       "mkdir " + settingsDir + ": permission denied", /*asNobody=*/true},
      {"a folder at the settings path", [&] { writeFile(settings + "/inside", "x"); },
       "rename " + settingsDir + "/" + kTmpPattern + " " + settings + ": is a directory"},
      {"a settings folder without write permission",
       [&] {
         writeFile(settings, "{\"v\": 1}\n", 0600);
         inboxForNobody();
       },
       "open " + settingsDir + "/" + kTmpPattern + ": permission denied", /*asNobody=*/true},
  };
  const Case& c = cases[GetParam()];
  if (c.asNobody && ::geteuid() != 0) GTEST_SKIP() << "needs root to start a run as another user";
  c.arrange();
  auto settingsBefore = snapshot(parent);

  SpawnOptions o = opts({"lumatune://install/42"});
  // Root may write anywhere: the run drops to an unprivileged user.
  if (c.asNobody) o.uid = kNobody;
  HelperRun r = deliver(o);
  EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
  EXPECT_THAT(r.err, MatchesRegex("note: could not save " + settings + ": " + c.reason + "\n"))
      << c.name;
  EXPECT_EQ(r.out, "Wrote " + inbox + "/42.lumamap-request\n" + kOpenLine) << c.name;
  EXPECT_TRUE(exists(inbox + "/42.lumamap-request")) << c.name;
  EXPECT_THAT(leftovers(root.path()), IsEmpty()) << c.name;
  EXPECT_EQ(withoutLock(snapshot(parent)), settingsBefore) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsSaveTest, ::testing::Range(0, 4));

TEST_F(ReliabilityTest, SettingsOnAFullFileSystem) {
  if (!mountingWorks())
    GTEST_SKIP() << "cannot mount a small file system here (needs root and mount rights)";
  makeDirs(settingsDir);
  ScopedMount full(settingsDir);
  ASSERT_TRUE(full.tmpfs("size=64k,mode=0755"));
  writeFile(settings, "{\n  \"v\": 1\n}\n", 0600);
  {
    // Fill what is left, so the next write finds no room.
    std::ofstream filler(settingsDir + "/filler", std::ios::binary);
    std::string block(4096, 'x');
    for (int i = 0; i < 64 && filler.write(block.data(), 4096); ++i) {
    }
  }
  auto before = snapshot(settingsDir);

  HelperRun r = deliver(opts({"lumatune://install/42"}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.err, MatchesRegex("note: could not save " + settings + ": write " + settingsDir +
                                  "/" + kTmpPattern + ": no space left on device\n"));
  EXPECT_TRUE(exists(inbox + "/42.lumamap-request"));
  EXPECT_EQ(withoutLock(snapshot(settingsDir)), before);
}

// Reads the settings file over and over while runs rewrite it; every read must be one
// complete record.
class SettingsPoller {
 public:
  explicit SettingsPoller(std::string path) : path_(std::move(path)), thread_([this] { poll(); }) {}
  ~SettingsPoller() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int reads() const { return reads_; }
  const std::vector<std::string>& bad() const { return bad_; }

 private:
  void poll() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      std::ifstream in(path_, std::ios::binary);
      if (!in) continue;
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ++reads_;
      if (!nlohmann::json::accept(text) || text.empty() || text.back() != '\n')
        bad_.push_back(text);
    }
  }

  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reads_{0};
  std::vector<std::string> bad_;
  std::thread thread_;
};

// A copy killed at any instant leaves no file under a package name whose bytes differ
// from the source: a partial copy only ever exists under a temporary name. The settings
// file, saved after the copy, is whole whenever it is there.
class KilledCopyTest : public ReliabilityTest {
 protected:
  static constexpr std::size_t kSize = 16 << 20;
  KilledCopyTest() : source(packageBytes(kSize, 3)) {
    writeFile(root / "large.lumamap", source);
    writeFile(settings, "{\n  \"v\": 1\n}\n", 0600);
  }
  void clearInbox() {
    for (const std::string& name : listNames(inbox)) ::unlink((inbox + "/" + name).c_str());
  }
  // The temporary files left by the kill, and the number of complete copies; fails the
  // test on a package name holding anything but the source.
  std::pair<std::vector<std::string>, int> inspect(int instant) {
    std::vector<std::string> temps;
    int complete = 0;
    for (const std::string& name : listNames(inbox)) {
      if (name.starts_with(".dovrik-helper-")) {
        temps.push_back(inbox + "/" + name);
        continue;
      }
      EXPECT_EQ(name, "large.lumamap") << "instant " << instant;
      std::string copy = readFile(inbox + "/" + name);
      EXPECT_TRUE(copy == source) << "instant " << instant << ": " << name << " holds "
                                  << copy.size() << " of " << kSize << " bytes";
      ++complete;
    }
    std::string saved = readFile(settings);
    EXPECT_TRUE(nlohmann::json::accept(saved)) << "instant " << instant << ": " << saved;
    return {temps, complete};
  }
  const std::string source;
};

// Killed with SIGKILL when the copy is seen to pass each of 50 marks, then during the
// flush, the rename and the settings save. A run whose copy went by faster than it was
// watched is tried again.
TEST_F(KilledCopyTest, SigkillAtWatchedInstants) {
  constexpr int kDuringCopy = 50, kAfterCopy = 6, kTries = 2;
  int killedDuringCopy = 0, killedAfterCopy = 0, finished = 0, complete = 0;
  for (int k = 0; k < kDuringCopy + kAfterCopy; ++k) {
    const bool during = k < kDuringCopy;
    // The first kills after the copy land in the flush, the others once the copy has its
    // name: in the settings save.
    const bool afterRename = k >= kDuringCopy + kAfterCopy / 2;
    const std::size_t threshold =
        during ? kSize * static_cast<std::size_t>(k) / kDuringCopy : kSize;
    const auto extra =
        std::chrono::microseconds(during ? 0 : (k - kDuringCopy) % (kAfterCopy / 2) * 1000);
    for (int attempt = 0; attempt < kTries; ++attempt) {
      clearInbox();
      pid_t pid = support::spawnHelper(opts({root / "large.lumamap"}));
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      std::string tmp;  // the run's temporary file, once it is there
      std::size_t seen = 0;
      bool killed = false;
      while (!killed && !support::hasEnded(pid) && std::chrono::steady_clock::now() < deadline) {
        if (tmp.empty()) {
          for (const std::string& name : listNames(inbox)) {
            if (name.starts_with(".dovrik-helper-")) tmp = inbox + "/" + name;
          }
          continue;
        }
        struct stat st;
        bool renamed = ::stat(tmp.c_str(), &st) != 0;
        if (!renamed) seen = std::max(seen, static_cast<std::size_t>(st.st_size));
        if ((seen >= threshold && !afterRename) || (renamed && !during)) {
          if (extra.count() > 0) std::this_thread::sleep_for(extra);
          ::kill(pid, SIGKILL);
          killed = true;
        } else if (renamed) {
          break;  // missed: the copy is complete already
        }
      }
      bool timedOut = false;
      int code = support::waitBounded(pid, std::chrono::seconds(30), &timedOut);
      ASSERT_FALSE(timedOut) << "instant " << k;
      complete += inspect(k).second;
      if (::testing::Test::HasFailure()) return;
      if (!killed) {
        ASSERT_EQ(code, 0) << "instant " << k;
        ++finished;
      } else if (!during) {
        ++killedAfterCopy;
        break;
      } else if (seen < kSize) {
        ++killedDuringCopy;
        break;
      }
    }
  }
  // How many kills land inside the copy depends on how the copy and the watching share
  // the processors (DeathAtExactByteCounts does not); the property above holds for every
  // one of them, and this only shows that the watching works at all.
  EXPECT_GE(killedDuringCopy, 10);
  std::printf(
      "[ figures  ] SIGKILL: %d kills during the copy, %d after it, %d runs finished "
      "unkilled; %d complete copies and no partial one\n",
      killedDuringCopy, killedAfterCopy, finished, complete);
}

// SIGINT, SIGTERM or SIGHUP while the copy is being written: the run removes its
// temporary file and still ends by that signal. Under nohup SIGHUP stays ignored and the
// copy completes. A run whose copy went by before the signal is tried again.
TEST_F(KilledCopyTest, CatchableSignalsRemoveTheTemporaryFile) {
  struct Case {
    const char* name;
    int sig;
    bool nohup;
  };
  for (const Case& c : {Case{"SIGINT", SIGINT, false}, Case{"SIGTERM", SIGTERM, false},
                        Case{"SIGHUP", SIGHUP, false}, Case{"SIGHUP under nohup", SIGHUP, true}}) {
    int duringCopy = 0, tries = 0;
    for (; tries < 20 && duringCopy < 3; ++tries) {
      clearInbox();
      SpawnOptions o = opts({root / "large.lumamap"});
      o.ignoreHangup = c.nohup;
      pid_t pid = support::spawnHelper(o);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      bool sent = false;
      while (!sent && !support::hasEnded(pid) && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : listNames(inbox)) {
          struct stat st;
          if (name.starts_with(".dovrik-helper-") &&
              ::stat((inbox + "/" + name).c_str(), &st) == 0 && st.st_size > 0) {
            ::kill(pid, c.sig);
            sent = true;
          }
        }
      }
      bool timedOut = false;
      int code = support::waitBounded(pid, std::chrono::seconds(30), &timedOut);
      ASSERT_FALSE(timedOut) << c.name;
      auto [temps, complete] = inspect(tries);
      EXPECT_THAT(temps, IsEmpty()) << c.name;
      if (c.nohup || !sent) {
        EXPECT_EQ(code, 0) << c.name;
        EXPECT_EQ(complete, 1) << c.name;
        duringCopy += sent;
      } else if (complete == 1) {
        // The signal came once the copy had its name.
        EXPECT_TRUE(code == 0 || code == 128 + c.sig) << c.name << ": " << code;
      } else {
        EXPECT_EQ(code, 128 + c.sig) << c.name;
        ++duringCopy;
      }
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GE(duringCopy, 1) << c.name;
    std::printf(
        "[ figures  ] %s: %d runs, %d signalled while the copy was written, 0 temporary files "
        "left\n",
        c.name, tries, duringCopy);
  }
}

// Runs killed with SIGKILL (no handler can run) leave their temporary files; the next run
// into the same inbox removes them, as their writers hold no lock any more.
TEST_F(KilledCopyTest, TheNextRunRemovesTheTemporaryFilesOfKilledRuns) {
  constexpr int kKills = 10;
  clearInbox();
  auto temps = [&] {
    std::size_t n = 0;
    for (const std::string& name : listNames(inbox)) n += name.starts_with(".dovrik-helper-");
    return n;
  };
  std::size_t most = 0;
  int killedDuringCopy = 0;
  for (int k = 0; k < kKills; ++k) {
    pid_t pid = support::spawnHelper(opts({root / "large.lumamap"}));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool killed = false;
    while (!killed && !support::hasEnded(pid) && std::chrono::steady_clock::now() < deadline) {
      for (const std::string& name : listNames(inbox)) {
        struct stat st;
        if (!killed && name.starts_with(".dovrik-helper-") &&
            ::stat((inbox + "/" + name).c_str(), &st) == 0 && st.st_size > 0) {
          ::kill(pid, SIGKILL);
          killed = true;
        }
      }
    }
    bool timedOut = false;
    support::waitBounded(pid, std::chrono::seconds(30), &timedOut);
    ASSERT_FALSE(timedOut);
    // Each run removed the one before it left.
    most = std::max(most, temps());
    EXPECT_LE(temps(), 1u) << "kill " << k;
    killedDuringCopy += temps() == 1;
  }
  const std::size_t before = temps();
  HelperRun r = deliver(opts({root / "large.lumamap"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(leftovers(root.path()), IsEmpty());
  EXPECT_GE(killedDuringCopy, 3);
  std::printf(
      "[ figures  ] %d SIGKILLs (%d during the copy): at most %zu temporary file at once, %zu "
      "after "
      "the last kill, %zu after one more run\n",
      kKills, killedDuringCopy, most, before, leftovers(root.path()).size());
}

// Ended by the file-size signal at its default, the run dies at exactly 50 byte counts
// spread over the copy, without running any of its own clean-up, as a kill would.
TEST_F(KilledCopyTest, DeathAtExactByteCounts) {
  constexpr int kInstants = 50;
  for (int k = 0; k < kInstants; ++k) {
    clearInbox();
    const std::int64_t at = static_cast<std::int64_t>(kSize) * k / kInstants;
    SpawnOptions o = opts({root / "large.lumamap"});
    o.fileSizeLimit = at;
    o.dieAtFileSizeLimit = true;
    HelperRun r = deliver(o);
    ASSERT_EQ(r.code, 128 + SIGXFSZ) << "instant " << k << ": " << r.err;
    auto [temps, complete] = inspect(k);
    EXPECT_EQ(complete, 0) << "instant " << k;
    ASSERT_EQ(temps.size(), 1u) << "instant " << k;
    struct stat st;
    ASSERT_EQ(::stat(temps[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_size, at) << "instant " << k;
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("[ figures  ] file-size signal: %d deaths at exact byte counts, no partial copy\n",
              kInstants);
}

// Many runs at once: every one succeeds, each says where its file went, and the file is
// there, complete.
TEST_F(ReliabilityTest, ParallelRunsLoseNothing) {
  constexpr int kRuns = 32;
  const std::string source = packageBytes(256 * 1024, 5);
  writeFile(root / "map.lumamap", source);
  SettingsPoller poller(settings);

  auto runAll = [&](const std::function<std::string(int)>& argOf) {
    std::vector<pid_t> pids;
    for (int i = 0; i < kRuns; ++i) {
      SpawnOptions o = opts({argOf(i)});
      o.outPath = runs + "/" + std::to_string(i) + ".out";
      o.errPath = runs + "/" + std::to_string(i) + ".err";
      pids.push_back(support::spawnHelper(o));
    }
    std::vector<std::string> written;
    for (int i = 0; i < kRuns; ++i) {
      bool timedOut = false;
      int code = support::waitBounded(pids[static_cast<std::size_t>(i)], std::chrono::seconds(120),
                                      &timedOut);
      std::string out = readFile(runs + "/" + std::to_string(i) + ".out");
      std::string err = readFile(runs + "/" + std::to_string(i) + ".err");
      EXPECT_FALSE(timedOut) << "run " << i;
      EXPECT_EQ(code, 0) << "run " << i << ": " << err;
      EXPECT_EQ(err, "") << "run " << i;
      std::string prefix = "Wrote ";
      EXPECT_TRUE(out.starts_with(prefix) && out.ends_with(kOpenLine))
          << "run " << i << ": " << out;
      written.push_back(out.substr(prefix.size(), out.find('\n') - prefix.size()));
    }
    return written;
  };

  // One package, delivered 32 times at once into an inbox that does not exist yet.
  std::vector<std::string> copies = runAll([&](int) { return root / "map.lumamap"; });
  std::set<std::string> expectedNames = {"map.lumamap"};
  for (int n = 2; n <= kRuns; ++n) expectedNames.insert("map (" + std::to_string(n) + ").lumamap");
  std::set<std::string> names;
  for (const std::string& path : copies) {
    EXPECT_EQ(readFile(path), source) << path;
    names.insert(path.substr(inbox.size() + 1));
  }
  EXPECT_EQ(names, expectedNames);
  auto inboxNames = listNames(inbox);
  EXPECT_EQ(std::set<std::string>(inboxNames.begin(), inboxNames.end()), expectedNames);

  // 32 different sets at once.
  std::vector<std::string> requests =
      runAll([](int i) { return "lumatune://install/" + std::to_string(1000 + i); });
  for (int i = 0; i < kRuns; ++i) {
    const std::string id = std::to_string(1000 + i);
    EXPECT_EQ(requests[static_cast<std::size_t>(i)], inbox + "/" + id + ".lumamap-request");
    EXPECT_THAT(readFile(inbox + "/" + id + ".lumamap-request"),
                MatchesRegex("\\{\"v\":1,\"setId\":" + id +
                             ",\"source\":\"helper\",\"at\":\"[0-9T:Z-]+\"\\}\n"));
  }
  EXPECT_EQ(listNames(inbox).size(), 2u * kRuns);
  EXPECT_THAT(leftovers(root.path()), IsEmpty());

  poller.stop();
  EXPECT_THAT(poller.bad(), IsEmpty());
  EXPECT_THAT(readFile(settings), HasSubstr("\"chosen\": \"" + game + "\""));
  std::printf(
      "[ figures  ] %d parallel runs twice over; %d settings reads while they saved, all "
      "complete\n",
      kRuns, poller.reads());
}

// Runs at once that remember different folders: each reads the settings again under a
// lock before it saves, so none loses another's folder.
TEST_F(ReliabilityTest, ParallelRunsRememberEveryFolder) {
  constexpr int kRuns = 32;
  std::set<std::string> games;
  std::vector<pid_t> pids;
  for (int i = 0; i < kRuns; ++i) {
    const std::string g = root / ("games/" + std::to_string(i));
    makeInstance(g);
    games.insert(g);
    SpawnOptions o = opts({"--instance", g, "lumatune://install/" + std::to_string(1 + i)});
    o.errPath = runs + "/" + std::to_string(i) + ".err";
    pids.push_back(support::spawnHelper(o));
  }
  for (int i = 0; i < kRuns; ++i) {
    bool timedOut = false;
    int code = support::waitBounded(pids[static_cast<std::size_t>(i)], std::chrono::seconds(120),
                                    &timedOut);
    EXPECT_FALSE(timedOut) << "run " << i;
    EXPECT_EQ(code, 0) << "run " << i;
    // Not even a note: none waited as long as the lock's bound.
    EXPECT_EQ(readFile(runs + "/" + std::to_string(i) + ".err"), "") << "run " << i;
  }
  auto saved = nlohmann::json::parse(readFile(settings));
  std::set<std::string> known;
  for (const auto& k : saved["known"]) known.insert(k.get<std::string>());
  EXPECT_EQ(known, games);
  EXPECT_TRUE(games.contains(saved["chosen"].get<std::string>()));
  EXPECT_EQ(listNames(settingsDir),
            (std::vector<std::string>{"tessark-helper.json", "tessark-helper.lock"}));
  std::printf("[ figures  ] %d parallel runs with %d different folders; %zu remembered\n", kRuns,
              kRuns, known.size());
}

// A settings folder that may be written and searched but not read: its lock file is
// still made and held, and the save needs no note.
TEST_F(ReliabilityTest, ASettingsFolderThatCannotBeListedIsStillLockedAndSaved) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a run as another user";
  writeFile(settings, "{\"v\": 1}\n", 0600);
  makeDirs(inbox);
  for (const std::string& p : {settingsDir, settings, inbox}) handOver(p);
  ASSERT_EQ(::chmod(settingsDir.c_str(), 0300), 0);

  SpawnOptions o = opts({"lumatune://install/42"});
  o.uid = kNobody;
  HelperRun r = deliver(o);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Wrote " + inbox + "/42.lumamap-request\n" + kOpenLine);
  EXPECT_THAT(readFile(settings), HasSubstr("\"chosen\": \"" + game + "\""));
  EXPECT_EQ(support::fileMode(settingsDir + "/tessark-helper.lock"), 0600u);
}

// A run under sudo left the lock file as root's: the user's runs can neither open nor
// lock it. The next run replaces it in the user's own settings folder and saves, leaving
// no pending record (before: one more with every run, never taken in).
TEST_F(ReliabilityTest, ALockFileLeftByRootIsReplacedByTheUsersRun) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to leave a file of root's and start a run as another user";
  writeFile(settings, "{\"v\": 1}\n", 0600);
  makeDirs(inbox);
  for (const std::string& p : {settingsDir, settings, inbox}) handOver(p);
  writeFile(settingsDir + "/tessark-helper.lock", "", 0600);  // root's

  for (int i = 0; i < 2; ++i) {
    SpawnOptions o = opts({"lumatune://install/" + std::to_string(42 + i)});
    o.uid = kNobody;
    HelperRun r = deliver(o);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_THAT(readFile(settings), HasSubstr("\"chosen\": \"" + game + "\""));
  EXPECT_EQ(listNames(settingsDir),
            (std::vector<std::string>{"tessark-helper.json", "tessark-helper.lock"}));
  struct stat st;
  ASSERT_EQ(::lstat((settingsDir + "/tessark-helper.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Settings that a run under sudo left as root's (0600) cannot be read by the user, and may
// hold every remembered folder: the user's run delivers, says once why it could not save,
// keeps its folder in a pending record and leaves the file as it is.
TEST_F(ReliabilityTest, SettingsThatCannotBeReadAreNeverReplaced) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to leave a file of root's and start a run as another user";
  const std::string text = "{\n  \"v\": 1,\n  \"known\": [\"/a\", \"/b\", \"/c\"]\n}\n";
  writeFile(settings, text, 0600);  // root's
  makeDirs(inbox);
  for (const std::string& p : {home + "/.config", settingsDir, inbox}) handOver(p);

  SpawnOptions o = opts({"lumatune://install/42"});
  o.uid = kNobody;
  HelperRun r = deliver(o);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "note: could not save " + settings + ": open " + settings +
                       ": permission denied; the file was left as it is\n");
  EXPECT_EQ(r.out, "Wrote " + inbox + "/42.lumamap-request\n" + kOpenLine);
  EXPECT_EQ(readFile(settings), text);
  std::vector<std::string> names = listNames(settingsDir);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_THAT(names[2], MatchesRegex("tessark-helper\\.pending-[0-9a-f]{16}-[0-9a-f]{16}\\.json"));
  EXPECT_THAT(readFile(settingsDir + "/" + names[2]), HasSubstr("\"chosen\": \"" + game + "\""));
}

// A run as root with another user's HOME, or into a game folder that a server's account
// owns: every folder and file it makes there is that user's, so that their own runs can
// still save and deliver.
TEST_F(ReliabilityTest, ARootRunLeavesWhatItMakesToTheFoldersOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  writeFile(root / "map.lumamap", packageBytes(4096));
  for (const auto& e : std::filesystem::recursive_directory_iterator(home))
    handOver(e.path().string());
  handOver(home);

  for (const std::string& what : {root / "map.lumamap", std::string("lumatune://install/42")}) {
    HelperRun r = deliver(opts({what}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(exists(inbox + "/42.lumamap-request"));
  EXPECT_TRUE(exists(settings));
  std::size_t seen = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home)) {
    struct stat st;
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody) << e.path();
    EXPECT_EQ(st.st_gid, kNobody) << e.path();
    ++seen;
  }
  EXPECT_GE(seen, 10u);
  // The user's own run saves and delivers there again.
  SpawnOptions o = opts({"lumatune://install/43"});
  o.uid = kNobody;
  HelperRun r = deliver(o);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// A game folder whose name is not valid UTF-8 gets its delivery, but the settings, which
// hold text, could only remember it under another name that no run would find.
TEST_F(ReliabilityTest, AFolderNameThatIsNotUtf8IsDeliveredButNotRemembered) {
  const std::string other = root / "game\xff\xfe";
  makeInstance(other);
  HelperRun r = deliver(opts({"--instance", other, "lumatune://install/42"}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(exists(other + "/music_battle_tracks/tessark_inbox/42.lumamap-request"));
  EXPECT_THAT(r.err,
              MatchesRegex("note: could not save " + settings +
                           ": the path .*game.* is not valid UTF-8, so it was not remembered\n"));
  EXPECT_FALSE(exists(settings));
}

// Another user on the machine, started before the victim's runs: it opens and locks every
// file that appears in the victim's inbox, as soon as it can, and the settings folder and
// its lock file.
class Attacker {
 public:
  explicit Attacker(std::vector<std::string> watched, std::vector<std::string> locked) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(opened_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
      int in = ::inotify_init1(IN_CLOEXEC);
      std::vector<int> dirs;
      for (const std::string& w : watched) {
        ::inotify_add_watch(in, w.c_str(), IN_CREATE);
        dirs.push_back(::open(w.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      }
      std::vector<int> held;
      for (const std::string& l : locked) {
        int fd = ::open(l.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
          held.push_back(fd);
          (void)!::write(opened_[1], "L", 1);
        }
      }
      (void)!::write(ready[1], "R", 1);
      alignas(inotify_event) char buf[4096];
      for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        for (ssize_t off = 0; off < n;) {
          auto* e = reinterpret_cast<inotify_event*>(buf + off);
          off += static_cast<ssize_t>(sizeof *e + e->len);
          if (e->len == 0) continue;
          for (std::size_t k = 0; k < dirs.size(); ++k) {
            int fd = ::openat(dirs[k], e->name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
              held.push_back(fd);
              (void)!::write(opened_[1], "H", 1);
            } else {
              ::close(fd);
            }
          }
        }
      }
    }
    ::close(ready[1]);
    char c;
    ok_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::close(opened_[1]);
  }
  ~Attacker() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(opened_[0]);
  }
  bool ok() const { return ok_; }
  // What it got hold of so far: "H" per new file it locked, "L" per lock taken at the start.
  std::string got() {
    std::string all;
    char buf[256];
    for (ssize_t n; (n = ::read(opened_[0], buf, sizeof buf)) > 0;)
      all.append(buf, static_cast<std::size_t>(n));
    return all;
  }

 private:
  pid_t pid_ = -1;
  int opened_[2] = {-1, -1};
  bool ok_ = false;
};

// Another user can neither hold a delivery nor the settings: a temporary file is created
// readable by its owner only, its lock is taken without waiting, and the settings lock is
// a file of the user's own. Before, such an attacker held a run for as long as it liked,
// with SIGINT, SIGTERM and SIGHUP blocked.
TEST_F(ReliabilityTest, AnotherUserCanHoldNeitherADeliveryNorTheSettings) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start an attacker as another user";
  makeDirs(inbox);
  writeFile(root / "big.lumamap", packageBytes(4 << 20));
  ASSERT_EQ(deliver(opts({"lumatune://install/1"})).code, 0);  // the settings and their lock exist
  // Made 0700 by the program; many users' ~/.config is older and open to others.
  ASSERT_EQ(::chmod((home + "/.config").c_str(), 0755), 0);
  Attacker attacker({inbox}, {settingsDir, settingsDir + "/tessark-helper.lock"});
  ASSERT_TRUE(attacker.ok());

  std::set<std::string> games = {game};
  int finished = 0;
  for (int i = 0; i < 12; ++i) {
    // Every other run to a folder of its own, which the settings must keep.
    std::string to = game;
    if (i % 2 == 1) {
      to = root / ("g" + std::to_string(i));
      makeInstance(to);
      makeDirs(to + "/music_battle_tracks/tessark_inbox");
      games.insert(to);
    }
    const std::string what =
        i % 4 == 0 ? root / "big.lumamap" : "lumatune://install/" + std::to_string(i + 2);
    HelperRun r = runBounded(opts({"--instance", to, what}), std::chrono::seconds(20));
    EXPECT_FALSE(r.timedOut) << "run " << i << " was held";
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "run " << i;
    finished += r.code == 0 ? 1 : 0;
  }
  // Only the folder, no longer the lock, may be held ("L"). A file opened once it was
  // finished is harmless: the run holds its lock until the rename.
  EXPECT_EQ(attacker.got(), "L") << "the attacker got hold of a file of the victim's";
  auto saved = nlohmann::json::parse(readFile(settings));
  std::set<std::string> known;
  for (const auto& k : saved["known"]) known.insert(k.get<std::string>());
  for (const std::string& g : games) EXPECT_TRUE(known.contains(g)) << g;
  EXPECT_TRUE(leftovers(root.path()).empty());
  std::printf("[ figures  ] %d of 12 runs finished beside an attacker\n", finished);
}

}  // namespace
}  // namespace dth
