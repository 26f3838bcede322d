/*
 * Runs XdgDialogs against fake zenity and kdialog programs and checks both directions: the
 * arguments, working folder and locale a tool is started with, and how its output and exit status
 * become a position or an error. FakeTools supplies the PATH and environment for most tests and
 * reads back what the tool recorded. Further tests cover the adjusted zenity.ui, which may be
 * written only into a private runtime folder, the status lines, and the cleaning of text for
 * display. No real dialog opens.
 */
#include "xdg_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "support/fake_tool.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::exists;
using support::readFile;
using support::ScopedTempDir;
using support::writeFile;
using support::writeScript;

// A folder on PATH holding a fake zenity or kdialog, whichever a test adds.
class FakeTools {
 public:
  // Each call replaces tool_, so ran(), args() and the other readers speak of the tool added last.
  // Adding the same name again changes its answer for the next start.
  void add(const std::string& name, const std::string& out, int status = 0,
           const std::string& err = "") {
    tool_ = std::make_unique<support::FakeTool>(dir.path(), name);
    tool_->answer(out, status, err);
  }
  // A session with an X display whose PATH holds only the fake tools.
  std::vector<std::string> env(std::vector<std::string> more = {}) const {
    // XDG_RUNTIME_DIR is left out, so unless a test adds it zenity has no place for an adjusted
    // dialog file and starts in "/".
    std::vector<std::string> e = {"DISPLAY=:42", "PATH=" + dir.path()};
    e.insert(e.end(), more.begin(), more.end());
    return e;
  }
  bool ran() const { return tool_ && tool_->ran(); }
  void forget() const {
    if (tool_) tool_->forget();
  }
  // This and the readers below use tool_ unchecked: call add() first. ran() and forget() also work
  // without a tool.
  std::vector<std::string> args() const { return tool_->args(); }
  std::string stdinText() const { return tool_->stdinText(); }
  std::string cwd() const { return tool_->cwd(); }
  // The three values joined by "|"; an unset variable and an empty one look the same. "|C.UTF-8|"
  // means that only LC_CTYPE has a value.
  std::string locale() const {
    return tool_->env("LC_ALL").value_or("") + "|" + tool_->env("LC_CTYPE").value_or("") + "|" +
           tool_->env("ZENITY_CANCEL").value_or("");
  }

  // Declared before tool_, so the folder exists before the tool is put in it and is removed after
  // the tool object is gone.
  ScopedTempDir dir;

 private:
  std::unique_ptr<support::FakeTool> tool_;
};

// Name, launcher and folder of three rows, at positions 0 to 2. They hold what could upset a tool:
// a leading dash, markup, the "|" separator, an empty launcher, a line feed and a byte that is not
// UTF-8.
const std::vector<ChooserRow> kThree = {
    {"-x | <b>bold</b> &amp;", "", "/m/-x"},
    {"Survival", "Prism Launcher", "/p/Survival/.minecraft"},
    {"line\nfeed", "MultiMC", "/q/bad\xff"},
};

