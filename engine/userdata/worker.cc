#include "engine/userdata/worker.h"

#include <pthread.h>

#include <exception>

#include "engine/common/log.h"

namespace palvo::userdata::database {

namespace {

constexpr std::string_view kCategory = "userdata::database";
constexpr std::size_t kPlatformThreadNameBytes = 15;

thread_local bool inside_job = false;

// Sets the in-job flag for one job, also when the job unwinds.
class InsideJob {
 public:
  InsideJob() { inside_job = true; }
  ~InsideJob() { inside_job = false; }
  InsideJob(const InsideJob&) = delete;
  InsideJob& operator=(const InsideJob&) = delete;
};

void run_worker_loop(const std::shared_ptr<WorkerQueue>& queue) {
  std::optional<Connection> connection;
  while (auto message = queue->receive()) {
    std::visit(
        [&](auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, OpenMessage>) {
            if (connection) return;  // already open: the job is dropped unrun
            // Marked as a job too: a schema step that waits for a store must be refused, not deadlock.
            InsideJob marker;
            connection = m.job();
          } else if constexpr (std::is_same_v<M, JobMessage>) {
            InsideJob marker;
            m.job(connection ? &*connection : nullptr);
          } else {
            m.acknowledge.send(std::monostate{});
          }
        },
        *message);
  }
}

}  // namespace

bool inside_worker_job() { return inside_job; }

std::string thread_name_for_platform(std::string_view name) {
  if (name.size() <= kPlatformThreadNameBytes) return std::string(name);
  std::size_t cut = kPlatformThreadNameBytes;
  // Back off over UTF-8 continuation bytes so the name stays valid text.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

void set_current_thread_name(std::string_view name) {
  const std::string cut = thread_name_for_platform(name);
  pthread_setname_np(pthread_self(), cut.c_str());
}

std::expected<std::thread, std::error_code> start_std_thread(std::move_only_function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& failure) {
    return std::unexpected(failure.code());
  }
}

// ---- WorkerQueue ----

std::expected<void, Rejected> WorkerQueue::send(WorkerMessage message) {
  std::unique_lock lock(mutex_);
  not_full_.wait(lock, [&] { return !receiver_open_ || messages_.size() < capacity_; });
  if (!receiver_open_) return std::unexpected(Rejected{SendFailure::Closed, std::move(message)});
  messages_.push_back(std::move(message));
  lock.unlock();
  not_empty_.notify_one();
  return {};
}

std::expected<void, Rejected> WorkerQueue::try_send(WorkerMessage message) {
  std::unique_lock lock(mutex_);
  if (!receiver_open_) return std::unexpected(Rejected{SendFailure::Closed, std::move(message)});
  if (messages_.size() >= capacity_) return std::unexpected(Rejected{SendFailure::Full, std::move(message)});
  messages_.push_back(std::move(message));
  lock.unlock();
  not_empty_.notify_one();
  return {};
}

std::optional<WorkerMessage> WorkerQueue::receive() {
  std::unique_lock lock(mutex_);
  not_empty_.wait(lock, [&] { return !messages_.empty() || !senders_open_; });
  if (messages_.empty()) return std::nullopt;
  WorkerMessage message = std::move(messages_.front());
  messages_.pop_front();
  lock.unlock();
  not_full_.notify_one();
  return message;
}

void WorkerQueue::close_senders() {
  {
    std::lock_guard lock(mutex_);
    senders_open_ = false;
  }
  not_empty_.notify_all();
}

void WorkerQueue::close_receiver() {
  std::deque<WorkerMessage> dropped;
  {
    std::lock_guard lock(mutex_);
    receiver_open_ = false;
    dropped.swap(messages_);
  }
  not_full_.notify_all();
  // Dropped outside the lock: closing their reply channels wakes the waiting callers.
  dropped.clear();
}

// ---- Worker ----

std::unique_ptr<Worker> Worker::start(std::string_view store_name, const ThreadStarter& start_thread) {
  auto queue = std::make_shared<WorkerQueue>(kWorkerQueueCapacity);
  std::string name(store_name);
  auto started = start_thread([queue, name]() {
    set_current_thread_name("palvo-store-" + name);
    try {
      run_worker_loop(queue);
    } catch (const std::exception& failure) {
      // A job that failed abnormally ends the worker; its connection closed with the loop.
      log::error(kCategory, "storage.worker_failed name={} error={}", name, failure.what());
    } catch (...) {
      log::error(kCategory, "storage.worker_failed name={} error=unknown", name);
    }
    queue->close_receiver();
  });
  if (!started) {
    queue->close_receiver();
    return std::unique_ptr<Worker>(new Worker(std::move(queue), std::thread()));
  }
  return std::unique_ptr<Worker>(new Worker(std::move(queue), std::move(*started)));
}

Worker::~Worker() {
  queue_->close_senders();
  if (!thread_.joinable()) return;
  // The last owner may be a job on this very worker; it cannot wait for itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

}  // namespace palvo::userdata::database
