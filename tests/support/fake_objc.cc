/*
 * Simulates the small part of the Objective-C runtime and AppKit that the program reaches through
 * a table of function pointers. Each function in the table works on the current World, which owns
 * the objects, logs the messages and holds the answers a test has prepared. Sending "run" to the
 * application enters World::runLoop, which plays scripted events and delayed calls on a simulated
 * clock and calls back into the methods the program added. A World must exist before any of these
 * functions is used.
 */
#include "support/fake_objc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/unicode.h"

namespace dth::fakeobjc {

// The table holds plain function pointers that can't carry state, so they find the test's World
// here. It is null whenever no World is alive.
World* w = nullptr;

namespace {

const std::string& name(ObjcSel s) { return *static_cast<const std::string*>(s); }
// A selector is a pointer to its name in w->selectors. Inserting a name twice yields the same
// element, so equal names give equal pointers, as with real selectors.
ObjcSel sel(const std::string& n) {
  return const_cast<std::string*>(&*w->selectors.insert(n).first);
}
Object* obj(ObjcId id) { return static_cast<Object*>(id); }
// Compares addresses only and never reads through id, so it can be asked about pointers that
// aren't Objects.
bool known(ObjcId id) {
  return std::any_of(w->objects.begin(), w->objects.end(),
                     [&](const auto& o) { return o.get() == id; });
}

std::string describe(ObjcId id) {
  if (id == nullptr) return "nil";
  // Blocks belong to the program and aren't in w->objects. This test must come before the cast
  // below, which would otherwise read a block as an Object.
  if (!known(id)) return "block";
  Object* o = obj(id);
  if (o->cls == "NSString") return "\"" + o->text + "\"";
  return o->cls;
}

// Writes "receiver selector arguments", for example "NSApplication run". Tests match these lines,
// so a change of format here changes what they must expect.
void note(ObjcId o, ObjcSel s, const std::string& args = "") {
  w->log.push_back(describe(o) + " " + name(s) + (args.empty() ? "" : " " + args));
}

// A class listed in missing reads as nil, as on a system without it; any other name is created on
// first request.
ObjcId getClass(const char* n) { return w->missing.count(n) ? nullptr : w->classNamed(n); }
ObjcSel registerName(const char* n) { return sel(n); }
ObjcId allocateClassPair(ObjcId super, const char* n, std::size_t) {
  // A name already in w->classes is refused, whether it was defined here or merely looked up
  // through getClass.
  if (super == nullptr || w->classes.count(n)) return nullptr;  // defined once per process
  return w->classNamed(n);
}
ObjcBool addMethod(ObjcId cls, ObjcSel s, ObjcImp imp, const char* types) {
  obj(cls)->methods[name(s)] = imp;
  obj(cls)->types[name(s)] = types;
  return 1;
}
void registerClassPair(ObjcId) {}
void* poolPush() {
  w->log.push_back("pool push");
  // The depth is raised inside the max, so the first push on an empty stack records 1.
  w->maxPoolDepth = std::max(w->maxPoolDepth, ++w->poolDepth);
  return &w->poolDepth;
}
void poolPop(void*) {
  w->log.push_back("pool pop");
  --w->poolDepth;
}

ObjcId send(ObjcId o, ObjcSel s) {
  note(o, s);
  if (o == nullptr) return nullptr;
  const std::string& n = name(s);
  Object* x = obj(o);
  if (x->isClass && n == "alloc") {
    Object* made = w->object(x->cls);
    // Only a class with added methods becomes the isa of its instances. World::call needs that
    // link to find the program's own functions.
    if (!x->methods.empty()) made->isa = x;
    return made;
  }
  if (n == "init") return o;
  if (x->isClass && (n == "sharedApplication" || n == "sharedAppleEventManager" ||
                     n == "currentNotificationCenter" || n == "defaultUserNotificationCenter" ||
                     n == "sharedWorkspace")) {
    return w->singleton(x->cls);
  }
  if (n == "menu") {
    if (x->menu == nullptr) x->menu = w->object("NSMenu");
    return x->menu;
  }
  if (n == "absoluteString") return w->string(x->text);
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole text is returned.
  // "/Applications/X.app" gives "X.app", which the next line cuts to "X".
  if (n == "lastPathComponent") return w->string(x->text.substr(x->text.rfind('/') + 1));
  if (n == "stringByDeletingPathExtension") return w->string(x->text.substr(0, x->text.rfind('.')));
  return nullptr;
}

void sendVoid(ObjcId o, ObjcSel s) {
  note(o, s);
  // The loop runs inside this call, so "run" returns only when the program has terminated, stalled
  // or used up its turns.
  if (o == w->singletons["NSApplication"] && name(s) == "run") w->runLoop();
}

void sendObject(ObjcId o, ObjcSel s, ObjcId arg) {
  note(o, s, describe(arg));
  if (o != w->singletons["NSApplication"]) return;
  if (name(s) == "setDelegate:") w->appDelegate = arg;
  // Termination asks the delegate first, within the same call. A reply of 1 ends the loop; any
  // other is logged and the loop goes on.
  if (name(s) == "terminate:") {
    Object* d = obj(w->appDelegate)->isa;
    auto imp = reinterpret_cast<unsigned long (*)(ObjcId, ObjcSel, ObjcId)>(
        d->methods.at("applicationShouldTerminate:"));
    const unsigned long reply = imp(w->appDelegate, sel("applicationShouldTerminate:"), o);
    w->log.push_back("reply " + std::to_string(reply));
    if (reply == 1) {
      w->terminated = true;
      w->terminatedAt = w->now;
    }
  }
}

ObjcBool sendBool(ObjcId o, ObjcSel s) {
  note(o, s);
  return name(s) == "isFileURL" && obj(o)->file;
}
const char* sendText(ObjcId o, ObjcSel s) {
  note(o, s);
  return obj(o)->text.c_str();
}
unsigned long sendCount(ObjcId o, ObjcSel s) {
  note(o, s);
  return obj(o)->items.size();
}
ObjcId sendIndex(ObjcId o, ObjcSel s, unsigned long k) {
  note(o, s, std::to_string(k));
  return obj(o)->items.at(k);
}
void sendHandler(ObjcId o, ObjcSel s, ObjcId target, ObjcSel handler, std::uint32_t eventClass,
                 std::uint32_t eventId) {
  note(o, s, describe(target) + " " + name(handler));
  // Only the latest handler is kept; openApplication calls it later.
  w->openAppTarget = target;
  w->openAppSelector = name(handler);
  w->openAppClass = eventClass;
  w->openAppId = eventId;
}

long sendInteger(ObjcId o, ObjcSel s) {
  note(o, s);
  if (name(s) == "runModal") {
    // The hook runs first, while the dialog counts as open, so it can still change the pick or the
    // answer used below.
    if (w->duringModal) w->duringModal();
    if (w->pickInModal >= 0) {
      // Searching from the newest object finds the pop-up of the dialog now open, not one left
      // from an earlier dialog. A negative pickInModal leaves the selection alone.
      for (auto it = w->objects.rbegin(); it != w->objects.rend(); ++it) {
        if ((*it)->cls == "NSPopUpButton") {
          (*it)->selected = w->pickInModal;
          break;
        }
      }
    }
    // Queued answers are used in order, then 1000 applies. With 1001 queued, two dialogs return
    // 1001 and 1000.
    long answer = 1000;
    if (!w->modalAnswers.empty()) {
      answer = w->modalAnswers.front();
      w->modalAnswers.pop_front();
    }
    return answer;
  }
  if (name(s) == "indexOfSelectedItem") return obj(o)->selected;
  return 0;
}
void sendSetInteger(ObjcId o, ObjcSel s, long v) {
  note(o, s, std::to_string(v));
  if (name(s) == "selectItemAtIndex:") obj(o)->selected = v;
}
void sendSetBool(ObjcId o, ObjcSel s, ObjcBool v) { note(o, s, v ? "YES" : "NO"); }
ObjcBool sendRespondsTo(ObjcId o, ObjcSel s, ObjcSel which) {
  note(o, s, name(which));
  return name(which) == "activate" && w->hasActivate;
}
ObjcId sendWithText(ObjcId, ObjcSel, const char* text) {
  // As the system's: nil for text that is not UTF-8.
  return validUtf8(text) ? w->string(text) : nullptr;
}
ObjcId sendForObject(ObjcId o, ObjcSel s, ObjcId arg) {
  note(o, s, describe(arg));
  if (name(s) == "addButtonWithTitle:") return w->object("NSButton");
  if (name(s) == "URLForApplicationWithBundleIdentifier:") {
    // The map leads from a bundle identifier to an application's path; an unlisted one gives nil,
    // as when it isn't installed.
    auto it = w->apps.find(obj(arg)->text);
    if (it == w->apps.end()) return nullptr;
    Object* url = w->object("NSURL");
    url->text = it->second;
    url->file = true;
    return url;
  }
  return nullptr;
}
void sendPerform(ObjcId o, ObjcSel s, ObjcSel selector, ObjcId arg, double delay) {
  // The delay is logged in whole milliseconds, so 0.25 appears as 250. The argument is logged but
  // not stored with the call.
  note(o, s,
       name(selector) + " " + describe(arg) + " " + std::to_string(std::lround(delay * 1000)));
  w->performs.push_back(
      {w->now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay)),
       w->seq++, o, name(selector)});
}
void sendCancelPerform(ObjcId o, ObjcSel s, ObjcId target, ObjcSel selector, ObjcId arg) {
  note(o, s, describe(target) + " " + name(selector) + " " + describe(arg));
  // Removes every pending call with this target and selector; the argument isn't compared.
  std::erase_if(w->performs, [&](const World::Perform& p) {
    return p.target == target && p.selector == name(selector);
  });
}
ObjcId sendWithFrame(ObjcId o, ObjcSel s, ObjcRect r, ObjcBool pullsDown) {
  note(o, s,
       std::to_string(std::lround(r.x)) + "," + std::to_string(std::lround(r.y)) + "," +
           std::to_string(std::lround(r.width)) + "," + std::to_string(std::lround(r.height)) +
           (pullsDown ? " YES" : " NO"));
  return o;
}
ObjcId sendMenuItem(ObjcId o, ObjcSel s, ObjcId title, ObjcSel action, ObjcId key) {
  note(o, s,
       describe(title) + " " + (action == nullptr ? "NULL" : name(action)) + " " + describe(key));
  obj(o)->items.push_back(w->object("NSMenuItem"));
  return obj(o)->items.back();
}
void invoke(ObjcId block, bool answer, bool withError) {
  auto* b = static_cast<Block*>(block);
  ObjcId error = withError ? w->object("NSError") : nullptr;
  // A block's function takes the block itself as its first argument, through which it reaches its
  // captured values.
  reinterpret_cast<void (*)(void*, ObjcBool, ObjcId)>(b->invoke)(b, answer, error);
}
void sendOptionsBlock(ObjcId o, ObjcSel s, unsigned long options, ObjcId block) {
  note(o, s, std::to_string(options) + " " + describe(block));
  // When set, this hook receives the block in place of the immediate answer, so a test can reply
  // later or not at all.
  if (w->answerAuthorization) return w->answerAuthorization(block);
  invoke(block, w->granted, w->authError);
}
void sendObjects(ObjcId o, ObjcSel s, ObjcId a, ObjcId b) {
  note(o, s, describe(a) + " " + describe(b));
  if (name(s) != "addNotificationRequest:withCompletionHandler:") return;
  if (w->answerAdd) return w->answerAdd(b);
  auto* block = static_cast<Block*>(b);
  reinterpret_cast<void (*)(void*, ObjcId)>(block->invoke)(
      block, w->addError ? w->object("NSError") : nullptr);
}
ObjcId sendMake3(ObjcId o, ObjcSel s, ObjcId a, ObjcId b, ObjcId c) {
  note(o, s, describe(a) + " " + describe(b) + " " + describe(c));
  return w->object("UNNotificationRequest");
}

}  // namespace

