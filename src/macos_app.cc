#include "macos_app.h"

#include <atomic>
#include <deque>
#include <optional>
#include <thread>

#include "base/process.h"
#include "base/strings.h"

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

constexpr const char* kDelegateClass = "DovrikTessarkHelperAppDelegate";

// One entry of the queue: a run of the program for an item, or the no-item message.
struct Job {
  bool message = false;
  std::string item;
};

// The message for a run that ended without saying why itself, or none. The program's own
// statuses (0, 1 for a failure it reported, 2 for a command line it refused and reported)
// need nothing more; a run that could not start, was killed (a bad signature ends it with
// SIGKILL) or exited otherwise has told the user nothing.
std::optional<std::string> unreportedFailure(const Outcome& out, const std::string& item) {
  if (out.status) return std::nullopt;
  if (auto code = out.exitStatus(); code && (*code == 1 || *code == 2)) return std::nullopt;
  return concat("could not deliver ", item, ": ", out.status.error().message());
}

void runJob(const Job& job, const AppModeSettings& s) {
  if (job.message) {
    if (s.alert != nullptr) s.alert->showMessage(kTitle, kOpenHint);
    return;
  }
  // An empty pipe as standard input: the run knows no terminal is there.
  Outcome out = runCommand(
      {s.self, {"--from-desktop", job.item}, Capture::Nothing, std::string(), std::nullopt});
  if (auto text = unreportedFailure(out, job.item); text && s.alert != nullptr) {
    s.alert->showMessage(kTitle, *text);
  }
}

class Controller {
 public:
  Controller(const ObjcRuntime& rt, AppModeSettings s) : rt_(rt), s_(std::move(s)) {}
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;
  ~Controller() {
    if (worker_.joinable()) worker_.join();
  }

  Status run();
  void willFinishLaunching();
  void opened(ObjcId urls);
  void openedEmpty();
  void tick();

 private:
  ObjcSel sel(const char* name) const { return rt_.registerName(name); }
  Status define();
  std::optional<std::string> itemText(ObjcId url) const;
  void start(Job job);

  const ObjcRuntime& rt_;
  const AppModeSettings s_;
  ObjcId app_ = nullptr;
  ObjcId delegate_ = nullptr;
  std::deque<Job> pending_;
  // One run at a time, on a thread of its own, so the application keeps taking events (and
  // queueing items) while a run waits for its chooser.
  std::thread worker_;
  std::atomic<bool> workerDone_{false};
  bool busy_ = false;
  bool anyItem_ = false;
  bool messageQueued_ = false;
  bool quitting_ = false;
  std::chrono::steady_clock::time_point lastActivity_;
};

// The delegate's methods are plain functions; they reach the one controller of the process
// here.
Controller* gController = nullptr;

void willFinishLaunchingImp(ObjcId, ObjcSel, ObjcId) { gController->willFinishLaunching(); }
void openUrlsImp(ObjcId, ObjcSel, ObjcId, ObjcId urls) { gController->opened(urls); }
void openApplicationImp(ObjcId, ObjcSel, ObjcId, ObjcId) { gController->openedEmpty(); }
void tickImp(ObjcId, ObjcSel, ObjcId) { gController->tick(); }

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
      {"tick:", imp(&tickImp), "v@:@"},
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
// comes after this.
void Controller::willFinishLaunching() {
  lastActivity_ = s_.now();
  ObjcId manager = rt_.send(rt_.getClass("NSAppleEventManager"), sel("sharedAppleEventManager"));
  rt_.sendHandler(manager, sel("setEventHandler:andSelector:forEventClass:andEventID:"), delegate_,
                  sel("handleOpenApplication:withReplyEvent:"), kCoreEventClass,
                  kOpenApplicationEvent);
  rt_.sendTimer(rt_.getClass("NSTimer"),
                sel("scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:"),
                std::chrono::duration<double>(s_.tickTime).count(), delegate_, sel("tick:"),
                nullptr, static_cast<ObjcBool>(1));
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

void Controller::opened(ObjcId urls) {
  const unsigned long n = rt_.sendCount(urls, sel("count"));
  for (unsigned long k = 0; k < n; ++k) {
    if (auto text = itemText(rt_.sendIndex(urls, sel("objectAtIndex:"), k))) {
      pending_.push_back({false, std::move(*text)});
      anyItem_ = true;
    }
  }
  lastActivity_ = s_.now();
}

void Controller::openedEmpty() {
  if (!anyItem_ && !messageQueued_) {
    pending_.push_back({true, {}});
    messageQueued_ = true;
  }
  lastActivity_ = s_.now();
}

void Controller::start(Job job) {
  busy_ = true;
  workerDone_ = false;
  worker_ = std::thread([this, job = std::move(job)] {
    runJob(job, s_);
    workerDone_ = true;
  });
}

void Controller::tick() {
  if (quitting_) return;
  const auto now = s_.now();
  if (busy_ && workerDone_) {
    worker_.join();
    busy_ = false;
    lastActivity_ = now;
  }
  if (busy_) return;
  if (!pending_.empty()) {
    Job next = std::move(pending_.front());
    pending_.pop_front();
    start(std::move(next));
    return;
  }
  if (now - lastActivity_ < s_.idleTime) return;
  // No start event came (a start not by LaunchServices): nothing was asked for, say how to.
  if (!anyItem_ && !messageQueued_) {
    messageQueued_ = true;
    start({true, {}});
    return;
  }
  quitting_ = true;
  rt_.sendObject(app_, sel("terminate:"), nullptr);
}

Status runWith(App& app, const Result<ObjcRuntime>& runtime) {
  TRY(runtime);
  AppModeSettings settings;
  TRY_ASSIGN(settings.self, executablePath(app.startup));
  settings.alert = app.alert;
  return runAppMode(*runtime, std::move(settings));
}

}  // namespace

Status runAppMode(const ObjcRuntime& rt, AppModeSettings settings) {
  Controller controller(rt, std::move(settings));
  gController = &controller;
  Status result = controller.run();
  gController = nullptr;
  return result;
}

int appMode(App& app, const Result<ObjcRuntime>& runtime) {
  Status s = runWith(app, runtime);
  if (s) return 0;
  std::fputs(concat(kTitle, ": ", s.error().message(), "\n").c_str(), app.err);
  std::fflush(app.err);
  if (app.alert != nullptr) app.alert->showMessage(kTitle, s.error().message());
  return 1;
}

}  // namespace dth
