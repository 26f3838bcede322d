#include "register_linux.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "base/environ.h"
#include "base/process.h"
#include "support/test_support.h"

namespace dth {
namespace {

using testing::exists;
using ::testing::HasSubstr;
using testing::makeDirs;
using testing::makeSymlink;
using testing::readFile;
using testing::ScopedTempDir;
using testing::writeFile;
using testing::writeScript;

// The desktop file's id, which the literal lists below spell out as dovrik-tessark-helper.desktop.
// It is both the value stored in mimeapps.list and the name of the entry file.
const std::string ours = desktopFileId;

TEST(DesktopEntryTest, ExactTextForAPathWithBlanksQuotesAndPercent) {
  const std::string exe = "/opt/My Apps/100% \"q\" $x\\y/dth";
  // Exec text is escaped twice: once as a quoted argument, then once more because the key's value
  // has its own backslash escapes. The quote before q becomes \" and then \\", and the one
  // backslash before y becomes two and then four. The percent sign is doubled because a single one
  // starts a field code such as %u.
  EXPECT_EQ(
      desktopEntry(exe).value(),
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=Dovrik Tessark Helper\n"
      "Comment=Sends a beatmap to the Lumatune mod\n"
      R"(Exec=/bin/sh -c ": | exec \\"\\$0\\" \\"\\$@\\"" "/opt/My Apps/100%% \\"q\\" \\$x\\\\y/dth" %u)"
      "\n"
      "MimeType=x-scheme-handler/lumatune;application/x-lumamap;\n"
      "NoDisplay=true\n"
      "Terminal=false\n");
  // A path without special characters stands bare. The script is still quoted, and %u stays
  // outside quotes as the field code that the desktop replaces with the link or file.
  EXPECT_EQ(
      desktopExec("/usr/local/bin/dovrik-tessark-helper").value(),
      R"(/bin/sh -c ": | exec \\"\\$0\\" \\"\\$@\\"" /usr/local/bin/dovrik-tessark-helper %u)");
}

TEST(DesktopEntryTest, ExecArgumentsAndTheirWayBack) {
  struct Case {
    std::string arg, quoted;
  };
  // These are results of the first escaping layer alone, so a backslash is doubled here and not
  // quadrupled. Shell characters such as ; and & need the quotes but no backslash, while the
  // backquote, the dollar sign, the double quote and the backslash need both. An empty argument
  // must become a pair of quotes or it would vanish from the line.
  const Case cases[] = {
      {"/usr/bin/dth", "/usr/bin/dth"},
      {"/opt/100%/dth", "/opt/100%%/dth"},
      {"/a b", "\"/a b\""},
      {"/it's", "\"/it's\""},
      {"/a`b`$c\"d\\e", "\"/a\\`b\\`\\$c\\\"d\\\\e\""},
      {"/a;b|c&d<e>f~g*h?i#j(k)", "\"/a;b|c&d<e>f~g*h?i#j(k)\""},
      {"/x=y,z+\u00e9", "/x=y,z+\u00e9"},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(execArgument(c.arg), c.quoted) << c.arg;

  // Whatever the path, the stored line reads back as the same five arguments.
  for (std::string exe : {"/usr/bin/dth", "/opt/My Apps/dth", "/o/%u %f/dth", "/o/\\s\\n/dth",
                          "/o/'\"$`\\/dth", "/o/  two  blanks/dth", "/o/\u00e9\u2014/dth"}) {
    // parseExec has to undo both layers. The path with a literal %u is the telling case: it is
    // stored as %%u and must come back as part of the path, apart from the real %u at the end. The
    // path with \s and \n would turn into a blank and a line feed if the value layer were left
    // out.
    auto stored = desktopExec(exe);
    ASSERT_TRUE(stored) << exe;
    EXPECT_EQ(parseExec(*stored).value(),
              (std::vector<std::string>{"/bin/sh", "-c", launchScript, exe, "%u"}))
        << *stored;
  }
  // With sh -c the next argument becomes $0, here the executable, and what follows becomes $@,
  // here the link. The colon prints nothing, so the program's standard input is a pipe that ends
  // at once. Because the path arrives as an argument, it is not parsed as shell code.
  EXPECT_EQ(launchScript, std::string(": | exec \"$0\" \"$@\""));
  // A quote that is not closed gives no value, not a partial argument list.
  EXPECT_FALSE(parseExec("\"open"));
}

TEST(DesktopEntryTest, PathsAnEntryCannotHoldAreRefused) {
  // A line feed, a tab, and a byte that cannot occur in UTF-8. The expected message stops after
  // /o/, so how the offending character is shown is left open.
  for (std::string exe : {"/o/line\nfeed/dth", "/o/tab\t/dth", "/o/bad\xff/dth"}) {
    auto r = desktopEntry(exe);
    ASSERT_FALSE(r) << exe;
    EXPECT_THAT(r.error().message(),
                HasSubstr("the executable path cannot be written in a desktop entry: \"/o/"));
  }
}

TEST(DesktopEntryTest, TheDesktopsOwnValidatorAcceptsIt) {
  auto validator = findProgram("desktop-file-validate", "/usr/local/bin:/usr/bin:/bin");
  if (!validator) GTEST_SKIP() << "desktop-file-validate is not installed";
  ScopedTempDir dir;
  // The validator also looks at the file name, which must end in .desktop, so the text is stored
  // under the real id.
  writeFile(dir / ours, desktopEntry("/opt/My Apps/100% \"q\" $x\\y/dth").value());
  Outcome o = runCommand({*validator, {dir / ours}, Capture::Combined, {}, {}});
  EXPECT_TRUE(o.status) << o.output;
  // The validator can print warnings and hints and still exit with zero, so the output has to be
  // empty as well.
  EXPECT_EQ(o.output, "");
}

// ---- mimeapps.list ----

const std::string kFresh =
    "[Default Applications]\n"
    "x-scheme-handler/lumatune=dovrik-tessark-helper.desktop\n"
    "application/x-lumamap=dovrik-tessark-helper.desktop\n"
    "\n"
    "[Added Associations]\n"
    "x-scheme-handler/lumatune=dovrik-tessark-helper.desktop;\n"
    "application/x-lumamap=dovrik-tessark-helper.desktop;\n";

// A list with the details that a rewrite could lose: a comment, blanks around an equals sign, one
// value list with a closing semicolon and one without, and a group that does not concern this
// program. The link type has a default but no association, and the file type has it the other way
// round, so both changing a line and adding one are exercised.
const std::string kForeign =
    "# kept as it is\n"
    "[Default Applications]\n"
    "text/html=firefox.desktop\n"
    "x-scheme-handler/lumatune=other.desktop\n"
    "\n"
    "[Added Associations]\n"
    "application/x-lumamap = other.desktop;archive.desktop;\n"
    "\n"
    "[Removed Associations]\n"
    "image/png=viewer.desktop;\n";

TEST(MimeappsTest, AFreshListAndBackToNothing) {
  EXPECT_EQ(addHandler(""), kFresh);
  EXPECT_EQ(addHandler(kFresh), kFresh);
  // Groups that become empty are dropped together with the blank line between them. The resulting
  // empty text matters to the registrar test, which expects the file itself to be gone.
  EXPECT_EQ(removeHandler(kFresh), "");
}

TEST(MimeappsTest, OtherHandlersStayAndComeBackExactly) {
  const std::string added = addHandler(kForeign);
  // In a line that exists, the id goes to the front and the line keeps its blanks and its ending,
  // with or without a semicolon. A missing key is added at the end of its group, before the blank
  // line. New default lines carry no closing semicolon, new association lines do.
  EXPECT_EQ(added,
            "# kept as it is\n"
            "[Default Applications]\n"
            "text/html=firefox.desktop\n"
            "x-scheme-handler/lumatune=dovrik-tessark-helper.desktop;other.desktop\n"
            "application/x-lumamap=dovrik-tessark-helper.desktop\n"
            "\n"
            "[Added Associations]\n"
            "application/x-lumamap = dovrik-tessark-helper.desktop;other.desktop;archive.desktop;\n"
            "x-scheme-handler/lumatune=dovrik-tessark-helper.desktop;\n"
            "\n"
            "[Removed Associations]\n"
            "image/png=viewer.desktop;\n");
  EXPECT_EQ(addHandler(added), added);  // registering twice changes nothing more
  EXPECT_EQ(removeHandler(added), kForeign);
  // A list that does not mention this program passes through unchanged.
  EXPECT_EQ(removeHandler(kForeign), kForeign);

  // Shapes that make an exact undo hard: one group missing, the groups in reverse order with extra
  // blank lines, and CRLF line ends with a key ahead of the first group.
  const std::string originals[] = {
      "[Default Applications]\ntext/html=firefox.desktop\n",
      "[Added Associations]\n\n\n[Default "
      "Applications]\n\nx-scheme-handler/lumatune=a.desktop;\n\n",
      "key outside a group\n[Default Applications]\r\ntext/html=x.desktop\r\n",
  };
  for (const std::string& o : originals) {
    const std::string a = addHandler(o);
    EXPECT_THAT(a, HasSubstr("x-scheme-handler/lumatune=" + ours)) << o;
    EXPECT_EQ(addHandler(a), a) << o;
    // Equality with the original also covers line ends, blank lines and group order.
    EXPECT_EQ(removeHandler(a), o) << o;
  }
}

TEST(MimeappsTest, AnotherHandlerAfterRegistrationStays) {
  std::string a = addHandler(kForeign);
  // Another program makes itself the default while this one is registered.
  const std::string was = "x-scheme-handler/lumatune=dovrik-tessark-helper.desktop;other.desktop\n";
  // The search text must match what addHandler writes. If it did not, find would return npos and
  // replace would throw std::out_of_range, so a change of format shows up here.
  a.replace(
      a.find(was), was.size(),
      "x-scheme-handler/lumatune=later.desktop;dovrik-tessark-helper.desktop;other.desktop;\n");
  // The id is taken out of the middle, the newer default stays first and the closing semicolon
  // stays. The leading line feed in the pattern ties the match to the start of a line.
  EXPECT_THAT(removeHandler(a),
              HasSubstr("\nx-scheme-handler/lumatune=later.desktop;other.desktop;\n"));
  EXPECT_THAT(removeHandler(a), ::testing::Not(HasSubstr(ours)));

  // Listed but not first: it moves to the front, and the rest keeps its order.
  EXPECT_EQ(addHandler("[Default Applications]\nx-scheme-handler/lumatune=a.desktop;" + ours +
                       ";b.desktop\n"),
            "[Default Applications]\nx-scheme-handler/lumatune=" + ours +
                ";a.desktop;b.desktop\napplication/x-lumamap=" + ours +
                "\n\n[Added Associations]\nx-scheme-handler/lumatune=" + ours +
                ";\napplication/x-lumamap=" + ours + ";\n");
}

TEST(MimeappsTest, ARemovedAssociationIsLifted) {
  // Three cases in one group: the id alone, the id after another one, and the id under a type that
  // this program does not register. The first line disappears, the second keeps foo.desktop, and
  // the text/plain line stays as it is.
  const std::string removed =
      "[Removed Associations]\n"
      "application/x-lumamap=dovrik-tessark-helper.desktop;\n"
      "x-scheme-handler/lumatune=foo.desktop;dovrik-tessark-helper.desktop;\n"
      "text/plain=dovrik-tessark-helper.desktop;\n";
  EXPECT_EQ(addHandler(removed),
            "[Removed Associations]\n"
            "x-scheme-handler/lumatune=foo.desktop;\n"
            "text/plain=dovrik-tessark-helper.desktop;\n\n" +
                kFresh);
}

// ---- the registrar in a scratch home ----

class RegistrarTest : public ::testing::Test {
 protected:
  // The home folder is deliberately not created here: one test checks that it is still absent
  // after registering into XDG folders.
  RegistrarTest() {
    makeDirs(dir / "bin");
    makeDirs(dir / "sys/share");
    makeDirs(dir / "sys/etc");
  }

  // The triple of a session in the scratch home, with only the fake tools on PATH and
  // system folders that hold nothing unless a test puts it there.
  Platform platform() const {
    std::map<std::string, std::string> vars = {{"PATH", dir / "bin"},
                                               {"XDG_DATA_DIRS", dir / "sys/share"},
                                               {"XDG_CONFIG_DIRS", dir / "sys/etc"}};
    // A test's own variables replace the defaults of the same name.
    for (const auto& [k, v] : env) vars[k] = v;
    // The lookup holds its own copy of the variables. A registrar built earlier therefore keeps
    // its old environment when a test changes env, and a new platform() is needed to see the
    // change. An unset variable reads as empty.
    return {"linux", home, [vars](std::string_view name) {
              auto it = vars.find(std::string(name));
              return it == vars.end() ? std::string() : it->second;
            }};
  }
  // A cache tool that logs its call and ends with `status`.
  void tool(const std::string& name, int status = 0, const std::string& says = "") {
    // The script appends one line with its name and arguments to the log, prints the given text
    // and exits. With status 2 and the text "no", the registrar should report "exit status 2: no".
    // A second call with the same name replaces the earlier behaviour.
    writeScript(dir / ("bin/" + name), "echo \"" + name + " $*\" >> '" + (dir / "tools.log") +
                                           "'\necho '" + says + "'\nexit " +
                                           std::to_string(status) + "\n");
  }
  // A log that does not exist reads as empty, so a test can compare with "" to show that no tool
  // ran.
  std::string log() const { return exists(dir / "tools.log") ? readFile(dir / "tools.log") : ""; }

  // Must stay ahead of home and the paths below: members are initialised in order of declaration,
  // and these are built from it.
  ScopedTempDir dir;
  std::string home = dir / "home";
  // These are the places used when the XDG variables are unset. They are computed once, so setting
  // home or env later does not move them.
  std::string apps = home + "/.local/share/applications";
  std::string entry = apps + "/" + ours;
  std::string package = home + "/.local/share/mime/packages/dovrik-tessark-helper.xml";
  std::string mimeapps = home + "/.config/mimeapps.list";
  std::map<std::string, std::string> env;
  // The blank makes the Exec line need quotes. The tests do not create this file, so registering
  // must work from the path alone.
  const std::string exe = "/opt/My Apps/dth";
};

TEST_F(RegistrarTest, RegisterTwiceThenUnregister) {
  tool("update-mime-database");
  tool("update-desktop-database");
  LinuxRegistrar reg(platform());
  // The second round must leave the same files behind as the first, with no id listed twice.
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(reg.RegisterHandlers(exe));
    EXPECT_EQ(readFile(entry), desktopEntry(exe).value());
    EXPECT_EQ(readFile(package), mimePackageText);
    EXPECT_EQ(readFile(mimeapps), kFresh);
    EXPECT_EQ(testing::fileMode(entry), 0644u & ~0022u);
  }
  // The MIME database is refreshed before the desktop database, and the second round refreshes
  // both again although the files have the same contents.
  EXPECT_EQ(log(), "update-mime-database " + home + "/.local/share/mime\n" +
                       "update-desktop-database -q " + apps + "\n" + "update-mime-database " +
                       home + "/.local/share/mime\n" + "update-desktop-database -q " + apps + "\n");

  ::unlink((dir / "tools.log").c_str());
  // The log was deleted just before, so the comparison below sees the calls of unregistering
  // alone.
  ASSERT_TRUE(reg.UnregisterHandlers(exe));
  EXPECT_FALSE(exists(entry));
  EXPECT_FALSE(exists(package));
  // The list held nothing but this program's lines, so the file is removed and not left behind
  // empty.
  EXPECT_FALSE(exists(mimeapps));
  EXPECT_EQ(log(), "update-mime-database " + home + "/.local/share/mime\n" +
                       "update-desktop-database -q " + apps + "\n");
  // Nothing left to remove is no failure.
  EXPECT_TRUE(reg.UnregisterHandlers(exe));
}

TEST_F(RegistrarTest, ForeignLinesAndALinkedListSurvive) {
  // mimeapps.list kept in a dotfiles folder and linked into place.
  writeFile(dir / "dotfiles/mimeapps.list", kForeign, 0600);
  makeDirs(home + "/.config");
  makeSymlink(dir / "dotfiles/mimeapps.list", mimeapps);
  LinuxRegistrar reg(platform());  // no cache tools: nothing to refresh
  ASSERT_TRUE(reg.RegisterHandlers(exe));
  // Read through the link. Together with the checks below, this shows that the link's target was
  // rewritten and the link not replaced by a plain file.
  EXPECT_EQ(readFile(mimeapps), addHandler(kForeign));
  // The private mode must outlive the rewrite; a newly made file with the usual 0644 would expose
  // the list to other users.
  EXPECT_EQ(testing::fileMode(dir / "dotfiles/mimeapps.list"), 0600u);
  ASSERT_TRUE(reg.UnregisterHandlers(exe));
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and report the target.
  ASSERT_EQ(::lstat(mimeapps.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile(dir / "dotfiles/mimeapps.list"), kForeign);
  EXPECT_EQ(log(), "");
}

TEST_F(RegistrarTest, XdgFoldersAndNoHome) {
  env = {{"XDG_DATA_HOME", dir / "data"}, {"XDG_CONFIG_HOME", dir / "config"}};
  ASSERT_TRUE(LinuxRegistrar(platform()).RegisterHandlers(exe));
  EXPECT_TRUE(exists(dir / ("data/applications/" + ours)));
  EXPECT_TRUE(exists(dir / "data/mime/packages/dovrik-tessark-helper.xml"));
  EXPECT_EQ(readFile(dir / "config/mimeapps.list"), kFresh);
  // With both base folders given by the environment, nothing needs to be created under home.
  EXPECT_FALSE(exists(home));

  // A relative value is no base folder: the home folder's default is used.
  env = {{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}};
  auto paths = desktopPaths(platform()).value();
  EXPECT_EQ(paths.desktopFile, entry);
  EXPECT_EQ(paths.mimeappsList, mimeapps);

  // The relative values are still set, so neither they nor the home folder give a base, and
  // registering must report that.
  home = "";
  EXPECT_EQ(LinuxRegistrar(platform()).RegisterHandlers(exe).error().message(),
            "no home directory");
}

TEST_F(RegistrarTest, AFailingStepLeavesEverythingAsItWas) {
  writeFile(entry, "[Desktop Entry]\nName=old\n");
  writeFile(mimeapps, kForeign);
  // No update-desktop-database exists here, and this tool fails on both of its runs: the refresh
  // itself and the one after the files are put back.
  tool("update-mime-database", 1, "bad package");
  LinuxRegistrar reg(platform());
  auto r = reg.RegisterHandlers(exe);
  ASSERT_FALSE(r);
  // The message joins the tool's name, its exit status and what it printed.
  EXPECT_EQ(r.error().message(), "update-mime-database: exit status 1: bad package");
  // Undo treats the files by their past: the entry existed and gets its old text back, while the
  // package is new and is removed.
  EXPECT_EQ(readFile(entry), "[Desktop Entry]\nName=old\n");
  EXPECT_FALSE(exists(package));
  EXPECT_EQ(readFile(mimeapps), kForeign);
  EXPECT_EQ(testing::listNames(apps), std::vector<std::string>{ours});  // no temporary file
  // The caches were refreshed again for the files as they are back.
  EXPECT_EQ(log(), "update-mime-database " + home + "/.local/share/mime\n" +
                       "update-mime-database " + home + "/.local/share/mime\n");

  // The same for unregistering.
  tool("update-mime-database");
  ASSERT_TRUE(reg.RegisterHandlers(exe));
  // Now the second tool fails after the first has succeeded. The state to return to is the
  // registered one, not the old entry this test began with.
  tool("update-desktop-database", 2, "no");
  r = reg.UnregisterHandlers(exe);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "update-desktop-database: exit status 2: no");
  EXPECT_EQ(readFile(entry), desktopEntry(exe).value());
  EXPECT_EQ(readFile(package), mimePackageText);
  EXPECT_EQ(readFile(mimeapps), addHandler(kForeign));
}

TEST_F(RegistrarTest, AnUnwritableSettingsFolderUndoesTheEntry) {
  // A plain file at this path makes it impossible to place mimeapps.list below it.
  writeFile(home + "/.config", "a file where a folder should be");
  auto r = LinuxRegistrar(platform()).RegisterHandlers(exe);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message(), HasSubstr(home + "/.config"));
  EXPECT_THAT(r.error().message(), HasSubstr("not a directory"));
  EXPECT_FALSE(exists(entry));
  EXPECT_FALSE(exists(package));

