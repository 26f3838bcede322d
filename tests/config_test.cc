#include "config.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/folder_lock.h"
#include "base/fs.h"
#include "support/platform_fixtures.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::envOf;
using support::ScopedTempDir;

// "V|Chosen|Known,...|UpdatedAt"
std::string describe(const Config& c) {
  std::string known;
  for (const std::string& k : c.known) known += (known.empty() ? "" : ",") + k;
  return std::to_string(c.v) + "|" + c.chosen + "|" + known + "|" + c.updatedAt;
}

const std::string defaultRecord = "1|||";

TEST(ConfigPathTest, EveryPlatform) {
  struct Case {
    Platform p;
    std::string want;  // the path, or "error: " and the message
  };
  const Case cases[] = {
      {{"linux", "", envOf({{"XDG_CONFIG_HOME", "/cfg"}})}, "/cfg/dovrik/tessark-helper.json"},
      {{"linux", "/home/me", envOf({{"XDG_CONFIG_HOME", ""}})},
       "/home/me/.config/dovrik/tessark-helper.json"},
      {{"linux", "/home/me/", nullptr}, "/home/me/.config/dovrik/tessark-helper.json"},
      {{"linux", "/home/me", envOf({{"XDG_CONFIG_HOME", "rel/cfg"}})},
       "rel/cfg/dovrik/tessark-helper.json"},
      {{"linux", "", nullptr}, "error: no home directory"},
      {{"Darwin", "/Users/me", nullptr}, "/Users/me/.config/dovrik/tessark-helper.json"},
      {{"darwin", "/Users/me", envOf({{"XDG_CONFIG_HOME", "/cfg"}, {"APPDATA", "/appdata"}})},
       "/Users/me/Library/Application Support/Dovrik/tessark-helper.json"},
      {{"darwin", "", envOf({{"XDG_CONFIG_HOME", "/cfg"}})}, "error: no home directory"},
      {{"windows", "/home/me", envOf({{"APPDATA", "/appdata"}})},
       "/appdata/Dovrik/tessark-helper.json"},
      {{"windows", "/home/me", nullptr}, "error: APPDATA is not set"},
      {{"windows", "/home/me", envOf({{"XDG_CONFIG_HOME", "/cfg"}})}, "error: APPDATA is not set"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = configPath(c.p);
    EXPECT_EQ(got ? *got : "error: " + got.error().message(), c.want) << c.p.id << " " << c.p.home;
  }
}

TEST(LoadConfigTest, DecodesLenientlyAndNormalises) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      // Not JSON, or not only JSON.
      {"", defaultRecord},
      {"  \n", defaultRecord},
      {"not json", defaultRecord},
      {"{\"v\": 1, \"chosen\": \"/a\"", defaultRecord},
      {"{\"v\": 1}{}", defaultRecord},
      {"{\"v\": 1} x", defaultRecord},
      {"\xEF\xBB\xBF{\"v\": 1, \"chosen\": \"/a\"}", defaultRecord},
      {"{\"v\": 1, /* note */ \"chosen\": \"/a\"}", defaultRecord},
      {" \t\r\n{\"v\": 1, \"chosen\": \"/a\"} \n\n", "1|/a|/a|"},
      // The version.
      {"{\"v\": 2, \"chosen\": \"/a\"}", defaultRecord},
      {"{\"v\": \"1\", \"chosen\": \"/a\"}", defaultRecord},
      {"{\"v\": 1.0, \"chosen\": \"/a\"}", defaultRecord},
      {"{\"v\": 1e0, \"chosen\": \"/a\"}", defaultRecord},
      {"{\"v\": true, \"chosen\": \"/a\"}", defaultRecord},
      {"{\"v\": null, \"chosen\": \"/a\"}", defaultRecord},
      {"{\"v\": -1, \"chosen\": \"/a\"}", defaultRecord},
      {"{\"v\": 18446744073709551615, \"chosen\": \"/a\"}", defaultRecord},
      {"{\"chosen\": \"/a\"}", defaultRecord},
      {"null", defaultRecord},
      {"[]", defaultRecord},
      {"\"v\"", defaultRecord},
      {"1", defaultRecord},
      // Keys by simple case folding; hyphens and underscores count.
      {"{\"V\": 1, \"CHOSEN\": \"/a/b/\"}", "1|/a/b|/a/b|"},
      {"{\"v\": 1, \"\\u212Anown\": [\"/k\"], \"UpdatedAT\": \"t\"}", "1||/k|t"},
      {"{\"v\": 1, \"updated_at\": \"t\", \"chose\": \"/x\"}", "1|||"},
      // Normalisation: the chosen folder joins the list last and loses to /b/c.
      {"{\"v\": 1, \"known\": [\"/a\", \" /A/ \", \"\", \"/b//c\"], \"chosen\": \"/B/C/.\"}",
       "1|/B/C|/a,/b/c|"},
      {"{\"v\": 1, \"chosen\": \" /x \"}", "1| /x |/x|"},
      // Unknown keys are skipped whatever they hold; null sets nothing.
      {"{\"v\": 1, \"other\": {\"list\": [1, {\"deep\": [null, true]}], \"s\": \"x\"}, \"known\": "
       "null}",
       "1|||"},
      {"{\"v\": 1, \"chosen\": null, \"updatedAt\": null, \"other\": 2.5}", "1|||"},
      {"{\"v\": 1, \"known\": [null, \"/a\", null]}", "1||/a|"},
      {"{\"v\": 1, \"updatedAt\": \"whenever\"}", "1|||whenever"},
      // A repeated key: the later value wins.
      {"{\"v\": 2, \"v\": 1, \"chosen\": \"/a\", \"chosen\": \"/b\"}", "1|/b|/b|"},
      {"{\"v\": 1, \"known\": [\"/a\"], \"known\": [\"/b\"]}", "1||/b|"},
      {"{\"v\": 1, \"v\": 2}", defaultRecord},
      // Values of the wrong kind.
      {"{\"v\": 1, \"chosen\": 5}", defaultRecord},
      {"{\"v\": 1, \"chosen\": [\"/a\"]}", defaultRecord},
      {"{\"v\": 1, \"updatedAt\": true}", defaultRecord},
      {"{\"v\": 1, \"updatedAt\": {}}", defaultRecord},
      {"{\"v\": 1, \"known\": \"/a\"}", defaultRecord},
      {"{\"v\": 1, \"known\": {\"a\": \"/a\"}}", defaultRecord},
      {"{\"v\": 1, \"known\": [\"/a\", 1]}", defaultRecord},
      {"{\"v\": 1, \"known\": [[\"/a\"]]}", defaultRecord},
      {"{\"v\": 1, \"known\": [{}]}", defaultRecord},
      // Escapes in the text, and nesting far below the top.
      {"{\"v\": 1, \"chosen\": \"/a\\u0026b/\\u00e9\"}", "1|/a&b/\u00e9|/a&b/\u00e9|"},
      {"{\"v\": 1, \"x\": " + std::string(20000, '[') + std::string(20000, ']') + "}", "1|||"},
      {std::string(65536, '['), defaultRecord},
      // A NUL would end the path in the file calls ("/g/mods" for the first): dropped.
      {"{\"v\": 1, \"known\": [\"/g/mods\\u0000\", \"/g\"], \"chosen\": \"/c\\u0000/x\"}",
       "1||/g|"},
  };
  ScopedTempDir tmp;
  const std::string path = tmp / "tessark-helper.json";
  for (const Case& c : cases) {
    support::writeFile(path, c.text);
    EXPECT_EQ(describe(loadConfig(path)), c.want) << c.text.substr(0, 200);
  }
}

