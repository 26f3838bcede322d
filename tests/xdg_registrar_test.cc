#include "xdg_registrar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>

#include "base/environ.h"
#include "base/path.h"
#include "base/process.h"
#include "support/mimeapps_texts.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::exists;
using support::kForeign;
using support::kFresh;
using support::makeDirs;
using support::makeSymlink;
using support::readFile;
using support::ScopedTempDir;
using support::writeFile;
using support::writeScript;
using ::testing::HasSubstr;

const std::string ours = kDesktopFileId;

// The registrar in a scratch home.
class RegistrarTest : public ::testing::Test {
 protected:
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
    for (const auto& [k, v] : env) vars[k] = v;
    return {"linux", home, [vars](std::string_view name) {
              auto it = vars.find(std::string(name));
              return it == vars.end() ? std::string() : it->second;
            }};
  }
  // A cache tool that logs its call and ends with `status`.
  void tool(const std::string& name, int status = 0, const std::string& says = "") {
    writeScript(dir / ("bin/" + name), "echo \"" + name + " $*\" >> '" + (dir / "tools.log") +
                                           "'\necho '" + says + "'\nexit " +
                                           std::to_string(status) + "\n");
  }
  std::string log() const { return exists(dir / "tools.log") ? readFile(dir / "tools.log") : ""; }

  ScopedTempDir dir;
  std::string home = dir / "home";
  std::string apps = home + "/.local/share/applications";
  std::string entry = apps + "/" + ours;
  std::string package = home + "/.local/share/mime/packages/dovrik-tessark-helper.xml";
  std::string mimeapps = home + "/.config/mimeapps.list";
  std::map<std::string, std::string> env;
  const std::string exe = "/opt/My Apps/dth";
};

TEST_F(RegistrarTest, RegisterTwiceThenUnregister) {
  tool("update-mime-database");
  tool("update-desktop-database");
  XdgRegistrar reg(platform());
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(reg.registerHandlers(exe));
    EXPECT_EQ(readFile(entry), desktopEntry(exe).value());
    EXPECT_EQ(readFile(apps + "/" + kChooseDesktopFileId), chooseDesktopEntry(exe).value());
    EXPECT_EQ(readFile(package), kMimePackageText);
    EXPECT_EQ(readFile(mimeapps), kFresh);
    EXPECT_EQ(support::fileMode(entry), 0644u & ~0022u);
  }
  // The XDG base folders it had to make are the user's alone; its own folders are 0755.
  for (const std::string& base : {home + "/.local", home + "/.local/share", home + "/.config"})
    EXPECT_EQ(support::fileMode(base), 0700u & ~0022u) << base;
  EXPECT_EQ(support::fileMode(apps), 0755u & ~0022u);
  EXPECT_EQ(log(), "update-mime-database " + home + "/.local/share/mime\n" +
                       "update-desktop-database -q " + apps + "\n" + "update-mime-database " +
                       home + "/.local/share/mime\n" + "update-desktop-database -q " + apps + "\n");

  ::unlink((dir / "tools.log").c_str());
  ASSERT_TRUE(reg.unregisterHandlers(exe));
  EXPECT_FALSE(exists(entry));
  EXPECT_FALSE(exists(apps + "/" + kChooseDesktopFileId));
  EXPECT_FALSE(exists(package));
  EXPECT_FALSE(exists(mimeapps));
  EXPECT_EQ(log(), "update-mime-database " + home + "/.local/share/mime\n" +
                       "update-desktop-database -q " + apps + "\n");
  // Nothing left to remove is no failure.
  EXPECT_TRUE(reg.unregisterHandlers(exe));
}

// A --register or --unregister killed before its rename left its temporary file; the next
// one removes it from both folders it writes, and nothing else that only looks like one.
TEST_F(RegistrarTest, RemovesTheTemporaryFilesOfKilledRuns) {
  tool("update-mime-database");
  tool("update-desktop-database");
  const std::string packages = home + "/.local/share/mime/packages";
  XdgRegistrar reg(platform());
  for (bool doRegister : {true, false}) {
    for (const std::string& d : {apps, packages}) {
      writeFile(d + "/.dovrik-helper-00112233445566ff.tmp", "cut short");
      writeFile(d + "/.dovrik-helper-00112233445566FF.tmp", "not ours");
    }
    ASSERT_TRUE(doRegister ? reg.registerHandlers(exe) : reg.unregisterHandlers(exe));
    for (const std::string& d : {apps, packages}) {
      EXPECT_FALSE(exists(d + "/.dovrik-helper-00112233445566ff.tmp")) << d << " " << doRegister;
      EXPECT_TRUE(exists(d + "/.dovrik-helper-00112233445566FF.tmp")) << d << " " << doRegister;
    }
  }
}

