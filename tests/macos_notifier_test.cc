/*
 * Checks how a notification gets posted, by the messages and blocks a fake Objective-C runtime
 * sees. UNUserNotificationCenter comes first: permission, then the post, each answered through a
 * completion block that notify waits for within a limit. When that way fails,
 * NSUserNotificationCenter posts instead. The tests play the system's side: answerAuthorization
 * and answerAdd receive the block and call it at once, late, with an error or not at all.
 */
#include "macos_notifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "support/fake_objc.h"

namespace dth {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Clock = std::chrono::steady_clock;

const std::string kDelegate = "DovrikTessarkHelperNotificationDelegate";

// The log of the nth notify of one notifier. The delegate is made only for n == 1 but set each
// time; the identifier carries the process id and n, as a request under an identifier already used
// would replace the earlier notification.
std::vector<std::string> postedByApp(int n, bool ask) {
  std::vector<std::string> m{"pool push", "UNUserNotificationCenter currentNotificationCenter"};
  if (n == 1) m.insert(m.end(), {kDelegate + " alloc", kDelegate + " init"});
  m.push_back("UNUserNotificationCenter setDelegate: " + kDelegate);
  if (ask)
    m.push_back(
        "UNUserNotificationCenter requestAuthorizationWithOptions:completionHandler: 4 block");
  // The content is released before the request is added, which works because the request holds its
  // own.
  m.insert(m.end(), {"UNMutableNotificationContent alloc", "UNMutableNotificationContent init",
                     "UNMutableNotificationContent setTitle: \"Dovrik Tessark Helper\"",
                     "UNMutableNotificationContent setSubtitle: \"Set 42 sent to Survival\"",
                     "UNMutableNotificationContent setBody: \"Open Lumatune\"",
                     "UNNotificationRequest requestWithIdentifier:content:trigger: \"delivery-" +
                         std::to_string(::getpid()) + "-" + std::to_string(n) +
                         "\" UNMutableNotificationContent nil",
                     "UNMutableNotificationContent release",
                     "UNUserNotificationCenter addNotificationRequest:withCompletionHandler: "
                     "UNNotificationRequest block",
                     "pool pop"});
  return m;
}

// Only the end of the log, without the pool push: what precedes it depends on how far the newer
// center got.
const std::vector<std::string> kOlderWay = {
    "NSUserNotificationCenter defaultUserNotificationCenter",
    "NSUserNotification alloc",
    "NSUserNotification init",
    "NSUserNotificationCenter setDelegate: " + kDelegate,
    "NSUserNotification setTitle: \"Dovrik Tessark Helper\"",
    "NSUserNotification setSubtitle: \"Set 42 sent to Survival\"",
    "NSUserNotification setInformativeText: \"Open Lumatune\"",
    "NSUserNotificationCenter deliverNotification: NSUserNotification",
    "NSUserNotification release",
    "pool pop"};

TEST(MacosNotifierTest, PostedByTheAppPermissionAskedOnce) {
  fakeobjc::World world;
  std::vector<fakeobjc::Block> blocks;
  world.answerAuthorization = [&](ObjcId b) {
    blocks.push_back(*static_cast<fakeobjc::Block*>(b));
    auto* block = static_cast<fakeobjc::Block*>(b);
    // A block's function takes the block itself as its first argument, then the declared ones:
    // here granted and no error.
    reinterpret_cast<void (*)(void*, ObjcBool, ObjcId)>(block->invoke)(block, 1, nullptr);
  };
  MacosNotifier n(fakeobjc::loader());
  n.notify("Set 42 sent to Survival", "Open Lumatune");
  EXPECT_EQ(world.log, postedByApp(1, true));
  world.log.clear();
  n.notify("Set 42 sent to Survival", "Open Lumatune");
  // The permission is not asked for again, and the delegate made the first time is reused.
  EXPECT_EQ(world.log, postedByApp(2, false));
  EXPECT_EQ(world.poolDepth, 0);

  // A global block with a signature, to the published ABI.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].isa, world.globalBlockClass);
  EXPECT_EQ(blocks[0].flags, (1 << 28) | (1 << 30));
  EXPECT_EQ(blocks[0].descriptor->size, sizeof(fakeobjc::Block));
  // Sizes and offsets of the arguments: the block pointer at 0, the bool at 8, the error at 12, 20
  // bytes in all (8 + 4 + 8). The bool's letter differs between processors, hence kObjcBoolType.
  EXPECT_EQ(std::string(blocks[0].descriptor->signature),
            std::string("v20@?0") + kObjcBoolType + "8@12");
}

// Refused permission, any error on either completion, or no UserNotifications at all: the
// older center posts it, as the app.
TEST(MacosNotifierTest, WhereTheCenterRefusesTheOlderOnePosts) {
  struct Case {
    const char* what;
    bool granted, authError, addError, noCenter, noBlocks;
  };
  const Case cases[] = {
      {"refused", false, false, false, false, false},
      {"permission error", true, true, false, false, false},
      {"post error", true, false, true, false, false},
      {"no UserNotifications", true, false, false, true, false},
      {"no _NSConcreteGlobalBlock", true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakeobjc::World world;
    world.granted = c.granted;
    world.authError = c.authError;
    world.addError = c.addError;
    if (c.noCenter) world.missing = {"UNUserNotificationCenter"};
    if (c.noBlocks) world.globalBlockClass = nullptr;
    MacosNotifier(fakeobjc::loader()).notify("Set 42 sent to Survival", "Open Lumatune");
    const auto& log = world.log;
    ASSERT_GE(log.size(), kOlderWay.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(kOlderWay.size()), log.end()),
              kOlderWay);
    // Only the post error gets as far as adding a request; the other four cases stop before it.
    EXPECT_EQ(world.lines("UNUserNotificationCenter addNotification").size(), c.addError ? 1u : 0u);
  }
}

// The completions come on another thread, maybe late: notify waits for them, within its
// limit, so the app does not quit before the post is done.
TEST(MacosNotifierTest, WaitsForTheCompletionsWithinItsLimit) {
  fakeobjc::World world;
  std::vector<std::thread> threads;
  // Makes a hook that answers from a thread of its own after the delay. The threads are kept so
  // that they can be joined: destroying a joinable std::thread ends the program.
  auto later = [&](milliseconds delay, auto call) {
    return [&threads, delay, call](ObjcId b) {
      threads.emplace_back([=] {
        std::this_thread::sleep_for(delay);
        call(static_cast<fakeobjc::Block*>(b));
      });
    };
  };
  world.answerAuthorization = later(milliseconds(100), [](fakeobjc::Block* b) {
    reinterpret_cast<void (*)(void*, ObjcBool, ObjcId)>(b->invoke)(b, 1, nullptr);
  });
  world.answerAdd = later(milliseconds(100), [](fakeobjc::Block* b) {
    reinterpret_cast<void (*)(void*, ObjcId)>(b->invoke)(b, nullptr);
  });
  auto start = Clock::now();
  MacosNotifier(fakeobjc::loader(), milliseconds(5000)).notify("s", "b");
  auto took = Clock::now() - start;
  for (auto& t : threads) t.join();
  threads.clear();
  // The post is sent only once permission is granted, so the two delays add up: 100 + 100 ms.
  // Staying under 4000 ms shows that notify returns on the answer, not at its 5000 ms limit.
  EXPECT_GE(took, milliseconds(200));
  EXPECT_LT(took, milliseconds(4000));
  EXPECT_THAT(world.lines("NSUserNotificationCenter"), IsEmpty());

  // Never answered (the permission prompt left open): the older way, once the limit is up.
  fakeobjc::World silent;
  silent.answerAuthorization = [](ObjcId) {};
  start = Clock::now();
  MacosNotifier(fakeobjc::loader(), milliseconds(300)).notify("s", "b");
  took = Clock::now() - start;
  EXPECT_GE(took, milliseconds(300));
  EXPECT_LT(took, milliseconds(3000));
  EXPECT_THAT(silent.lines("NSUserNotificationCenter deliver"), ::testing::SizeIs(1));

  // Granted, but the post answers only after the limit: it may still show, so no second
  // post; its late answer (an error here) is not taken for the next post's.
  fakeobjc::World late;
  ObjcId lateBlock = nullptr;
  late.answerAdd = [&](ObjcId b) { lateBlock = b; };
  MacosNotifier n(fakeobjc::loader(), milliseconds(200));
  n.notify("s", "b");
  EXPECT_THAT(late.lines("NSUserNotificationCenter"), IsEmpty());
  ASSERT_NE(lateBlock, nullptr);
  auto* b = static_cast<fakeobjc::Block*>(lateBlock);
  // notify has already returned, yet the block must still be callable, so its storage may not end
  // with that call.
  reinterpret_cast<void (*)(void*, ObjcId)>(b->invoke)(b, late.object("NSError"));
  late.answerAdd = nullptr;
  start = Clock::now();
  n.notify("s", "b");
  // Without the hook the fake answers at once, so less than the 200 ms limit passes. Had the stale
  // error been taken, the older center would have posted.
  EXPECT_LT(Clock::now() - start, milliseconds(150));
  EXPECT_THAT(late.lines("NSUserNotificationCenter"), IsEmpty());
}

// The app is in front after a chooser; both centers are told to show it anyway.
TEST(MacosNotifierTest, ShownWhileTheAppIsInFront) {
  fakeobjc::World world;
  MacosNotifier(fakeobjc::loader()).notify("s", "b");
  fakeobjc::Object* cls = world.classNamed(kDelegate);
  const std::string willPresent =
      "userNotificationCenter:willPresentNotification:withCompletionHandler:";
  ASSERT_TRUE(cls->methods.count(willPresent));
  EXPECT_EQ(cls->types[willPresent], "v@:@@@?");
  // Static, because a lambda that is turned into a plain function pointer cannot capture a local.
  static unsigned long options = 0;
  fakeobjc::Block handler{nullptr, 0, 0,
                          reinterpret_cast<ObjcImp>(+[](void*, unsigned long o) { options = o; }),
                          nullptr};
  // Called as the runtime would call it, with self and the selector first. The method has to get
  // by with null for everything except the handler, which it must call.
  reinterpret_cast<void (*)(ObjcId, ObjcSel, ObjcId, ObjcId, ObjcId)>(cls->methods[willPresent])(
      nullptr, nullptr, nullptr, nullptr, &handler);
  // 0x18 is 0x10 for the banner plus 0x08 for the list.
  EXPECT_EQ(options, 0x18u);  // list and banner

  const std::string shouldPresent = "userNotificationCenter:shouldPresentNotification:";
  ASSERT_TRUE(cls->methods.count(shouldPresent));
  EXPECT_EQ(cls->types[shouldPresent], std::string(kObjcBoolType) + "@:@@");
  EXPECT_TRUE(reinterpret_cast<ObjcBool (*)(ObjcId, ObjcSel, ObjcId, ObjcId)>(
      cls->methods[shouldPresent])(nullptr, nullptr, nullptr, nullptr));
}

TEST(MacosNotifierTest, WithoutTheRuntimeNothingHappens) {
  int loads = 0;
  MacosNotifier n([&]() -> Result<ObjcRuntime> {
    ++loads;
    return failure("load /usr/lib/libobjc.A.dylib: not here");
  });
  n.notify("s", "b");
  n.notify("s", "b");
  // The second call finds the failure remembered; notify has no result, so the caller learns
  // nothing of it.
  EXPECT_EQ(loads, 1);
}

}  // namespace
}  // namespace dth
