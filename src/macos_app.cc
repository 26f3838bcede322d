#include "macos_app.h"

#include <deque>

#include "base/strings.h"
#include "words.h"

namespace dth {

bool isAppModeStart(const std::vector<std::string>& args, bool stdinIsTerminal) {
  if (stdinIsTerminal) return false;
  return args.empty() || (args.size() == 1 && args[0].starts_with("-psn_"));
}

namespace {

constexpr std::uint32_t fourCharCode(const char (&c)[5]) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(c[k]);
  return v;
}

// The Apple event of a start with nothing to open (kCoreEventClass, kAEOpenApplication).
constexpr std::uint32_t kCoreEventClass = fourCharCode("aevt");
constexpr std::uint32_t kOpenApplicationEvent = fourCharCode("oapp");

constexpr unsigned long kTerminateCancel = 0;  // NSTerminateCancel
constexpr unsigned long kTerminateNow = 1;     // NSTerminateNow

constexpr const char* kDelegateClass = "DovrikTessarkHelperAppDelegate";

// One entry of the queue: a link or file, or a start with nothing to open.
struct Job {
  bool noItem = false;
  std::string item;
};

class Controller {
 public:
  Controller(const ObjcRuntime& rt, AppModeSettings s) : rt_(rt), s_(std::move(s)) {}
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  Status run();
  void willFinishLaunching();
  void opened(ObjcId urls);
  void openedEmpty();
  void drain();
  void idle();
  unsigned long shouldTerminate();

 private:
  ObjcSel sel(const char* name) const { return rt_.registerName(name); }
  Status define();
  std::optional<std::string> itemText(ObjcId url) const;
  void queue(Job job);
  void scheduleDrain();
  void scheduleIdle();