TEST_F(RegistrarTest, ForeignLinesAndALinkedListSurvive) {
  // mimeapps.list kept in a dotfiles folder and linked into place.
  writeFile(dir / "dotfiles/mimeapps.list", kForeign, 0600);
  makeDirs(home + "/.config");
  makeSymlink(dir / "dotfiles/mimeapps.list", mimeapps);
  XdgRegistrar reg(platform());  // no cache tools: nothing to refresh
  ASSERT_TRUE(reg.registerHandlers(exe));
  EXPECT_EQ(readFile(mimeapps), addHandler(kForeign, helperHandler()));
  EXPECT_EQ(support::fileMode(dir / "dotfiles/mimeapps.list"), 0600u);
  ASSERT_TRUE(reg.unregisterHandlers(exe));
  struct stat st;
  ASSERT_EQ(::lstat(mimeapps.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile(dir / "dotfiles/mimeapps.list"), kForeign);
  EXPECT_EQ(log(), "");
}

TEST_F(RegistrarTest, XdgFoldersAndNoHome) {
  env = {{"XDG_DATA_HOME", dir / "data"}, {"XDG_CONFIG_HOME", dir / "config"}};
  ASSERT_TRUE(XdgRegistrar(platform()).registerHandlers(exe));
  EXPECT_TRUE(exists(dir / ("data/applications/" + ours)));
  EXPECT_TRUE(exists(dir / "data/mime/packages/dovrik-tessark-helper.xml"));
  EXPECT_EQ(readFile(dir / "config/mimeapps.list"), kFresh);
  EXPECT_FALSE(exists(home));

  // A relative value is no base folder: the home folder's default is used.
  env = {{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}};
  auto paths = desktopPaths(platform()).value();
  EXPECT_EQ(paths.desktopFile, entry);
  EXPECT_EQ(paths.mimeappsList, mimeapps);

  home = "";
  EXPECT_EQ(XdgRegistrar(platform()).registerHandlers(exe).error().message(), "no home directory");
}

TEST_F(RegistrarTest, AFailingStepLeavesEverythingAsItWas) {
  writeFile(entry, "[Desktop Entry]\nName=old\n");
  writeFile(mimeapps, kForeign);
  support::makeDirs(home + "/.local/share/mime");  // where earlier caches live
  tool("update-mime-database", 1, "bad package");
  XdgRegistrar reg(platform());
  auto r = reg.registerHandlers(exe);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "update-mime-database: exit status 1: bad package");
  EXPECT_EQ(readFile(entry), "[Desktop Entry]\nName=old\n");
  EXPECT_FALSE(exists(package));
  EXPECT_FALSE(exists(home + "/.local/share/mime/packages"));  // made by the failed run
  EXPECT_EQ(readFile(mimeapps), kForeign);
  EXPECT_EQ(support::listNames(apps), std::vector<std::string>{ours});  // no temporary file
  // The caches were refreshed again for the files as they are back.
  EXPECT_EQ(log(), "update-mime-database " + home + "/.local/share/mime\n" +
                       "update-mime-database " + home + "/.local/share/mime\n");

  // The same for unregistering.
  tool("update-mime-database");
  ASSERT_TRUE(reg.registerHandlers(exe));
  tool("update-desktop-database", 2, "no");
  r = reg.unregisterHandlers(exe);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "update-desktop-database: exit status 2: no");
  EXPECT_EQ(readFile(entry), desktopEntry(exe).value());
  EXPECT_EQ(readFile(package), kMimePackageText);
  EXPECT_EQ(readFile(mimeapps), addHandler(kForeign, helperHandler()));
}

TEST_F(RegistrarTest, AnUnwritableSettingsFolderUndoesTheEntry) {
  writeFile(home + "/.config", "a file where a folder should be");
  auto r = XdgRegistrar(platform()).registerHandlers(exe);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message(), HasSubstr(home + "/.config"));
  EXPECT_THAT(r.error().message(), HasSubstr("not a directory"));
  EXPECT_FALSE(exists(entry));
  EXPECT_FALSE(exists(package));

  // A path the entry cannot hold: nothing is written at all.
  r = XdgRegistrar(platform()).registerHandlers("/o/line\nfeed");
  ASSERT_FALSE(r);
  EXPECT_FALSE(exists(home + "/.local"));
}

