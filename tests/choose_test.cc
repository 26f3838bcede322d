#include "choose.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "base/path.h"
#include "support/test_app.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::makeInstance;
using support::MemStream;
using support::ScopedTempDir;

struct FakeChooser : Chooser {
  Result<int> answer = 0;
  int calls = 0;
  std::vector<std::string> shown;
  std::vector<ChooserRow> rows;
  ChooserPrompt prompt;
  Result<int> nativeChooseFor(const std::vector<ChooserRow>& given,
                              const ChooserPrompt& said) override {
    prompt = said;
    return nativeChoose(given);
  }
  Result<int> nativeChoose(const std::vector<ChooserRow>& given) override {
    ++calls;
    rows = given;
    shown.clear();
    for (const ChooserRow& r : given) shown.push_back(r.text());
    return answer;
  }
};

const std::vector<Instance> kThree = {
    {"A", "", "/a", true},
    {"B", "Prism Launcher", "/b/.minecraft", false, "Prism Launcher"},
    {"C", "MultiMC", "/c", false, "MultiMC"},
};

class ChooseTest : public ::testing::Test, public support::TestApp {
 protected:
  ChooseTest() { app.chooser = &chooser; }
  // Answers the terminal chooser through a pseudo-terminal, as a user at a terminal does.
  Result<Instance> answerAtTerminal(const std::string& typed) {
    int master, slave;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    app.in = slave;
    auto r = consoleChoose(app, kThree);
    ::close(slave);
    ::close(master);
    return r;
  }
  FakeChooser chooser;
};

TEST_F(ChooseTest, TerminalAnswers) {
  const std::string eof = "\x04";  // the terminal's end-of-file character
  struct Case {
    std::string typed;
    int want;  // 1-based position, 0 for a cancel
  };
  const Case cases[] = {
      {"2\n", 2},
      {"+2\n", 2},
      {"02\n", 2},
      {" 2 \n", 2},
      {"\t3\r\n", 3},
      {"0\n", 0},
      {"4\n", 0},
      {"-1\n", 0},
      {"2.0\n", 0},
      {"x\n", 0},
      {"\n", 0},
      {"+-2\n", 0},
      {"99999999999999999999\n", 0},
      {"3" + eof + eof, 3},
      {eof, 0},
  };
  for (const Case& c : cases) {
    auto r = answerAtTerminal(c.typed);
    if (c.want == 0) {
      ASSERT_FALSE(r) << c.typed;
      EXPECT_TRUE(r.error().is(kErrCancelled));
    } else {
      ASSERT_TRUE(r) << c.typed;
      EXPECT_EQ(r->dir, kThree[c.want - 1].dir) << c.typed;
    }
  }
  EXPECT_EQ(out.text(), "");
}

TEST_F(ChooseTest, TerminalTextAndALongLine) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::string line = std::string(10000, ' ') + "2\n" + "3\n";  // one question only
  ASSERT_EQ(::write(p[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(p[1]);
  app.in = p[0];
  auto r = consoleChoose(app, kThree);
  ::close(p[0]);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dir, "/b/.minecraft");
  EXPECT_EQ(err.text(),
            "Several Minecraft instances have the Lumatune mod:\n"
            "  1) A\n     /a\n"
            "  2) B (Prism Launcher)\n     /b/.minecraft\n"
            "  3) C (MultiMC)\n     /c\n"
            "Which one? [1-3, or Enter to cancel] ");
}

TEST_F(ChooseTest, NativeChooserFirstTerminalOnlyWithAConsole) {
  // One instance: nobody is asked.
  auto one = chooseInstance(app, {kThree[1]});
  ASSERT_TRUE(one);
  EXPECT_EQ(chooser.calls, 0);

  chooser.answer = 2;
  EXPECT_EQ(chooseInstance(app, kThree)->dir, "/c");
  // The rows are built here, once, for whichever dialog shows them: "label — dir".
  EXPECT_EQ(chooser.shown,
            (std::vector<std::string>{"A \u2014 /a", "B (Prism Launcher) \u2014 /b/.minecraft",
                                      "C (MultiMC) \u2014 /c"}));
  // A remembered folder in no launcher's place shows no launcher.
  EXPECT_EQ(chooser.rows[0].launcher, "");
  EXPECT_EQ(chooser.prompt.title, "Dovrik Tessark Helper");
  EXPECT_EQ(chooser.rows[1].name, "B");
  EXPECT_EQ(chooser.rows[1].launcher, "Prism Launcher");
  EXPECT_EQ(chooser.rows[1].folder, "/b/.minecraft");

  for (int outside : {-1, 3}) {
    chooser.answer = outside;
    EXPECT_TRUE(chooseInstance(app, kThree).error().is(kErrCancelled));
  }

  // A cancel, however wrapped, ends it: the terminal is not asked.
  chooser.answer = failure(Error::wrapAfter("zenity: ", kErrCancelled));
  app.in = -1;
  auto cancelled = chooseInstance(app, kThree);
  EXPECT_EQ(cancelled.error().message(), "cancelled");
  EXPECT_EQ(err.text(), "");

  chooser.answer = failure("exit status 1");
  console = false;
  auto noConsole = chooseInstance(app, kThree);
  EXPECT_EQ(noConsole.error().message(), "could not show the instance chooser: exit status 1");
  EXPECT_FALSE(noConsole.error().is(kErrCancelled));

  console = true;
  int master, slave;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(::write(master, "3\n", 2), 2);
  app.in = slave;
  auto fallback = chooseInstance(app, kThree);
  ::close(slave);
  ::close(master);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->dir, "/c");
  EXPECT_THAT(err.text(), ::testing::Not(::testing::HasSubstr("exit status")));
}

