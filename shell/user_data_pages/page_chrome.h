// The timing of the page chrome as plain classes: the slow-work indicator that shows only after 0.4 s of work,
// and the reload that waits for the filter text to stop changing.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "shell/platform/scheduler.h"
#include "shell/user_data_pages/paged_list.h"

namespace palvo::shell::user_data_pages {

// Follows a page's activity: the label appears once one `working` activity has lasted 0.4 s and goes at once
// when the activity returns to idle. While a label shows, the page takes no input.
class SlowWorkIndicator {
 public:
  static constexpr std::chrono::milliseconds kDelay{400};

  explicit SlowWorkIndicator(platform::Scheduler& loop, std::function<void()> changed = {})
      : loop_(loop), changed_(std::move(changed)) {}

  void follow(const UserDataPageActivity& activity);
  const std::optional<StringKey>& label() const { return label_; }

 private:
  void setLabel(std::optional<StringKey> label);

  platform::Scheduler& loop_;
  std::function<void()> changed_;
  UserDataPageActivity activity_;
  std::optional<StringKey> label_;
  platform::TimerHandle timer_;
};

// Runs `load` once the watched text has stayed unchanged for the delay, and once one delay after `start`.
class FilterSettle {
 public:
  FilterSettle(platform::Scheduler& loop, std::chrono::milliseconds delay, std::function<void()> load)
      : loop_(loop), delay_(delay), load_(std::move(load)) {}

  // The view was shown with this text.
  void start(const std::string& text);
  // The text changed; an unchanged text does not restart the wait.
  void textChanged(const std::string& text);
  // The view went away: the pending wait loads nothing.
  void stop() { timer_ = {}; }

 private:
  void arm();

  platform::Scheduler& loop_;
  std::chrono::milliseconds delay_;
  std::function<void()> load_;
  std::optional<std::string> text_;
  platform::TimerHandle timer_;
};

}  // namespace palvo::shell::user_data_pages