using support::snapshot;

// The files registration reads are the user's: only regular files of at most 1 MiB are
// read or replaced, through links; anything else fails the run and changes nothing.
TEST_F(RegistrarTest, OnlySmallRegularFilesAreReadOrReplaced) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* says;
  };
  const Case cases[] = {
      {"a link to /dev/null", [](const std::string& p) { makeSymlink("/dev/null", p); },
       "not a regular file"},
      {"a link to /dev/zero", [](const std::string& p) { makeSymlink("/dev/zero", p); },
       "not a regular file"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "not a regular file"},
      {"a folder", [](const std::string& p) { makeDirs(p); }, "not a regular file"},
      {"a file of 1 MiB and a byte",
       [](const std::string& p) { writeFile(p, std::string((1 << 20) + 1, '#')); },
       "larger than 1 MiB"},
  };
  for (const std::string& path : {mimeapps, entry, package}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(path + " as " + c.what);
      std::filesystem::remove_all(home);
      makeDirs(parentPath(path));
      c.make(path);
      const auto before = snapshot(home);
      XdgRegistrar reg(platform());
      for (bool doRegister : {true, false}) {
        auto r = doRegister ? reg.registerHandlers(exe) : reg.unregisterHandlers(exe);
        ASSERT_FALSE(r);
        EXPECT_THAT(r.error().message(), HasSubstr(c.says));
        EXPECT_EQ(snapshot(home), before);
      }
      EXPECT_EQ(reg.registrationStatus(exe).size(), 3u);  // never stuck, never exhausted
    }
  }

  // A file kept in a dotfiles folder is written there; the link stays.
  std::filesystem::remove_all(home);
  writeFile(dir / "dotfiles/entry.desktop", "[Desktop Entry]\nName=old\n");
  makeDirs(apps);
  makeSymlink(dir / "dotfiles/entry.desktop", entry);
  ASSERT_TRUE(XdgRegistrar(platform()).registerHandlers(exe));
  EXPECT_EQ(readFile(dir / "dotfiles/entry.desktop"), desktopEntry(exe).value());
  struct stat st;
  ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Registering then unregistering gives the user's list back byte for byte, and deletes
// no file that registering did not make.
TEST_F(RegistrarTest, UnregisterGivesBackTheListItFound) {
  const std::string lists[] = {
      "[Default Applications]\ntext/html=firefox.desktop\n\n",
      "[Default Applications]\n",
      "[Default Applications]\nx-scheme-handler/lumatune=\n",
      "[Added Associations]\ntext/html=firefox.desktop;",
      "\n",
  };
  XdgRegistrar reg(platform());
  for (const std::string& list : lists) {
    writeFile(mimeapps, list);
    ASSERT_TRUE(reg.registerHandlers(exe));
    ASSERT_TRUE(reg.unregisterHandlers(exe));
    EXPECT_EQ(readFile(mimeapps), list);
  }
  // Lists the edit cannot undo by itself: a user's empty list, associations the user had
  // removed, this program named by hand. The record beside the entry gives them back.
  const std::string recorded[] = {
      "",
      "[Removed Associations]\nx-scheme-handler/lumatune=" + ours + ";\n",
      "[Removed Associations]\napplication/x-lumamap=other.desktop;" + ours +
          ";\n\n[Default Applications]\ntext/html=firefox.desktop\n",
      "[Added Associations]\nx-scheme-handler/lumatune=other.desktop;" + ours + ";\n",
  };
  for (const std::string& list : recorded) {
    writeFile(mimeapps, list);
    ASSERT_TRUE(reg.registerHandlers(exe));
    ASSERT_TRUE(reg.registerHandlers(exe));  // again: the record of the first stays
    ASSERT_TRUE(reg.unregisterHandlers(exe));
    EXPECT_TRUE(exists(mimeapps)) << list;
    EXPECT_EQ(readFile(mimeapps), list);
    EXPECT_EQ(support::listNames(apps), std::vector<std::string>{}) << list;
  }
  // A list changed since registering is edited: the user's new line stays, and what the
  // edit took from the groups comes back.
  writeFile(mimeapps, recorded[1]);
  ASSERT_TRUE(reg.registerHandlers(exe));
  writeFile(mimeapps, readFile(mimeapps) + "[Default Applications]\ntext/plain=gedit.desktop\n");
  ASSERT_TRUE(reg.unregisterHandlers(exe));
  EXPECT_EQ(keyValue(readFile(mimeapps), kRemovedGroup, kLinkMimeType), ours + ";");
  EXPECT_EQ(keyValue(readFile(mimeapps), kDefaultGroup, "text/plain"), "gedit.desktop");
  EXPECT_EQ(keyValue(readFile(mimeapps), kDefaultGroup, kLinkMimeType), std::nullopt);
  // An empty list kept elsewhere and linked into place stays, and so does its link.
  std::filesystem::remove(mimeapps);
  writeFile(dir / "dotfiles/mimeapps.list", "");
  makeSymlink(dir / "dotfiles/mimeapps.list", mimeapps);
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(reg.registerHandlers(exe));
    EXPECT_EQ(readFile(dir / "dotfiles/mimeapps.list"), kFresh);
    ASSERT_TRUE(reg.unregisterHandlers(exe));
    EXPECT_EQ(readFile(mimeapps), "");
  }
}

