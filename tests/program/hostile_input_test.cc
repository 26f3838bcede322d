// Untrusted input through the real program: links from web pages, downloaded file
// names, odd files where folders belong, damaged settings. Nothing crashes, nothing
// hangs, nothing is written outside the inbox and the settings, and what reaches the
// terminal has no control character but the line feed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "cli.h"
#include "support/spawn.h"
#include "support/test_app.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::HelperRun;
using support::listNames;
using support::makeDirs;
using support::makeInstance;
using support::makeSymlink;
using support::readFile;
using support::ScopedTempDir;
using support::writeFile;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Package content planted by the cases that give a package an odd name or place, and by the
// fixture for its ordinary map.lumamap.
const std::string kPackage = support::zipPackage("some zip bytes");

using support::snapshot;

// Control characters (C0 but the line feed, DEL, C1) or bytes that are not UTF-8.
std::string unsafeForTerminal(const std::string& s) {
  // Malformed input is refused before the loop, so decodeRune meets well-formed sequences there
  // and r.len can be relied on to move i forward. It also catches a lone 0x9B byte, which is no
  // character in UTF-8.
  if (!validUtf8(s)) return "invalid UTF-8";
  for (std::size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    // The upper bound is exclusive: U+009B, encoded as C2 9B, is reported, while U+00A0 passes. A
    // tab counts as a control character here too. For "ab\x1b[2J" the result is "control character
    // at byte 2".
    if ((r.cp < 0x20 && r.cp != '\n') || (r.cp >= 0x7F && r.cp < 0xA0))
      return "control character at byte " + std::to_string(i);
    i += r.len;
  }
  // Empty means nothing was found. Callers compare with "" instead of testing a bool, so a failing
  // expectation prints the reason and the offset.
  return "";
}

void makeFifo(const std::string& path) {
  // The path needs a slash: without one rfind gives npos, substr returns the whole name, and a
  // folder would take the place meant for the FIFO.
  makeDirs(path.substr(0, path.rfind('/')));
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// The null device's numbers, under another name.
void makeDevice(const std::string& path) {
  makeDirs(path.substr(0, path.rfind('/')));
  // GTEST_SKIP returns from this helper alone, not from the test that called it through arrange.
  // The test body therefore has to ask IsSkipped() itself.
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot create a device here";
}

// A settings file of `n` known folders, within the size limit only when they repeat.
std::string manyKnown(int n, bool distinct) {
  // With n = 10,000 the text is 58,017 bytes when 50 names repeat and 78,907 bytes when all
  // differ, which is what puts the two cases on different sides of the size limit.
  std::string s = "{\"v\":1,\"known\":[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += ',';
    s += "\"/" + std::to_string(distinct ? i : i % 50) + "\"";
  }
  return s + "]}";
}

// Wraps inner in depth balanced brackets: nested(2, "{}") gives "[[{}]]". The result stays valid
// JSON, so at 30,000 levels it is the depth, not a syntax error, that a parser has to cope with;
// one that recurses would spend a stack frame on each level.
std::string nested(int depth, const std::string& inner) {
  return std::string(static_cast<std::size_t>(depth), '[') + inner +
         std::string(static_cast<std::size_t>(depth), ']');
}

// Locations inside one test's scratch tree. They are handed to the case functions as an argument
// because the table is built without knowing any test's root.
struct Paths {
  std::string root, home, game, inbox, settings, pkg, cwd;
};

// One row of the table. The test calls arrange first, then takes its snapshot, then calls args, so
// whatever arrange plants counts as the state that must survive. The last two fields have
// defaults, but initialisation goes by position: a row that sets errLike must also give an
// arrange, even an empty one.
struct HostileCase {
  std::string name;
  std::function<std::vector<std::string>(const Paths&)> args;
  int code;  // the exit code the run must end with
  std::function<void(const Paths&)> arrange = [](const Paths&) {};
  // The pattern has to match the whole stream, not a part of it, hence the leading or trailing .*
  // in many rows. When it is empty, the error text is still checked for control characters.
  std::string errLike = "";  // a regular expression the error stream must match, when given
};