TEST(LoadConfigTest, OnlyRegularFilesWithinTheLimit) {
  ScopedTempDir tmp;
  EXPECT_EQ(describe(loadConfig(tmp / "missing.json")), defaultRecord);

  const std::string record = "{\"v\": 1, \"chosen\": \"/a\"}";
  const std::string exact = tmp / "exact.json";
  support::writeFile(exact, record + std::string(65536 - record.size(), ' '));
  EXPECT_EQ(describe(loadConfig(exact)), "1|/a|/a|");
  const std::string over = tmp / "over.json";
  support::writeFile(over, record + std::string(65537 - record.size(), ' '));
  EXPECT_EQ(describe(loadConfig(over)), defaultRecord);

  support::makeDirs(tmp / "folder.json");
  EXPECT_EQ(describe(loadConfig(tmp / "folder.json")), defaultRecord);

  const std::string fifo = tmp / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(describe(loadConfig(fifo)), defaultRecord);  // and does not hang

  support::makeSymlink(exact, tmp / "link.json");
  EXPECT_EQ(describe(loadConfig(tmp / "link.json")), "1|/a|/a|");
  support::makeSymlink(tmp / "nowhere.json", tmp / "dangling.json");
  EXPECT_EQ(describe(loadConfig(tmp / "dangling.json")), defaultRecord);
}

