// The desktop's dialogs and notifications, behind one small interface each, so each
// desktop's implementation (xdg_, macos_, _win32) is chosen by the wiring without touching
// callers.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/strings.h"
#include "words.h"

namespace dth {

// One instance as the chooser lists it: a dialog with columns shows the parts, a plain list
// shows text().
struct ChooserRow {
  std::string name;
  std::string launcher;  // "" when none is shown
  std::string folder;

  // "Name (Launcher) \u2014 Folder", or "Name \u2014 Folder" without a launcher.
  std::string text() const {
    std::string label = launcher.empty() ? name : name + " (" + launcher + ")";
    return label + " \u2014 " + folder;
  }
};

// The chooser's question where nothing says what is coming.
inline constexpr const char* kChooserPrompt =
    trLater("Which Minecraft game should this beatmap go to?");

// What the chooser's window says above its rows.
struct ChooserPrompt {
  std::string title;
  std::string prompt;
};

class Chooser {
 public:
  virtual ~Chooser() = default;
  // `rows` are the list's entries in order, one per instance. The position picked in
  // `rows`; kErrCancelled itself when the user declines; any other failure (the dialog
  // could not be shown) as it is.
  virtual Result<int> nativeChoose(const std::vector<ChooserRow>& rows) = 0;
  // nativeChoose under a title and prompt that say what is coming; a chooser that cannot
  // show them shows its own.
  virtual Result<int> nativeChooseFor(const std::vector<ChooserRow>& rows,
                                      const ChooserPrompt& prompt) {
    (void)prompt;
    return nativeChoose(rows);
  }
  // What the status report says about the dialogs (which tool shows them): lines without
  // line feeds, none when there is nothing to say. Only reads.
  virtual std::vector<std::string> dialogStatus() const { return {}; }
};

class Alert {
 public:
  virtual ~Alert() = default;
  // Shows a warning and returns once it is dismissed; failures are swallowed.
  virtual void showMessage(std::string_view title, std::string_view message) = 0;
  // A warning for a player, with the terminal's text of the error behind it: on request
  // where the dialog can offer that, else below the message.
  virtual void showProblem(std::string_view title, std::string_view message,
                           std::string_view details) {
    // TRANSLATORS: {details} is the technical text of an error, as the system wrote it.
    const std::string more = trFill("Details: {details}", {{"details", details}});
    showMessage(title, concat(message, "\n\n", more));
  }
};

// How long showing a notification may take, start to end, before it is given up.
inline constexpr std::chrono::milliseconds kNotifyTimeLimit{2000};

// What the notification after a delivery says, in the forms each desktop shows.
struct DeliveryNotice {
  std::string summary;      // "Beatmap 456 added to Rhythm Battles (Prism Launcher)"
  std::string shortTitle;   // "Beatmap 456 sent", for a title of few characters
  std::string game;         // "Rhythm Battles (Prism Launcher)"
  std::string nextStep;     // one line: what to do next
  std::string chooseAgain;  // one line: how to send the next beatmaps to another game
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a passing desktop notification without waiting for the user. Bounded in time;
  // when no notification service answers, nothing happens and nothing is reported.
  virtual void notify(std::string_view summary, std::string_view body) = 0;
  // The notification after a delivery; by default its summary over its next step.
  virtual void notifyDelivery(const DeliveryNotice& n) {
    notify(n.summary, n.nextStep + "\n" + n.chooseAgain);
  }
};

}  // namespace dth