TEST(XdgChooserTest, RowsAreColumnsWithTheNameFirst) {
  FakeTools tools;
  tools.add("zenity", "1\n");
  XdgDialogs d(tools.env());
  auto r = d.nativeChoose(kThree);
  ASSERT_TRUE(r) << r.error().message();
  // The tool printed 1, the hidden number of the second row, Survival. Names may repeat or be
  // altered for display, so the number is what identifies a row.
  EXPECT_EQ(*r, 1);
  // Markup and "|" are passed as written; a leading dash hides behind a word joiner, so
  // no cell is taken for an option; a line feed or a byte that is not UTF-8 cannot break
  // a row. The hidden fourth column is the answer.
  EXPECT_EQ(tools.args(),
            (std::vector<std::string>{"--list",
                                      "--title=Dovrik Tessark Helper",
                                      "--text=Which Minecraft game should this beatmap go to?",
                                      "--column=Name",
                                      "--column=Launcher",
                                      "--column=Folder",
                                      "--column=#",
                                      "--hide-column=4",
                                      "--print-column=4",
                                      "--width=720",
                                      "--height=360",
                                      "\u2060-x | <b>bold</b> &amp;",
                                      "",
                                      "/m/-x",
                                      "0",
                                      "Survival",
                                      "Prism Launcher",
                                      "/p/Survival/.minecraft",
                                      "1",
                                      "line\uFFFDfeed",
                                      "MultiMC",
                                      "/q/bad\uFFFD",
                                      "2"}));
  // The free function gives the same list as the real start, so the prompt checks further down
  // need no tool.
  EXPECT_EQ(zenityListArgs(kThree), tools.args());
  EXPECT_EQ(tools.stdinText(), "");
  // Without a runtime folder zenity runs as installed, away from any stray zenity.ui.
  EXPECT_EQ(tools.cwd(), "/\n");
  // The prompt names what is coming; zenity reads it as markup with backslash escapes.
  const std::vector<std::string> said = zenityListArgs(
      kThree,
      {"Drum & Bass \u2014 Dovrik Tessark Helper", "Which game should Drum & <Bass>\\2 go to?"});
  // The title is not markup, so its "&" stays as it is, unlike the one in the prompt.
  EXPECT_EQ(said[1], "--title=Drum & Bass \u2014 Dovrik Tessark Helper");
  // The escapes of C++ count too: the prompt holds one backslash before the 2, and two are passed
  // on so that zenity shows one.
  EXPECT_EQ(said[2], "--text=Which game should Drum &amp; &lt;Bass&gt;\\\\2 go to?");
  EXPECT_EQ(zenityCell("--help"), "\u2060--help");
  // Only a dash at the start is guarded; one inside the text changes nothing.
  EXPECT_EQ(zenityCell("a-b"), "a-b");
}

// The focus property of zenity's list, between the list's own properties.
const std::string kListUi =
    "<object class=\"GtkDialog\" id=\"zenity_tree_dialog\">\n"
    "  <property name=\"has_focus\">True</property>\n"
    "  <object class=\"GtkTreeView\" id=\"zenity_tree_view\">\n"
    "    <property name=\"can_focus\">True</property>\n"
    "    <property name=\"has_focus\">True</property>\n"
    "    <child internal-child=\"selection\"><object class=\"GtkTreeSelection\"/></child>\n"
    "  </object>\n"
    "</object>\n";

TEST(XdgChooserTest, OnlyTheListLosesItsStartingFocus) {
  auto changed = listWithoutFocus(kListUi);
  ASSERT_TRUE(changed);
  std::string want = kListUi;
  // The inner find() starts the search at the list's id. The dialog's own has_focus line stands
  // before it and must survive; searching from the beginning would remove that one instead.
  want.erase(
      want.find("<property name=\"has_focus\">True</property>", want.find("zenity_tree_view")),
      std::string("<property name=\"has_focus\">True</property>").size());
  EXPECT_EQ(*changed, want);
  // Nothing is guessed when the file has another shape.
  EXPECT_FALSE(listWithoutFocus(*changed));
  EXPECT_FALSE(listWithoutFocus("<object class=\"GtkTreeView\" id=\"other\">"));
  // The property sits in another object after the list has closed, so it does not count as the
  // list's.
  EXPECT_FALSE(
      listWithoutFocus("<object id=\"zenity_tree_view\"></object><object><property "
                       "name=\"has_focus\">True</property>"));
  // The installed zenity's file, where there is one, has the expected shape.
  if (exists("/usr/share/zenity/zenity.ui")) {
    EXPECT_TRUE(listWithoutFocus(readFile("/usr/share/zenity/zenity.ui")));
  }
}

