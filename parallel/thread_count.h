#pragma once
// How many workers a run uses: the --threads option when given, else the
// OpenMP convention OMP_NUM_THREADS, else every core of the machine.

namespace parallel {

// `requested` when > 0; else the number in `omp_num_threads` (its first
// entry when it is a comma-separated list) when it is a whole number from 1
// to cmdline::kMaxThreads; else `cores`, at least 1.
int thread_count(int requested, const char* omp_num_threads, unsigned cores);

// thread_count with this process's OMP_NUM_THREADS and the machine's cores.
int thread_count(int requested);

}  // namespace parallel
