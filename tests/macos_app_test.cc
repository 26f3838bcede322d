#include "macos_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_objc.h"
#include "support/test_support.h"

namespace dth {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::vector<ChooserRow> kTwo = {{"A", "", "/a"}, {"B", "", "/b"}};

// App mode over the fake runtime: each run and each start with nothing to open is recorded,
// in the world's log too, so it shows among the messages.
struct Fixture {
  fakeobjc::World world;
  AppModeSettings settings;
  std::vector<std::string> runs;
  int depth = 0;  // runs on the stack: more than one is a run inside another
  std::function<void(const std::string&)> duringRun;

  Fixture() {
    settings.idleTime = milliseconds(300);
    settings.runItem = [this](const std::string& item) {
      EXPECT_EQ(++depth, 1) << "a run started inside another: " << item;
      EXPECT_GT(world.poolDepth, 0) << "a run outside an autorelease pool";
      runs.push_back(item);
      world.log.push_back("run " + item);
      if (duringRun) duringRun(item);
      --depth;
    };
    settings.noItem = [this] {
      runs.push_back("(nothing to open)");
      world.log.push_back("no item");
    };
  }
  Status run() { return runAppMode(fakeobjc::kRuntime, settings); }
  ObjcId app() { return world.singleton("NSApplication"); }
  void terminate() {
    fakeobjc::kRuntime.sendObject(app(), fakeobjc::kRuntime.registerName("terminate:"), nullptr);
  }
};

// Links and files that arrive while a run shows its chooser (the modal loop takes the
// events) wait, and run afterwards in the order they came, each in this process.
TEST(AppModeTest, ArrivalsDuringAWindowQueueAndRunInOrder) {
  Fixture f;
  MacosDialogs dialogs(fakeobjc::loader());
  f.duringRun = [&](const std::string& item) {
    if (item != "lumatune://install/1") return;
    f.world.duringModal = [&] {
      f.world.duringModal = nullptr;
      f.world.openUrls({{"lumatune://install/2"}, {"/Users/a/My Maps/x y.lumamap", true}});
      f.world.openUrls({{"https://host/beatmapsets/3"}});
    };
    EXPECT_TRUE(dialogs.nativeChoose(kTwo));
    EXPECT_EQ(f.runs.size(), 1u) << "an arrival ran inside the chooser";
  };
  f.world.at(milliseconds(0), [&] { f.world.openUrls({{"lumatune://install/1"}}); });
  ASSERT_TRUE(f.run());

  EXPECT_TRUE(f.world.terminated);
  EXPECT_FALSE(f.world.stalled);
  EXPECT_THAT(f.runs, ElementsAre("lumatune://install/1", "lumatune://install/2",
                                  "/Users/a/My Maps/x y.lumamap", "https://host/beatmapsets/3"));
  // Set up inside an autorelease pool; the delegate is the application's; one pool per run.
  EXPECT_EQ(f.world.poolDepth, 0);
  EXPECT_EQ(f.world.maxPoolDepth, 2);  // a run's pool, and the chooser's inside it
  EXPECT_THAT(f.world.lines("NSApplication setDelegate:"),
              ElementsAre("NSApplication setDelegate: DovrikTessarkHelperAppDelegate"));
  // Event-driven: nothing repeats on a timer.
  EXPECT_THAT(f.world.lines("NSTimer"), IsEmpty());
  // The handler only queues: the run comes from the run loop, by a perform of drain:.
  const auto& log = f.world.log;
  auto opened = std::find(log.begin(), log.end(), "event openURLs");
  auto firstRun = std::find(log.begin(), log.end(), "run lumatune://install/1");
  ASSERT_NE(opened, log.end());
  EXPECT_LT(std::find(log.begin(), log.end(), "event openURLs handled"), firstRun);
  EXPECT_TRUE(std::find(opened, firstRun,
                        "DovrikTessarkHelperAppDelegate performSelector:withObject:afterDelay: "
                        "drain: nil 0") != firstRun);
}

// The app quits the idle time after its queue empties, measured from the end of the last
// run; an item within that time is taken and starts the wait again.
TEST(AppModeTest, QuitsTheIdleTimeAfterTheLastRun) {
  Fixture f;
  std::chrono::steady_clock::time_point firstEnd{}, secondEnd{};
  f.duringRun = [&](const std::string& item) {
    f.world.now += milliseconds(1000);  // a run that takes a second
    (item == "lumatune://install/1" ? firstEnd : secondEnd) = f.world.now;
    if (item == "lumatune://install/1") {
      f.world.at(milliseconds(250), [&] {
        EXPECT_FALSE(f.world.terminated);
        f.world.openUrls({{"lumatune://install/2"}});
      });
    }
  };
  f.world.at(milliseconds(0), [&] { f.world.openUrls({{"lumatune://install/1"}}); });
  ASSERT_TRUE(f.run());
  ASSERT_TRUE(f.world.terminated);
  EXPECT_THAT(f.runs, ElementsAre("lumatune://install/1", "lumatune://install/2"));
  EXPECT_EQ(f.world.terminatedAt - secondEnd, milliseconds(300));
  EXPECT_EQ(secondEnd - firstEnd, milliseconds(1250));
  // Each idle wait replaces the one before.
  for (std::size_t k = 0; k < f.world.log.size(); ++k) {
    if (f.world.log[k].ends_with("afterDelay: idle: nil 300")) {
      ASSERT_GT(k, 0u);
      EXPECT_EQ(f.world.log[k - 1],
                "NSObject cancelPreviousPerformRequestsWithTarget:selector:object: "
                "DovrikTessarkHelperAppDelegate idle: nil");
    }
  }
}

// A quit asked for while items wait (the system's, or the idle one racing an arrival) is
// cancelled; the items are delivered, and the app quits once idle.
TEST(AppModeTest, TerminationIsCancelledWhileItemsWait) {
  Fixture f;
  f.duringRun = [&](const std::string& item) {
    if (item != "lumatune://install/1") return;
    f.world.openUrls({{"lumatune://install/2"}});
    f.terminate();
    EXPECT_FALSE(f.world.terminated);
  };
  f.world.at(milliseconds(0), [&] { f.world.openUrls({{"lumatune://install/1"}}); });
  ASSERT_TRUE(f.run());
  EXPECT_THAT(f.runs, ElementsAre("lumatune://install/1", "lumatune://install/2"));
  EXPECT_THAT(f.world.lines("reply"), ElementsAre("reply 0", "reply 1"));
  EXPECT_TRUE(f.world.terminated);

  // Between runs: an item waits in the queue when the quit comes.
  Fixture g;
  g.world.at(milliseconds(0), [&] {
    g.world.openUrls({{"lumatune://install/1"}});
    g.terminate();
  });
  ASSERT_TRUE(g.run());
  EXPECT_THAT(g.runs, ElementsAre("lumatune://install/1"));
  EXPECT_THAT(g.world.lines("reply"), ElementsAre("reply 0", "reply 1"));
}

TEST(AppModeTest, AStartWithNothingToOpen) {
  // The system's open-application event: the first open, once, then the idle quit.
  Fixture f;
  f.world.at(milliseconds(0), [&] { f.world.openApplication(); });
  ASSERT_TRUE(f.run());
  EXPECT_THAT(f.runs, ElementsAre("(nothing to open)"));
  EXPECT_TRUE(f.world.terminated);

  // No start event at all (not started by LaunchServices): the same, after the idle time.
  Fixture g;
  ASSERT_TRUE(g.run());
  EXPECT_THAT(g.runs, ElementsAre("(nothing to open)"));
  EXPECT_EQ(g.world.terminatedAt - std::chrono::steady_clock::time_point{}, milliseconds(600));

  // A link as the start: only the link.
  Fixture h;
  h.world.at(milliseconds(0), [&] { h.world.openUrls({{"lumatune://install/1"}}); });
  ASSERT_TRUE(h.run());
  EXPECT_THAT(h.runs, ElementsAre("lumatune://install/1"));
}

TEST(AppModeTest, WithoutAnApplicationNothingRuns) {
  Fixture f;
  f.world.missing = {"NSApplication"};
  Status s = f.run();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "app mode: no NSApplication");
  EXPECT_EQ(f.world.poolDepth, 0);