TEST(XdgChooserTest, ZenityRunsBesideItsAdjustedDialogFile) {
  ScopedTempDir dir;
  // The script records its folder and the zenity.ui it finds there, then answers with row 0. cat
  // needs its full path because PATH holds only the scratch usr/bin.
  writeScript(dir / "usr/bin/zenity", "pwd > '" + (dir / "cwd") + "'\n/bin/cat zenity.ui > '" +
                                          (dir / "ui") + "'\necho 0\n");
  // Placed relative to the tool, as share/zenity next to bin, so the scratch zenity gets the
  // scratch dialog file.
  writeFile(dir / "usr/share/zenity/zenity.ui", kListUi);
  // Made by hand with 0700: a runtime folder with wider permissions is refused, and writeFile()
  // makes its parents with 0755.
  ASSERT_EQ(::mkdir((dir / "run").c_str(), 0700), 0);
  const std::vector<std::string> env = {"DISPLAY=:42", "PATH=" + (dir / "usr/bin"),
                                        "XDG_RUNTIME_DIR=" + (dir / "run")};
  XdgDialogs d(env);
  ASSERT_EQ(d.nativeChoose(kThree).value(), 0);
  EXPECT_EQ(readFile(dir / "cwd"), dir / "run/dovrik-tessark-helper\n");
  // The tool saw the adjusted text, not the installed one, which shows that the file was in place
  // before zenity started.
  EXPECT_EQ(readFile(dir / "ui"), listWithoutFocus(kListUi).value());

  // A file of another shape is not used: zenity starts in the root folder.
  writeFile(dir / "usr/share/zenity/zenity.ui", "<interface/>");
  ::unlink((dir / "run/dovrik-tessark-helper/zenity.ui").c_str());
  // With a system-wide zenity.ui the helper may have another file to adjust, so the root folder is
  // expected only where there is none.
  if (!exists("/usr/share/zenity/zenity.ui")) {
    ASSERT_EQ(d.nativeChoose(kThree).value(), 0);
    EXPECT_EQ(readFile(dir / "cwd"), "/\n");
  }
}

// GtkBuilder connects a dialog file's signals to any function of the program, so zenity
// may only read one from a folder no one else can change: the runtime folder must be the
// user's own with mode 0700 and no link, and so must the folder made in it. Otherwise
// zenity starts in "/" and nothing is written.
TEST(XdgChooserTest, TheDialogFileOnlyInAFolderNoOneElseCanChange) {
  // Only root can give a folder to another user; elsewhere the last two rows are skipped.
  const bool root = ::geteuid() == 0;
  struct Case {
    std::string name;
    // Called with a path that does not exist yet; it creates whatever the row needs there.
    std::function<void(const std::string& run)> arrange;  // `run` is XDG_RUNTIME_DIR
    bool used;
    bool needsRoot = false;
  };
  const uid_t nobody = 65534;
  // Only the first row may use the dialog file; each other row breaks one condition. chmod()
  // follows mkdir() where a row needs wide permissions, because the umask would take bits away
  // from the mode given to mkdir().
  const Case cases[] = {
      {"private", [](const std::string& run) { ::mkdir(run.c_str(), 0700); }, true},
      {"missing", [](const std::string&) {}, false},
      {"mode 0755", [](const std::string& run) { ::mkdir(run.c_str(), 0755); }, false},
      {"shared and sticky, as /tmp",
       [](const std::string& run) {
         ::mkdir(run.c_str(), 0700);
         ::chmod(run.c_str(), 01777);
       },
       false},
      {"a link to a private folder",
       [](const std::string& run) {
         ::mkdir((run + "-real").c_str(), 0700);
         // The folder behind the link would pass on its own, so this row fails unless the link
         // itself is noticed.
         support::makeSymlink(run + "-real", run);
       },
       false},
      {"its folder a link elsewhere",
       [](const std::string& run) {
         ::mkdir(run.c_str(), 0700);
         ::mkdir((run + "-elsewhere").c_str(), 0700);
         // The runtime folder is in order here, but following the link inside it would write the
         // file to a place of someone else's choosing.
         support::makeSymlink(run + "-elsewhere", run + "/dovrik-tessark-helper");
       },
       false},
      {"its folder open to others",
       [](const std::string& run) {
         ::mkdir(run.c_str(), 0700);
         ::mkdir((run + "/dovrik-tessark-helper").c_str(), 0700);
         ::chmod((run + "/dovrik-tessark-helper").c_str(), 0777);
       },
       false},
      {"another user's",
       [&](const std::string& run) {
         ::mkdir(run.c_str(), 0700);
         (void)!::chown(run.c_str(), nobody, nobody);
       },
       false, true},
      {"its folder made first by another user",
       [&](const std::string& run) {
         ::mkdir(run.c_str(), 0700);
         ::mkdir((run + "/dovrik-tessark-helper").c_str(), 0700);
         (void)!::chown((run + "/dovrik-tessark-helper").c_str(), nobody, nobody);
       },
       false, true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) {
      std::printf("[ skipped  ] %s: needs root to give a folder to another user\n", c.name.c_str());
      continue;
    }
    // A new folder for each row, so no file from an earlier row can make exists() succeed.
    ScopedTempDir dir;
    support::FakeTool zenity(dir / "usr/bin", "zenity");
    zenity.answer("0\n");
    // A dialog file of the expected shape, so a refusal can only come from the state of the
    // folders.
    writeFile(dir / "usr/share/zenity/zenity.ui", kListUi);
    c.arrange(dir / "run");
    XdgDialogs d({"DISPLAY=:42", "PATH=" + (dir / "usr/bin"), "XDG_RUNTIME_DIR=" + (dir / "run")});
    // The question is still asked and answered in every row; only the adjusted focus is given up.
    ASSERT_EQ(d.nativeChoose(kThree).value(), 0) << c.name;
    EXPECT_EQ(zenity.cwd(), c.used ? dir / "run/dovrik-tessark-helper\n" : "/\n") << c.name;
    EXPECT_EQ(exists(dir / "run/dovrik-tessark-helper/zenity.ui"), c.used) << c.name;
    // These two look behind the links, where a write through one would have landed. In rows
    // without such a link the paths do not exist and the checks pass by themselves.
    EXPECT_FALSE(exists(dir / "run-elsewhere/zenity.ui")) << c.name;
    EXPECT_FALSE(exists(dir / "run-real/dovrik-tessark-helper")) << c.name;
  }
}

