// The worker thread of one store: a bounded queue of 256 messages, drained one at a time by a thread that owns
// the store's writable connection.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "engine/userdata/sqlite.h"

namespace palvo::userdata::database {

inline constexpr std::size_t kWorkerQueueCapacity = 256;

// Starts a thread running `body`. Injectable so that tests can make a start fail.
using ThreadStarter =
    std::function<std::expected<std::thread, std::error_code>(std::move_only_function<void()> body)>;
std::expected<std::thread, std::error_code> start_std_thread(std::move_only_function<void()> body);

// Names the calling thread; Linux keeps at most 15 bytes, so a longer name is cut there (on a UTF-8 boundary).
void set_current_thread_name(std::string_view name);
std::string thread_name_for_platform(std::string_view name);

// True on a worker thread exactly while it runs a job (the open job included): such a thread must never wait
// for a store, or it could wait for itself.
bool inside_worker_job();

// A one-shot channel: one value, sent at most once. When the sender goes away without sending, the receiver
// wakes with nothing.
template <class T>
class OneShot {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool closed = false;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) = delete;
    ~Sender() { close(); }
    void send(T value) {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->value.emplace(std::move(value));
        state_->closed = true;
      }
      state_->ready.notify_all();
      state_.reset();
    }

   private:
    void close() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
      }
      state_->ready.notify_all();
      state_.reset();
    }
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Waits with no time limit.
    std::optional<T> wait() {
      std::unique_lock lock(state_->mutex);
      state_->ready.wait(lock, [&] { return state_->closed; });
      return std::move(state_->value);
    }

   private:
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

// The open job: runs while the worker holds no connection, and gives it one (or none when opening failed).
struct OpenMessage {
  std::move_only_function<std::optional<Connection>()> job;
};
// A job on the writable connection, or on nothing when the store holds none.
struct JobMessage {
  std::move_only_function<void(Connection*)> job;
};
// Acknowledged once every message before it has been handled.
struct FlushMessage {
  OneShot<std::monostate>::Sender acknowledge;
};
using WorkerMessage = std::variant<OpenMessage, JobMessage, FlushMessage>;

enum class SendFailure { Full, Closed };
// A refused message comes back to the sender.
struct Rejected {
  SendFailure reason;
  WorkerMessage message;
};

// The bounded FIFO between any number of senders and the one worker thread.
class WorkerQueue {
 public:
  explicit WorkerQueue(std::size_t capacity) : capacity_(capacity) {}

  // Waits while the queue is full; fails only when the receiver is gone.
  std::expected<void, Rejected> send(WorkerMessage message);
  // Never waits.
  std::expected<void, Rejected> try_send(WorkerMessage message);
  // The next message, waiting with no limit; nothing once the senders are gone and the queue is drained.
  std::optional<WorkerMessage> receive();

  void close_senders();
  // The receiver is gone: pending messages are dropped (their reply channels close) and sends fail.
  void close_receiver();

 private:
  std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<WorkerMessage> messages_;
  std::size_t capacity_;
  bool senders_open_ = true;
  bool receiver_open_ = true;
};

// The sending end of a store's queue and the thread that drains it.
class Worker {
 public:
  // Spawns "palvo-store-" + store name. When the thread cannot start the worker still exists, with its queue
  // closed, so every send fails.
  static std::unique_ptr<Worker> start(std::string_view store_name, const ThreadStarter& start_thread);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  // Closes the sending end: the thread handles what is queued, closes its connection and ends.
  ~Worker();

  std::expected<void, Rejected> send(WorkerMessage message) { return queue_->send(std::move(message)); }
  std::expected<void, Rejected> try_send(WorkerMessage message) { return queue_->try_send(std::move(message)); }

 private:
  Worker(std::shared_ptr<WorkerQueue> queue, std::thread thread)
      : queue_(std::move(queue)), thread_(std::move(thread)) {}
  std::shared_ptr<WorkerQueue> queue_;
  std::thread thread_;
};

}  // namespace palvo::userdata::database
