/*
 * Builds and runs modal NSAlert windows by sending Objective-C messages through the function table
 * of an ObjcRuntime. The public calls meet in choose and show, which get the table from runtime(),
 * open an autorelease pool, leave the window to runAlert and turn its button number into a Result.
 * Once opened, the pool is closed on each way out, after the last use of the autoreleased strings
 * made in it. The table, or the error of loading it, stays in rt_ for later calls.
 */
#include "macos_dialogs.h"

#include "base/unicode.h"
#include "words.h"

namespace dth {

namespace {

constexpr long kActivationPolicyAccessory = 1;  // NSApplicationActivationPolicyAccessory
constexpr long kAlertStyleWarning = 0;          // NSAlertStyleWarning
constexpr long kAlertStyleInformational = 1;    // NSAlertStyleInformational
constexpr ObjcRect kChooserFrame{0, 0, 480, 26};

ObjcSel sel(const ObjcRuntime& rt, const char* name) { return rt.registerName(name); }

// One alert, made, filled, shown and released inside its own autorelease pool. `accessory`
// may be null. The button pressed, counted from 0.
long runAlert(const ObjcRuntime& rt, long style, std::string_view message, std::string_view detail,
              const std::vector<std::string>& buttons, ObjcId accessory) {
  bringToFront(rt);
  ObjcId alert = rt.send(rt.send(rt.getClass("NSAlert"), sel(rt, "alloc")), sel(rt, "init"));
  // -1 is no button's position, so show turns it into a failure.
  if (alert == nullptr) return -1;
  rt.sendSetInteger(alert, sel(rt, "setAlertStyle:"), style);
  rt.sendObject(alert, sel(rt, "setMessageText:"), makeNsString(rt, message));
  rt.sendObject(alert, sel(rt, "setInformativeText:"), makeNsString(rt, detail));
  // AppKit numbers the buttons in the order they are added, so the order of this list decides what
  // each answer means.
  for (const std::string& b : buttons) {
    rt.sendForObject(alert, sel(rt, "addButtonWithTitle:"), makeNsString(rt, b));
  }
  if (accessory != nullptr) rt.sendObject(alert, sel(rt, "setAccessoryView:"), accessory);
  // runModal blocks until a button is pressed. The second button answers 1001, and 1001 - 1000
  // gives position 1.
  const long answer = rt.sendInteger(alert, sel(rt, "runModal")) - kAlertFirstButton;
  rt.sendVoid(alert, sel(rt, "release"));
  return answer;
}

}  // namespace

ObjcId makeNsString(const ObjcRuntime& rt, std::string_view text) {
  std::string valid;
  // Only a first guess: U+FFFD takes three bytes, so a text of three bytes with a NUL in the
  // middle grows to five.
  valid.reserve(text.size());
  for (std::size_t k = 0; k < text.size();) {
    Rune r = decodeRune(text, k);
    // NUL would end the text early.
    appendUtf8(valid, r.cp == 0 ? U'\uFFFD' : r.cp);
    k += r.len;
  }
  // NSString copies the bytes, so `valid` may go when this returns.
  return rt.sendWithText(rt.getClass("NSString"), sel(rt, "stringWithUTF8String:"), valid.c_str());
}

void bringToFront(const ObjcRuntime& rt) {
  ObjcId app = rt.send(rt.getClass("NSApplication"), sel(rt, "sharedApplication"));
  if (app == nullptr) return;
  // A program started outside a bundle may not be activated under its initial policy, so the
  // policy is set before either activation call.
  rt.sendSetInteger(app, sel(rt, "setActivationPolicy:"), kActivationPolicyAccessory);
  // Activation is cooperative from macOS 14: `activate` is the call that is honoured there.
  if (rt.sendRespondsTo(app, sel(rt, "respondsToSelector:"), sel(rt, "activate"))) {
    rt.sendVoid(app, sel(rt, "activate"));
  } else {
    rt.sendSetBool(app, sel(rt, "activateIgnoringOtherApps:"), static_cast<ObjcBool>(1));
  }
}

Result<const ObjcRuntime*> MacosDialogs::runtime() {
  // A failed load is kept as well, so later dialogs report the same error without trying again.
  // The pointer returned leads into rt_ and is good only while this object lives.
  if (!rt_) rt_ = load_();
  if (!*rt_) return failure(rt_->error());
  return &**rt_;
}

Result<int> MacosDialogs::nativeChoose(const std::vector<ChooserRow>& rows) {
  return choose(rows, tr(kChooserPrompt));
}

Result<int> MacosDialogs::nativeChooseFor(const std::vector<ChooserRow>& rows,
                                          const ChooserPrompt& prompt) {
  return choose(rows, prompt.prompt);
}

Result<int> MacosDialogs::choose(const std::vector<ChooserRow>& rows, std::string_view message) {
  TRY_ASSIGN(const ObjcRuntime* rt, runtime());
  void* pool = rt->poolPush();
  // A pop-up button rather than a table: it needs no data source class, keeps the window
  // small for a handful of rows, and answers with a position. Its items go in through the
  // menu, which keeps rows with the same text apart (addItemWithTitle: would merge them).
  ObjcId popup = rt->sendWithFrame(rt->send(rt->getClass("NSPopUpButton"), sel(*rt, "alloc")),
                                   sel(*rt, "initWithFrame:pullsDown:"), kChooserFrame,
                                   static_cast<ObjcBool>(0));
  ObjcId menu = popup != nullptr ? rt->send(popup, sel(*rt, "menu")) : nullptr;
  if (menu == nullptr) {
    rt->poolPop(pool);
    return failure("the chooser could not be made (no NSPopUpButton)");
  }
  ObjcId noKey = makeNsString(*rt, "");
  for (const ChooserRow& row : rows) {
    rt->sendMenuItem(menu, sel(*rt, "addItemWithTitle:action:keyEquivalent:"),
                     makeNsString(*rt, row.text()), nullptr, noKey);
  }
  rt->sendSetInteger(popup, sel(*rt, "selectItemAtIndex:"), 0);
  const long button = runAlert(*rt, kAlertStyleWarning, message, "",
                               {std::string(tr("OK")), std::string(tr("Cancel"))}, popup);
  // Read before the release below: runAlert has already released the alert, and the reference from
  // alloc is what still keeps the pop-up alive.
  const long picked = rt->sendInteger(popup, sel(*rt, "indexOfSelectedItem"));
  rt->sendVoid(popup, sel(*rt, "release"));
  rt->poolPop(pool);
  // Tested before the position, because the pop-up still has a selected row after Cancel.
  if (button != 0) return failure(kErrCancelled);
  // AppKit answers -1 when nothing is selected. With three rows, 0 to 2 pass.
  if (picked < 0 || static_cast<std::size_t>(picked) >= rows.size()) {
    return failure("the chooser returned an unknown answer");
  }
  return static_cast<int>(picked);
}

void MacosDialogs::showMessage(std::string_view title, std::string_view message) {
  (void)show(kAlertStyleWarning, title, message, {std::string(tr("OK"))});
}

Result<int> MacosDialogs::ask(std::string_view message, std::string_view detail,
                              const std::vector<std::string>& buttons) {
  return show(kAlertStyleInformational, message, detail, buttons);
}

Result<int> MacosDialogs::show(long style, std::string_view message, std::string_view detail,
                               const std::vector<std::string>& buttons) {
  TRY_ASSIGN(const ObjcRuntime* rt, runtime());
  void* pool = rt->poolPush();
  const long answer = runAlert(*rt, style, message, detail, buttons, nullptr);
  rt->poolPop(pool);
  // With two buttons, 0 and 1 pass while -1 and 2 fail. An empty list fails whatever the alert
  // answered.
  if (answer < 0 || static_cast<std::size_t>(answer) >= buttons.size()) {
    return failure("the alert could not be shown");
  }
  return static_cast<int>(answer);
}

}  // namespace dth
