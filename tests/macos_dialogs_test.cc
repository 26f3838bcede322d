/*
 * Checks the native macOS dialogs by the Objective-C messages they send, which a fake runtime
 * records instead of showing a window. A test sets the answers to give in a World (button, row,
 * missing classes), passes fakeobjc::loader() to MacosDialogs, makes its calls, then compares the
 * log and the result. The last test covers a runtime or a class that cannot be had.
 */
#include "macos_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <variant>

#include "support/fake_objc.h"

namespace dth {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The empty second field drops the parentheses from the label: the first row reads "Modded", a
// dash and the path, the second has "(Prism Launcher)" before the dash.
const std::vector<ChooserRow> kTwo = {
    {"Modded", "", "/m/Modded"},
    {"Survival", "Prism Launcher", "/p/Survival/.minecraft"},
};

// The messages from bringing the app to the front, on macOS 14 and later or before.
std::vector<std::string> front(bool activate) {
  // The selector is asked about first, because sending activate to a system that lacks it would
  // raise an exception; the answer decides the fourth message.
  std::vector<std::string> m{"NSApplication sharedApplication",
                             "NSApplication setActivationPolicy: 1",
                             "NSApplication respondsToSelector: activate"};
  m.push_back(activate ? "NSApplication activate" : "NSApplication activateIgnoringOtherApps: YES");
  return m;
}

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(MacosChooserTest, AnAlertWithAPopUpOfTheRowsTheFirstSelected) {
  for (bool activate : {true, false}) {
    SCOPED_TRACE(activate ? "macOS 14 and later" : "before macOS 14");
    fakeobjc::World world;
    world.hasActivate = activate;
    MacosDialogs d(fakeobjc::loader());
    auto picked = d.nativeChoose(kTwo);
    ASSERT_TRUE(picked) << picked.error().message();
    EXPECT_EQ(*picked, 0);
    // The full log fixes order and ownership as well as content. The pop-up is released only after
    // indexOfSelectedItem has been read, so it has to outlive the alert that shows it; each alloc
    // has its release, and everything lies between one pool push and one pop.
    EXPECT_EQ(
        world.log,
        join({{"pool push", "NSPopUpButton alloc",
               "NSPopUpButton initWithFrame:pullsDown: 0,0,480,26 NO", "NSPopUpButton menu",
               "NSMenu addItemWithTitle:action:keyEquivalent: \"Modded \u2014 /m/Modded\" "
               "NULL \"\"",
               "NSMenu addItemWithTitle:action:keyEquivalent: \"Survival (Prism Launcher) "
               "\u2014 /p/Survival/.minecraft\" NULL \"\"",
               "NSPopUpButton selectItemAtIndex: 0"},
              front(activate),
              {"NSAlert alloc", "NSAlert init", "NSAlert setAlertStyle: 0",
               "NSAlert setMessageText: \"Which Minecraft game should this beatmap go "
               "to?\"",
               "NSAlert setInformativeText: \"\"", "NSAlert addButtonWithTitle: \"OK\"",
               "NSAlert addButtonWithTitle: \"Cancel\"", "NSAlert setAccessoryView: NSPopUpButton",
               "NSAlert runModal", "NSAlert release", "NSPopUpButton indexOfSelectedItem",
               "NSPopUpButton release", "pool pop"}}));
  }
}

// The prompt that names what is coming is the alert's message: an alert shows no title.
TEST(MacosChooserTest, ThePromptNamesWhatIsComing) {
  fakeobjc::World world;
  MacosDialogs d(fakeobjc::loader());
  ASSERT_TRUE(d.nativeChooseFor(
      kTwo, {"Beatmap 42 \u2014 Dovrik Tessark Helper", "Which game should Beatmap 42 go to?"}));
  EXPECT_THAT(world.log, ::testing::Contains(
                             "NSAlert setMessageText: \"Which game should Beatmap 42 go to?\""));
}

// runModal gives the button and the pop-up gives the row. The row counts only after the first
// button: {1001, 1} is a cancel although row 1 was selected.
TEST(MacosChooserTest, AnswersByPosition) {
  struct Case {
    long button;
    long pick;  // -1: the user leaves the first row
    std::variant<int, std::string> answer;
  };
  // Two rows have the positions 0 and 1, so a selected index of 2 must become an error and not an
  // index past the end of the caller's list.
  const Case cases[] = {
      {1000, -1, 0},
      {1000, 1, 1},
      {1001, 1, std::string("cancelled")},  // Cancel
      {1000, 2, std::string("the chooser returned an unknown answer")},
      {-1000, 0, std::string("cancelled")},  // NSModalResponseStop: closed another way
  };
  for (const Case& c : cases) {
    fakeobjc::World world;
    world.modalAnswers = {c.button};
    world.pickInModal = c.pick;
    auto picked = MacosDialogs(fakeobjc::loader()).nativeChoose(kTwo);
    if (const int* row = std::get_if<int>(&c.answer)) {
      ASSERT_TRUE(picked) << c.button << " " << c.pick;
      EXPECT_EQ(*picked, *row);
    } else {
      ASSERT_FALSE(picked) << c.button << " " << c.pick;
      EXPECT_EQ(picked.error().message(), std::get<std::string>(c.answer));
      // A cancel must be recognisable by its error kind, not just by its wording; button 1000 with
      // a bad row is checked by its message alone.
      if (c.button != 1000) {
        EXPECT_TRUE(picked.error().is(kErrCancelled));
      }
    }
  }
}

// Rows are text in a menu, never parsed: one that starts with "-", two with the same text
// and one that is not UTF-8 all stay rows of their own.
TEST(MacosChooserTest, AnyRowTextStaysOneRow) {
  fakeobjc::World world;
  // The last of four rows: if the two equal rows were merged, position 3 would no longer exist.
  // NSPopUpButton's own addItemWithTitle: drops an earlier item with the same title, while adding
  // to its NSMenu keeps both.
  world.pickInModal = 3;
  const std::vector<ChooserRow> rows = {{"-=Pack=-", "", "/m/-=Pack=-"},
                                        {"Same", "", "/s"},
                                        {"Same", "", "/s"},
                                        {"Bad\xff", "", "/b/Bad\xff"}};
  auto picked = MacosDialogs(fakeobjc::loader()).nativeChoose(rows);
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, 3);
  // The byte 0xff cannot occur in UTF-8; each one comes out as U+FFFD and the rest of the text
  // stays. ElementsAre also fixes the number and order of the items.
  EXPECT_THAT(world.lines("NSMenu addItem"),
              ElementsAre("NSMenu addItemWithTitle:action:keyEquivalent: \"-=Pack=- \u2014 "
                          "/m/-=Pack=-\" NULL \"\"",
                          "NSMenu addItemWithTitle:action:keyEquivalent: \"Same \u2014 /s\" NULL "
                          "\"\"",
                          "NSMenu addItemWithTitle:action:keyEquivalent: \"Same \u2014 /s\" NULL "
                          "\"\"",
                          "NSMenu addItemWithTitle:action:keyEquivalent: \"Bad\uFFFD \u2014 "
                          "/b/Bad\uFFFD\" NULL \"\""));
}