TEST(XdgChooserTest, Answers) {
  struct Case {
    std::string out;
    int status;
    std::string err;
    int want;             // position, or -1 for an error
    std::string message;  // the error's text
  };
  const std::string unknown = "the chooser returned an unknown answer";
  // Exit status 1 alone is a cancel, even with a harmless warning on stderr, but "cannot open
  // display" turns it into a failure. For other statuses the last line of stderr is quoted:
  // "first\nlast words\n" gives "last words". An answer must be plain digits below the number of
  // rows, so with three rows "3" is unknown, as are "+1" and a number too large for an integer.
  const Case cases[] = {
      {"2\n", 0, "", 2, ""},
      {"  0  \n\n", 0, "Gtk-Message: GtkDialog mapped without a transient parent\n", 0, ""},
      // OK with nothing selected takes the preselected first row.
      {"", 0, "", 0, ""},
      {"\n", 0, "", 0, ""},
      {"", 1, "", -1, "cancelled"},
      {"", 1, "(zenity:7): Gtk-Message: 10:00:00.000: a warning\n", -1, "cancelled"},
      {"", 1, "\n(zenity:7): Gtk-WARNING **: 10:00:00.000: cannot open display: :42\n", -1,
       "zenity: cannot open display: :42"},
      {"", 255, "", -1, "zenity: exit status 255"},
      {"", 5, "first\nlast words\n", -1, "zenity: exit status 5: last words"},
      {"3\n", 0, "", -1, unknown},
      {"-1\n", 0, "", -1, unknown},
      {"+1\n", 0, "", -1, unknown},
      {"1|1\n", 0, "", -1, unknown},
      {"Survival\n", 0, "", -1, unknown},
      {"99999999999999999999\n", 0, "", -1, unknown},
  };
  for (const Case& c : cases) {
    FakeTools tools;
    tools.add("zenity", c.out, c.status, c.err);
    XdgDialogs d(tools.env());
    auto r = d.nativeChoose(kThree);
    if (c.want >= 0) {
      ASSERT_TRUE(r) << c.out << r.error().message();
      EXPECT_EQ(*r, c.want) << c.out;
    } else {
      ASSERT_FALSE(r) << c.out;
      EXPECT_EQ(r.error().message(), c.message) << c.out << c.err;
      // Callers can tell a closed dialog from a broken one by kErrCancelled, so no other failure
      // may count as it.
      EXPECT_EQ(r.error().is(kErrCancelled), c.message == "cancelled") << c.out << c.err;
    }
  }
}