  Fixture g;
  g.world.missing = {"NSObject"};
  s = g.run();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "app mode: cannot define the application delegate");
}

// The first open in its three states, through the app's own alerts.
struct FirstOpenFixture {
  fakeobjc::World world;
  MacosDialogs dialogs{fakeobjc::loader()};
  Result<DefaultHandler> now = DefaultHandler{};
  Status registered;
  int registrations = 0;

  FirstOpen make() {
    return FirstOpen({[this] { return now; },
                      [this] {
                        ++registrations;
                        if (registered) now = DefaultHandler{DefaultHandler::Kind::ThisApp, ""};
                        return registered;
                      },
                      [](const std::string& id) { return "Player (" + id + ")"; }, &dialogs});
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const std::string& l : world.log) {
      for (const char* p : {"NSAlert setMessageText: ", "NSAlert setInformativeText: ",
                            "NSAlert addButtonWithTitle: "}) {
        if (l.starts_with(p)) t.push_back(l.substr(std::string(p).size()));
      }
    }
    return t;
  }
};

TEST(FirstOpenTest, NoDefaultYetRegistersAndSaysSo) {
  FirstOpenFixture f;
  f.make().open();
  EXPECT_EQ(f.registrations, 1);
  EXPECT_THAT(f.texts(), ElementsAre("\"Dovrik Tessark Helper is ready\"",
                                     "\"It now opens lumatune:// links and .lumamap files. Open "
                                     "one to send a beatmap to Lumatune.\"",
                                     "\"OK\""));

  FirstOpenFixture failing;
  failing.registered = failure("lsregister: exit status 1: no");
  failing.make().open();
  EXPECT_THAT(failing.texts(),
              ElementsAre("\"Dovrik Tessark Helper\"",
                          "\"could not make Dovrik Tessark Helper open lumatune:// links and "
                          ".lumamap files: lsregister: exit status 1: no\"",
                          "\"OK\""));
}