std::string knownList(int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) out += (out.empty() ? "" : ",") + ("/d" + std::to_string(i));
  return out;
}

TEST(LoadConfigTest, KeepsTheFirst32KnownFolders) {
  ScopedTempDir tmp;
  std::string json = "{\"v\": 1, \"chosen\": \"/d39\", \"known\": [";
  for (int i = 0; i < 40; ++i) json += (i ? ", \"/d" : "\"/d") + std::to_string(i) + "\"";
  json += "]}";
  support::writeFile(tmp / "c.json", json);
  EXPECT_EQ(describe(loadConfig(tmp / "c.json")), "1|/d39|" + knownList(0, 32) + "|");
}

TEST(CleanDirsTest, TrimsCleansAndDropsLaterCaseDuplicates) {
  const std::vector<std::string> in = {"  /Games/Pack/ ",
                                       "\u00a0\t",
                                       "",
                                       "/games/pack",
                                       "/Games/./Other/x/..",
                                       "rel//dir/",
                                       "/\u00C9t\u00E9",
                                       "/\u00E9T\u00C9",
                                       "/x/\u212A",
                                       "/x/k"};
  const std::vector<std::string> copy = in;
  EXPECT_EQ(cleanDirs(in), (std::vector<std::string>{"/Games/Pack", "/Games/Other", "rel/dir",
                                                     "/\u00C9t\u00E9", "/x/\u212A"}));
  EXPECT_EQ(in, copy);

  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("/d" + std::to_string(i % 35));
  std::vector<std::string> cut = cleanDirs(many);
  ASSERT_EQ(cut.size(), 32u);
  EXPECT_EQ(cut.back(), "/d31");
}

TEST(CleanDirsTest, CaseTwinsStayApartOnlyAsTwoExistingFolders) {
  ScopedTempDir tmp;
  const std::string t = tmp.path();
  support::makeDirs(t + "/Fabric");
  support::makeDirs(t + "/fabric");
  support::makeDirs(t + "/Same");
  support::makeSymlink(t + "/Same", t + "/SAME");  // what a case-insensitive volume shows
  struct Case {
    std::vector<std::string> in, want;
  };
  const Case cases[] = {
      {{t + "/Fabric", t + "/fabric", t + "/FABRIC"}, {t + "/Fabric", t + "/fabric"}},
      {{t + "/fabric/", t + "/Fabric"}, {t + "/fabric", t + "/Fabric"}},
      {{t + "/Same", t + "/SAME"}, {t + "/Same"}},
      {{t + "/gone", t + "/GONE"}, {t + "/gone"}},
      {{t + "/GONE", t + "/fabric", t + "/Gone"}, {t + "/GONE", t + "/fabric"}},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanDirs(c.in), c.want) << c.in.front();

  Config remembered;
  remembered.known = {t + "/Fabric"};
  remembered.remember(t + "/fabric");
  EXPECT_EQ(describe(remembered), "1|" + t + "/fabric|" + t + "/Fabric," + t + "/fabric|");
}