TEST(XdgChooserTest, KdialogWhenZenityIsMissing) {
  FakeTools tools;
  tools.add("kdialog", "2\n");
  XdgDialogs d(tools.env());
  auto r = d.nativeChoose(kThree);
  ASSERT_TRUE(r) << r.error().message();
  // kdialog prints the tag of the chosen item, and the tags are the positions. A label is the
  // name, the launcher in brackets if there is one, a dash and the folder: the first row has no
  // launcher and so no brackets.
  EXPECT_EQ(*r, 2);
  // Its items can only be arguments: after "--" none of them is an option. The first is
  // preselected, by its text.
  EXPECT_EQ(tools.args(),
            (std::vector<std::string>{"--title=Dovrik Tessark Helper",
                                      "--menu=<qt>Which Minecraft game should this beatmap "
                                      "go to?</qt>",
                                      "--default=-x | <b>bold</b> &amp; \u2014 /m/-x", "--", "0",
                                      "-x | <b>bold</b> &amp; \u2014 /m/-x", "1",
                                      "Survival (Prism Launcher) \u2014 /p/Survival/.minecraft",
                                      "2", "line\uFFFDfeed (MultiMC) \u2014 /q/bad\uFFFD"}));

  tools.add("kdialog", "", 1);
  EXPECT_TRUE(d.nativeChoose(kThree).error().is(kErrCancelled));
  // Only status 1 is a cancel. A kdialog that dies without reaching the display must be reported,
  // not taken for the player's choice.
  tools.add("kdialog", "", 134, "qt.qpa.xcb: could not connect to display\n");
  EXPECT_EQ(d.nativeChoose(kThree).error().message(),
            "kdialog: exit status 134: qt.qpa.xcb: could not connect to display");

  // Both present: zenity is the one asked.
  tools.add("zenity", "0\n");
  // `d` was made before this zenity existed, so PATH is searched anew for each question.
  EXPECT_EQ(d.nativeChoose(kThree).value(), 0);
  ASSERT_TRUE(tools.ran());
  // zenity's arguments begin with --list, those for kdialog with --title.
  EXPECT_EQ(tools.args().front(), "--list");
}

TEST(XdgChooserTest, NoDisplayOrNoToolFailsWithoutStartingAnything) {
  FakeTools tools;
  tools.add("zenity", "0\n");
  const std::string noDisplay = "no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  struct Case {
    std::vector<std::string> env;
    std::string message;  // "" when the fake runs
  };
  // An empty DISPLAY counts as unset, and WAYLAND_DISPLAY alone is enough. Without PATH no default
  // folders are searched, so a tool installed on the machine is not picked up.
  const Case cases[] = {
      {{"PATH=" + tools.dir.path()}, noDisplay},
      {{"PATH=" + tools.dir.path(), "DISPLAY="}, noDisplay},
      {{"PATH=" + tools.dir.path(), "WAYLAND_DISPLAY=wayland-0"}, ""},
      {{"DISPLAY=:1", "PATH=/nonexistent"}, "neither zenity nor kdialog was found on PATH"},
      {{"DISPLAY=:1"}, "neither zenity nor kdialog was found on PATH"},
  };
  for (const Case& c : cases) {
    // All rows share one fake, so its record is cleared; otherwise the row that does start it
    // would make ran() true for those after it.
    tools.forget();
    XdgDialogs d(c.env);
    auto r = d.nativeChoose(kThree);
    if (c.message.empty()) {
      EXPECT_TRUE(r) << c.env.back();
      EXPECT_TRUE(tools.ran()) << c.env.back();
    } else {
      ASSERT_FALSE(r) << c.env.back();
      EXPECT_EQ(r.error().message(), c.message);
      EXPECT_FALSE(r.error().is(kErrCancelled));
      // showMessage() returns nothing, so the only thing to check is that it too starts no tool.
      d.showMessage("t", "m");
      EXPECT_FALSE(tools.ran()) << c.env.back();
    }
  }

  // A relative PATH element is never searched, even when it holds the tool.
  char before[PATH_MAX];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  // From inside the tool's folder, both "." and the empty element at the end of ".:zenity:" would
  // lead to the fake if they were followed.
  ASSERT_EQ(::chdir(tools.dir.path().c_str()), 0);
  XdgDialogs relative({"DISPLAY=:1", "PATH=.:zenity:"});
  auto r = relative.nativeChoose(kThree);
  // Goes back before the assertions: one that failed first would leave the process in a folder
  // about to be deleted, and later tests with it.
  ASSERT_EQ(::chdir(before), 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "neither zenity nor kdialog was found on PATH");
}