// A desktop-specific list read before mimeapps.list decides for the desktop: registering
// against another installed handler there fails, names that list and changes nothing.
TEST_F(RegistrarTest, ADesktopListThatStillWinsFailsTheRegistration) {
  writeFile(dir / "sys/share/applications/viewer.desktop", "[Desktop Entry]\n");
  const std::string gnome = home + "/.config/gnome-mimeapps.list";
  writeFile(gnome, "[Default Applications]\nx-scheme-handler/lumatune=viewer.desktop\n");
  writeFile(mimeapps, kForeign);
  env = {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}};
  tool("update-mime-database");
  XdgRegistrar reg(platform());
  const auto before = snapshot(home);
  auto r = reg.registerHandlers(exe);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "x-scheme-handler/lumatune would still open viewer.desktop: " + gnome +
                " names it first; remove that line there and register again");
  EXPECT_EQ(snapshot(home), before);
  EXPECT_EQ(log(), "");
  EXPECT_EQ(reg.registrationStatus(exe).end()[-2],
            "lumatune:// links: open viewer.desktop, not this helper");

  // Another desktop's list, or one naming nothing installed, decides nothing here.
  for (const char* desktop : {"KDE", "GNOME"}) {
    env = {{"XDG_CURRENT_DESKTOP", desktop}};
    if (std::string(desktop) == "GNOME") {
      writeFile(gnome, "[Default Applications]\nx-scheme-handler/lumatune=gone.desktop\n");
    }
    XdgRegistrar other(platform());
    ASSERT_TRUE(other.registerHandlers(exe)) << desktop;
    EXPECT_EQ(other.registrationStatus(exe).end()[-2], "lumatune:// links: open this helper");
    ASSERT_TRUE(other.unregisterHandlers(exe));
    EXPECT_EQ(readFile(mimeapps), kForeign);
  }
}

TEST_F(RegistrarTest, StatusSaysWhatOpensLinksAndFiles) {
  XdgRegistrar reg(platform());
  // The fixture's program is nowhere on this machine.
  const std::string gone = "registered program: " + exe +
                           " is missing; the desktop hides the entry: run --register again";
  EXPECT_EQ(
      reg.registrationStatus(failure("cannot find executable path")),
      std::vector<std::string>{"could not locate the running binary: cannot find executable path"});
  EXPECT_EQ(reg.registrationStatus(exe),
            (std::vector<std::string>{
                "desktop entry: none (--register writes " + entry + ")",
                "lumatune:// links: no application is set to open them",
                ".lumamap files: not recognised (no MIME database knows *.lumamap)"}));

  ASSERT_TRUE(reg.registerHandlers(exe));
  // What update-mime-database would have made of the package.
  writeFile(home + "/.local/share/mime/globs2", "50:application/x-lumamap:*.lumamap\n");
  EXPECT_EQ(reg.registrationStatus(exe),
            (std::vector<std::string>{"desktop entry: " + entry + " (runs this binary)", gone,
                                      "lumatune:// links: open this helper",
                                      ".lumamap files: open this helper"}));

  // The same file under another name is this binary; another file is not.
  writeFile(dir / "real/dth", "");
  makeDirs(dir / "links");
  makeSymlink(dir / "real/dth", dir / "links/a");
  makeSymlink(dir / "real/dth", dir / "links/b");
  ASSERT_TRUE(reg.registerHandlers(dir / "links/a"));
  EXPECT_EQ(reg.registrationStatus(dir / "links/b").front(),
            "desktop entry: " + entry + " (runs this binary)");
  ASSERT_TRUE(reg.registerHandlers(exe));

  // The entry of a copy elsewhere.
  EXPECT_EQ(reg.registrationStatus(std::string("/usr/bin/dth")),
            (std::vector<std::string>{
                "desktop entry: " + entry + " (runs " + exe + ", not this binary)", gone,
                "lumatune:// links: open " + ours + ", which runs another binary",
                ".lumamap files: open " + ours + ", which runs another binary"}));

  // A desktop-specific list naming an installed handler comes first; an uninstalled one
  // is passed over.
  writeFile(dir / "sys/share/applications/kde/viewer.desktop", "[Desktop Entry]\n");
  writeFile(home + "/.config/gnome-mimeapps.list",
            "[Default Applications]\nx-scheme-handler/lumatune=gone.desktop;kde-viewer.desktop\n"
            "application/x-lumamap=gone.desktop\n");
  env = {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}};
  EXPECT_EQ(XdgRegistrar(platform()).registrationStatus(exe),
            (std::vector<std::string>{"desktop entry: " + entry + " (runs this binary)", gone,
                                      "lumatune:// links: open kde-viewer.desktop, not this helper",
                                      ".lumamap files: open this helper"}));

  // Only an association, no default.
  writeFile(mimeapps, "[Added Associations]\napplication/x-lumamap=" + ours + ";\n");
  EXPECT_EQ(reg.registrationStatus(exe).back(),
            ".lumamap files: open this helper (associated, no default is set)");

  writeFile(entry, "[Desktop Entry]\nName=x\n");
  EXPECT_EQ(reg.registrationStatus(exe).front(),
            "desktop entry: " + entry + " (runs nothing usable, not this binary)");
}