// Creating a World makes it current and destroying it clears the pointer, so tests must not let
// two overlap.
World::World() { w = this; }
World::~World() { w = nullptr; }

Object* World::object(std::string cls) {
  // Each object has its own allocation, so its address stays good while the list grows. Nothing is
  // released before the World ends.
  objects.push_back(std::make_unique<Object>());
  objects.back()->cls = std::move(cls);
  return objects.back().get();
}
Object* World::string(std::string text) {
  Object* s = object("NSString");
  s->text = std::move(text);
  return s;
}
Object* World::classNamed(const std::string& n) {
  auto it = classes.find(n);
  if (it != classes.end()) return it->second;
  Object* c = object(n);
  c->isClass = true;
  classes[n] = c;
  return c;
}
Object* World::singleton(const std::string& cls) {
  // The reference points into the map, so the assignment below stores the new object for later
  // calls.
  Object*& s = singletons[cls];
  if (s == nullptr) s = object(cls);
  return s;
}

// Calls a method the program added, and fails the test if the target has no such class or method.
void World::call(ObjcId target, const std::string& selector, ObjcId arg) {
  Object* cls = obj(target)->isa;
  ASSERT_NE(cls, nullptr) << selector;
  ASSERT_TRUE(cls->methods.count(selector)) << selector;
  reinterpret_cast<void (*)(ObjcId, ObjcSel, ObjcId)>(cls->methods.at(selector))(
      target, sel(selector), arg);
}