TEST(MacosAlertTest, AWarningWithOneButtonAndAQuestionWithTwo) {
  fakeobjc::World world;
  MacosDialogs d(fakeobjc::loader());
  d.showMessage("Dovrik Tessark Helper", "no Minecraft instance");
  // front(true) fits because a World starts out with activate available. One button and no
  // accessory view set this alert apart from the chooser's.
  EXPECT_EQ(world.log, join({{"pool push"},
                             front(true),
                             {"NSAlert alloc", "NSAlert init", "NSAlert setAlertStyle: 0",
                              "NSAlert setMessageText: \"Dovrik Tessark Helper\"",
                              "NSAlert setInformativeText: \"no Minecraft instance\"",
                              "NSAlert addButtonWithTitle: \"OK\"", "NSAlert runModal",
                              "NSAlert release", "pool pop"}}));

  world.log.clear();
  // Button answers start at 1000, so 1001 becomes index 1 in the list of labels, the "No".
  world.modalAnswers = {1001};
  auto answer = d.ask("Question?", "Detail.", {"Yes", "No"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, 1);
  EXPECT_THAT(world.lines("NSAlert set"),
              ElementsAre("NSAlert setAlertStyle: 1", "NSAlert setMessageText: \"Question?\"",
                          "NSAlert setInformativeText: \"Detail.\""));
  EXPECT_THAT(world.lines("NSAlert addButton"), ElementsAre("NSAlert addButtonWithTitle: \"Yes\"",
                                                            "NSAlert addButtonWithTitle: \"No\""));
}

// Off macOS (or with AppKit missing) nothing is shown: the chooser says why, so a terminal
// can take over; the alert stays silent. The runtime is loaded once.
TEST(MacosDialogsTest, WithoutTheRuntime) {
  int loads = 0;
  MacosDialogs d([&]() -> Result<ObjcRuntime> {
    ++loads;
    return failure("load /usr/lib/libobjc.A.dylib: not here");
  });
  auto picked = d.nativeChoose(kTwo);
  ASSERT_FALSE(picked);
  EXPECT_EQ(picked.error().message(), "load /usr/lib/libobjc.A.dylib: not here");
  d.showMessage("t", "m");
  // Two calls, one load: the failure is remembered, not tried again.
  EXPECT_EQ(loads, 1);

  fakeobjc::World world;
  // The runtime loads here but one class is absent. The chooser has to notice before it builds the
  // alert, and leave no pool pushed on this early return.
  world.missing = {"NSPopUpButton"};
  auto noPopUp = MacosDialogs(fakeobjc::loader()).nativeChoose(kTwo);
  ASSERT_FALSE(noPopUp);
  EXPECT_EQ(world.poolDepth, 0);
  EXPECT_THAT(world.lines("NSAlert"), IsEmpty());
}

}  // namespace
}  // namespace dth
