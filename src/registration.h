// The register and unregister actions: the running executable handed to the registrar.
#pragma once

#include "app.h"
#include "base/error.h"

namespace dth {

// Each writes its confirmation line on success and nothing when it fails; the
// executable's or the registrar's error as it is.
Status registerAction(App& app);
Status unregisterAction(App& app);

}  // namespace dth