void World::openUrls(const std::vector<Item>& items) {
  Object* array = object("NSArray");
  for (const Item& i : items) {
    Object* url = object("NSURL");
    url->text = i.text;
    url->file = i.file;
    array->items.push_back(url);
  }
  // The two log lines bracket the delivery, so a test can tell what the program did while handling
  // it.
  log.push_back("event openURLs");
  Object* cls = obj(appDelegate)->isa;
  reinterpret_cast<void (*)(ObjcId, ObjcSel, ObjcId, ObjcId)>(
      cls->methods.at("application:openURLs:"))(appDelegate, sel("application:openURLs:"),
                                                singletons["NSApplication"], array);
  log.push_back("event openURLs handled");
}

void World::openApplication() {
  ASSERT_EQ(openAppClass, 0x61657674u);  // 'aevt'
  ASSERT_EQ(openAppId, 0x6f617070u);     // 'oapp'
  log.push_back("event openApplication");
  Object* cls = obj(openAppTarget)->isa;
  reinterpret_cast<void (*)(ObjcId, ObjcSel, ObjcId, ObjcId)>(cls->methods.at(openAppSelector))(
      openAppTarget, sel(openAppSelector), nullptr, nullptr);
}

void World::at(std::chrono::milliseconds after, std::function<void()> act) {
  // The time counts from now, and events aren't sorted. Add them in rising order, because runLoop
  // looks only at the first.
  events.push_back({now + after, std::move(act)});
}

