// The delivery run: one target argument to one file in one instance's inbox.
#pragma once

#include "app.h"
#include "base/error.h"
#include "instances.h"
#include "target.h"

namespace dth {

// A failure to write into the chosen game's inbox; the terminal's text is the cause's own.
extern const Sentinel kErrInboxWrite;
// A package file that is not there (any more); the terminal's text is the cause's own.
extern const Sentinel kErrFileGone;

// What is being sent, as a player calls it: "Beatmap 42", or a package's file name
// without its extension ("Camellia - Ghost (Extra)").
std::string comingName(const Target& target);
// The game as a player knows it: its name, and its launcher in parentheses whenever the
// folder lies in a launcher's place, remembered or not ("Survival (Prism Launcher)").
std::string gameLabel(const Instance& chosen);
// How a player on system `platformId` ("darwin", "windows", else XDG) sends the next
// beatmaps to another game: the menu entry, the Start menu's shortcut, the app opened again.
std::string chooseAgainLine(std::string_view platformId);
// The notification after a delivery: "Beatmap 42 added to Survival (Prism Launcher)",
// "Beatmap 42 sent", what to do next, and how to choose another game on `platformId`.
DeliveryNotice deliveryNotice(const Target& target, const Instance& chosen,
                              std::string_view platformId);

// Classifies the target, picks the instance, writes the file, remembers the choice and,
// without --quiet, says where the file went: on the console when there is one, else in a
// notification when the app has a notifier. Prints nothing on failure.
Status deliver(App& app, const Options& o);

// Choosing the game again: every instance found, in the chooser even when there is one;
// the answer becomes the remembered folder for the next deliveries, and the run says where
// they will go as deliver says where a file went. kErrCancelled itself when the player
// declines, with nothing changed.
Status chooseGame(App& app, const Options& o);

}  // namespace dth
