/*
 * Tests the command line at three depths: parsing alone, then run and fail against a fixture that
 * records what they print or show, then the helper as runHelper starts it. Arguments become either
 * options or one exact error message, and run turns that into an exit code: 2 when the line cannot
 * be parsed, 1 when a parsed delivery is refused. Within one fixture test the output, the error
 * stream and the list of shown alerts only grow, so later checks must allow for what earlier steps
 * left there.
 */
#include "cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_app.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::Input;
using support::MemStream;
using support::runHelper;

// One row of the parse table. The constructor's defaults equal what an empty command line yields,
// so a row spells out only what differs. The trailing values go by position: to set quiet, a row
// must also give target, folder and ask, as in "", "", false, true.
struct ParseCase {
  ParseCase(std::vector<std::string> a, std::string e, Action act = Action::Help,
            std::string t = "", std::string d = "", bool k = false, bool q = false, bool fd = false)
      : args(std::move(a)),
        error(std::move(e)),
        action(act),
        target(std::move(t)),
        instanceDir(std::move(d)),
        ask(k),
        quiet(q),
        fromDesktop(fd) {}
  std::vector<std::string> args;
  // Compared as the whole message, not a part of it. A row that sets it needs no other
  // expectation, since the loop never looks at the rest.
  std::string error;  // empty: parsing succeeds
  Action action;
  std::string target, instanceDir;
  bool ask, quiet, fromDesktop;
};

TEST(ParseArgsTest, Table) {
  // Rows that differ only in order pin the rules. The last action option wins: --version --help
  // gives Help. The last --instance wins too: /a then /b gives /b. An empty argument before the
  // link is skipped, but after it counts as a second target. --instance takes the next argument
  // whatever it is, even --ask.
  const ParseCase cases[] = {
      {{}, "", Action::Help},
      {{"--quiet"}, "", Action::Help, "", "", false, true},
      {{"--ask"}, "", Action::Help, "", "", true},
      {{"--instance", "/g"}, "", Action::Help, "", "/g"},
      {{""}, "", Action::Help},
      {{"", "lumatune://install/1"}, "", Action::Deliver, "lumatune://install/1"},
      {{"lumatune://install/1", ""}, "give one link or one file at a time"},
      {{"--version", "a", "b"}, "give one link or one file at a time"},
      {{"--status", "x"}, "", Action::Status, "x"},
      {{"--version", "--help"}, "", Action::Help},
      {{"--help", "--version"}, "", Action::Version},
      {{"-h"}, "", Action::Help},
      {{"/?"}, "", Action::Help},
      {{"-v"}, "", Action::Version},
      {{"--register"}, "", Action::Register},
      {{"--unregister"}, "", Action::Unregister},
      {{"--instance"}, "--instance needs a directory"},
      {{"x", "--instance"}, "--instance needs a directory"},
      {{"--instance", "--ask"}, "", Action::Help, "", "--ask"},
      {{"--instance", ""}, "", Action::Help},
      {{"--instance=", "t"}, "", Action::Deliver, "t", ""},
      {{"--instance=/a", "--instance", "/b", "t"}, "", Action::Deliver, "t", "/b"},
      {{"-q", "-q", "t"}, "", Action::Deliver, "t", "", false, true},
      {{"t", "--ask"}, "", Action::Deliver, "t", "", true},
      {{"   "}, "", Action::Deliver, "   "},
      {{"--bogus"}, "unknown option \"--bogus\" (try --help)"},
      {{"-"}, "unknown option \"-\" (try --help)"},
      {{"--"}, "unknown option \"--\" (try --help)"},
      {{"--HELP"}, "unknown option \"--HELP\" (try --help)"},
      {{"-qv"}, "unknown option \"-qv\" (try --help)"},
      {{"-\x1b[2J"}, "unknown option \"-\\u001b[2J\" (try --help)"},
      // Parsing stops at the first failure.
      {{"--bogus", "--instance"}, "unknown option \"--bogus\" (try --help)"},
      // What the desktop passes after --from-desktop is the target as it is, and the last
      // argument; an empty one is still a target.
      {{"--from-desktop", "--unregister"},
       "",
       Action::Deliver,
       "--unregister",
       "",
       false,
       false,
       true},
      {{"--from-desktop", ""}, "", Action::Deliver, "", "", false, false, true},
      {{"-q", "--instance", "/g", "--from-desktop", "t"},
       "",
       Action::Deliver,
       "t",
       "/g",
       false,
       true,
       true},
      {{"--from-desktop"}, "--from-desktop needs a link or a file"},
      {{"--from-desktop", "t", "--quiet"}, "give one link or one file at a time"},
      {{"--from-desktop", "t", "u"}, "give one link or one file at a time"},
      {{"t", "--from-desktop", "u"}, "give one link or one file at a time"},
      // The menu's start of --choose: --from-desktop last with nothing after it.
      {{"--choose"}, "", Action::Choose},
      {{"--choose", "--from-desktop"}, "", Action::Choose, "", "", false, false, true},
      {{"--from-desktop", "--choose"}, "", Action::Deliver, "--choose", "", false, false, true},
      {{"--choose", "t"}, "--choose takes no link or file"},
      {{"--choose", "--from-desktop", "t"}, "--choose takes no link or file"},
  };
  for (const ParseCase& c : cases) {
    auto o = parseArgs(c.args);
    // All rows share the same assertions, so the printed arguments are what tells which row
    // failed.
    std::string where = ::testing::PrintToString(c.args);
    if (!c.error.empty()) {
      // ASSERT rather than EXPECT, because the next line reads an error that exists only on
      // failure.
      ASSERT_FALSE(o) << where;
      EXPECT_EQ(o.error().message(), c.error) << where;
      // A failed result holds no options, so the checks below must not be reached.
      continue;
    }
    // The streamed text is evaluated only when the assertion fails, so the error is not read from
    // a successful result.
    ASSERT_TRUE(o) << where << ": " << o.error().message();
    EXPECT_EQ(o->action, c.action) << where;
    EXPECT_EQ(o->target, c.target) << where;
    EXPECT_EQ(o->instanceDir, c.instanceDir) << where;
    EXPECT_EQ(o->ask, c.ask) << where;
    EXPECT_EQ(o->quiet, c.quiet) << where;
    EXPECT_EQ(o->fromDesktop, c.fromDesktop) << where;
  }
}