TEST(RememberTest, ChoosesAndAddsOnce) {
  Config c;
  c.known = {"/a/B"};
  c.remember("/a/b/");
  EXPECT_EQ(describe(c), "1|/a/b|/a/B|");
  c.remember("/c/./d");
  EXPECT_EQ(describe(c), "1|/c/d|/a/B,/c/d|");

  Config full;
  for (int i = 0; i < 32; ++i) full.known.push_back("/d" + std::to_string(i));
  full.remember("/d32");
  EXPECT_EQ(describe(full), "1|/d32|" + knownList(0, 32) + "|");
}

class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t m) : old_(::umask(m)) {}
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};

// The saved text with its timestamp checked and replaced by TIME.
std::string savedText(const std::string& path) {
  std::string text = support::readFile(path);
  static const std::regex stamp("\"updatedAt\": \"(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)\"");
  std::smatch m;
  if (!std::regex_search(text, m, stamp)) return text;
  // Written by this save, so within the last minute.
  std::string now = rfc3339UTC(std::chrono::system_clock::now() - std::chrono::seconds(60));
  EXPECT_GE(m[1].str(), now);
  return std::string(m.prefix()) + "\"updatedAt\": \"TIME\"" + std::string(m.suffix());
}

TEST(SaveConfigTest, WritesTheLayoutExactly) {
  UmaskGuard mask(022);
  ScopedTempDir tmp;
  const std::string path = tmp / "Library/Application Support/Dovrik/tessark-helper.json";
  Config c;
  c.v = 7;
  c.chosen = "/Users/me/Games/Pack";
  c.known = {"/Users/me/Games/Pack", " /users/me/games/pack/ ", "/Users/me/Games/R&D <1>",
             "/Users/me/\"q\"\\\t\xff"};
  c.updatedAt = "old";
  ASSERT_TRUE(saveConfig(path, c));
  EXPECT_EQ(savedText(path),
            "{\n"
            "  \"v\": 1,\n"
            "  \"chosen\": \"/Users/me/Games/Pack\",\n"
            "  \"known\": [\n"
            "    \"/Users/me/Games/Pack\",\n"
            "    \"/Users/me/Games/R\\u0026D \\u003c1\\u003e\",\n"
            "    \"/Users/me/\\\"q\\\"\\\\\\t\uFFFD\"\n"
            "  ],\n"
            "  \"updatedAt\": \"TIME\"\n"
            "}\n");
  EXPECT_EQ(support::fileMode(path), 0600u);
  EXPECT_EQ(support::fileMode(tmp / "Library"), 0755u);
  EXPECT_EQ(support::fileMode(tmp / "Library/Application Support/Dovrik"), 0755u);

  // Read back, it is the same record.
  Config back = loadConfig(path);
  EXPECT_EQ(back.chosen, c.chosen);
  EXPECT_EQ(back.known.size(), 3u);

  // Empty members are left out; a save replaces the file and leaves nothing else behind.
  ASSERT_TRUE(saveConfig(path, Config{}));
  EXPECT_EQ(savedText(path), "{\n  \"v\": 1,\n  \"updatedAt\": \"TIME\"\n}\n");
  EXPECT_EQ(support::listNames(tmp / "Library/Application Support/Dovrik"),
            std::vector<std::string>{"tessark-helper.json"});
}

// A settings file kept in a dotfiles folder and linked into place.
TEST(SaveConfigTest, WritesThroughALinkAndKeepsIt) {
  ScopedTempDir tmp;
  const std::string target = tmp / "dotfiles/real.json";
  support::writeFile(target, "{\"v\": 1, \"chosen\": \"/from/target\"}");
  const std::string path = tmp / "cfg/tessark-helper.json";
  support::makeDirs(tmp / "cfg");
  support::makeSymlink("../dotfiles/real.json", path);

  Config c = loadConfig(path);
  EXPECT_EQ(c.chosen, "/from/target");
  c.remember("/new");
  ASSERT_TRUE(saveConfig(path, c));

  struct stat st;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(describe(loadConfig(target)).substr(0, 25), "1|/new|/from/target,/new|");
  EXPECT_EQ(support::listNames(tmp / "dotfiles"), std::vector<std::string>{"real.json"});
}

