#include "macos_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "support/test_support.h"

namespace dth {
namespace {

using support::ScopedTempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A fake Objective-C runtime and AppKit: just the objects and messages app mode uses, and a
// run loop that plays a script of Apple events against the delegate, as NSApplication would,
// on a clock of its own.
namespace fake {

struct Object {
  enum Kind { Class, App, Delegate, EventManager, Url, Array, String } kind;
  std::string text;  // a class's name, a URL's text or path, a string's text
  bool file = false;
  std::vector<Object*> items;
};

// One step of the script: when `ready` holds, `act` runs (before that step's tick).
struct Step {
  std::function<bool()> ready;
  std::function<void()> act;
};

struct World {
  std::map<std::string, Object> classes{
      {"NSObject", {Object::Class, "NSObject"}},
      {"NSApplication", {Object::Class, "NSApplication"}},
      {"NSAppleEventManager", {Object::Class, "NSAppleEventManager"}},
      {"NSTimer", {Object::Class, "NSTimer"}},
  };
  Object delegateClass{Object::Class, "delegate class"};
  Object app{Object::App};
  Object delegate{Object::Delegate};
  Object eventManager{Object::EventManager};
  std::set<std::string> selectors;
  std::map<std::string, ObjcImp> methods;
  std::deque<std::unique_ptr<Object>> made;

  int poolDepth = 0;
  bool appMadeInPool = false;
  ObjcId appDelegate = nullptr;
  std::string openAppSelector;
  std::uint32_t openAppClass = 0, openAppId = 0;
  std::string timerSelector;
  double timerSeconds = 0;
  bool timerRepeats = false;