  const ObjcRuntime& rt_;
  const AppModeSettings s_;
  ObjcId app_ = nullptr;
  ObjcId delegate_ = nullptr;
  std::deque<Job> pending_;
  // An item is running: a window it shows runs a nested event loop, whose open events
  // must wait in the queue rather than start another run inside this one.
  bool running_ = false;
  bool drainScheduled_ = false;
  bool anyStart_ = false;
};

// The delegate's methods are plain functions; they reach the one controller of the process
// here.
Controller* gController = nullptr;

void willFinishLaunchingImp(ObjcId, ObjcSel, ObjcId) { gController->willFinishLaunching(); }
void openUrlsImp(ObjcId, ObjcSel, ObjcId, ObjcId urls) { gController->opened(urls); }
void openApplicationImp(ObjcId, ObjcSel, ObjcId, ObjcId) { gController->openedEmpty(); }
void drainImp(ObjcId, ObjcSel, ObjcId) { gController->drain(); }
void idleImp(ObjcId, ObjcSel, ObjcId) { gController->idle(); }
unsigned long shouldTerminateImp(ObjcId, ObjcSel, ObjcId) { return gController->shouldTerminate(); }

template <class F>
ObjcImp imp(F* f) {
  return reinterpret_cast<ObjcImp>(f);
}

Status Controller::define() {
  ObjcId base = rt_.getClass("NSObject");
  ObjcId cls = base != nullptr ? rt_.allocateClassPair(base, kDelegateClass, 0) : nullptr;
  if (cls == nullptr) return failure("app mode: cannot define the application delegate");
  struct Method {
    const char* name;
    ObjcImp imp;
    const char* types;
  };
  const Method methods[] = {
      {"applicationWillFinishLaunching:", imp(&willFinishLaunchingImp), "v@:@"},
      {"application:openURLs:", imp(&openUrlsImp), "v@:@@"},
      {"handleOpenApplication:withReplyEvent:", imp(&openApplicationImp), "v@:@@"},
      {"applicationShouldTerminate:", imp(&shouldTerminateImp), "Q@:@"},
      {"drain:", imp(&drainImp), "v@:@"},
      {"idle:", imp(&idleImp), "v@:@"},
  };
  for (const Method& m : methods) {
    if (!rt_.addMethod(cls, sel(m.name), m.imp, m.types)) {
      return failure("app mode: cannot define the application delegate");
    }
  }
  rt_.registerClassPair(cls);
  ObjcId appClass = rt_.getClass("NSApplication");
  if (appClass != nullptr) app_ = rt_.send(appClass, sel("sharedApplication"));
  if (app_ == nullptr) return failure("app mode: no NSApplication");
  // Never released: NSApplication does not keep its delegate alive.
  delegate_ = rt_.send(rt_.send(cls, sel("alloc")), sel("init"));
  rt_.sendObject(app_, sel("setDelegate:"), delegate_);
  return {};
}

Status Controller::run() {
  void* pool = rt_.poolPush();
  Status defined = define();
  rt_.poolPop(pool);
  TRY(defined);
  rt_.sendVoid(app_, sel("run"));
  return {};
}

// Before the first Apple event is handled: the start's own event (a link, files, or none)
// comes after this. A start that brings none is met by the idle time.
void Controller::willFinishLaunching() {
  ObjcId manager = rt_.send(rt_.getClass("NSAppleEventManager"), sel("sharedAppleEventManager"));
  rt_.sendHandler(manager, sel("setEventHandler:andSelector:forEventClass:andEventID:"), delegate_,
                  sel("handleOpenApplication:withReplyEvent:"), kCoreEventClass,
                  kOpenApplicationEvent);
  scheduleIdle();
}

// A file as its path, exactly as the file system spells it; a link as its text.
std::optional<std::string> Controller::itemText(ObjcId url) const {
  const char* text = nullptr;
  if (rt_.sendBool(url, sel("isFileURL"))) {
    text = rt_.sendText(url, sel("fileSystemRepresentation"));
  } else if (ObjcId s = rt_.send(url, sel("absoluteString")); s != nullptr) {
    text = rt_.sendText(s, sel("UTF8String"));
  }
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

void Controller::queue(Job job) {
  anyStart_ = true;
  pending_.push_back(std::move(job));
  scheduleDrain();
}

void Controller::opened(ObjcId urls) {
  const unsigned long n = rt_.sendCount(urls, sel("count"));
  for (unsigned long k = 0; k < n; ++k) {
    if (auto text = itemText(rt_.sendIndex(urls, sel("objectAtIndex:"), k))) {
      queue({false, std::move(*text)});
    }
  }
}

void Controller::openedEmpty() {
  for (const Job& j : pending_) {
    if (j.noItem) return;
  }
  queue({true, {}});
}

// From the run loop, never from inside a handler: the handler returns at once, and a run
// starts with no other on the stack.
void Controller::scheduleDrain() {
  rt_.sendCancelPerform(rt_.getClass("NSObject"),
                        sel("cancelPreviousPerformRequestsWithTarget:selector:object:"), delegate_,
                        sel("idle:"), nullptr);
  if (drainScheduled_) return;
  drainScheduled_ = true;
  rt_.sendPerform(delegate_, sel("performSelector:withObject:afterDelay:"), sel("drain:"), nullptr,
                  0.0);
}

void Controller::scheduleIdle() {
  rt_.sendCancelPerform(rt_.getClass("NSObject"),
                        sel("cancelPreviousPerformRequestsWithTarget:selector:object:"), delegate_,
                        sel("idle:"), nullptr);
  rt_.sendPerform(delegate_, sel("performSelector:withObject:afterDelay:"), sel("idle:"), nullptr,
                  std::chrono::duration<double>(s_.idleTime).count());
}

void Controller::drain() {
  drainScheduled_ = false;
  if (running_) return;
  running_ = true;
  while (!pending_.empty()) {
    Job job = std::move(pending_.front());
    pending_.pop_front();
    void* pool = rt_.poolPush();
    if (job.noItem) {
      if (s_.noItem) s_.noItem();
    } else if (s_.runItem) {
      s_.runItem(job.item);
    }
    rt_.poolPop(pool);
  }
  running_ = false;
  scheduleIdle();
}

void Controller::idle() {
  if (running_ || !pending_.empty()) return;
  // No start event came (a start not by LaunchServices): nothing was asked for.
  if (!anyStart_) return queue({true, {}});
  rt_.sendObject(app_, sel("terminate:"), nullptr);
}

// Asked by terminate:, also when the system quits the app: items that wait are still
// delivered, and then the idle time ends the app.
unsigned long Controller::shouldTerminate() {
  if (!running_ && pending_.empty()) return kTerminateNow;
  if (!running_) scheduleDrain();
  return kTerminateCancel;
}

Status runWith(App& app, const Result<ObjcRuntime>& runtime, const AppModeParts& parts) {
  TRY(runtime);
  TRY_ASSIGN(std::string exe, executablePath(app.startup));
  const ObjcRuntime& rt = *runtime;
  FirstOpen first({
      [&] { return parts.registrar->defaultHandler(); },
      [&] { return parts.registrar->registerHandlers(exe); },
      [&](const std::string& id) { return appNameOf(rt, id); },
      parts.dialogs,
      [&] {
        App one = app;
        parts.run({kChooseOption, kFromDesktopOption}, one);
      },
  });
  AppModeSettings settings;
  settings.runItem = [&](const std::string& item) {
    // Each run its own copy: a run changes its App (a start by the desktop has no console).
    App one = app;
    parts.run({kFromDesktopOption, item}, one);
  };
  settings.noItem = [&] { first.open(); };
  return runAppMode(rt, std::move(settings));
}

}  // namespace

std::string appNameOf(const ObjcRuntime& rt, const std::string& bundleId) {
  auto sel = [&](const char* name) { return rt.registerName(name); };
  ObjcId workspace = rt.send(rt.getClass("NSWorkspace"), sel("sharedWorkspace"));
  ObjcId url = workspace == nullptr
                   ? nullptr
                   : rt.sendForObject(workspace, sel("URLForApplicationWithBundleIdentifier:"),
                                      makeNsString(rt, bundleId));
  ObjcId file = url == nullptr ? nullptr : rt.send(url, sel("lastPathComponent"));
  ObjcId name = file == nullptr ? nullptr : rt.send(file, sel("stringByDeletingPathExtension"));
  const char* text = name == nullptr ? nullptr : rt.sendText(name, sel("UTF8String"));
  return text != nullptr && *text != '\0' ? std::string(text) : bundleId;
}

void FirstOpen::makeDefault() {
  if (Status s = p_.makeDefault(); !s) {
    // TRANSLATORS: {app} is this program's name; {error} the system's reason, as it wrote it.
    p_.dialogs->showMessage(
        kTitle, trFill("could not make {app} open lumatune:// links and .lumamap files: {error}",
                       {{"app", kTitle}, {"error", s.error().message()}}));
    return;
  }
  (void)p_.dialogs->ask(trFill("{app} is ready", {{"app", kTitle}}),
                        tr("It now opens lumatune:// links and .lumamap files. Open one to send "
                           "a beatmap to Lumatune."),
                        {std::string(tr("OK"))});
}

void FirstOpen::open() {
  Result<DefaultHandler> now = p_.current();
  if (!now) return p_.dialogs->showMessage(kTitle, now.error().message());
  switch (now->kind) {
    case DefaultHandler::Kind::None:
      return makeDefault();
    case DefaultHandler::Kind::ThisApp:
      // Registered already: a double-click is how a player picks another game.
      if (p_.chooseGame) return p_.chooseGame();
      (void)p_.dialogs->ask(trFill("{app} is ready", {{"app", kTitle}}), tr(kOpenHint),
                            {std::string(tr("OK"))});
      return;
    case DefaultHandler::Kind::OtherApp:
      break;
  }
  if (!useThisApp_) {
    const std::string other = p_.appName(now->other);
    // TRANSLATORS: {other} is the name of the app that opens them now, {app} this one's.
    Result<int> answer = p_.dialogs->ask(
        trFill("{other} opens lumatune:// links and .lumamap files now.", {{"other", other}}),
        trFill("Open them with {app} instead?", {{"app", kTitle}}),
        {trFill("Use {app}", {{"app", kTitle}}), trFill("Keep {other}", {{"other", other}})});
    if (!answer) return;  // not shown: ask again next time
    useThisApp_ = *answer == 0;
    if (*useThisApp_) makeDefault();
    return;
  }
  // Asked before in this process: the answer stands.
  if (*useThisApp_) return makeDefault();
  p_.dialogs->showMessage(kTitle, tr(kOpenHint));
}

Status runAppMode(const ObjcRuntime& rt, AppModeSettings settings) {
  Controller controller(rt, std::move(settings));
  gController = &controller;
  Status result = controller.run();
  gController = nullptr;
  return result;
}

int appMode(App& app, const Result<ObjcRuntime>& runtime, const AppModeParts& parts) {
  Status s = runWith(app, runtime, parts);
  if (s) return 0;
  std::fputs(concat(kTitle, ": ", s.error().message(), "\n").c_str(), app.err);
  std::fflush(app.err);
  if (app.alert != nullptr) app.alert->showMessage(kTitle, s.error().message());
  return 1;
}

}  // namespace dth
