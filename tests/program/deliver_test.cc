// The delivery run through the real program, as users start it.
#include "deliver.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/fake_tool.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::Input;
using support::listNames;
using support::makeInstance;
using support::readFile;
using support::runHelper;
using support::RunResult;
using support::ScopedTempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

const char* kOpenLine =
    "Open Lumatune in Minecraft (Alt+B) \u2014 the map appears within a few seconds.\n";

class DeliveryTest : public ::testing::Test {
 protected:
  DeliveryTest()
      : game(home / ".minecraft"),
        inbox(game + "/music_battle_tracks/tessark_inbox"),
        settings(home / ".config/dovrik/tessark-helper.json") {
    makeInstance(game);
  }
  RunResult deliver(std::vector<std::string> args, Input in = Input::Null, std::string typed = "") {
    return runHelper(
        {.args = std::move(args), .home = home.path(), .input = in, .inputData = typed});
  }
  ScopedTempDir home;
  std::string game, inbox, settings;
};

// A reader that went away is a failed write, which the conventions ignore: the delivery
// still succeeds instead of dying of SIGPIPE (exit 141).
TEST_F(DeliveryTest, ClosedStandardOutputStillDelivers) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ::close(p[0]);
  std::string homeVar = "HOME=" + home.path();
  const std::string bin = support::helperBinary();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(p[1], 1);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    char* env[] = {homeVar.data(), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    char* argv[] = {const_cast<char*>(bin.c_str()), const_cast<char*>("lumatune://install/42"),
                    nullptr};
    ::execve(bin.c_str(), argv, env);
    ::_exit(127);
  }
  ::close(p[1]);
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st)) << "signal " << WTERMSIG(st);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_TRUE(std::filesystem::exists(inbox + "/42.lumamap-request"));
}