  std::deque<Step> script;
  Clock::time_point now{};
  milliseconds step{100};
  bool terminated = false;
  Clock::time_point terminatedAt{};
  int maxSteps = 3000;
};

World* w = nullptr;

const std::string& name(ObjcSel s) { return *static_cast<const std::string*>(s); }
Object* obj(ObjcId id) { return static_cast<Object*>(id); }
ObjcSel sel(const std::string& n) {
  return const_cast<std::string*>(&*w->selectors.insert(n).first);
}
void unexpected(ObjcId o, ObjcSel s) {
  ADD_FAILURE() << "unexpected message " << name(s) << " to " << (o ? obj(o)->text : "nil");
}

ObjcId getClass(const char* n) {
  auto it = w->classes.find(n);
  return it == w->classes.end() ? nullptr : &it->second;
}
ObjcSel registerName(const char* n) { return sel(n); }
ObjcId allocateClassPair(ObjcId super, const char*, std::size_t) {
  return super == getClass("NSObject") ? &w->delegateClass : nullptr;
}
ObjcBool addMethod(ObjcId cls, ObjcSel s, ObjcImp imp, const char*) {
  if (cls != &w->delegateClass) return 0;
  w->methods[name(s)] = imp;
  return 1;
}
void registerClassPair(ObjcId) {}
void* poolPush() {
  ++w->poolDepth;
  return &w->poolDepth;
}
void poolPop(void*) { --w->poolDepth; }

ObjcId send(ObjcId o, ObjcSel s) {
  const std::string& n = name(s);
  if (o == getClass("NSApplication") && n == "sharedApplication") {
    w->appMadeInPool = w->poolDepth > 0;
    return &w->app;
  }
  if (o == &w->delegateClass && n == "alloc") return &w->delegate;
  if (o == &w->delegate && n == "init") return &w->delegate;
  if (o == getClass("NSAppleEventManager") && n == "sharedAppleEventManager") {
    return &w->eventManager;
  }
  if (o != nullptr && obj(o)->kind == Object::Url && n == "absoluteString") {
    w->made.push_back(std::make_unique<Object>(Object{Object::String, obj(o)->text}));
    return w->made.back().get();
  }
  unexpected(o, s);
  return nullptr;
}

void callNotification(const char* method) {
  reinterpret_cast<void (*)(ObjcId, ObjcSel, ObjcId)>(w->methods.at(method))(&w->delegate,
                                                                             sel(method), nullptr);
}

void runLoop() {
  callNotification("applicationWillFinishLaunching:");
  for (int k = 0; k < w->maxSteps && !w->terminated; ++k) {
    while (!w->script.empty() && w->script.front().ready()) {
      auto act = std::move(w->script.front().act);
      w->script.pop_front();
      act();
    }
    if (!w->timerSelector.empty()) callNotification(w->timerSelector.c_str());
    w->now += w->step;
    // Real time for the runs, which are real processes.
    std::this_thread::sleep_for(milliseconds(2));
  }
}

void sendVoid(ObjcId o, ObjcSel s) {
  if (o == &w->app && name(s) == "run") return runLoop();
  unexpected(o, s);
}
void sendObject(ObjcId o, ObjcSel s, ObjcId arg) {
  if (o == &w->app && name(s) == "setDelegate:") {
    w->appDelegate = arg;
  } else if (o == &w->app && name(s) == "terminate:") {
    w->terminated = true;
    w->terminatedAt = w->now;
  } else {
    unexpected(o, s);
  }
}
ObjcBool sendBool(ObjcId o, ObjcSel s) {
  if (obj(o)->kind == Object::Url && name(s) == "isFileURL") return obj(o)->file;
  unexpected(o, s);
  return 0;
}
const char* sendText(ObjcId o, ObjcSel s) {
  Object* x = obj(o);
  if ((x->kind == Object::Url && x->file && name(s) == "fileSystemRepresentation") ||
      (x->kind == Object::String && name(s) == "UTF8String")) {
    return x->text.c_str();
  }
  unexpected(o, s);
  return nullptr;
}
unsigned long sendCount(ObjcId o, ObjcSel s) {
  if (obj(o)->kind == Object::Array && name(s) == "count") return obj(o)->items.size();
  unexpected(o, s);
  return 0;
}
ObjcId sendIndex(ObjcId o, ObjcSel s, unsigned long k) {
  if (obj(o)->kind == Object::Array && name(s) == "objectAtIndex:") return obj(o)->items.at(k);
  unexpected(o, s);
  return nullptr;
}
void sendHandler(ObjcId o, ObjcSel s, ObjcId target, ObjcSel handler, std::uint32_t eventClass,
                 std::uint32_t eventId) {
  if (o != &w->eventManager || name(s) != "setEventHandler:andSelector:forEventClass:andEventID:" ||
      target != &w->delegate) {
    return unexpected(o, s);
  }
  w->openAppSelector = name(handler);
  w->openAppClass = eventClass;
  w->openAppId = eventId;
}
ObjcId sendTimer(ObjcId o, ObjcSel s, double seconds, ObjcId target, ObjcSel tick, ObjcId,
                 ObjcBool repeats) {
  if (o != getClass("NSTimer") ||
      name(s) != "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:" ||
      target != &w->delegate) {
    unexpected(o, s);
    return nullptr;
  }
  w->timerSelector = name(tick);
  w->timerSeconds = seconds;
  w->timerRepeats = repeats;
  return &w->app;  // any object: app mode keeps no reference to its timer
}

const ObjcRuntime kRuntime{getClass,          registerName, allocateClassPair, addMethod,
                           registerClassPair, poolPush,     poolPop,           send,
                           sendVoid,          sendObject,   sendBool,          sendText,
                           sendCount,         sendIndex,    sendHandler,       sendTimer};

// What LaunchServices hands over: links as their text, files as "file:" URLs with a path.
struct Item {
  std::string text;
  bool file = false;
};

// application:openURLs: with one array of the items.
void openUrls(const std::vector<Item>& items) {
  auto array = std::make_unique<Object>(Object{Object::Array});
  for (const Item& i : items) {
    w->made.push_back(std::make_unique<Object>(Object{Object::Url, i.text, i.file}));
    array->items.push_back(w->made.back().get());
  }
  w->made.push_back(std::move(array));
  reinterpret_cast<void (*)(ObjcId, ObjcSel, ObjcId, ObjcId)>(
      w->methods.at("application:openURLs:"))(&w->delegate, sel("application:openURLs:"), &w->app,
                                              w->made.back().get());
}

// The Apple event of a start with nothing to open, through the handler app mode installed.
void openApplication() {
  ASSERT_EQ(w->openAppClass, 0x61657674u);  // 'aevt'
  ASSERT_EQ(w->openAppId, 0x6f617070u);     // 'oapp'
  reinterpret_cast<void (*)(ObjcId, ObjcSel, ObjcId, ObjcId)>(w->methods.at(w->openAppSelector))(
      &w->delegate, sel(w->openAppSelector), nullptr, nullptr);
}

}  // namespace fake

// Records the alerts shown, from whichever thread shows them.
class RecordingAlert : public Alert {
 public:
  void showMessage(std::string_view title, std::string_view message) override {
    std::lock_guard lock(mu_);
    shown_.push_back(std::string(title) + ": " + std::string(message));
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mu_);
    return shown_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> shown_;
};

// A fake program in a scratch folder: logs each run's arguments and standard input, waits
// for the file "go" when the item says "wait", and ends as the item's last word says.
struct Fixture {
  ScopedTempDir dir;
  fake::World world;
  RecordingAlert alert;
  AppModeSettings settings;

