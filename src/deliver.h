// The delivery run: one target argument to one file in one instance's inbox.
#pragma once

#include "app.h"
#include "base/error.h"
#include "target.h"

namespace dth {

// The notification's heading after a delivery: "Set 42 sent to Survival (Prism Launcher)",
// or the package's file name in place of the set.
std::string successSummary(const Target& target, const Instance& chosen);

// Classifies the target, picks the instance, writes the file, remembers the choice and,
// without --quiet, says where the file went: on the console when there is one, else in a
// notification when the app has a notifier. Prints nothing on failure.
Status deliver(App& app, const Options& o);

}  // namespace dth