TEST(FirstOpenTest, AlreadyTheDefaultLetsThePlayerChooseTheGame) {
  FirstOpenFixture f;
  f.now = DefaultHandler{DefaultHandler::Kind::ThisApp, ""};
  f.make().open();
  EXPECT_EQ(f.registrations, 0);
  EXPECT_THAT(f.texts(), ElementsAre("\"Dovrik Tessark Helper is ready\"",
                                     "\"" + std::string(kOpenHint) + "\"", "\"OK\""));

  // Wired to the chooser, that is what a double-click shows, and nothing else.
  FirstOpenFixture wired;
  wired.now = DefaultHandler{DefaultHandler::Kind::ThisApp, ""};
  int chosen = 0;
  FirstOpen::Parts parts{[&] { return wired.now; }, [] { return Status(); },
                         [](const std::string& id) { return id; }, &wired.dialogs,
                         [&] { ++chosen; }};
  FirstOpen(parts).open();
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(wired.registrations, 0);
  EXPECT_TRUE(wired.texts().empty());
}

TEST(FirstOpenTest, AnotherAppIsNamedAndTheAnswerKept) {
  const std::vector<std::string> question = {
      "\"Player (com.example.player) opens lumatune:// links and .lumamap files now.\"",
      "\"Open them with Dovrik Tessark Helper instead?\"", "\"Use Dovrik Tessark Helper\"",
      "\"Keep Player (com.example.player)\""};
  {
    SCOPED_TRACE("yes");
    FirstOpenFixture f;
    f.now = DefaultHandler{DefaultHandler::Kind::OtherApp, "com.example.player"};
    f.world.modalAnswers = {1000};
    f.make().open();
    EXPECT_EQ(f.registrations, 1);
    std::vector<std::string> texts = f.texts();
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4), question);
    EXPECT_EQ(texts[4], "\"Dovrik Tessark Helper is ready\"");
  }
  {
    SCOPED_TRACE("no, then opened again in the same process");
    FirstOpenFixture f;
    f.now = DefaultHandler{DefaultHandler::Kind::OtherApp, "com.example.player"};
    f.world.modalAnswers = {1001};
    FirstOpen first = f.make();
    first.open();
    EXPECT_EQ(f.registrations, 0);
    EXPECT_EQ(f.texts(), question);
    f.world.log.clear();
    first.open();  // not asked again
    EXPECT_EQ(f.registrations, 0);
    EXPECT_THAT(f.texts(), ElementsAre("\"Dovrik Tessark Helper\"",
                                       "\"" + std::string(kOpenHint) + "\"", "\"OK\""));
    // A new process asks again.
    f.world.log.clear();
    f.world.modalAnswers = {1000};
    f.make().open();
    EXPECT_EQ(f.registrations, 1);
  }
  {
    SCOPED_TRACE("LaunchServices not there");
    FirstOpenFixture f;
    f.now = failure("load CoreFoundation: not here");
    f.make().open();
    EXPECT_THAT(f.texts(), ElementsAre("\"Dovrik Tessark Helper\"",
                                       "\"load CoreFoundation: not here\"", "\"OK\""));
  }
}