  Fixture() {
    fake::w = &world;
    const std::string log = dir / "log";
    support::writeScript(dir / "helper",
                         "stdin=other; [ -p /dev/stdin ] && stdin=pipe\n"
                         "printf 'start %s|%s stdin=%s\\n' \"$1\" \"$2\" \"$stdin\" >> '" +
                             log +
                             "'\n"
                             "case \"$2\" in *wait) while [ ! -e '" +
                             (dir / "go") +
                             "' ]; do sleep 0.01; done;; esac\n"
                             "printf 'end %s\\n' \"$2\" >> '" +
                             log +
                             "'\n"
                             "case \"$2\" in *exit1) exit 1;; *exit2) exit 2;; *exit3) exit 3;; "
                             "*kill) kill -KILL $$;; esac\n");
    settings.self = dir / "helper";
    settings.alert = &alert;
    settings.now = [] { return fake::w->now; };
  }
  ~Fixture() { fake::w = nullptr; }

  std::string log() const {
    return support::exists(dir / "log") ? support::readFile(dir / "log") : "";
  }
  bool logHas(const std::string& line) const {
    return log().find(line + "\n") != std::string::npos;
  }
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::string text = log();
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
      lines.push_back(text.substr(at, nl - at));
    }
    return lines;
  }
  void when(std::function<bool()> ready, std::function<void()> act) {
    world.script.push_back({std::move(ready), std::move(act)});
  }
  void now(std::function<void()> act) {
    when([] { return true; }, std::move(act));
  }
  Status run() { return runAppMode(fake::kRuntime, settings); }
};

TEST(AppModeTest, EachItemIsOneRunAndArrivalsWaitForTheRunBefore) {
  Fixture f;
  f.now([] { fake::openUrls({{"lumatune://install/wait"}}); });
  // While the first run waits, more arrive: two in one event (a link and a file), then one.
  f.when([&] { return f.logHas("start --from-desktop|lumatune://install/wait stdin=pipe"); },
         [&] {
           fake::openUrls({{"lumatune://install/2"}, {"/Users/a/My Maps/x y.lumamap", true}});
           fake::openUrls({{"https://host/beatmapsets/3"}});
           support::writeFile(f.dir / "go", "");
         });
  ASSERT_TRUE(f.run());

  EXPECT_TRUE(f.world.terminated);
  EXPECT_THAT(f.logLines(),
              ElementsAre("start --from-desktop|lumatune://install/wait stdin=pipe",
                          "end lumatune://install/wait",
                          "start --from-desktop|lumatune://install/2 stdin=pipe",
                          "end lumatune://install/2",
                          "start --from-desktop|/Users/a/My Maps/x y.lumamap stdin=pipe",
                          "end /Users/a/My Maps/x y.lumamap",
                          "start --from-desktop|https://host/beatmapsets/3 stdin=pipe",
                          "end https://host/beatmapsets/3"));
  EXPECT_THAT(f.alert.shown(), IsEmpty());
  // Set up inside an autorelease pool, which is gone before the application runs; the
  // delegate is the application's, and its timer repeats.
  EXPECT_TRUE(f.world.appMadeInPool);
  EXPECT_EQ(f.world.poolDepth, 0);
  EXPECT_EQ(f.world.appDelegate, &f.world.delegate);
  EXPECT_TRUE(f.world.timerRepeats);
  EXPECT_DOUBLE_EQ(f.world.timerSeconds, 0.1);
}

TEST(AppModeTest, QuitsOnlyOnceIdleTimeHasPassedWithNothingLeft) {
  Fixture f;
  Clock::time_point firstEnd{}, secondSent{}, secondEnd{};
  f.now([] { fake::openUrls({{"lumatune://install/1"}}); });
  f.when([&] { return f.logHas("end lumatune://install/1"); }, [&] { firstEnd = f.world.now; });
  // Most of the idle time later, another link: it is still taken. Its run takes a second.
  f.when([&] { return f.world.now >= firstEnd + milliseconds(1700); },
         [&] {
           EXPECT_FALSE(f.world.terminated);
           secondSent = f.world.now;
           fake::openUrls({{"lumatune://install/2wait"}});
         });
  f.when([&] { return f.world.now >= secondSent + milliseconds(1000); },
         [&] { support::writeFile(f.dir / "go", ""); });
  f.when([&] { return f.logHas("end lumatune://install/2wait"); },
         [&] { secondEnd = f.world.now; });
  ASSERT_TRUE(f.run());

  ASSERT_TRUE(f.world.terminated);
  EXPECT_TRUE(f.logHas("end lumatune://install/2wait"));
  // The idle time counts from the end of the last run (to within a tick), not from its start.
  EXPECT_GE(f.world.terminatedAt, secondEnd + kAppIdleTime - kAppTickTime);
  EXPECT_LE(f.world.terminatedAt, secondEnd + kAppIdleTime + milliseconds(3000));
}