TEST_F(RegistrarTest, StatusSaysWhetherTheRegisteredProgramCanRun) {
  writeScript(dir / "prog/ok", "exit 0\n");
  writeScript(dir / "prog/a\\b", "exit 0\n");
  writeFile(dir / "prog/plain", "");
  makeDirs(dir / "prog/folder");
  writeScript(dir / "bin/on-path", "exit 0\n");
  const std::string hides = "; the desktop hides the entry: run --register again";
  struct Case {
    std::string tryExec;  // the TryExec line's value; none when empty
    std::string exec;     // the Exec line's program
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {dir / "prog/ok",
       dir / "prog/ok",
       {"registered program: " + (dir / "prog/ok") + " (present and executable)"}},
      {dir / "prog/gone",
       dir / "prog/gone",
       {"registered program: " + (dir / "prog/gone") + " is missing" + hides}},
      {dir / "prog/plain",
       dir / "prog/plain",
       {"registered program: " + (dir / "prog/plain") + " is not executable" + hides}},
      {"",
       dir / "prog/folder",
       {"registered program: " + (dir / "prog/folder") + " is not executable" + hides}},
      // A backslash is written twice in the entry, as the key-file rules say, and read back once.
      {dir / "prog/a\\\\b",
       "\"" + (dir / "prog/a\\\\\\\\b") + "\"",
       {"registered program: " + (dir / "prog/a\\b") + " (present and executable)"}},
      // TryExec naming another program, or a name looked up on PATH, is checked as well.
      {"on-path",
       dir / "prog/ok",
       {"registered program: " + (dir / "prog/ok") + " (present and executable)",
        "registered program: " + (dir / "bin/on-path") + " (present and executable)"}},
      {"nowhere",
       dir / "prog/ok",
       {"registered program: " + (dir / "prog/ok") + " (present and executable)",
        "registered program: nowhere is not on PATH" + hides}},
  };
  for (const Case& c : cases) {
    writeFile(entry, "[Desktop Entry]\nType=Application\n" +
                         (c.tryExec.empty() ? "" : "TryExec=" + c.tryExec + "\n") +
                         "Exec=" + c.exec + " --from-desktop %u\n");
    std::vector<std::string> lines = XdgRegistrar(platform()).registrationStatus(exe);
    ASSERT_EQ(lines.size(), 3 + c.want.size()) << c.exec;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 2), c.want) << c.exec;
  }

  // Without an entry of the user's, the system's entry is the one the desktop finds.
  ::unlink(entry.c_str());
  writeFile(dir / "sys/share/applications/" + ours,
            "[Desktop Entry]\nExec=" + (dir / "prog/gone") + " --from-desktop %u\n");
  EXPECT_EQ(XdgRegistrar(platform()).registrationStatus(exe)[1],
            "registered program: " + (dir / "prog/gone") + " is missing, named by " +
                (dir / "sys/share/applications/" + ours) + hides);
}

}  // namespace
}  // namespace dth