  // A path the entry cannot hold: nothing is written at all.
  r = LinuxRegistrar(platform()).RegisterHandlers("/o/line\nfeed");
  ASSERT_FALSE(r);
  // This holds after both attempts, so the first one, too, must leave no folders behind, not just
  // no files.
  EXPECT_FALSE(exists(home + "/.local"));
}

TEST_F(RegistrarTest, StatusSaysWhatOpensLinksAndFiles) {
  LinuxRegistrar reg(platform());
  // When the running binary is unknown, the status is this one line and not the usual three.
  EXPECT_EQ(
      reg.RegistrationStatus(failure("cannot find executable path")),
      std::vector<std::string>{"could not locate the running binary: cannot find executable path"});
  EXPECT_EQ(reg.RegistrationStatus(exe),
            (std::vector<std::string>{
                "desktop entry: none (--register writes " + entry + ")",
                "lumatune:// links: no application is set to open them",
                ".lumamap files: not recognised (no MIME database knows *.lumamap)"}));

  // The package alone does not make the file type known: the status looks in the generated
  // database. No tool is on PATH here, so the test writes that database itself.
  ASSERT_TRUE(reg.RegisterHandlers(exe));
  // What update-mime-database would have made of the package.
  writeFile(home + "/.local/share/mime/globs2", "50:application/x-lumamap:*.lumamap\n");
  EXPECT_EQ(reg.RegistrationStatus(exe),
            (std::vector<std::string>{"desktop entry: " + entry + " (runs this binary)",
                                      "lumatune:// links: open this helper",
                                      ".lumamap files: open this helper"}));

  // The same file under another name is this binary; another file is not.
  writeFile(dir / "real/dth", "");
  makeDirs(dir / "links");
  makeSymlink(dir / "real/dth", dir / "links/a");
  makeSymlink(dir / "real/dth", dir / "links/b");
  ASSERT_TRUE(reg.RegisterHandlers(dir / "links/a"));
  // The registered path and the asked one differ as text, but both links lead to the same file.
  EXPECT_EQ(reg.RegistrationStatus(dir / "links/b").front(),
            "desktop entry: " + entry + " (runs this binary)");
  // Puts the entry for exe back, as the checks that follow expect it.
  ASSERT_TRUE(reg.RegisterHandlers(exe));

  // The entry of a copy elsewhere.
  EXPECT_EQ(
      reg.RegistrationStatus(std::string("/usr/bin/dth")),
      (std::vector<std::string>{"desktop entry: " + entry + " (runs " + exe + ", not this binary)",
                                "lumatune:// links: open " + ours + ", which runs another binary",
                                ".lumamap files: open " + ours + ", which runs another binary"}));

  // A desktop-specific list naming an installed handler comes first; an uninstalled one
  // is passed over.
  writeFile(dir / "sys/share/applications/kde/viewer.desktop", "[Desktop Entry]\n");
  // An entry in a subfolder gets its id by turning the slash into a dash, so kde/viewer.desktop is
  // kde-viewer.desktop. For links, gone.desktop is skipped and the viewer wins. For files this
  // list has no installed handler, so the search goes on to mimeapps.list.
  writeFile(home + "/.config/gnome-mimeapps.list",
            "[Default Applications]\nx-scheme-handler/lumatune=gone.desktop;kde-viewer.desktop\n"
            "application/x-lumamap=gone.desktop\n");
  // The second name, in lower case, selects gnome-mimeapps.list. The older registrar does not see
  // this variable, hence the new one below.
  env = {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}};
  EXPECT_EQ(LinuxRegistrar(platform()).RegistrationStatus(exe),
            (std::vector<std::string>{"desktop entry: " + entry + " (runs this binary)",
                                      "lumatune:// links: open kde-viewer.desktop, not this helper",
                                      ".lumamap files: open this helper"}));

  // Only an association, no default.
  writeFile(mimeapps, "[Added Associations]\napplication/x-lumamap=" + ours + ";\n");
  // The older registrar has no desktop name set, so the GNOME list plays no part here.
  EXPECT_EQ(reg.RegistrationStatus(exe).back(),
            ".lumamap files: open this helper (associated, no default is set)");

  // An entry without an Exec line names no program to compare with.
  writeFile(entry, "[Desktop Entry]\nName=x\n");
  EXPECT_EQ(reg.RegistrationStatus(exe).front(),
            "desktop entry: " + entry + " (runs nothing usable, not this binary)");
}

}  // namespace
}  // namespace dth
