#include "shell/platform/qt/main_loop_scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace palvo::shell::platform::qt {

MainLoopScheduler::MainLoopScheduler() : context_(std::make_unique<QObject>()) {}

MainLoopScheduler::~MainLoopScheduler() = default;

void MainLoopScheduler::post(std::function<void()> task) {
  // A queued call to a main-thread object runs on the main loop, from whichever thread it was made.
  QMetaObject::invokeMethod(context_.get(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

TimerHandle MainLoopScheduler::start_timer(TimerSpec spec, std::function<void()> fire) {
  auto clamp = [](std::chrono::milliseconds ms) {
    return static_cast<int>(std::clamp<std::int64_t>(ms.count(), 0, std::numeric_limits<int>::max()));
  };
  auto* timer = new QTimer(context_.get());
  // A coarse timer may fire up to 5% late, which stays inside any tolerance a caller gives.
  timer->setTimerType(spec.tolerance.count() > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
  const bool repeats = spec.repeat_every && spec.repeat_every->count() > 0;
  timer->setSingleShot(!repeats);
  timer->setInterval(clamp(spec.delay));
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, fire = std::move(fire), repeats, every = spec.repeat_every.value_or(std::chrono::milliseconds(0)),
                    clamp] {
                     // After the first firing a repeating timer runs at its own interval.
                     if (repeats && timer->interval() != clamp(every)) timer->setInterval(clamp(every));
                     fire();
                   });
  timer->start();
  QPointer<QTimer> guard(timer);
  return TimerHandle([guard] {
    if (!guard) return;
    guard->stop();
    guard->deleteLater();
  });
}

}  // namespace palvo::shell::platform::qt
