// Captures the core's log records for one test: installs a recording sink with every level passing, and on
// destruction removes it and switches logging off again.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "engine/common/log.h"

namespace palvo::test_log {

struct Record {
  palvo::log::Level level;
  std::string category;
  std::string message;
  bool operator==(const Record&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// `Record`. The level prints as its number.
inline void PrintTo(const Record& record, std::ostream* os) {
  *os << static_cast<int>(record.level) << " [" << record.category << "] " << record.message;
}

class Capture {
 public:
  Capture() {
    palvo::log::install_sink(std::make_unique<Recorder>(state_));
    // Set after the install, so the level ends at Trace whatever level the install itself leaves.
    palvo::log::set_max_level(palvo::log::Level::Trace);
  }
  ~Capture() {
    palvo::log::install_sink(nullptr);
    palvo::log::set_max_level_off();
  }
  // A copy's destructor would take the sink away while the first capture still needs it.
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // Copies the list under the lock, so the caller can read the result while other threads keep
  // logging.
  std::vector<Record> records() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
  }
  void clear() {
    std::lock_guard lock(state_->mutex);
    state_->records.clear();
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<Record> records;
  };
  class Recorder : public palvo::log::Sink {
   public:
    explicit Recorder(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void log(palvo::log::Level level, const std::string& category, const std::string& message) override {
      std::lock_guard lock(state_->mutex);
      state_->records.push_back({level, category, message});
    }

   private:
    std::shared_ptr<State> state_;
  };
  // Held by the capture and by the installed recorder, so whichever goes last frees the records.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace palvo::test_log
