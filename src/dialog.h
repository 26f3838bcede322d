// The desktop's dialogs, behind one small interface each, so another desktop's
// implementation can sit beside the macOS one without touching callers.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "instances.h"

namespace dth {

class Chooser {
 public:
  virtual ~Chooser() = default;
  // The position picked in `list`; errCancelled itself when the user declines; any
  // other failure (the dialog could not be shown) as it is.
  virtual Result<int> nativeChoose(const std::vector<Instance>& list) = 0;
};

class Alert {
 public:
  virtual ~Alert() = default;
  // Shows a warning and returns once it is dismissed; failures are swallowed.
  virtual void showMessage(std::string_view title, std::string_view message) = 0;
};

}  // namespace dth
