/*
 * Pins the exact text of the status report, first through printStatus inside the test process and
 * then by running the real helper binary. The in-process tests fill a StatusRun with a platform, a
 * start-up record and a fake registrar, then compare the whole report as one string. Instances and
 * settings are real files in a temporary folder, and two of the tests take snapshots to show that
 * reporting changes nothing there. The end-to-end tests build a home folder, control PATH, and
 * check the exit code, the error stream and the registration lines that the fake otherwise
 * replaces.
 */
#include "status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/strings.h"
#include "config.h"
#include "support/test_app.h"
#include "support/test_support.h"
#include "xdg_registrar.h"

namespace dth {
namespace {

using support::makeInstance;
using support::MemStream;
using support::ScopedTempDir;
using support::writeFile;

// Replaces the operating system's registration lookup with fixed lines, so the expected reports
// don't depend on the machine running the tests.
class FakeRegistrar : public Registrar {
 public:
  std::vector<std::string> lines = {"app bundle: /Applications/X.app", "second line"};
  std::vector<std::string> asked;  // what registrationStatus was given

  // Neither change can succeed through this fake; the report is only expected to use
  // registrationStatus.
  Status registerHandlers(const std::string&) override { return failure("not here"); }
  Status unregisterHandlers(const std::string&) override { return failure("not here"); }
  std::vector<std::string> registrationStatus(const Result<std::string>& exe) override {
    // A failed path is stored as text behind "error: ", so one list can show both which path was
    // passed on and that an error was passed on instead.
    asked.push_back(exe ? *exe : "error: " + exe.error().message());
    return lines;
  }
};

// Holds the inputs of one report. A test sets platform, startup or registrar.lines first and calls
// report() afterwards, because report() copies startup and borrows the registrar at the moment of
// the call.
struct StatusRun {
  FakeRegistrar registrar;
  Platform platform;
  // The program path is absolute, so the folder beside it plays no part in the "binary:" line.
  Startup startup{"/opt/dth/dovrik-tessark-helper", std::string("/")};