TEST_F(DeliveryTest, SetLinkFromATerminal) {
  // The null device is a character device, so this run has a console.
  RunResult r = deliver({"lumatune://install/42"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote " + inbox + "/42.lumamap-request\n" + kOpenLine);
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(
      readFile(inbox + "/42.lumamap-request"),
      MatchesRegex("\\{\"v\":1,\"setId\":42,\"source\":\"helper\",\"at\":\"[0-9T:Z-]+\"\\}\n"));
  EXPECT_THAT(readFile(settings), HasSubstr("\"chosen\": \"" + game + "\""));
}

TEST_F(DeliveryTest, SetPageLinkAndPackageWithoutAConsoleAreSilent) {
  RunResult r = deliver({"https://example.org/beatmapsets/7/discussion"}, Input::Pipe);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");

  support::writeFile(home / "Downloads/Über Song!.LUMAMAP", support::zipPackage("data"));
  r = deliver({home / "Downloads/Über Song!.LUMAMAP"}, Input::File);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_THAT(listNames(inbox), ElementsAre("7.lumamap-request", "ber Song.lumamap"));
  EXPECT_EQ(readFile(inbox + "/ber Song.lumamap"), support::zipPackage("data"));
}

TEST_F(DeliveryTest, FromTheDesktopSuccessIsANotificationAndNeverTerminalLines) {
  // A fake gdbus stands for the session bus; the real one is in the desktop tests.
  ScopedTempDir tools;
  support::FakeTool gdbus(tools.path(), "gdbus");
  gdbus.answer("");
  const std::map<std::string, std::string> session = {{"PATH", tools.path() + ":/usr/bin:/bin"},
                                                      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"}};
  auto run = [&](std::vector<std::string> args, Input in) {
    return runHelper({.args = std::move(args), .home = home.path(), .input = in, .env = session});
  };
  // Even with a terminal as its input, a start by the desktop prints nothing.
  RunResult r = run({"--from-desktop", "lumatune://install/42"}, Input::Pty);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  std::vector<std::string> call = gdbus.args();
  ASSERT_GE(call.size(), 5u);
  // The launcher's own game folder by the launcher's name for it, and its launcher, the same
  // once the folder is remembered.
  const std::string label = "Minecraft (Minecraft Launcher)";
  EXPECT_EQ(call[call.size() - 5], "\"Beatmap 42 added to " + label + "\"");
  // What to do next, and how the next beatmaps go to another game.
  const std::string openLine = kOpenLine;
  EXPECT_EQ(call[call.size() - 4], "\"" + openLine.substr(0, openLine.size() - 1) + "\\n" +
                                       chooseAgainLine("linux") + "\"");

  // A package by its name without the extension, also when its copy is named otherwise.
  support::writeFile(home / "Downloads/Some Map.lumamap", support::zipPackage("data"));
  for (const char* written : {"Some Map.lumamap", "Some Map (2).lumamap"}) {
    gdbus.forget();
    r = run({"--from-desktop", home / "Downloads/Some Map.lumamap"}, Input::Pipe);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(support::exists(inbox + "/" + written)) << written;
    call = gdbus.args();
    ASSERT_GE(call.size(), 5u);
    EXPECT_EQ(call[call.size() - 5], "\"Some Map added to " + label + "\"");
  }

  // --quiet is obeyed, and other starts never notify, console or not.
  gdbus.forget();
  EXPECT_EQ(run({"--quiet", "--from-desktop", "lumatune://install/43"}, Input::Pipe).code, 0);
  EXPECT_EQ(run({"lumatune://install/44"}, Input::Pipe).code, 0);
  EXPECT_EQ(run({"lumatune://install/45"}, Input::Null).code, 0);
  EXPECT_FALSE(gdbus.ran());
  EXPECT_EQ(listNames(inbox).size(), 6u);
}

// Each system's way to choose the game again: the menu entry, the Start menu's shortcut (a
// file name holds no colon), the app opened again.
TEST(ChooseAgainLineTest, NamesEachSystemsWay) {
  EXPECT_EQ(chooseAgainLine("linux"),
            "To send beatmaps to another game, open \u201CLumatune beatmaps: choose the "
            "game\u201D in your apps menu.");
  EXPECT_EQ(chooseAgainLine("windows"),
            "To send beatmaps to another game, open \u201CLumatune beatmaps - choose the "
            "game\u201D in the Start menu.");
  EXPECT_EQ(chooseAgainLine("darwin"),
            "To send beatmaps to another game, open Dovrik Tessark Helper again.");
}

TEST_F(DeliveryTest, QuietAtATerminalSaysNothingButAFailedSaveStillNotes) {
  support::writeFile(home / ".config", "a file where the settings folder belongs");
  RunResult r = deliver({"--quiet", "lumatune://set/9"}, Input::Pty);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "note: could not save " + settings + ": mkdir " + (home / ".config") +
                       ": not a directory\n");
  EXPECT_TRUE(support::exists(inbox + "/9.lumamap-request"));
}

TEST_F(DeliveryTest, ARefusedTargetTouchesNothing) {
  for (const char* bad : {"lumatune://Download/42", "notes.txt", "lumatune://install/042"}) {
    RunResult r = deliver({bad});
    EXPECT_EQ(r.code, 1) << bad;
    EXPECT_THAT(r.err, ::testing::StartsWith(
                           "Dovrik Tessark Helper: not a lumatune link and not a .lumamap file"));
  }
  EXPECT_THAT(listNames(home.path()), ElementsAre(".minecraft"));
  EXPECT_THAT(listNames(game), ElementsAre("mods"));
}

TEST_F(DeliveryTest, AFailureAfterTheChoiceLeavesTheSettingsAlone) {
  support::writeFile(home / "fake.lumamap", "just text");
  RunResult r = deliver({home / "fake.lumamap"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "Dovrik Tessark Helper: not a Lumatune beatmap package: it is not a zip archive\n");
  EXPECT_FALSE(support::exists(settings));
  EXPECT_FALSE(support::exists(game + "/music_battle_tracks"));
}

class TwoInstancesTest : public DeliveryTest {
 protected:
  TwoInstancesTest() {
    other = home / ".local/share/PrismLauncher/instances/Pack/.minecraft";
    makeInstance(other);
  }
  std::string other;
};

TEST_F(TwoInstancesTest, CancellingAtTheTerminalWritesNothing) {
  // No native chooser on this host: with a console the terminal chooser asks.
  RunResult r = deliver({"lumatune://install/1"}, Input::Pty, "\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Which one? [1-2, or Enter to cancel] "));
  EXPECT_FALSE(support::exists(settings));
  EXPECT_FALSE(support::exists(game + "/music_battle_tracks"));
  EXPECT_FALSE(support::exists(other + "/music_battle_tracks"));
}

// The terminal speaks English whatever the locale asks for: scripts, bug reports and the
// fixed texts read its lines, byte for byte.
TEST_F(TwoInstancesTest, ATerminalRunPrintsTheSameBytesUnderEveryLocale) {
  const std::vector<std::vector<std::string>> runs = {
      {"--help"},
      {"--bogus"},
      {"--status"},
      {"lumatune://install/x"},
      {"/nowhere/song.lumamap"},
      {"--instance", game, "lumatune://install/5"},
      {"lumatune://install/1"},  // asks at the terminal; Enter cancels
  };
  const std::map<std::string, std::string> locales[] = {
      {{"LANG", "de_DE.UTF-8"}},
      {{"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", "ja:ko"}},
      {{"LANG", "C.UTF-8"}, {"LANGUAGE", "qps"}},
  };
  for (const std::vector<std::string>& args : runs) {
    const std::string run = ::testing::PrintToString(args);
    const RunResult english =
        runHelper({.args = args, .home = home.path(), .input = Input::Pty, .inputData = "\n"});
    EXPECT_NE(english.out + english.err, "") << run;
    for (const auto& env : locales) {
      const RunResult r = runHelper(
          {.args = args, .home = home.path(), .input = Input::Pty, .inputData = "\n", .env = env});
      EXPECT_EQ(r.code, english.code) << run << " " << ::testing::PrintToString(env);
      EXPECT_EQ(r.out, english.out) << run << " " << ::testing::PrintToString(env);
      EXPECT_EQ(r.err, english.err) << run << " " << ::testing::PrintToString(env);
    }
  }
}

TEST_F(TwoInstancesTest, ThePickIsRememberedAndTakenNextTime) {
  RunResult r = deliver({"lumatune://install/1"}, Input::Pty, "2\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("  2) Pack (Prism Launcher)\n     " + other + "\n"));
  EXPECT_THAT(r.out, HasSubstr("Wrote " + other +
                               "/music_battle_tracks/tessark_inbox/1.lumamap-request\n"));

  r = deliver({"lumatune://install/2"}, Input::Pty);  // nobody answers: nobody may be asked
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(support::exists(other + "/music_battle_tracks/tessark_inbox/2.lumamap-request"));

  // --instance beats the settings and --ask.
  r = deliver({"--ask", "--instance", game, "lumatune://install/3"}, Input::Pipe);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(support::exists(inbox + "/3.lumamap-request"));
  EXPECT_THAT(readFile(settings), HasSubstr("\"chosen\": \"" + game + "\""));
}

TEST_F(TwoInstancesTest, AFolderBeyondAFullKnownListIsTakenAgain) {
  std::string known;
  for (int i = 0; i < 32; ++i) {
    std::string d = home / ("kept/" + std::to_string(i));
    makeInstance(d);
    known += (i ? ",\"" : "\"") + d + "\"";
  }
  support::writeFile(settings, "{\"v\": 1, \"known\": [" + known + "]}\n", 0600);
  const std::string given = home / "given";
  makeInstance(given);

  RunResult r = deliver({"--instance", given, "lumatune://install/1"}, Input::Pipe);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(readFile(settings), HasSubstr("\"chosen\": \"" + given + "\""));
  EXPECT_THAT(readFile(settings), ::testing::Not(HasSubstr("    \"" + given + "\"")));

  // Without a console a question would fail the run: the folder is taken without one.
  r = deliver({"lumatune://install/2"}, Input::Pipe);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(support::exists(given + "/music_battle_tracks/tessark_inbox/2.lumamap-request"));

  r = deliver({"--status"}, Input::Pipe);
  EXPECT_THAT(r.out, HasSubstr("  given\n    " + given + "\n"));
}

TEST_F(TwoInstancesTest, WithoutAConsoleTheChooserFailureIsReported) {
  RunResult r = deliver({"lumatune://install/1"}, Input::Pipe);
  EXPECT_EQ(r.code, 1);
  // The runner's environment has no display.
  EXPECT_EQ(r.err,
            "Dovrik Tessark Helper: could not show the instance chooser: no graphical display "
            "(neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
  EXPECT_FALSE(support::exists(settings));
}

// Choosing again as the menu entry starts it: a fake zenity answers for the player and a
// fake gdbus stands for the session bus.
class ChooseAgainTest : public TwoInstancesTest {
 protected:
  ChooseAgainTest() : zenity(tools.path(), "zenity"), gdbus(tools.path(), "gdbus") {
    gdbus.answer("");
  }
  RunResult choose(std::vector<std::string> args = {"--choose", "--from-desktop"},
                   Input in = Input::Null) {
    return runHelper({.args = std::move(args),
                      .home = home.path(),
                      .input = in,
                      .env = {{"PATH", tools.path() + ":/usr/bin:/bin"},
                              {"DISPLAY", ":99"},
                              {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"}}});
  }
  ScopedTempDir tools;
  support::FakeTool zenity, gdbus;
};

TEST_F(ChooseAgainTest, TheAnswerIsRememberedForTheNextLinksAndCancelChangesNothing) {
  ASSERT_EQ(deliver({"--instance", game, "lumatune://install/1"}).code, 0);
  const std::string before = readFile(settings);

  // Cancelled: nothing changes and nothing is said.
  zenity.answer("", 1);
  RunResult r = choose();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(zenity.ran());
  EXPECT_EQ(readFile(settings), before);
  EXPECT_FALSE(gdbus.ran());

  // The remembered game is listed first; the second row is the other game.
  zenity.forget();
  zenity.answer("1\n");
  r = choose();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_THAT(zenity.args(), ::testing::Contains("Pack"));
  EXPECT_THAT(readFile(settings), HasSubstr("\"chosen\": \"" + other + "\""));
  EXPECT_THAT(readFile(settings), HasSubstr("    \"" + game + "\""));
  std::vector<std::string> call = gdbus.args();
  ASSERT_GE(call.size(), 5u);
  EXPECT_EQ(call[call.size() - 5], "\"Beatmaps now go to Pack (Prism Launcher)\"");

  // The next link goes there without a question.
  zenity.forget();
  r = deliver({"lumatune://install/2"}, Input::Pipe);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(support::exists(other + "/music_battle_tracks/tessark_inbox/2.lumamap-request"));
  EXPECT_FALSE(zenity.ran());

  // From a terminal the answer is printed, not notified.
  zenity.answer("1\n");  // both remembered now: by name, the home folder's game first
  gdbus.forget();
  r = choose({"--choose"}, Input::Pty);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Links and files now go to Pack"));
  EXPECT_THAT(r.out, HasSubstr("\n     " + other + "\n"));
  EXPECT_FALSE(gdbus.ran());
  EXPECT_THAT(readFile(settings), HasSubstr("\"chosen\": \"" + other + "\""));
}

TEST_F(ChooseAgainTest, OneGameIsStillShownAndNoGameIsTheAlert) {
  std::filesystem::remove_all(home / ".local");
  zenity.answer("0\n");
  RunResult r = choose();
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(zenity.ran());
  EXPECT_THAT(readFile(settings), HasSubstr("\"chosen\": \"" + game + "\""));

  std::filesystem::remove_all(game);
  zenity.forget();
  r = choose();
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("no Minecraft instance with the Lumatune mod was found"));
  EXPECT_THAT(zenity.args(), ::testing::Contains("--warning"));
}

TEST(DeliveryNoInstanceTest, TwoLineMessage) {
  ScopedTempDir home;
  RunResult r =
      runHelper({.args = {"lumatune://install/1"}, .home = home.path(), .input = Input::Null});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "Dovrik Tessark Helper: no Minecraft instance with the Lumatune mod was found.\n"
            "Install the mod and start the game once, or pass --instance <game folder>.\n");
}

}  // namespace
}  // namespace dth
