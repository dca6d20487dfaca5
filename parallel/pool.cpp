#include "parallel/pool.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace parallel {

// What the workers share: the current job and the hand-over between the
// calling thread and the pool's threads.
struct Pool::Shared {
  std::mutex mutex;
  std::condition_variable wake;  // a new job, or the end of the pool
  std::condition_variable done;  // the pool's threads have finished the job
  std::vector<std::thread> threads;

  // The job, set by run under the mutex before the threads are woken.
  const Task* task = nullptr;
  int count = 0;
  std::vector<std::exception_ptr> errors;  // per index
  long generation = 0;  // jobs handed out so far
  int busy = 0;         // pool threads still on the current job
  bool running = false;
  bool stopping = false;

  // Indices are handed out in ascending order; once an index has failed,
  // the ones above it that are not yet started are skipped.
  std::atomic<int> next{0};
  std::atomic<int> first_failure{INT_MAX};

  void work(int worker);
  void serve(int worker);
};

void Pool::Shared::work(int worker) {
  for (;;) {
    const int index = next.fetch_add(1);
    if (index >= count) return;
    if (index > first_failure.load()) continue;
    try {
      (*task)(index, worker);
    } catch (...) {
      errors[static_cast<size_t>(index)] = std::current_exception();
      int seen = first_failure.load();
      while (index < seen && !first_failure.compare_exchange_weak(seen, index)) {
      }
    }
  }
}

void Pool::Shared::serve(int worker) {
  long served = 0;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return stopping || generation != served; });
    if (stopping) return;
    served = generation;
    lock.unlock();
    work(worker);
    lock.lock();
    if (--busy == 0) done.notify_one();
  }
}

Pool::Pool(int threads) : shared_(std::make_unique<Shared>()) {
  for (int worker = 1; worker < threads; ++worker) {
    try {
      shared_->threads.emplace_back([s = shared_.get(), worker] { s->serve(worker); });
    } catch (const std::system_error&) {
      break;  // the workers started so far serve the pool
    }
  }
}

Pool::~Pool() {
  if (!shared_) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  for (std::thread& t : shared_->threads) t.join();
}

Pool::Pool(Pool&&) noexcept = default;

Pool& Pool::operator=(Pool&& other) noexcept {
  if (this != &other) {
    Pool gone(std::move(*this));  // joins the threads of the pool replaced
    shared_ = std::move(other.shared_);
  }
  return *this;
}

Pool::Pool(const Pool& other) : Pool(other.size()) {}

Pool& Pool::operator=(const Pool& other) {
  if (this != &other && size() != other.size()) *this = Pool(other.size());
  return *this;
}

int Pool::size() const { return shared_ ? static_cast<int>(shared_->threads.size()) + 1 : 1; }

void Pool::run(int count, const Task& task, const Combine& combine) {
  if (count <= 0) return;
  if (!shared_) shared_ = std::make_unique<Shared>();  // a pool moved from works on alone
  Shared& s = *shared_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.running) throw std::logic_error("parallel::Pool::run called from inside a task");
    s.running = true;
    s.task = &task;
    s.count = count;
    s.errors.assign(static_cast<size_t>(count), nullptr);
    s.next.store(0);
    s.first_failure.store(INT_MAX);
    s.busy = static_cast<int>(s.threads.size());
    ++s.generation;
  }
  s.wake.notify_all();
  s.work(0);
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.done.wait(lock, [&] { return s.busy == 0; });
    s.running = false;
    s.task = nullptr;
  }
  for (int index = 0; index < count; ++index) {
    if (const std::exception_ptr& e = s.errors[static_cast<size_t>(index)]) {
      const std::exception_ptr error = e;
      s.errors.clear();
      std::rethrow_exception(error);
    }
    if (combine) combine(index);
  }
}

}  // namespace parallel
