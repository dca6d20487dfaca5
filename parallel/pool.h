#pragma once
// A fixed pool of worker threads for work that splits into independent
// indices (the frequencies or periods of an evaluation).  Each index is done
// by one worker; the results are then combined on the calling thread in
// index order, so that sums over the indices and records written per index
// come out the same for any number of threads.
//
// The pool is made once per run; its threads wait between runs.  A pool of
// one worker starts no thread: everything runs on the calling thread.

#include <functional>
#include <memory>

namespace parallel {

// task(index, worker): the work of one index, 0 <= index < count, done by
// worker 0 <= worker < size().  A worker does one index at a time, so what
// belongs to a worker needs no locking.
using Task = std::function<void(int index, int worker)>;

// combine(index): on the calling thread, in index order, after every task.
using Combine = std::function<void(int index)>;

class Pool {
 public:
  // `threads` workers (at least 1): the calling thread and threads - 1
  // threads started here.  When the system refuses a thread, the pool keeps
  // the ones it has.
  explicit Pool(int threads = 1);
  ~Pool();
  Pool(Pool&&) noexcept;
  Pool& operator=(Pool&&) noexcept;
  // A copy is a pool of its own with as many workers (so that a run
  // context holding a pool stays copyable).
  Pool(const Pool& other);
  Pool& operator=(const Pool& other);

  // Number of workers.
  int size() const;

  // Runs task(index, worker) for every index 0..count-1 on the workers, then
  // combine(index) for every index in order.  When tasks throw, the
  // exception of the lowest such index is rethrown after the combination of
  // the indices below it (as a loop over the indices in order would have
  // done); indices above it may be skipped.  A task must not call run.
  void run(int count, const Task& task, const Combine& combine = nullptr);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace parallel
