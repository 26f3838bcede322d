// The delivery run: one target argument to one file in one instance's inbox.
#pragma once

#include "app.h"
#include "base/error.h"
#include "instances.h"
#include "target.h"

namespace dth {

// The notification's heading after a delivery: "Set 42 sent to Survival (Prism Launcher)",
// or the name of the written package copy ("Song (2).lumamap") in place of the set. The
// instance is named alike on every run: a remembered folder takes the launcher of the
// search place it lies in (the fixed places first, then those the launchers' settings
// name), and only a folder in none of them goes by its name alone.
std::string successSummary(const Platform& p, const Target& target, const std::string& written,
                           const Instance& chosen);

// Classifies the target, picks the instance, writes the file, remembers the choice and,
// without --quiet, says where the file went: on the console when there is one, else in a
// notification when the app has a notifier. Prints nothing on failure.
Status deliver(App& app, const Options& o);

}  // namespace dth
