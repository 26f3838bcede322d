// The Windows notification after a shell start: a balloon from a notification-area icon,
// which Windows 10 and 11 show as a toast.
#pragma once

#include <chrono>
#include <string_view>

#include "dialog.h"

namespace dth {

// How long the icon stays unless its balloon is gone sooner: the balloon goes when the icon
// does, and a busy system or quiet hours may show it late.
inline constexpr std::chrono::milliseconds kBalloonTimeLimit{10000};

class WindowsNotifier : public Notifier {
 public:
  // `keep`: how long the icon may stay, for tests that cannot wait kBalloonTimeLimit.
  explicit WindowsNotifier(std::chrono::milliseconds keep = kBalloonTimeLimit) : keep_(keep) {}

  // Adds the program's icon to the notification area with `summary` and `body` in its
  // balloon, waits until the balloon is gone or `keep` has passed, then removes the icon.
  // Without a notification area nothing is shown and it returns at once.
  void notify(std::string_view summary, std::string_view body) override;
  // The short title ("Beatmap 124 sent"): the balloon's title holds 63 characters; the
  // game and the next step go in the body.
  void notifyDelivery(const DeliveryNotice& n) override;

 private:
  std::chrono::milliseconds keep_;
};

}  // namespace dth