// The rows every chooser shows, from one function: short names, folders from "~" with their
// end kept, and the launcher also for the last used folder.
TEST(ChooserRowsTest, TheSameRowsForEveryChooser) {
  const std::string longName(60, 'x');
  const std::vector<Instance> list = {
      {"Rhythm Battles", "", "/home/alex/.local/share/PrismLauncher/instances/RB/.minecraft", true,
       "Prism Launcher"},
      {"Odd", "", "/srv/odd", true},
      {"Minecraft", "Minecraft Launcher", "/home/alex/.minecraft", false, "Minecraft Launcher"},
      {longName, "CurseForge", "/home/alex/curseforge/minecraft/Instances/" + longName, false,
       "CurseForge"},
      {"H\u00e9ros \U0001F3B5 du rythme et de la m\u00e9lodie, \u00e9dition longue", "MultiMC",
       "/home/alexandra/x", false, "MultiMC"},
  };
  const ChooserContext context{"Beatmap 456", "/home/alex/",
                               "/home/alex/.local/share/PrismLauncher/instances/RB/.minecraft"};
  std::vector<ChooserRow> rows = chooserRows(list, context);
  ASSERT_EQ(rows.size(), list.size());
  EXPECT_EQ(rows[0].text(),
            "Rhythm Battles (Prism Launcher, last used) \u2014 "
            "~/.local/share/PrismLauncher/instances/RB/.minecraft");
  EXPECT_EQ(rows[1].text(), "Odd \u2014 /srv/odd");
  EXPECT_EQ(rows[2].text(), "Minecraft (Minecraft Launcher) \u2014 ~/.minecraft");
  // Cut to the width, on a character; the folder keeps its first element and its end.
  EXPECT_EQ(rows[3].name, std::string(kChooserNameWidth - 1, 'x') + "\u2026");
  EXPECT_EQ(rows[3].folder, "~/\u2026" + std::string(kChooserFolderWidth - 3, 'x'));
  EXPECT_EQ(rows[4].name, "H\u00e9ros \U0001F3B5 du rythme et de la m\u00e9lodie, \u00e9di\u2026");
  // Only a whole folder named like the home folder is shown from "~".
  EXPECT_EQ(rows[4].folder, "/home/alexandra/x");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].text(), chooserEntry(list[k], context).text());
  }

  EXPECT_EQ(shownFolder("/a/b/c/d/e/f/ghij", "", 12), "/a/\u2026/f/ghij");
  EXPECT_EQ(shownFolder("C:\\Users\\alex\\AppData\\Roaming\\.minecraft", "C:\\Users\\alex", 22),
            "~\\\u2026\\Roaming\\.minecraft");
  EXPECT_EQ(shortened("abc", 3), "abc");
  EXPECT_EQ(shortened("abcd", 3), "ab\u2026");

  EXPECT_EQ(chooserPrompt("Beatmap 456").title, "Beatmap 456 \u2014 Dovrik Tessark Helper");
  EXPECT_EQ(chooserPrompt("Beatmap 456").prompt,
            "Which game should Beatmap 456 go to? Only games with the Lumatune mod are listed.");
}

class PickTest : public ChooseTest {
 protected:
  PickTest() {
    platform = {"linux", home.path(), [](std::string_view) { return std::string(); }};
  }
  ScopedTempDir home;
  Platform platform;
};

TEST_F(PickTest, TheInstanceFolderAloneDecides) {
  std::string pack = home / "pack";
  makeInstance(pack + "/.minecraft");
  makeInstance(home / ".minecraft");
  makeInstance(home / "other");
  Config c;
  c.chosen = home / "other";
  c.known = {home / "other"};

  Options o;
  o.ask = true;
  o.instanceDir = home / ".minecraft";
  auto r = pickInstance(app, platform, c, o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dir, home / ".minecraft");
  EXPECT_EQ(r->launcher, "");
  EXPECT_EQ(r->label(), baseName(home.path()));
  EXPECT_EQ(chooser.calls, 0);

  // The jar must be in the folder itself: an instance folder whose jar lies in its
  // .minecraft is refused, its .minecraft accepted and named after the instance.
  o.instanceDir = pack;
  EXPECT_EQ(pickInstance(app, platform, c, o).error().message(),
            pack + " has no mods/luma_tune-*.jar");
  o.instanceDir = pack + "/.minecraft/";
  EXPECT_EQ(pickInstance(app, platform, c, o)->name, "pack");

  // Relative to the working folder.
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(home.path().c_str()), 0);
  o.instanceDir = "pack";
  auto rel = pickInstance(app, platform, c, o);
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(rel.error().message(), pack + " has no mods/luma_tune-*.jar");
}