TEST(RememberAndSaveTest, ReadsAgainAndKeepsWhatAnotherRunSaved) {
  ScopedTempDir tmp;
  const std::string path = tmp / "cfg/dovrik/tessark-helper.json";
  // Another run saved /a after this one had read the settings.
  Config other;
  other.remember("/a");
  ASSERT_TRUE(saveConfig(path, other));

  ASSERT_TRUE(rememberAndSave(path, "/b/"));
  EXPECT_EQ(describe(loadConfig(path)).substr(0, 10), "1|/b|/a,/b");
  // The lock is a file of the user's own beside the settings, not the folder, which
  // anyone who may read it could lock.
  EXPECT_EQ(support::listNames(tmp / "cfg/dovrik"),
            (std::vector<std::string>{"tessark-helper.json", "tessark-helper.lock"}));
  EXPECT_EQ(support::fileMode(tmp / "cfg/dovrik/tessark-helper.lock"), 0600u);
}

// The base folder the settings need is the user's alone, as the XDG rules ask; the
// program's own folder is 0755.
TEST(RememberAndSaveTest, MakesTheBaseFolderPrivate) {
  ScopedTempDir tmp;
  UmaskGuard mask(022);
  ASSERT_TRUE(rememberAndSave(tmp / "home/.config/dovrik/tessark-helper.json", "/a"));
  EXPECT_EQ(support::fileMode(tmp / "home"), 0700u);  // made on the way, as ~/.config itself
  EXPECT_EQ(support::fileMode(tmp / "home/.config"), 0700u);
  EXPECT_EQ(support::fileMode(tmp / "home/.config/dovrik"), 0755u);
}

