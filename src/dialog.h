// The desktop's dialogs, behind one small interface each, so another desktop's
// implementation can sit beside the macOS one without touching callers.
#pragma once

#include <chrono>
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

// How long showing a notification may take, start to end, before it is given up.
inline constexpr std::chrono::milliseconds kNotifyTimeLimit{2000};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a passing desktop notification without waiting for the user. Bounded in time;
  // when no notification service answers, nothing happens and nothing is reported.
  virtual void notify(std::string_view summary, std::string_view body) = 0;
};

}  // namespace dth
