/*
 * Delays the busy label and filter reloads with one restartable timer each, replaced whenever the
 * watched value changes.
 */
#include "shell/user_data_pages/page_chrome.h"

namespace palvo::shell::user_data_pages {

void SlowWorkIndicator::follow(const UserDataPageActivity& activity) {
  // A repeated report of the same activity leaves the running timer alone, so the 0.4 s count from
  // its start.
  if (activity == activity_) return;
  activity_ = activity;
  timer_ = {};
  if (activity.isIdle()) {
    setLabel(std::nullopt);
    return;
  }
  const StringKey label = *activity.working;
  timer_ = loop_.start_timer({.delay = kDelay}, [this, label] { setLabel(label); });
}

void SlowWorkIndicator::setLabel(std::optional<StringKey> label) {
  if (label == label_) return;
  label_ = label;
  if (changed_) changed_();
}

void FilterSettle::start(const std::string& text) {
  text_ = text;
  arm();
}

void FilterSettle::textChanged(const std::string& text) {
  if (text_ == text) return;
  text_ = text;
  arm();
}

void FilterSettle::arm() {
  timer_ = {};
  timer_ = loop_.start_timer({.delay = delay_}, [this] { load_(); });
}

}  // namespace palvo::shell::user_data_pages