// A lock held past the wait keeps the folder in a record of its own, which every load
// shows and the next run that gets the lock takes in: no folder is dropped.
TEST(RememberAndSaveTest, ALockHeldTooLongKeepsTheFolderForTheNextRun) {
  ScopedTempDir tmp;
  const std::string dir = tmp / "dovrik";
  const std::string path = dir + "/tessark-helper.json";
  Config earlier;
  earlier.remember("/x");
  ASSERT_TRUE(saveConfig(path, earlier));
  const std::string saved = support::readFile(path);
  int held = ::open((dir + "/tessark-helper.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  for (const char* d : {"/a", "/b/"})
    ASSERT_TRUE(rememberAndSave(path, d, std::chrono::milliseconds(50)));
  EXPECT_EQ(support::readFile(path), saved);  // untouched without the lock
  std::vector<std::string> names = support::listNames(dir);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_THAT(names[2],
              ::testing::MatchesRegex("tessark-helper\\.pending-[0-9a-f]{16}-[0-9a-f]{16}\\.json"));
  EXPECT_EQ(support::fileMode(dir + "/" + names[2]), 0600u);
  EXPECT_EQ(describe(loadConfig(path)).substr(0, 14), "1|/b|/x,/a,/b|");

  ::close(held);
  ASSERT_TRUE(rememberAndSave(path, "/c"));
  EXPECT_EQ(describe(loadConfig(path)).substr(0, 17), "1|/c|/x,/a,/b,/c|");
  EXPECT_EQ(support::listNames(dir),
            (std::vector<std::string>{"tessark-helper.json", "tessark-helper.lock"}));

  // A folder that cannot be made: the save's own error.
  support::writeFile(tmp / "blocker", "keep");
  Status st = rememberAndSave(tmp / "blocker/dovrik/tessark-helper.json", "/b");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "mkdir " + (tmp / "blocker") + ": not a directory");
}

// What no run could lock at the lock's name (left by a run under sudo, or made by hand)
// kept every later run out and left a pending record each time. In a settings folder no
// one else may write, it is removed, never followed, and the lock file made anew.
TEST(RememberAndSaveTest, WhatNoRunCanLockAtTheLockNameIsReplacedInTheUsersOwnFolder) {
  struct Case {
    std::string name;
    void (*plant)(const std::string& lock, const std::string& elsewhere);
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"a link",
       [](const std::string& lock, const std::string& elsewhere) {
         support::writeFile(elsewhere, "keep", 0600);
         support::makeSymlink(elsewhere, lock);
       }},
      {"a FIFO", [](const std::string& lock,
                    const std::string&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
      {"an empty folder",
       [](const std::string& lock, const std::string&) { support::makeDirs(lock); }},
      {"another user's file",
       [](const std::string& lock, const std::string&) {
         support::writeFile(lock, "", 0600);
         ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a file away
    ScopedTempDir tmp;
    const std::string dir = tmp / "dovrik";
    const std::string lock = dir + "/tessark-helper.lock";
    support::makeDirs(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    c.plant(lock, tmp / "elsewhere");
    for (const char* d : {"/a", "/b"}) {
      ASSERT_TRUE(rememberAndSave(dir + "/tessark-helper.json", d, std::chrono::milliseconds(10)))
          << c.name;
    }
    EXPECT_EQ(support::listNames(dir),
              (std::vector<std::string>{"tessark-helper.json", "tessark-helper.lock"}))
        << c.name;
    struct stat st;
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600)
        << c.name;
    EXPECT_EQ(describe(loadConfig(dir + "/tessark-helper.json")).substr(0, 10), "1|/b|/a,/b")
        << c.name;
    if (c.name == "a link") {
      EXPECT_EQ(support::readFile(tmp / "elsewhere"), "keep");
    }
  }
}

// Where the entry cannot go soundly, nothing is removed and the run keeps today's way: its
// folder waits in a pending record, with the lock's own error.
TEST(RememberAndSaveTest, WhatCannotGoSoundlyStaysAndTheFolderWaits) {
  struct Case {
    std::string name;
    mode_t folderMode;
    bool fifo;  // else a folder holding a file
    std::string error;
  };
  const Case cases[] = {
      // A folder holds what may be someone's; only an empty one goes.
      {"a folder that holds a file", 0755, false, "open LOCK: is a directory"},
      // Where others may write, someone else may have made it.
      {"a FIFO in a folder others may write", 0775, true,
       "lock LOCK: not a file of this user's own"},
  };
  for (const Case& c : cases) {
    ScopedTempDir tmp;
    const std::string dir = tmp / "dovrik";
    const std::string lock = dir + "/tessark-helper.lock";
    support::makeDirs(dir);
    ASSERT_EQ(::chmod(dir.c_str(), c.folderMode), 0);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    } else {
      support::writeFile(lock + "/notes", "keep");
    }
    auto folder = openFolder(dir, FinalLink::Refuse);
    ASSERT_TRUE(folder);
    auto held = lockFile(*folder, "tessark-helper.lock", std::chrono::milliseconds(10));
    ASSERT_FALSE(held) << c.name;
    EXPECT_EQ(held.error().message(), std::regex_replace(c.error, std::regex("LOCK"), lock))
        << c.name;

    ASSERT_TRUE(rememberAndSave(dir + "/tessark-helper.json", "/a", std::chrono::milliseconds(10)))
        << c.name;
    EXPECT_EQ(loadConfig(dir + "/tessark-helper.json").chosen, "/a")
        << c.name;  // from a pending record
    std::vector<std::string> names = support::listNames(dir);
    ASSERT_EQ(names.size(), 2u) << c.name;
    EXPECT_THAT(names[1], ::testing::StartsWith("tessark-helper.pending-")) << c.name;
    struct stat st;
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0) << c.name;
    EXPECT_EQ(c.fifo ? S_ISFIFO(st.st_mode) : support::readFile(lock + "/notes") == "keep", true)
        << c.name;
  }
}

// Runs that find the same entry take turns clearing it (a lock on the folder), so none
// removes the lock file another has just made in its place: while another run clears,
// this one waits, within its bound.
TEST(RememberAndSaveTest, RunsTakeTurnsReplacingTheLock) {
  ScopedTempDir tmp;
  const std::string dir = tmp / "dovrik";
  const std::string lock = dir + "/tessark-helper.lock";
  support::makeDirs(dir);
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
  auto folder = openFolder(dir, FinalLink::Refuse);
  ASSERT_TRUE(folder);
  int clearing = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(clearing, 0);
  ASSERT_EQ(::flock(clearing, LOCK_EX), 0);

  auto held = lockFile(*folder, "tessark-helper.lock", std::chrono::milliseconds(50));
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().message(), "lock " + lock + ": not a file of this user's own");
  struct stat st;
  ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::close(clearing);
  });
  auto after = lockFile(*folder, "tessark-helper.lock", std::chrono::seconds(5));
  letGo.join();
  ASSERT_TRUE(after) << after.error().message();
  ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A lock never had (a stuck holder, or an entry that cannot go) must not make pending