TEST(XdgChooserTest, ToolsRunWithAUtf8Locale) {
  struct Case {
    std::vector<std::string> env;
    std::string seen;  // LC_ALL|LC_CTYPE|ZENITY_CANCEL as the tool sees them
  };
  // LC_ALL decides before LC_CTYPE, and that before LANG. If the deciding value is not UTF-8,
  // LC_ALL is replaced when it is the one set, otherwise LC_CTYPE is given C.UTF-8. So LC_ALL=C
  // becomes C.UTF-8, while LC_CTYPE=C under a UTF-8 LC_ALL has no effect and stays.
  const Case cases[] = {
      {{}, "|C.UTF-8|"},
      {{"LANG=C"}, "|C.UTF-8|"},
      {{"LANG=de_DE.UTF-8"}, "||"},
      {{"LC_CTYPE=en_US.utf8"}, "|en_US.utf8|"},
      {{"LANG=de_DE.UTF-8", "LC_CTYPE=POSIX"}, "|C.UTF-8|"},
      {{"LC_ALL=C"}, "C.UTF-8||"},
      {{"LC_ALL=fr_FR.UTF-8", "LC_CTYPE=C"}, "fr_FR.UTF-8|C|"},
      // ZENITY_CANCEL would renumber the exit status of a cancel.
      {{"LANG=C.UTF-8", "ZENITY_CANCEL=0", "ZENITY_ESC=0"}, "||"},
  };
  for (const Case& c : cases) {
    FakeTools tools;
    tools.add("zenity", "0\n");
    XdgDialogs d(tools.env(c.env));
    ASSERT_TRUE(d.nativeChoose(kThree));
    EXPECT_EQ(tools.locale(), c.seen) << ::testing::PrintToString(c.env);
  }
}

TEST(XdgDialogStatusTest, NamesTheToolAndWarnsWithoutOne) {
  const std::vector<std::string> none = {
      "dialogs: none (neither zenity nor kdialog is on PATH)",
      "warning: errors from desktop starts cannot be shown, and with several instances the "
      "helper cannot ask which one; install zenity or kdialog"};
  FakeTools tools;
  EXPECT_EQ(XdgDialogs(tools.env()).dialogStatus(), none);
  tools.add("kdialog", "");
  EXPECT_EQ(XdgDialogs(tools.env()).dialogStatus(),
            std::vector<std::string>{"dialogs: kdialog (" + (tools.dir / "kdialog") + ")"});
  // kdialog was added before, yet zenity is named: the status follows the same preference as the
  // chooser.
  tools.add("zenity", "");
  EXPECT_EQ(XdgDialogs(tools.env()).dialogStatus(),
            std::vector<std::string>{"dialogs: zenity (" + (tools.dir / "zenity") + ")"});
  // From a session without a display, the tool the desktop would use.
  EXPECT_EQ(XdgDialogs({"PATH=" + tools.dir.path()}).dialogStatus(),
            std::vector<std::string>{"dialogs: zenity (" + (tools.dir / "zenity") +
                                     "), once there is a graphical display (none here)"});
  // The status comes from searching PATH alone; asking for it must not open a window.
  EXPECT_FALSE(tools.ran());
}