TEST(FirstOpenTest, TheOtherAppByTheNameFinderShows) {
  fakeobjc::World world;
  world.apps["com.example.player"] = "/Applications/Music Player.app";
  EXPECT_EQ(appNameOf(fakeobjc::kRuntime, "com.example.player"), "Music Player");
  EXPECT_EQ(appNameOf(fakeobjc::kRuntime, "com.example.gone"), "com.example.gone");
}

// The entry's way in: each item through run as "--from-desktop ITEM", with its own copy of
// the App; what stops app mode before it runs goes to the error stream and the alert.
TEST(AppModeTest, TheEntryRunsEachItemThroughRun) {
  fakeobjc::World world;
  MacosDialogs dialogs(fakeobjc::loader());
  MacosRegistrar registrar("/nonexistent/lsregister", []() -> Result<LaunchServicesApi> {
    return failure("load CoreFoundation: not here");
  });
  std::vector<std::vector<std::string>> calls;
  AppModeParts parts{[&](const std::vector<std::string>& args, App& app) {
                       calls.push_back(args);
                       app.hasConsole = [] { return false; };
                       return 0;
                     },
                     &dialogs, &registrar};
  support::MemStream err;
  App app;
  app.err = err.file();
  app.alert = &dialogs;
  app.startup.execPath = "/Applications/Dovrik Tessark Helper.app/Contents/MacOS/x";
  world.at(milliseconds(0), [&] {
    world.openUrls({{"lumatune://install/1"}, {"/tmp/a b.lumamap", true}});
    world.openApplication();
  });
  EXPECT_EQ(appMode(app, fakeobjc::kRuntime, parts), 0);
  EXPECT_THAT(calls, ElementsAre(ElementsAre("--from-desktop", "lumatune://install/1"),
                                 ElementsAre("--from-desktop", "/tmp/a b.lumamap")));
  EXPECT_FALSE(app.hasConsole);  // the runs changed their copies only
  // The double-click's first open asked LaunchServices, which is not here.
  EXPECT_THAT(world.lines("NSAlert setInformativeText:"),
              ElementsAre("NSAlert setInformativeText: \"load CoreFoundation: not here\""));
  EXPECT_EQ(err.text(), "");

  for (const Result<ObjcRuntime>& runtime :
       {Result<ObjcRuntime>(failure("load /usr/lib/libobjc.A.dylib: not here")),
        Result<ObjcRuntime>(fakeobjc::kRuntime)}) {
    fakeobjc::World other;
    MacosDialogs shown(fakeobjc::loader());
    support::MemStream gErr;
    App broken;
    broken.err = gErr.file();
    broken.alert = &shown;  // no executable path in the start-up facts
    EXPECT_EQ(appMode(broken, runtime, parts), 1);
    const std::string why =
        runtime ? "cannot find executable path" : "load /usr/lib/libobjc.A.dylib: not here";
    EXPECT_EQ(gErr.text(), "Dovrik Tessark Helper: " + why + "\n");
    EXPECT_THAT(other.lines("NSAlert setInformativeText:"),
                ElementsAre("NSAlert setInformativeText: \"" + why + "\""));
  }
}

TEST(AppModeTest, StartedByLaunchServices) {
  struct Case {
    std::vector<std::string> args;
    bool terminal;
    bool appMode;
  };
  const Case cases[] = {
      {{}, false, true},
      {{"-psn_0_12345"}, false, true},
      {{}, true, false},  // the bare name typed in a terminal: the usage
      {{"lumatune://install/1"}, false, false},
      {{"--status"}, false, false},
      {{"-psn_0_1", "x"}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isAppModeStart(c.args, c.terminal), c.appMode)
        << ::testing::PrintToString(c.args) << " terminal " << c.terminal;
  }
}

}  // namespace
}  // namespace dth