// records pile up: past 16, a new one holds the folders of the others, which go, and
// every folder still reaches the settings in order.
TEST(RememberAndSaveTest, PendingRecordsAreFoldedPastTheirLimit) {
  ScopedTempDir tmp;
  const std::string dir = tmp / "dovrik";
  const std::string path = dir + "/tessark-helper.json";
  support::makeDirs(dir);
  int held = ::open((dir + "/tessark-helper.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  std::string want;
  std::size_t most = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string d = "/f" + std::to_string(i);
    ASSERT_TRUE(rememberAndSave(path, d, std::chrono::milliseconds(1)));
    want += (want.empty() ? "" : ",") + d;
    most = std::max(most, support::listNames(dir).size() - 1);
  }
  EXPECT_EQ(most, 16u);
  EXPECT_EQ(describe(loadConfig(path)).substr(0, want.size() + 8), "1|/f29|" + want + "|");
  ::close(held);
  ASSERT_TRUE(rememberAndSave(path, "/g"));
  EXPECT_EQ(describe(loadConfig(path)).substr(0, want.size() + 9), "1|/g|" + want + ",/g|");
  EXPECT_EQ(support::listNames(dir),
            (std::vector<std::string>{"tessark-helper.json", "tessark-helper.lock"}));
}

// Long paths, escaped in the file ("&" as \u0026), can make a file over the reader's bound,
// which would read as no settings at all: the oldest known folders are left out instead.
TEST(SaveConfigTest, LeavesOutTheOldestKnownFoldersUntilTheFileFits) {
  ScopedTempDir tmp;
  const std::string path = tmp / "dovrik/tessark-helper.json";
  std::vector<std::string> dirs;
  Config c;
  for (int i = 0; i < 4; ++i) {
    dirs.push_back("/" + std::string(3000, '&') + "/" + std::to_string(i));
    c.remember(dirs.back());
  }
  ASSERT_TRUE(saveConfig(path, c));
  EXPECT_LE(static_cast<std::int64_t>(support::readFile(path).size()), kConfigSizeLimit);
  Config back = loadConfig(path);
  EXPECT_EQ(back.chosen, dirs[3]);
  EXPECT_EQ(back.known, (std::vector<std::string>{dirs[2], dirs[3]}));
}

// A run killed before its rename left its temporary file beside the settings. Under the
// lock no other run writes there, so the next run removes it then, and nothing else that
// only looks like one; without the lock it is left alone.
TEST(RememberAndSaveTest, RemovesTheTemporaryFilesOfKilledRunsUnderTheLock) {
  ScopedTempDir tmp;
  const std::string dir = tmp / "dovrik";
  const std::string path = dir + "/tessark-helper.json";
  const std::string killed = dir + "/.dovrik-helper-0123456789abcdef.tmp";
  const std::string lookalike = dir + "/.dovrik-helper-0123456789ABCDEF.tmp";
  support::writeFile(killed, "{\"v\": 1, \"cho");
  support::writeFile(lookalike, "someone's");
  int held = ::open((dir + "/tessark-helper.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_TRUE(rememberAndSave(path, "/a", std::chrono::milliseconds(1)));
  EXPECT_TRUE(support::exists(killed));
  ::close(held);

  ASSERT_TRUE(rememberAndSave(path, "/b"));
  EXPECT_FALSE(support::exists(killed));
  EXPECT_TRUE(support::exists(lookalike));
  EXPECT_EQ(describe(loadConfig(path)).substr(0, 10), "1|/b|/a,/b");
}

// On NFS, flock is carried as a POSIX lock, and an exclusive one needs a descriptor open
// for writing.
TEST(LockFileTest, HoldsTheLockOnADescriptorOpenForWriting) {
  ScopedTempDir tmp;
  support::makeDirs(tmp / "dovrik");
  auto folder = openFolder(tmp / "dovrik", FinalLink::Refuse);
  ASSERT_TRUE(folder);
  auto held = lockFile(*folder, "tessark-helper.lock", std::chrono::milliseconds(10));
  ASSERT_TRUE(held);
  const std::string lock = tmp / "dovrik/tessark-helper.lock";
  int modes = -1;
  for (const std::string& fd : support::listNames("/proc/self/fd")) {
    char target[4096];
    ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == lock)
      modes = ::fcntl(std::stoi(fd), F_GETFL) & O_ACCMODE;
  }
  EXPECT_EQ(modes, O_RDWR);
}

// A run as root with another user's HOME (sudo -E) leaves nothing of root's there: the
// folders it makes, the settings, the lock and a pending record are that user's.
TEST(RememberAndSaveTest, ARootRunLeavesWhatItMakesToTheHomesOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kNobody = 65534;
  ScopedTempDir tmp;
  const std::string home = tmp / "home";
  const std::string dir = home + "/.config/dovrik";
  const std::string path = dir + "/tessark-helper.json";
  support::makeDirs(home);
  ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
  ASSERT_TRUE(rememberAndSave(path, "/a"));
  int held = ::open((dir + "/tessark-helper.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_TRUE(rememberAndSave(path, "/b", std::chrono::milliseconds(1)));
  ::close(held);

  std::vector<std::string> made = {home + "/.config", dir};
  for (const std::string& name : support::listNames(dir)) made.push_back(dir + "/" + name);
  ASSERT_EQ(made.size(), 5u);  // the settings, the lock, the pending record
  for (const std::string& p : made) {
    struct stat st;
    ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_uid, kNobody) << p;
    EXPECT_EQ(st.st_gid, kNobody) << p;
  }
  // The next root run still takes the lock it left to the user, and saves.
  ASSERT_TRUE(rememberAndSave(path, "/c"));
  EXPECT_EQ(describe(loadConfig(path)).substr(0, 13), "1|/c|/a,/b,/c");
}

// A lock file that is a second name of a file elsewhere: a root run giving it to the
// folder's owner, or making it private, would change that file. It is refused, and the
// folder waits in a pending record.
TEST(RememberAndSaveTest, ALockWithASecondNameIsNeitherGivenAwayNorChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr uid_t kNobody = 65534;
  ScopedTempDir tmp;
  const std::string dir = tmp / "dovrik";
  support::makeDirs(dir);
  ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  support::writeFile(tmp / "system-file", "keep", 0644);
  ASSERT_EQ(::link((tmp / "system-file").c_str(), (dir + "/tessark-helper.lock").c_str()), 0);
  ASSERT_TRUE(rememberAndSave(dir + "/tessark-helper.json", "/a", std::chrono::milliseconds(10)));
  struct stat st;
  ASSERT_EQ(::stat((tmp / "system-file").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(loadConfig(dir + "/tessark-helper.json").chosen, "/a");  // from a pending record
}

TEST(SaveConfigTest, FailsWithoutWritingWhenTheFolderCannotBeMade) {
  ScopedTempDir tmp;
  support::writeFile(tmp / "blocker", "keep");
  Status st = saveConfig(tmp / "blocker/Dovrik/tessark-helper.json", Config{});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "mkdir " + (tmp / "blocker") + ": not a directory");
  EXPECT_EQ(support::readFile(tmp / "blocker"), "keep");
}

}  // namespace
}  // namespace dth