void World::runLoop() {
  call(appDelegate, "applicationWillFinishLaunching:");
  // The turn limit stops a program that keeps rescheduling itself from hanging the test.
  for (int turn = 0; turn < maxTurns && !terminated; ++turn) {
    auto next =
        std::min_element(performs.begin(), performs.end(), [](const auto& a, const auto& b) {
          // Calls due at the same moment run in the order they were requested.
          return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
    const bool event =
        !events.empty() && (next == performs.end() || events.front().at <= next->due);
    if (event) {
      // The clock jumps to the due time without waiting, and max keeps it from running backwards
      // when something is overdue.
      now = std::max(now, events.front().at);
      // Taken out of the queue before it runs, since the action may add events itself.
      auto act = std::move(events.front().act);
      events.pop_front();
      act();
      continue;
    }
    if (next == performs.end()) {
      // Nothing is left that could wake the program, yet it hasn't terminated; a real one would
      // wait forever here.
      stalled = true;
      return;
    }
    // Copied and erased before the call, because the method may schedule or cancel calls and so
    // invalidate the iterator.
    Perform p = *next;
    performs.erase(next);
    now = std::max(now, p.due);
    call(p.target, p.selector);
  }
}

std::vector<std::string> World::lines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& l : log) {
    if (l.starts_with(prefix)) out.push_back(l);
  }
  return out;
}

// The entries are matched by position, so their order must follow the fields of ObjcRuntime.
const ObjcRuntime kRuntime{getClass,
                           registerName,
                           allocateClassPair,
                           addMethod,
                           registerClassPair,
                           poolPush,
                           poolPop,
                           send,
                           sendVoid,
                           sendObject,
                           sendBool,
                           sendText,
                           sendCount,
                           sendIndex,
                           sendHandler,
                           sendInteger,
                           sendSetInteger,
                           sendSetBool,
                           sendRespondsTo,
                           sendWithText,
                           sendForObject,
                           sendPerform,
                           sendCancelPerform,
                           sendWithFrame,
                           sendMenuItem,
                           sendOptionsBlock,
                           sendObjects,
                           sendMake3,
                           nullptr};

ObjcLoader loader() {
  return []() -> Result<ObjcRuntime> {
    ObjcRuntime rt = kRuntime;
    // Read when the loader is called, not when it is made, so the World of that moment supplies
    // the class.
    rt.globalBlockClass = w->globalBlockClass;
    return rt;
  };
}

}  // namespace dth::fakeobjc