  // The report's text; fails the test when anything reached the error stream.
  std::string report() {
    // Each report gets its own TestApp, so a second call returns only its own output. The
    // registrar outlives the call, so registrar.asked grows by one entry for each query.
    support::TestApp t;
    t.app.startup = startup;
    t.app.registrar = &registrar;
    // Counts reads of the platform. Exactly one is allowed per report, so every section is built
    // from the same home folder and environment.
    int calls = 0;
    t.app.osEnv = [&] {
      ++calls;
      return platform;
    };
    printStatus(t.app);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.err.text(), "");
    return t.out.text();
  }
};

TEST(StatusTest, NoHomeFolderOnMacOS) {
  StatusRun r;
  // An empty home folder leaves no place for settings or launcher folders, so the report must say
  // so in words instead of printing a path built on an empty prefix.
  r.platform = {"darwin", "", nullptr};
  EXPECT_EQ(r.report(),
            "Dovrik Tessark Helper " DTH_VERSION
            "\n"
            "binary: /opt/dth/dovrik-tessark-helper\n"
            "\n"
            "Registered with the operating system:\n"
            "  app bundle: /Applications/X.app\n"
            "  second line\n"
            "\n"
            "config: unavailable (no home directory)\n"
            "remembered instance: none (the helper will ask when there is more than one)\n"
            "\n"
            "Minecraft instances with the mod: none found\n"
            "  (an instance counts when mods/luma_tune-*.jar is in it)\n");
  // A single entry also proves that the registrar was queried once, with the same path as the
  // "binary:" line.
  EXPECT_EQ(r.registrar.asked, std::vector<std::string>{"/opt/dth/dovrik-tessark-helper"});
}

TEST(StatusTest, NoExecutablePathDropsTheBinaryLine) {
  StatusRun r;
  r.platform = {"darwin", "", nullptr};
  // An empty reported path makes the lookup fail whatever the start-up folder is. The "binary:"
  // line is then left out, and the registrar receives the error and explains it in its own
  // section.
  r.startup = {"", std::string("/")};
  r.registrar.lines = {"could not locate the running binary: cannot find executable path"};
  EXPECT_EQ(r.report(),
            "Dovrik Tessark Helper " DTH_VERSION
            "\n"
            "\n"
            "Registered with the operating system:\n"
            "  could not locate the running binary: cannot find executable path\n"
            "\n"
            "config: unavailable (no home directory)\n"
            "remembered instance: none (the helper will ask when there is more than one)\n"
            "\n"
            "Minecraft instances with the mod: none found\n"
            "  (an instance counts when mods/luma_tune-*.jar is in it)\n");
  EXPECT_EQ(r.registrar.asked, std::vector<std::string>{"error: cannot find executable path"});
}

// Mixes the sources of instances: Zeta is known only from the settings file, while Pack and
// .minecraft lie in launcher folders under the home folder. Zeta is expected first and without a
// launcher name, since no launcher folder led to it.
TEST(StatusTest, InstancesFromRootsAndSettings) {
  ScopedTempDir dir;
  const std::string home = dir / "ann";
  const std::string support = home + "/Library/Application Support";
  const std::string settings = support + "/Dovrik/tessark-helper.json";
  const std::string pack = support + "/PrismLauncher/instances/Pack/.minecraft";
  const std::string outside = dir / "Games/Zeta";
  const std::string gone = dir / "Games/Gone";
  makeInstance(pack);
  makeInstance(home + "/.minecraft");
  makeInstance(outside);
  // The chosen folder no longer holds the mod: it is still named as remembered.
  writeFile(settings,
            "{\"v\": 1, \"chosen\": \"" + gone + "/\", \"known\": [\"" + outside + "\"]}\n");

  StatusRun r;
  r.platform = {"darwin", home, nullptr};
  // Taken after all the set-up writes, so any difference at the end comes from the reports
  // themselves.
  const auto before = support::snapshot(dir.path(), true);
  const std::string text = r.report();
  EXPECT_EQ(text, "Dovrik Tessark Helper " DTH_VERSION
                  "\n"
                  "binary: /opt/dth/dovrik-tessark-helper\n"
                  "\n"
                  "Registered with the operating system:\n"
                  "  app bundle: /Applications/X.app\n"
                  "  second line\n"
                  "\n"
                  "config: " +
                      settings +
                      "\n"
                      "remembered instance: " +
                      gone +
                      "\n"
                      "\n"
                      "Minecraft instances with the mod (3):\n"
                      "  Zeta\n"
                      "    " +
                      outside +
                      "\n"
                      "    inbox: " +
                      outside +
                      "/music_battle_tracks/tessark_inbox\n"
                      "  Minecraft (Minecraft Launcher)\n"
                      "    " +
                      home +
                      "/.minecraft\n"
                      "    inbox: " +
                      home +
                      "/.minecraft/music_battle_tracks/tessark_inbox\n"
                      "  Pack (Prism Launcher)\n"
                      "    " +
                      pack +
                      "\n"
                      "    inbox: " +
                      pack + "/music_battle_tracks/tessark_inbox\n");
  // A second report must match the first to the byte, which would fail if the first had altered
  // the settings or the instances.
  EXPECT_EQ(r.report(), text);
  EXPECT_EQ(support::snapshot(dir.path(), true), before);
}

TEST(StatusTest, OneInstanceAndNoSettingsFileYet) {
  ScopedTempDir dir;
  const std::string home = dir / "home";
  makeInstance(home + "/.minecraft");
  StatusRun r;
  // Answers only XDG_CONFIG_HOME, which moves the settings path to cfg; other variables read as
  // empty. The lambda refers to dir, which is declared before r and so outlives it.
  r.platform = {"linux", home, [&](std::string_view name) {
                  return name == "XDG_CONFIG_HOME" ? dir / "cfg" : "";
                }};
  const auto before = support::snapshot(dir.path(), true);
  const std::string text = r.report();
  EXPECT_EQ(text,
            "Dovrik Tessark Helper " DTH_VERSION
            "\n"
            "binary: /opt/dth/dovrik-tessark-helper\n"
            "\n"
            "Registered with the operating system:\n"
            "  app bundle: /Applications/X.app\n"
            "  second line\n"
            "\n"
            "config: " +
                (dir / "cfg/dovrik/tessark-helper.json") +
                "\n"
                "remembered instance: none (the helper will ask when there is more than one)\n"
                "\n"
                "Minecraft instances with the mod (1):\n"
                "  Minecraft (Minecraft Launcher)\n"
                "    " +
                home +
                "/.minecraft\n"
                "    inbox: " +
                home + "/.minecraft/music_battle_tracks/tessark_inbox\n");
  EXPECT_EQ(r.report(), text);
  // Neither the settings folder nor an inbox was created.
  EXPECT_EQ(support::snapshot(dir.path(), true), before);
}

// Covers names that could move the cursor, set a window title, break the encoding or fake an extra
// report line. Such text must appear in double quotes with escapes, while the ordinary non-ASCII
// name Über stays as it is.
TEST(StatusTest, TextsThatCouldChangeTheTerminalAreQuoted) {
  ScopedTempDir dir;
  const std::string home = dir / "home";
  const std::string prism = dir / "data/PrismLauncher/instances";
  // In order: an escape sequence ending in a bell, a byte that isn't valid UTF-8, a harmless name
  // with a non-ASCII letter, and a line break followed by the indent the report uses for its
  // entries.
  for (const char* name : {"\x1b]0;pwned\x07", "bad\xff", "Fine \u00dcber", "two\n  fake"}) {
    makeInstance(prism + "/" + name);
  }
  Config c;
  // Remembering this instance brings it to the front of the expected list without a launcher name,
  // although it also lies in the Prism folder. It must be listed once, giving four instances and
  // not five.
  c.remember(prism + "/\x1b]0;pwned\x07");
  ASSERT_TRUE(saveConfig(dir / "cfg/dovrik/tessark-helper.json", c));

  StatusRun r;
  r.startup = {"/opt/\x1b[2Jdth", std::string("/")};
  // XDG_DATA_HOME points at data, where the Prism folder was built, so the instances are found
  // there and not under home, which stays empty.
  r.platform = {"linux", home, [&](std::string_view name) {
                  return name == "XDG_CONFIG_HOME" ? dir / "cfg"
                         : name == "XDG_DATA_HOME" ? dir / "data"
                                                   : "";
                }};
  // The quotes enclose a whole path, not just its odd part. On an inbox line the closing quote
  // therefore comes after /tessark_inbox, while the opening one stays in this prefix.
  const std::string q = "\"" + prism + "/";  // a quoted instance folder begins so
  EXPECT_EQ(r.report(), "Dovrik Tessark Helper " DTH_VERSION
                        "\n"
                        "binary: \"/opt/\\u001b[2Jdth\"\n"
                        "\n"
                        "Registered with the operating system:\n"
                        "  app bundle: /Applications/X.app\n"
                        "  second line\n"
                        "\n"
                        "config: " +
                            (dir / "cfg/dovrik/tessark-helper.json") +
                            "\n"
                            "remembered instance: " +
                            q +
                            "\\u001b]0;pwned\\a\"\n"
                            "\n"
                            "Minecraft instances with the mod (4):\n"
                            "  \"\\u001b]0;pwned\\a\"\n"
                            "    " +
                            q +
                            "\\u001b]0;pwned\\a\"\n"
                            "    inbox: " +
                            q +
                            "\\u001b]0;pwned\\a/music_battle_tracks/tessark_inbox\"\n"
                            "  \"bad\\xff\" (Prism Launcher)\n"
                            "    " +
                            q +
                            "bad\\xff\"\n"
                            "    inbox: " +
                            q +
                            "bad\\xff/music_battle_tracks/tessark_inbox\"\n"
                            "  Fine \u00dcber (Prism Launcher)\n"
                            "    " +
                            prism +
                            "/Fine \u00dcber\n"
                            "    inbox: " +
                            prism +
                            "/Fine \u00dcber/music_battle_tracks/tessark_inbox\n"
                            "  \"two\\n  fake\" (Prism Launcher)\n"
                            "    " +
                            q +
                            "two\\n  fake\"\n"
                            "    inbox: " +
                            q + "two\\n  fake/music_battle_tracks/tessark_inbox\"\n");
}

TEST(StatusEndToEndTest, ReportFromTheRealProgram) {
  ScopedTempDir dir;
  const std::string home = dir / "home";
  makeInstance(home + "/.minecraft");
  support::RunOptions opts;
  // The link follows --status to show that a status run ignores it; the last check of this test
  // looks for the folder a delivery would have made.
  opts.args = {"--status", "lumatune://install/42"};
  opts.home = home;
  opts.input = support::Input::Null;
  // This folder is never created, so neither zenity nor kdialog can be found and the dialog
  // warning must appear, even on a machine that has them installed.
  opts.env = {{"PATH", dir / "empty"}};  // no dialog tool
  auto r = support::runHelper(opts);
  // The warning about dialogs is part of the report: the exit code stays 0 and the error stream
  // stays empty.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  const std::string bin = support::helperBinary();
  // The run sees HOME and no XDG_CONFIG_HOME; the build's platform picks the branch.
  const std::string configPath =
      osEnv().id == "darwin" ? home + "/Library/Application Support/Dovrik/tessark-helper.json"
                             : home + "/.config/dovrik/tessark-helper.json";
  // The Linux desktop layer's lines; the system's own MIME database and defaults know
  // nothing of this program.
  const std::string registration =
      "  desktop entry: none (--register writes " + home + "/.local/share/applications/" +
      kDesktopFileId +
      ")\n"
      "  lumatune:// links: no application is set to open them\n"
      "  .lumamap files: not recognised (no MIME database knows *.lumamap)\n"
      "\n"
      "dialogs: none (neither zenity nor kdialog is on PATH)\n"
      "warning: errors from desktop starts cannot be shown, and with several "
      "instances the helper cannot ask which one; install zenity or kdialog\n";
  EXPECT_EQ(r.out,
            "Dovrik Tessark Helper " DTH_VERSION
            "\n"
            "binary: " +
                bin +
                "\n"
                "\n"
                "Registered with the operating system:\n" +
                registration +
                "\n"
                "config: " +
                configPath +
                "\n"
                "remembered instance: none (the helper will ask when there is more than one)\n"
                "\n"
                "Minecraft instances with the mod (1):\n"
                "  Minecraft (Minecraft Launcher)\n"
                "    " +
                home +
                "/.minecraft\n"
                "    inbox: " +
                home + "/.minecraft/music_battle_tracks/tessark_inbox\n");
  // The link after --status is not delivered.
  EXPECT_FALSE(support::exists(home + "/.minecraft/music_battle_tracks"));
}

// What the real program reports about a registered program that is there, gone or not
// executable, with zenity, kdialog or neither on PATH.
TEST(StatusEndToEndTest, TheRegisteredProgramAndTheDialogTool) {
  // Added for a program that is missing or not executable, since the desktop's TryExec check then
  // hides the entry.
  const std::string hides = "; the desktop hides the entry: run --register again";
  // Three program states times three tool states give nine runs, each with its own folder so that
  // no file is left over from the run before.
  for (const char* program : {"ok", "gone", "plain"}) {
    for (const char* tool : {"zenity", "kdialog", ""}) {
      ScopedTempDir dir;
      const std::string home = dir / "home";
      const std::string path = dir / (std::string("prog/") + program);
      // For "gone" neither line writes a file. "plain" gets a script's first line but no execute
      // permission, so it exists and still can't be started.
      if (std::string(program) == "ok") support::writeScript(path, "exit 0\n");
      if (std::string(program) == "plain") writeFile(path, "#!/bin/sh\n");
      // TryExec and Exec name the same path, so the report has one program to judge.
      writeFile(home + "/.local/share/applications/" + kDesktopFileId,
                "[Desktop Entry]\nTryExec=" + path + "\nExec=" + path + " --from-desktop %u\n");
      support::makeDirs(dir / "bin");
      // An empty tool name leaves bin present but empty, the case where PATH holds neither tool.
      if (*tool != 0) support::writeScript(dir / "bin/" + tool, "exit 3\n");
      support::RunOptions opts;
      opts.args = {"--status"};
      opts.home = home;
      opts.input = support::Input::Null;
      opts.env = {{"PATH", dir / "bin"}, {"DISPLAY", ":99"}};
      auto r = support::runHelper(opts);
      ASSERT_EQ(r.code, 0) << r.err;
      const std::string programLine = std::string(program) == "ok" ? " (present and executable)"
                                      : std::string(program) == "gone"
                                          ? " is missing" + hides
                                          : " is not executable" + hides;
      // The text on both sides fixes the line's place: it must stand alone, directly before the
      // line about links. Without that, extra words after the state would go unnoticed.
      EXPECT_THAT(r.out, ::testing::HasSubstr("\n  registered program: " + path + programLine +
                                              "\n  lumatune:// links: "));
      // With a tool, the expected text runs straight on to "config: ", which proves that no
      // warning stands between them. Without one, it ends where the warning begins.
      const std::string dialogs =
          *tool != 0 ? concat("\n\ndialogs: ", tool, " (", dir / "bin/" + tool, ")\n\nconfig: ")
                     : "\n\ndialogs: none (neither zenity nor kdialog is on PATH)\nwarning: ";
      EXPECT_THAT(r.out, ::testing::HasSubstr(dialogs)) << program << " " << tool;
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
}  // namespace dth
