// The delivery run: one target argument to one file in one instance's inbox.
#pragma once

#include "app.h"
#include "base/error.h"

namespace dth {

// Classifies the target, picks the instance, writes the file, remembers the choice and,
// with a console and without --quiet, says where the file went. Prints nothing on failure.
Status install(App& app, const options& o);

}  // namespace dth