TEST(XdgAlertTest, AWarningWithThePlainMessage) {
  FakeTools tools;
  tools.add("zenity", "");
  XdgDialogs d(tools.env());
  // "<" and "&" in a path would otherwise make the message markup that GTK refuses.
  d.showMessage("Dovrik Tessark Helper", "-open </a&b>.lumamap\nsecond line\tx\x01");
  EXPECT_EQ(tools.args(),
            (std::vector<std::string>{"--warning", "--title=Dovrik Tessark Helper", "--no-markup",
                                      "--text=-open </a&b>.lumamap\nsecond line\tx\uFFFD"}));
  EXPECT_EQ(tools.stdinText(), "");
  EXPECT_EQ(tools.locale(), "|C.UTF-8|");
  EXPECT_EQ(tools.cwd(), "/\n");

  // A failing tool is swallowed.
  tools.add("zenity", "", 3, "boom");
  // Status 3 must neither throw nor stop the caller, as there is no other window in which to
  // report it.
  d.showMessage("t", "m");
}

TEST(XdgAlertTest, KdialogGetsEscapedRichText) {
  FakeTools tools;
  tools.add("kdialog", "");
  XdgDialogs d(tools.env());
  // kdialog is handed rich text, so markup characters are escaped and the line feed becomes <br>,
  // which would otherwise show as a space.
  d.showMessage("Dovrik Tessark Helper", "open </a&b>: \"x\"\nnext");
  EXPECT_EQ(tools.args(), (std::vector<std::string>{
                              "--title=Dovrik Tessark Helper",
                              "--sorry=<qt>open &lt;/a&amp;b&gt;: &quot;x&quot;<br>next</qt>"}));
}

// A player's warning; the terminal's text only when Details is pressed.
TEST(XdgAlertTest, DetailsOnRequest) {
  FakeTools tools;
  tools.add("zenity", "");
  XdgDialogs d(tools.env());
  // The fake prints nothing and ends with 0, as when the warning is simply closed, so the warning
  // is the last start recorded.
  d.showProblem("The file is gone", "\u201CA.lumamap\u201D is no longer there.", "lstat /a: gone");
  EXPECT_EQ(tools.args(),
            (std::vector<std::string>{"--warning", "--title=The file is gone", "--no-markup",
                                      "--text=\u201CA.lumamap\u201D is no longer there.",
                                      "--extra-button=Details"}));
  // zenity prints the extra button's label and ends with 1; the details follow.
  tools.add("zenity", "Details\n", 1);
  // The fake gives the same "Details" answer to both windows. The last start is the --info one, so
  // the answer of the second window is not acted on again.
  d.showProblem("The file is gone", "gone", "lstat /a: gone");
  EXPECT_EQ(tools.args(), (std::vector<std::string>{"--info", "--title=The file is gone",
                                                    "--no-markup", "--text=lstat /a: gone"}));

  // A second set of tools, because the zenity in the first would be preferred.
  FakeTools kde;
  kde.add("kdialog", "");
  XdgDialogs k(kde.env());
  // kdialog takes the details with the message and shows them on request itself, so one start is
  // enough. Both texts are escaped.
  k.showProblem("T", "a & b", "c < d");
  EXPECT_EQ(kde.args(), (std::vector<std::string>{"--title=T", "--detailedsorry",
                                                  "<qt>a &amp; b</qt>", "<qt>c &lt; d</qt>"}));
}

// The flag says whether line feeds and tabs may stay, for messages of several lines; without it
// they are replaced as well. Markup is left alone, since escaping is up to the code that knows the
// tool.
TEST(DisplayTextTest, OnlyWhatShowsAsWrittenIsKept) {
  EXPECT_EQ(displayText("plain \u2014 <b>|</b>", false), "plain \u2014 <b>|</b>");
  // The literal is split after \x7f because a hex escape takes all hex digits that follow, and the
  // "e" would become part of it.
  EXPECT_EQ(displayText("a\nb\tc\rd\x7f"
                        "e\u2028f",
                        false),
            "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf");
  EXPECT_EQ(displayText("a\nb\tc\rd", true), "a\nb\tc\uFFFDd");
  // \xc3 announces a second byte, but "(" is none: the first is replaced and the bracket kept. The
  // next three bytes encode a surrogate, which UTF-8 forbids, and each gives its own U+FFFD.
  EXPECT_EQ(displayText("\xc3(\xed\xa0\x80", true), "\uFFFD(\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace dth
