#include "macos_notifier.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "app.h"
#include "base/strings.h"
#include "macos_dialogs.h"

namespace dth {

namespace {

// A block as the published Block ABI lays it out. The completion handlers capture nothing,
// so they are global blocks: static, never copied to the heap, never freed.
struct BlockDescriptor {
  unsigned long reserved;
  unsigned long size;
  const char* signature;
};
struct Block {
  const void* isa;  // _NSConcreteGlobalBlock
  int flags;
  int reserved;
  ObjcImp invoke;  // called with the block itself first
  const BlockDescriptor* descriptor;
};
constexpr int kBlockIsGlobal = 1 << 28;
constexpr int kBlockHasSignature = 1 << 30;

constexpr unsigned long kAuthorizationAlert = 1 << 2;  // UNAuthorizationOptionAlert
// UNNotificationPresentationOptionList | UNNotificationPresentationOptionBanner
constexpr unsigned long kPresentListAndBanner = (1 << 3) | (1 << 4);

constexpr const char* kDelegateClass = "DovrikTessarkHelperNotificationDelegate";

enum class Answer { None, Yes, No };

// What the completion handlers report, from whichever thread the center calls them on. Never
// destroyed: a late completion may come while the process ends.
struct Completions {
  std::mutex mu;
  std::condition_variable cv;
  Answer authorization = Answer::None;
  // The post waited for: answered, and how. Completions of posts given up on come first, if
  // ever, and are dropped.
  bool answered = false;
  bool failed = false;
  unsigned long abandoned = 0;
};
Completions& completions() {
  static auto* c = new Completions;
  return *c;
}

void authorizationDone(void*, ObjcBool granted, ObjcId error) {
  Completions& c = completions();
  std::lock_guard lock(c.mu);
  c.authorization = granted && error == nullptr ? Answer::Yes : Answer::No;
  c.cv.notify_all();
}

void addDone(void*, ObjcId error) {
  Completions& c = completions();
  std::lock_guard lock(c.mu);
  if (c.abandoned > 0) {
    --c.abandoned;
    return;
  }
  c.answered = true;
  c.failed = error != nullptr;
  c.cv.notify_all();
}

// void (^)(BOOL granted, NSError* error), BOOL's encoding filled in for the architecture.
ObjcId authorizationBlock(const void* isa) {
  static char signature[] = "v20@?0c8@12";
  signature[6] = kObjcBoolType[0];
  static const BlockDescriptor descriptor{0, sizeof(Block), signature};
  static Block block{nullptr, kBlockIsGlobal | kBlockHasSignature, 0,
                     reinterpret_cast<ObjcImp>(&authorizationDone), &descriptor};
  block.isa = isa;
  return &block;
}

// void (^)(NSError* error)
ObjcId addBlock(const void* isa) {
  static const BlockDescriptor descriptor{0, sizeof(Block), "v16@?0@8"};
  static Block block{nullptr, kBlockIsGlobal | kBlockHasSignature, 0,
                     reinterpret_cast<ObjcImp>(&addDone), &descriptor};
  block.isa = isa;
  return &block;
}

// Both centers keep a notification from an app that is in front to themselves unless its
// delegate says otherwise, and the app is in front after a chooser.
void willPresent(ObjcId, ObjcSel, ObjcId, ObjcId, ObjcId handler) {
  auto* b = static_cast<Block*>(handler);
  reinterpret_cast<void (*)(void*, unsigned long)>(b->invoke)(b, kPresentListAndBanner);
}
ObjcBool shouldPresent(ObjcId, ObjcSel, ObjcId, ObjcId) { return 1; }

// Waits until `done` holds or `deadline` passes; whether it holds.
template <class Done>
bool waitFor(std::chrono::steady_clock::time_point deadline, Done done) {
  Completions& c = completions();
  std::unique_lock lock(c.mu);
  return c.cv.wait_until(lock, deadline, [&] { return done(c); });
}

}  // namespace

ObjcId MacosNotifier::delegate(const ObjcRuntime& rt) {
  if (delegate_ != nullptr) return delegate_;
  ObjcId base = rt.getClass("NSObject");
  ObjcId cls = base != nullptr ? rt.allocateClassPair(base, kDelegateClass, 0) : nullptr;
  if (cls != nullptr) {
    static char presentTypes[] = "c@:@@";
    presentTypes[0] = kObjcBoolType[0];
    rt.addMethod(cls,
                 rt.registerName("userNotificationCenter:willPresentNotification:"
                                 "withCompletionHandler:"),
                 reinterpret_cast<ObjcImp>(&willPresent), "v@:@@@?");
    rt.addMethod(cls, rt.registerName("userNotificationCenter:shouldPresentNotification:"),
                 reinterpret_cast<ObjcImp>(&shouldPresent), presentTypes);
    rt.registerClassPair(cls);
  } else if (base != nullptr) {
    cls = rt.getClass(kDelegateClass);  // defined by an earlier notifier of this process
  }
  if (cls == nullptr) return nullptr;
  // Kept for the life of the process: the centers do not keep their delegates alive.
  delegate_ = rt.send(rt.send(cls, rt.registerName("alloc")), rt.registerName("init"));
  return delegate_;
}

bool MacosNotifier::postByApp(const ObjcRuntime& rt, std::string_view summary,
                              std::string_view body,
                              std::chrono::steady_clock::time_point deadline) {
  auto sel = [&](const char* name) { return rt.registerName(name); };
  ObjcId centerClass = rt.getClass("UNUserNotificationCenter");
  if (centerClass == nullptr || rt.globalBlockClass == nullptr) return false;
  ObjcId center = rt.send(centerClass, sel("currentNotificationCenter"));
  if (center == nullptr) return false;
  rt.sendObject(center, sel("setDelegate:"), delegate(rt));
  if (!asked_) {
    asked_ = true;
    {
      std::lock_guard lock(completions().mu);
      completions().authorization = Answer::None;
    }
    rt.sendOptionsBlock(center, sel("requestAuthorizationWithOptions:completionHandler:"),
                        kAuthorizationAlert, authorizationBlock(rt.globalBlockClass));
  }
  // Unanswered in time (the permission prompt still open): the older way for this one.
  if (!waitFor(deadline, [](Completions& c) { return c.authorization != Answer::None; })) {
    return false;
  }
  {
    std::lock_guard lock(completions().mu);
    if (completions().authorization != Answer::Yes) return false;
  }
  ObjcId content =
      rt.send(rt.send(rt.getClass("UNMutableNotificationContent"), sel("alloc")), sel("init"));
  if (content == nullptr) return false;
  rt.sendObject(content, sel("setTitle:"), makeNsString(rt, kTitle));
  rt.sendObject(content, sel("setSubtitle:"), makeNsString(rt, summary));
  rt.sendObject(content, sel("setBody:"), makeNsString(rt, body));
  // A post with an identifier in use replaces that notification: one per process and post.
  const std::string id = concat("delivery-", ::getpid(), "-", ++count_);
  ObjcId request = rt.sendMake3(rt.getClass("UNNotificationRequest"),
                                sel("requestWithIdentifier:content:trigger:"), makeNsString(rt, id),
                                content, nullptr);
  rt.sendVoid(content, sel("release"));
  if (request == nullptr) return false;
  {
    std::lock_guard lock(completions().mu);
    completions().answered = false;
  }
  rt.sendObjects(center, sel("addNotificationRequest:withCompletionHandler:"), request,
                 addBlock(rt.globalBlockClass));
  const bool answered = waitFor(deadline, [](Completions& c) { return c.answered; });
  std::lock_guard lock(completions().mu);
  if (!answered) ++completions().abandoned;
  const bool failed = answered && completions().failed;
  // No answer in time: it may still show, and a second post would show it twice.
  return !failed;
}

void MacosNotifier::postOlderWay(const ObjcRuntime& rt, std::string_view summary,
                                 std::string_view body) {
  auto sel = [&](const char* name) { return rt.registerName(name); };
  ObjcId shower = delegate(rt);
  ObjcId centerClass = rt.getClass("NSUserNotificationCenter");
  ObjcId noteClass = rt.getClass("NSUserNotification");
  if (centerClass == nullptr || noteClass == nullptr) return;
  ObjcId center = rt.send(centerClass, sel("defaultUserNotificationCenter"));
  ObjcId note = rt.send(rt.send(noteClass, sel("alloc")), sel("init"));
  if (center == nullptr || note == nullptr) return;
  rt.sendObject(center, sel("setDelegate:"), shower);
  rt.sendObject(note, sel("setTitle:"), makeNsString(rt, kTitle));
  rt.sendObject(note, sel("setSubtitle:"), makeNsString(rt, summary));
  rt.sendObject(note, sel("setInformativeText:"), makeNsString(rt, body));
  rt.sendObject(center, sel("deliverNotification:"), note);
  rt.sendVoid(note, sel("release"));
}

void MacosNotifier::notify(std::string_view summary, std::string_view body) {
  const auto deadline = std::chrono::steady_clock::now() + limit_;
  if (!rt_) rt_ = load_();
  if (!*rt_) return;
  const ObjcRuntime& rt = **rt_;
  void* pool = rt.poolPush();
  if (!postByApp(rt, summary, body, deadline)) postOlderWay(rt, summary, body);
  rt.poolPop(pool);
}

}  // namespace dth