TEST_F(PickTest, RememberedOnlyOrChooser) {
  Config c;
  Options o;
  auto none = pickInstance(app, platform, c, o);
  EXPECT_EQ(none.error().message(),
            "no Minecraft instance with the Lumatune mod was found.\n"
            "Install the mod and start the game once, or pass --instance <game folder>.");

  makeInstance(home / ".minecraft");
  EXPECT_EQ(pickInstance(app, platform, c, o)->dir, home / ".minecraft");
  o.ask = true;
  EXPECT_EQ(pickInstance(app, platform, c, o)->dir, home / ".minecraft");  // one: no question
  EXPECT_EQ(chooser.calls, 0);

  makeInstance(home / "Games/Modded");
  c.known = {home / "Games/Modded"};
  c.chosen = home / "GAMES/modded";  // other letter case
  o.ask = false;
  EXPECT_EQ(pickInstance(app, platform, c, o)->dir, home / "Games/Modded");
  EXPECT_EQ(chooser.calls, 0);

  o.ask = true;
  chooser.answer = 1;
  EXPECT_EQ(pickInstance(app, platform, c, o)->dir, home / ".minecraft");
  EXPECT_EQ(chooser.calls, 1);

  o.ask = false;
  c.chosen = home / "vanished";
  chooser.answer = 0;
  EXPECT_EQ(pickInstance(app, platform, c, o)->dir, home / "Games/Modded");
  EXPECT_EQ(chooser.calls, 2);
}

TEST_F(PickTest, TheChosenFolderIsFoundAlsoWhenTheKnownListIsFull) {
  makeInstance(home / ".minecraft");
  const std::string given = home / "given";  // once given with --instance, beyond 32 known
  makeInstance(given);
  Config c;
  for (int i = 0; i < 32; ++i) c.known.push_back(home / ("gone" + std::to_string(i)));
  c.remember(given);
  ASSERT_EQ(c.known.size(), 32u);
  auto r = pickInstance(app, platform, c, Options{});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dir, given);
  EXPECT_TRUE(r->remembered);
  EXPECT_EQ(chooser.calls, 0);
}

TEST_F(PickTest, CaseTwinsMatchTheChosenFolderExactlyFirst) {
  const std::string prism = home / ".local/share/PrismLauncher/instances";
  makeInstance(prism + "/Fabric");
  makeInstance(prism + "/fabric");
  makeInstance(prism + "/Other");
  support::makeDirs(prism + "/OTHER");  // another folder, without the mod
  // What a case-insensitive volume shows: another spelling of the same folder.
  support::makeSymlink(prism + "/fabric", prism + "/FABRIC");
  struct Case {
    std::string chosen, want;  // want "": the chooser asks
  };
  const Case cases[] = {
      {prism + "/fabric", prism + "/fabric"},
      {prism + "/Fabric", prism + "/Fabric"},
      // The same folder as fabric, listed once, under the remembered spelling.
      {prism + "/FABRIC", prism + "/FABRIC"},
      {prism + "/OTHER", ""},
      // A folder that cannot be asked keeps letter case out of it: the first in the list.
      {prism + "/FaBrIc", prism + "/Fabric"},
  };
  for (const Case& k : cases) {
    Config c;
    c.chosen = k.chosen;
    chooser.calls = 0;
    chooser.answer = 2;
    auto r = pickInstance(app, platform, c, Options{});
    ASSERT_TRUE(r) << k.chosen;
    if (k.want.empty()) {
      EXPECT_EQ(chooser.calls, 1) << k.chosen;
    } else {
      EXPECT_EQ(r->dir, k.want) << k.chosen;
      EXPECT_EQ(chooser.calls, 0) << k.chosen;
    }
  }
}

TEST_F(ChooseTest, TerminalShowsNamesThatCouldChangeTheTerminalQuoted) {
  const std::vector<Instance> list = {
      {"Fine Über", "Prism Launcher", "/g/Fine Über", false},
      {"]0;pwned", "", "/g/[2J", false},
      {"two\n  3) fake", "", "/g/two\n  3) fake", true},
      {"bad\xff", "MultiMC", "/g/bad\xff", false},
  };
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ::close(p[1]);
  app.in = p[0];
  EXPECT_TRUE(consoleChoose(app, list).error().is(kErrCancelled));
  ::close(p[0]);
  EXPECT_EQ(err.text(),
            "Several Minecraft instances have the Lumatune mod:\n"
            "  1) Fine Über (Prism Launcher)\n     /g/Fine Über\n"
            "  2) \"\\u001b]0;pwned\\a\"\n     \"/g/\\u001b[2J\"\n"
            "  3) \"two\\n  3) fake\"\n     \"/g/two\\n  3) fake\"\n"
            "  4) \"bad\\xff\" (MultiMC)\n     \"/g/bad\\xff\"\n"
            "Which one? [1-4, or Enter to cancel] ");
}

}  // namespace
}  // namespace dth
