// The desktop's dialogs, behind one small interface each, so another desktop's
// implementation can sit beside the macOS one without touching callers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace dth {

class Chooser {
 public:
  virtual ~Chooser() = default;
  // `rows` are the list's entries in order, one per instance, as the dialog shows them and
  // answers with. The position picked in `rows`; errCancelled itself when the user
  // declines; any other failure (the dialog could not be shown) as it is.
  virtual Result<int> nativeChoose(const std::vector<std::string>& rows) = 0;
};

class Alert {
 public:
  virtual ~Alert() = default;
  // Shows a warning and returns once it is dismissed; failures are swallowed.
  virtual void showMessage(std::string_view title, std::string_view message) = 0;
};

}  // namespace dth
