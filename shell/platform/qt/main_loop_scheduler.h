// The scheduler over Qt's event loop on the main thread.
#pragma once

#include <QObject>

#include <memory>

#include "shell/platform/scheduler.h"

namespace palvo::shell::platform::qt {

class MainLoopScheduler final : public Scheduler {
 public:
  // Must be made on the main thread, after the application object.
  MainLoopScheduler();
  ~MainLoopScheduler() override;

  void post(std::function<void()> task) override;
  [[nodiscard]] TimerHandle start_timer(TimerSpec spec, std::function<void()> fire) override;

 private:
  std::unique_ptr<QObject> context_;  // lives on the main thread; queued work dies with it
};

}  // namespace palvo::shell::platform::qt