// Keeps each alert as owned strings, because the views passed in need not outlive the call. A
// plain message is stored with empty details.
struct RecordingAlert : Alert {
  struct Shown {
    std::string title, message, details;
  };
  std::vector<Shown> shown;
  void showMessage(std::string_view title, std::string_view message) override {
    shown.push_back({std::string(title), std::string(message), ""});
  }
  void showProblem(std::string_view title, std::string_view message,
                   std::string_view details) override {
    shown.push_back({std::string(title), std::string(message), std::string(details)});
  }
};

class RunTest : public ::testing::Test, public support::TestApp {
 protected:
  // The alert is a member, so its address stays good for the whole test, and each test gets a new
  // fixture with an empty record.
  RunTest() { app.alert = &alert; }
  RecordingAlert alert;
};

TEST_F(RunTest, FailureGoesToTheErrorStreamAndWithoutAConsoleToTheAlert) {
  EXPECT_EQ(run({"--bogus"}, app), 2);
  EXPECT_EQ(err.text(), "Dovrik Tessark Helper: unknown option \"--bogus\" (try --help)\n");
  EXPECT_TRUE(alert.shown.empty());

  console = false;
  fail(app, Error("first line\nsecond line"));
  // Only the end is compared: the stream still holds the line from the --bogus run above.
  EXPECT_THAT(err.text(), ::testing::EndsWith("Dovrik Tessark Helper: first line\nsecond line\n"));
  // The window has the player's words, and the terminal's text as its details.
  ASSERT_EQ(alert.shown.size(), 1u);
  EXPECT_EQ(alert.shown[0].title, "Something went wrong \u2014 Dovrik Tessark Helper");
  EXPECT_EQ(alert.shown[0].message, "First line\nsecond line.");
  EXPECT_EQ(alert.shown[0].details, "first line\nsecond line");
  EXPECT_EQ(out.text(), "");
}

// A start by the desktop has no console whatever standard input is, even when its command
// line cannot be parsed.
TEST_F(RunTest, FromTheDesktopErrorsGoToTheAlert) {
  // The first list names its type because the loop deduces the element type from it; the second
  // then converts.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--from-desktop"}, {"--from-desktop", "a", "b"}}) {
    // Set to true on purpose: --from-desktop must lead to the alert even so. Clearing the record
    // lets each pass expect exactly one entry.
    console = true;
    alert.shown.clear();
    EXPECT_EQ(run(args, app), 2);
    ASSERT_EQ(alert.shown.size(), 1u) << args.size();
  }
  EXPECT_EQ(alert.shown[0].details, "give one link or one file at a time");
  // This line parses, so the code is 1, not 2. Nothing is cleared after the loop, hence back()
  // below.
  EXPECT_EQ(run({"--from-desktop", "not a link"}, app), 1);
  EXPECT_EQ(alert.shown.back().title, "This is not a beatmap link \u2014 Dovrik Tessark Helper");
  EXPECT_EQ(alert.shown.back().message,
            "\u201Cnot a link\u201D is not a Lumatune install link. Go back to the beatmap's "
            "page and click Install again.");
  EXPECT_EQ(alert.shown.back().details, "not a lumatune link and not a .lumamap file");
}

TEST_F(RunTest, HelpAndVersion) {
  EXPECT_EQ(run({"--version"}, app), 0);
  EXPECT_EQ(out.text(), "Dovrik Tessark Helper " DTH_VERSION "\n");
  EXPECT_EQ(run({}, app), 0);
  const std::string version = "Dovrik Tessark Helper " DTH_VERSION "\n";
  // Both runs wrote to the same stream, so the version line is cut off the front to leave the
  // usage text.
  std::string text = out.text().substr(version.size());
  EXPECT_EQ(text, kUsageText);
  // 22 lines, and three for --from-desktop.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  EXPECT_EQ(err.text(), "");
}

TEST(RunBinaryTest, UsageVersionAndRejectedCommandLines) {
  support::ScopedTempDir home;
  auto r = runHelper({.args = {}, .home = home.path(), .input = Input::Null});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kUsageText);
  // The usage text, byte for byte as users see it.
  EXPECT_THAT(r.out, ::testing::HasSubstr("  dovrik-tessark-helper \"some map.lumamap\"            "
                                          "copy a package you already downloaded\n"));

  r = runHelper(
      {.args = {"--version", "lumatune://install/1", "lumatune://install/2"}, .home = home.path()});
  // The surplus link is refused before --version acts, so standard output stays empty.
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Dovrik Tessark Helper: give one link or one file at a time\n");

  // A blank target is not empty: the delivery starts and refuses it.
  r = runHelper({.args = {"   "}, .home = home.path(), .input = Input::Null});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Dovrik Tessark Helper: not a lumatune link and not a .lumamap file\n");
  // All three runs shared this home, so an empty listing shows that none of them left a file
  // there.
  EXPECT_TRUE(support::listNames(home.path()).empty());
}

}  // namespace
}  // namespace dth