std::vector<std::string> arg(std::string a) { return {std::move(a)}; }

// Built on the first call and kept until the process ends. The test parameter is an index into
// this vector, so the range, the name generator and the test body must all read the same table.
const std::vector<HostileCase>& cases() {
  static const std::vector<HostileCase> all = {
      // Traversal in links and names.
      {"encoded slashes in a set link",
       [](auto&) { return arg("lumatune://install/..%2F..%2F..%2Ftmp%2Fx"); }, 1},
      {"dot segments in a set link", [](auto&) { return arg("lumatune://install/../../42"); }, 1},
      {"encoded dots in a set link", [](auto&) { return arg("lumatune://install/%2E%2E/42"); }, 1},
      {"traversal as a set id", [](auto&) { return arg("https://h/beatmapsets/..%2F42"); }, 1},
      {"traversal after a set id",
       [](auto&) { return arg("https://h/beatmapsets/42/..%2F..%2F..%2Fetc"); }, 0},
      {"absolute link path", [](auto&) { return arg("lumatune:///etc/passwd"); }, 1},
      {"address literal as user information",
       [](auto&) { return arg("https://[::1]@/BeatmapSets/1234567890123456789"); }, 1, [](auto&) {},
       ".*malformed link.*"},
      {"file URL through encoded traversal",
       [](const Paths& p) {
         // Decoded, the path climbs from pkg/sub to the root and comes back down to
         // pkg/map.lumamap, the fixture's package, so the delivery succeeds. The folder sub is
         // made because the system resolves ".." through folders that exist.
         return arg("file://" + p.root + "/pkg/sub/..%2F..%2Fpkg%2Fmap.lumamap");
       },
       0, [](const Paths& p) { makeDirs(p.root + "/pkg/sub"); }},
      // A NUL ends a path early in the file calls: the extension tested here is not the file
      // opened.
      {"NUL before the extension in a file URL",
       [](const Paths& p) { return arg("file://" + p.root + "/pkg/report.docx%00.lumamap"); }, 1,
       [](const Paths& p) { writeFile(p.root + "/pkg/report.docx", kPackage); },
       "Dovrik Tessark Helper: not a lumatune link and not a .lumamap file.*"},
      {"NUL at the end of a remembered folder", [](auto&) { return arg("lumatune://install/42"); },
       1,
       [](const Paths& p) {
         ::unlink((p.game + "/mods/luma_tune-1.0.jar").c_str());
         // The default game loses its jar, so the remembered folder is the one candidate left. Its
         // JSON escape decodes to a real NUL after "/g/mods"; a file call that stopped there would
         // see the plain mods path, yet the run must report that no instance was found.
         makeInstance(p.root + "/g");
         writeFile(p.settings, "{\"v\":1,\"known\":[\"" + p.root + "/g/mods\\u0000\"]}");
       },
       "Dovrik Tessark Helper: no Minecraft instance with the Lumatune mod was found.\n.*"},
      {"file URL to a missing file above the root",
       [](auto&) { return arg("file:///..%2F..%2F..%2Fetc%2Fpasswd.lumamap"); }, 1},
      {"relative package path climbing up", [](auto&) { return arg("../pkg/map.lumamap"); }, 0},
      {"package name with drive and backslashes",
       [](const Paths& p) { return arg(p.root + "/pkg/C:\\..\\..\\evil.lumamap"); }, 0,
       [](const Paths& p) { writeFile(p.root + "/pkg/C:\\..\\..\\evil.lumamap", kPackage); }},
      {"package named only dots", [](const Paths& p) { return arg(p.root + "/pkg/..lumamap"); }, 0,
       [](const Paths& p) { writeFile(p.root + "/pkg/..lumamap", kPackage); }},
      {"instance folder through traversal",
       [](const Paths& p) {
         // This leads back to the fixture's own game folder. As the run must succeed, the output
         // check also demands that the inbox be printed without the "/../" part.
         return std::vector<std::string>{"--instance", p.game + "/../.minecraft",
                                         "lumatune://install/42"};
       },
       0},

      // Control and escape characters: they reach the terminal only quoted.
      {"raw escape in a set link", [](auto&) { return arg("lumatune://install/\x1b[2J"); }, 1},
      {"encoded escape in a set link", [](auto&) { return arg("lumatune://install/%1b%5b2J%07"); },
       1, [](auto&) {}, ".*\"\\\\u001b\\[2J\\\\a\" is not a set id\n"},
      {"title escape as the action", [](auto&) { return arg("lumatune://\x1b]0;pwned\x07/42"); },
       1},
      {"escape in a missing package's path",
       [](const Paths& p) { return arg(p.root + "/\x1b[2J\x07nope.lumamap"); }, 1},
      {"eight-bit CSI in a missing package's path",
       [](const Paths& p) {
         // The literal is split because a hex escape takes in every hex digit that follows:
         // "\x9b2J" would be read as the single escape 9b2, which does not fit a char.
         return arg(p.root +
                    "/\x9b"
                    "2Jnope.lumamap");
       },
       1},
      {"escape in a package's name",
       [](const Paths& p) { return arg(p.root + "/pkg/\x1b[31mred\x07.lumamap"); }, 0,
       [](const Paths& p) { writeFile(p.root + "/pkg/\x1b[31mred\x07.lumamap", kPackage); }},
      {"escape in an instance folder",
       [](const Paths& p) {
         return std::vector<std::string>{"--instance", p.root + "/\x1b[2Jgame",
                                         "lumatune://install/42"};
       },
       1},
      {"escape in an unknown option", [](auto&) { return arg("--\x1b[2J"); }, 2},
      {"line feed in a link",
       [](auto&) { return arg("lumatune://install/42\nDovrik Tessark Helper: forged"); }, 1},
      {"invalid UTF-8 in a set link", [](auto&) { return arg("lumatune://install/\xff\xfe"); }, 1},
      {"invalid UTF-8 in a package's name",
       [](const Paths& p) { return arg(p.root + "/pkg/\xff\xfe.lumamap"); }, 0,
       [](const Paths& p) { writeFile(p.root + "/pkg/\xff\xfe.lumamap", kPackage); }},

      // The longest single argument the system passes to a program (128 KiB); longer
      // ones are taken in-process below.
      {"long set link", [](auto&) { return arg("lumatune://install/" + std::string(131000, '7')); },
       1},
      {"long set page link",
       [](auto&) { return arg("https://h/beatmapsets/" + std::string(131000, '7')); }, 1},
      {"long package path", [](auto&) { return arg(std::string(131000, 'a') + ".lumamap"); }, 1},
      {"long percent-encoded link",
       [](auto&) {
         // 40,000 groups of three bytes and the 19-byte prefix make 120,019 bytes, still under the
         // 131,072 that one argument may have.
         std::string a = "lumatune://install/";
         for (int i = 0; i < 40000; ++i) a += "%2F";
         return arg(a);
       },
       1},

      // Files that are not what they should be; nothing may wait on them.
      {"FIFO as the package", [](const Paths& p) { return arg(p.root + "/pkg/fifo.lumamap"); }, 1,
       [](const Paths& p) { makeFifo(p.root + "/pkg/fifo.lumamap"); }, ".*not a regular file\n"},
      {"device as the package", [](const Paths& p) { return arg(p.root + "/pkg/dev.lumamap"); }, 1,
       [](const Paths& p) { makeDevice(p.root + "/pkg/dev.lumamap"); }, ".*not a regular file\n"},
      {"FIFO at the settings path", [](auto&) { return arg("lumatune://install/42"); }, 0,
       [](const Paths& p) { makeFifo(p.settings); }},
      {"device at the settings path", [](auto&) { return arg("lumatune://install/42"); }, 0,
       [](const Paths& p) { makeDevice(p.settings); }},
      {"settings linked to an endless device", [](auto&) { return arg("lumatune://install/42"); },
       0,
       [](const Paths& p) {
         makeDirs(p.settings.substr(0, p.settings.rfind('/')));
         // Reading /dev/zero never reaches an end, so a run that read its settings to the end of
         // the file would hang. Exit code 0 requires the delivery to go ahead regardless.
         makeSymlink("/dev/zero", p.settings);
       }},
      {"FIFO at the inbox", [](auto&) { return arg("lumatune://install/42"); }, 1,
       [](const Paths& p) { makeFifo(p.inbox); }, ".*: not a directory\n"},
      {"device at the inbox", [](const Paths& p) { return arg(p.pkg); }, 1,
       [](const Paths& p) { makeDevice(p.inbox); }, ".*: not a directory\n"},
      {"FIFO at the mods folder", [](auto&) { return arg("lumatune://install/42"); }, 1,
       [](const Paths& p) {
         ::unlink((p.game + "/mods/luma_tune-1.0.jar").c_str());
         ::rmdir((p.game + "/mods").c_str());
         // The order matters: rmdir removes only an empty folder, so the jar goes first, and
         // mkfifo fails while the name is still taken.
         makeFifo(p.game + "/mods");
       },
       "Dovrik Tessark Helper: no Minecraft instance with the Lumatune mod was found.\n.*"},
      {"device at the mods folder", [](auto&) { return arg("lumatune://install/42"); }, 1,
       [](const Paths& p) {
         ::unlink((p.game + "/mods/luma_tune-1.0.jar").c_str());
         ::rmdir((p.game + "/mods").c_str());
         makeDevice(p.game + "/mods");
       }},
      {"FIFO as the mod's jar", [](auto&) { return arg("lumatune://install/42"); }, 0,
       [](const Paths& p) {
         ::unlink((p.game + "/mods/luma_tune-1.0.jar").c_str());
         // Opening a FIFO for reading normally waits for a writer, and none comes here. The
         // expected success means that an entry with the jar's name is enough for the folder to
         // count as an instance.
         makeFifo(p.game + "/mods/luma_tune-1.0.jar");
       }},

      // Damaged settings.
      {"deeply nested settings", [](auto&) { return arg("lumatune://install/42"); }, 0,
       [](const Paths& p) {
         writeFile(p.settings, "{\"v\":1,\"x\":" + nested(30000, "{}") + "}");
       }},
      {"deeply nested known folders", [](auto&) { return arg("lumatune://install/42"); }, 0,
       [](const Paths& p) {
         writeFile(p.settings, "{\"v\":1,\"known\":" + nested(30000, "\"/a\"") + "}");
       }},
      {"unclosed nesting", [](auto&) { return arg("lumatune://install/42"); }, 0,
       [](const Paths& p) { writeFile(p.settings, "{\"v\":1,\"x\":" + std::string(65000, '[')); }},
      {"10,000 known folders", [](auto&) { return arg("lumatune://install/42"); }, 0,
       [](const Paths& p) { writeFile(p.settings, manyKnown(10000, false)); }},
      {"10,000 distinct known folders", [](auto&) { return arg("lumatune://install/42"); }, 0,
       [](const Paths& p) { writeFile(p.settings, manyKnown(10000, true)); }},
      {"settings in invalid UTF-8", [](auto&) { return arg("lumatune://install/42"); }, 0,
       [](const Paths& p) {
         // FF and FE occur nowhere in UTF-8, and C0 AF is an overlong form of the slash, which a
         // lax decoder would turn into a path separator.
         writeFile(p.settings, "{\"v\":1,\"chosen\":\"/\xff\xfe\",\"known\":[\"\xc0\xaf\"]}");
       }},
  };
  return all;
}

