// A fake Objective-C runtime with just the AppKit, Foundation and UserNotifications objects
// the macOS layers use. Every message is logged as "Receiver selector arguments" (a class by
// its name, an instance by its class's, a string by its text in quotes), and a run loop plays
// delayed performs and scripted events on a clock of its own, as NSApplication would.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "macos_runtime.h"

namespace dth::fakeobjc {

using Clock = std::chrono::steady_clock;

struct Object {
  std::string cls;  // a class's own name, or an instance's class
  bool isClass = false;
  std::string text;  // a string's text, a URL's text or path
  bool file = false;
  std::vector<Object*> items;                // an array's items, a menu's items
  Object* menu = nullptr;                    // a pop-up button's
  long selected = -1;                        // a pop-up button's selected item
  std::map<std::string, ObjcImp> methods;    // a class defined at run time
  std::map<std::string, std::string> types;  // its methods' type encodings
  Object* isa = nullptr;                     // an instance's class, when defined at run time
};

// The layout of a block (the published Block ABI), as the code under test builds them.
struct BlockDescriptor {
  unsigned long reserved;
  unsigned long size;
  const char* signature;
};
struct Block {
  const void* isa;
  int flags;
  int reserved;
  ObjcImp invoke;
  const BlockDescriptor* descriptor;
};

struct World {
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  std::vector<std::string> log;
  std::set<std::string> missing;  // classes the system lacks
  int poolDepth = 0;
  int maxPoolDepth = 0;

  // NSApplication: whether it has `activate` (macOS 14 and later).
  bool hasActivate = true;
  // Each runModal's answer, first first; 1000 (the first button) when none is left. The hook
  // runs inside runModal, as events of the modal loop would.
  std::deque<long> modalAnswers;
  std::function<void()> duringModal;
  long pickInModal = -1;  // the row the user selects in the chooser, -1 to leave it

  // UserNotifications: what the center answers. `answerAuthorization`/`answerAdd` get the
  // completion block; by default they call it at once with `granted`/`authError`, `addError`.
  bool granted = true;
  bool authError = false;
  bool addError = false;
  std::function<void(ObjcId block)> answerAuthorization;
  std::function<void(ObjcId block)> answerAdd;
  const void* globalBlockClass = &blockClassStorage;
  int blockClassStorage = 0;

  // NSWorkspace: the bundle identifier → the app's path
  std::map<std::string, std::string> apps;

  // The run loop: delayed performs and scripted events, each when the clock reaches its time.
  struct Perform {
    Clock::time_point due;
    long seq;
    ObjcId target;
    std::string selector;
  };
  struct Event {
    Clock::time_point at;
    std::function<void()> act;
  };
  std::vector<Perform> performs;
  std::deque<Event> events;
  Clock::time_point now{};
  long seq = 0;
  bool terminated = false;
  Clock::time_point terminatedAt{};
  bool stalled = false;  // nothing left to wait for, and not terminated
  int maxTurns = 10000;

  Object* object(std::string cls);
  Object* string(std::string text);
  Object* classNamed(const std::string& name);
  Object* singleton(const std::string& cls);
  // Calls a method of an object of a class defined at run time with one object argument.
  void call(ObjcId target, const std::string& selector, ObjcId arg = nullptr);
  // application:openURLs: with links as their text and files as "file:" URLs with a path.
  struct Item {
    std::string text;
    bool file = false;
  };
  void openUrls(const std::vector<Item>& items);
  // The open-application Apple event, through the handler the app installed.
  void openApplication();
  // An event from outside at `after` past the current time.
  void at(std::chrono::milliseconds after, std::function<void()> act);
  void runLoop();
  // Log lines that start with `prefix`.
  std::vector<std::string> lines(const std::string& prefix) const;

  std::deque<std::unique_ptr<Object>> objects;
  std::map<std::string, Object*> classes;
  std::map<std::string, Object*> singletons;
  std::set<std::string> selectors;
  ObjcId appDelegate = nullptr;
  ObjcId openAppTarget = nullptr;
  std::string openAppSelector;
  std::uint32_t openAppClass = 0, openAppId = 0;
};

// The world the runtime's functions act on; one at a time.
extern World* w;
extern const ObjcRuntime kRuntime;
ObjcLoader loader();  // answers kRuntime

}  // namespace dth::fakeobjc