TEST(AppModeTest, AStartWithNothingToOpenSaysHowToUseIt) {
  const std::string message = "Dovrik Tessark Helper: " + std::string(kOpenHint);
  // The system's "open application" event, or, without it, the idle time with nothing.
  for (bool event : {true, false}) {
    SCOPED_TRACE(event ? "open-application event" : "no event");
    Fixture f;
    if (event) f.now([] { fake::openApplication(); });
    ASSERT_TRUE(f.run());
    EXPECT_TRUE(f.world.terminated);
    EXPECT_THAT(f.alert.shown(), ElementsAre(message));
    EXPECT_EQ(f.log(), "");
  }
  EXPECT_EQ(std::string(kOpenHint),
            "Open a lumatune:// link or a .lumamap file to send a beatmap to Lumatune.");
}

TEST(AppModeTest, ARunThatCouldNotReportIsReportedOnce) {
  Fixture f;
  // The program's own failures (1, 2) were shown by the run itself.
  f.now([] {
    fake::openUrls({{"lumatune://install/exit1"},
                    {"lumatune://install/exit2"},
                    {"lumatune://install/exit3"},
                    {"lumatune://install/kill"},
                    {"lumatune://install/ok"}});
  });
  ASSERT_TRUE(f.run());
  EXPECT_THAT(f.alert.shown(),
              ElementsAre("Dovrik Tessark Helper: could not deliver lumatune://install/exit3: "
                          "exit status 3",
                          "Dovrik Tessark Helper: could not deliver lumatune://install/kill: "
                          "signal: killed"));
  EXPECT_TRUE(f.logHas("end lumatune://install/ok"));

  Fixture missing;
  missing.settings.self = missing.dir / "gone";
  missing.now([] { fake::openUrls({{"lumatune://install/1"}, {"lumatune://install/2"}}); });
  ASSERT_TRUE(missing.run());
  const std::string start = "Dovrik Tessark Helper: could not deliver lumatune://install/";
  const std::string why = ": start " + (missing.dir / "gone") + ": no such file or directory";
  EXPECT_THAT(missing.alert.shown(), ElementsAre(start + "1" + why, start + "2" + why));
}

TEST(AppModeTest, WithoutAnApplicationNothingRuns) {
  Fixture f;
  f.world.classes.erase("NSApplication");
  Status s = f.run();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "app mode: no NSApplication");
  EXPECT_EQ(f.world.poolDepth, 0);

  Fixture g;
  g.world.classes.erase("NSObject");
  s = g.run();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "app mode: cannot define the application delegate");
}

// The entry's way in: the program's own path from the start-up facts; what stops app mode
// before it runs goes to the error stream and the alert.
TEST(AppModeTest, TheEntryRunsItselfOrSaysWhyNot) {
  Fixture f;
  support::MemStream err;
  App app;
  app.err = err.file();
  app.alert = &f.alert;
  app.startup.execPath = f.dir / "helper";
  f.now([] { fake::openUrls({{"lumatune://install/1"}}); });
  // On the real clock the idle time would take real seconds: the run loop stops by itself.
  f.world.maxSteps = 100;
  EXPECT_EQ(appMode(app, fake::kRuntime), 0);
  EXPECT_TRUE(f.logHas("start --from-desktop|lumatune://install/1 stdin=pipe"));
  EXPECT_EQ(err.text(), "");

  for (const Result<ObjcRuntime>& runtime :
       {Result<ObjcRuntime>(failure("load /usr/lib/libobjc.A.dylib: not here")),
        Result<ObjcRuntime>(fake::kRuntime)}) {
    Fixture g;
    support::MemStream gErr;
    App broken;
    broken.err = gErr.file();
    broken.alert = &g.alert;  // no executable path in the start-up facts
    EXPECT_EQ(appMode(broken, runtime), 1);
    const std::string why =
        runtime ? "cannot find executable path" : "load /usr/lib/libobjc.A.dylib: not here";
    EXPECT_EQ(gErr.text(), "Dovrik Tessark Helper: " + why + "\n");
    EXPECT_THAT(g.alert.shown(), ElementsAre("Dovrik Tessark Helper: " + why));
  }
}

// The real program as the app's runs: a link delivers into the game folder, and a bad one is
// reported by the run alone.
TEST(AppModeTest, TheRealProgramDeliversEachItem) {
  Fixture f;
  const std::string home = f.dir / "home";
  support::makeInstance(home + "/.minecraft");
  support::writeScript(f.dir / "program", "exec env -i HOME='" + home + "' '" +
                                              support::helperBinary() + "' \"$@\"\n");
  f.settings.self = f.dir / "program";
  f.now([] { fake::openUrls({{"lumatune://install/42"}, {"lumatune://install/x"}}); });
  ASSERT_TRUE(f.run());
  EXPECT_TRUE(
      support::exists(home + "/.minecraft/music_battle_tracks/tessark_inbox/42.lumamap-request"));
  EXPECT_THAT(f.alert.shown(), IsEmpty());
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