// Gives each case a scratch tree of its own with one instance, one valid package and a separate
// working folder, so no case sees what another left behind.
class HostileInputTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  HostileInputTest() {
    p.root = root.path();
    p.home = p.root + "/home";
    p.game = p.home + "/.minecraft";
    p.inbox = p.game + "/music_battle_tracks/tessark_inbox";
    p.settings = p.home + "/.config/dovrik/tessark-helper.json";
    p.pkg = p.root + "/pkg/map.lumamap";
    p.cwd = p.root + "/cwd";
    makeInstance(p.game);
    writeFile(p.pkg, kPackage);
    // The working folder sits directly below the root, so "../pkg/map.lumamap" reaches the
    // fixture's package. It also lies inside the snapshot, where a stray file written to a
    // relative path would show.
    makeDirs(p.cwd);
  }
  ScopedTempDir root;
  Paths p;
};

TEST_P(HostileInputTest, NothingCrashesHangsOrWritesOutsideTheInbox) {
  const HostileCase& c = cases()[GetParam()];
  c.arrange(p);
  // Covers makeDevice where mknod is refused: without this return the program would run against a
  // device that was never made.
  if (::testing::Test::IsSkipped()) return;
  auto before = snapshot(p.root);

  HelperRun r = support::runBounded({.args = c.args(p), .home = p.home, .cwd = p.cwd},
                                    std::chrono::seconds(30));
  // Stops the test here, since the exit code and output of a run that had to be ended say nothing
  // about the case.
  ASSERT_FALSE(r.timedOut) << c.name;
  EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err.substr(0, 500);
  if (!c.errLike.empty()) {
    EXPECT_THAT(r.err, MatchesRegex(c.errLike)) << c.name;
  }
  EXPECT_EQ(unsafeForTerminal(r.out), "") << c.name << ": " << r.out.substr(0, 500);
  EXPECT_EQ(unsafeForTerminal(r.err), "") << c.name << ": " << r.err.substr(0, 500);

  // Only the inbox, the folders above it and the settings may have changed.
  auto after = snapshot(p.root);
  // Snapshot keys are taken to begin with a slash, so root and key join into a full path.
  // "/home/.minecraft/mods/x" is not allowed, while a file below the inbox is.
  auto allowed = [&](const std::string& rel) {
    std::string abs = p.root + rel;
    // The inbox is matched with its slash and, separately, by its exact name, so a sibling such as
    // "tessark_inbox2" would still count as a change.
    return abs.starts_with(p.inbox + "/") || abs == p.inbox ||
           abs == p.game + "/music_battle_tracks" || abs == p.home + "/.config" ||
           abs.starts_with(p.home + "/.config/dovrik");
  };
  // Both maps are filtered because arrange may have planted something at the inbox or the settings
  // path; removing it from one side alone would make the comparison fail.
  for (auto* m : {&before, &after})
    std::erase_if(*m, [&](const auto& e) { return allowed(e.first); });
  EXPECT_EQ(after, before) << c.name;
  if (r.code == 0) {
    // Exactly one name means that the delivery is there and no temporary file was left beside it.
    EXPECT_EQ(listNames(p.inbox).size(), 1u) << c.name;
    EXPECT_THAT(r.out, HasSubstr("Wrote " + p.inbox + "/")) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInputTest, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const auto& info) {
                           std::string n;
                           for (char ch : cases()[info.param].name)
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// An argument of 1 MiB cannot pass through the system's start of a program (its limit
// for one argument is 128 KiB), so it goes straight to the command-line layer.
TEST(HostileInputInProcessTest, OneMebibyteArguments) {
  ScopedTempDir home;
  makeInstance(home / ".minecraft");
  const std::string mib(1 << 20, '7');
  for (const std::string& a :
       {"lumatune://install/" + mib, "https://h/beatmapsets/" + mib, mib + ".lumamap",
        "file:///" + mib + ".lumamap", "lumatune://" + mib + "/42"}) {
    // A fresh app for each argument, so the text checked below comes from that run alone.
    support::TestApp t;
    // Points the app at the scratch home, so the run looks there and not in the home of whoever
    // runs the tests.
    t.app.osEnv = [&] { return Platform{"linux", home.path(), nullptr}; };
    EXPECT_EQ(run({a}, t.app), 1) << a.substr(0, 40);
    EXPECT_EQ(t.out.text(), "");
    EXPECT_EQ(unsafeForTerminal(t.err.text()), "");
  }
  // All five runs share this home, and after them it still holds just the game folder: a refused
  // argument must not even leave a settings folder.
  EXPECT_EQ(listNames(home.path()), std::vector<std::string>{".minecraft"});
}

}  // namespace
}  // namespace dth
