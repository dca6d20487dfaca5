/*
 * Wraps sequential MUMPS, in double (zmumps) or single (cmumps) complex precision, as a
 * LinearSolver when MT2D_HAVE_MUMPS is defined, and otherwise as stubs returning nullptr, false
 * and 0. An Instance owns one MUMPS structure: analyse turns the row-start pattern into coordinate
 * triplets and runs init and analysis, factor fills values in that same triplet order, and solve
 * overwrites a right-hand side. MumpsSolver reuses an Instance whose pattern matches, or
 * reanalyses the other slot in turn, and passes the system to a PCG solver when analysis or
 * factorisation fails.
 */
#include "vqn2di/numerics/direct_solver.h"

#ifdef MT2D_HAVE_MUMPS

#include <algorithm>
#include <array>
#include <complex>
#include <vector>

#include "vqn2di/numerics/mumps_library.h"

namespace vqn2di {

namespace {

constexpr int kUseCommWorld = -987654;  // MUMPS's stand-in for MPI_COMM_WORLD
constexpr int kJobInit = -1, kJobEnd = -2, kJobAnalyse = 1, kJobFactor = 2, kJobSolve = 3;

struct DoubleMumps {
  using Struc = ZMUMPS_STRUC_C;
  using Scalar = std::complex<double>;
  using Raw = mumps_double_complex;
  static void call(MumpsCopy& c, Struc* s) { c.zmumps(s); }
};

struct SingleMumps {
  using Struc = CMUMPS_STRUC_C;
  using Scalar = std::complex<float>;
  using Raw = mumps_complex;
  static void call(MumpsCopy& c, Struc* s) { c.cmumps(s); }
};

// One MUMPS instance analysed for one sparsity pattern.
template <class M>
class Instance {
 public:
  using Scalar = typename M::Scalar;
  explicit Instance(MumpsCopy& library) : library_(library) {}
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance() { end(); }

  // The stored pattern is all of aind up to the last column index, row starts included, so equal n
  // and equal contents mean the analysis still holds and only values need factoring.
  bool matches(int n, const Array1<int>& aind) const {
    if (!live_ || n != n_) return false;
    const int used = aind(n + 1) - 1;
    return int(pattern_.size()) == used && std::equal(pattern_.begin(), pattern_.end(), &aind(1));
  }

  // Starts an instance for the pattern of a and analyses it; false on failure.
  bool analyse(int n, const SystemMatrix& a, DirectOrdering ordering) {
    end();
    n_ = n;
    pattern_.assign(&a.aind(1), &a.aind(1) + (a.aind(n + 1) - 1));
    irn_.clear();
    jcn_.clear();
    // Each row gives its diagonal first, then its off-diagonal columns; factor must fill values in
    // this order. Example: n = 2, aind = {4, 5, 5, 2} gives irn {1, 1, 2} and jcn {1, 2, 2}.
    for (int i = 1; i <= n; ++i) {
      irn_.push_back(i);
      jcn_.push_back(i);
      for (int pos = a.aind(i); pos < a.aind(i + 1); ++pos) {
        irn_.push_back(i);
        jcn_.push_back(a.aind(pos));
      }
    }
    values_.assign(irn_.size(), Scalar{});
    s_ = typename M::Struc{};
    s_.comm_fortran = kUseCommWorld;
    s_.par = 1;
    s_.sym = 2;
    run(kJobInit);
    // Set even when init fails, so end() still releases the structure.
    live_ = true;
    if (s_.infog[0] < 0) return false;
    s_.icntl[0] = -1;  // no messages on any stream
    s_.icntl[1] = -1;
    s_.icntl[2] = -1;
    s_.icntl[3] = 0;
    s_.icntl[6] = int(ordering);
    s_.n = n;
    s_.nnz = static_cast<MUMPS_INT8>(irn_.size());
    s_.irn = irn_.data();
    s_.jcn = jcn_.data();
    // values_ is never resized after this, so the address handed to MUMPS stays valid when factor
    // overwrites it in place.
    s_.a = reinterpret_cast<typename M::Raw*>(values_.data());
    run(kJobAnalyse);
    return s_.infog[0] >= 0;
  }

  // Factors the values of a (same pattern); false on failure.
  bool factor(const SystemMatrix& a) {
    std::size_t k = 0;
    for (int i = 1; i <= n_; ++i) {
      values_[k++] = Scalar(a.aval(i));
      for (int pos = a.aind(i); pos < a.aind(i + 1); ++pos) values_[k++] = Scalar(a.aval(pos));
    }
    // Each retry doubles ICNTL(14), the extra working-space percentage, from at least 20: 40, 80,
    // 160; at most four factorisations are tried.
    for (int attempt = 0; attempt < 4; ++attempt) {
      run(kJobFactor);
      // -8, -9: the working space estimated by the analysis was too small.
      if (s_.infog[0] != -8 && s_.infog[0] != -9) break;
      s_.icntl[13] = std::max(s_.icntl[13], 20) * 2;
    }
    return s_.infog[0] >= 0;
  }

  // What the analysis expects the factorisation to hold, in bytes (INFOG(17),
  // in millions of bytes).
  double estimated_bytes() const { return live_ ? double(s_.infog[16]) * 1.0e6 : 0.0; }

  // MUMPS writes the solution over rhs_, which is then copied into x; needs a successful factor
  // beforehand.
  void solve(int n, const CVector& b, CVector& x) {
    rhs_.resize(std::size_t(n));
    for (int i = 1; i <= n; ++i) rhs_[std::size_t(i - 1)] = Scalar(b(i));
    s_.nrhs = 1;
    s_.lrhs = n;
    s_.rhs = reinterpret_cast<typename M::Raw*>(rhs_.data());
    run(kJobSolve);
    for (int i = 1; i <= n; ++i) x(i) = cdouble(rhs_[std::size_t(i - 1)]);
  }

 private:
  // One call of the library, through the solver's copy of it and under
  // that copy's lock.
  void run(int job) {
    // Both instances of a solver share one library copy, so calls on it are serialised here.
    const std::lock_guard<std::mutex> hold(library_.lock);
    s_.job = job;
    M::call(library_, &s_);
  }

  void end() {
    if (!live_) return;
    run(kJobEnd);
    live_ = false;
  }

  MumpsCopy& library_;
  typename M::Struc s_{};
  bool live_ = false;
  int n_ = 0;
  std::vector<int> pattern_;
  std::vector<MUMPS_INT> irn_, jcn_;
  std::vector<Scalar> values_;
  std::vector<Scalar> rhs_;
};

template <class M>
class MumpsSolver final : public LinearSolver {
 public:
  // claim_ is declared before slots_, so it is constructed before and destroyed after them.
  explicit MumpsSolver(DirectOrdering ordering)
      : ordering_(ordering),
        slots_{Instance<M>(claim_.copy()), Instance<M>(claim_.copy())},
        fallback_(make_linear_solver(SolverKind::Pcg)) {}
  SolverKind kind() const override { return SolverKind::Direct; }

  void factor(int n, SystemMatrix& a, Notices& notes) override {
    current_ = nullptr;
    Instance<M>* s = nullptr;
    // With no match the slot at next_ is reanalysed and next_ alternates 0, 1, 0, so two patterns,
    // such as TM and TE, stay analysed.
    for (Instance<M>& c : slots_)
      if (c.matches(n, a.aind)) s = &c;
    bool ok = true;
    if (s == nullptr) {
      s = &slots_[next_];
      next_ = (next_ + 1) % slots_.size();
      ok = s->analyse(n, a, ordering_);
    }
    // On failure current_ stays null, so solve goes to the fallback, which has factored this
    // system itself.
    if (ok && s->factor(a)) {
      current_ = s;
    } else {
      fallback_->factor(n, a, notes);
    }
  }

  SolveResult solve(int n, const SystemMatrix& a, CVector& x, SolverWork& w,
                    Notices& notes) override {
    // The direct path reads the right-hand side from w.rhs; a is used only by the fallback.
    if (current_ == nullptr) return fallback_->solve(n, a, x, w, notes);
    current_->solve(n, w.rhs, x);
    SolveResult r;
    r.converged = true;
    return r;
  }

  bool holds_factor() const override { return current_ != nullptr; }

 private:
  MumpsClaim claim_;  // the copy of the library of this solver's calls (freed last)
  DirectOrdering ordering_;
  std::array<Instance<M>, 2> slots_;
  std::size_t next_ = 0;
  Instance<M>* current_ = nullptr;
  std::unique_ptr<LinearSolver> fallback_;
};

}  // namespace

std::unique_ptr<LinearSolver> make_direct_solver(const DirectOptions& options) {
  if (options.single) return std::make_unique<MumpsSolver<SingleMumps>>(options.ordering);
  return std::make_unique<MumpsSolver<DoubleMumps>>(options.ordering);
}

bool direct_solver_available() { return true; }

// The temporary instance is declared after claim, so its destructor ends it before claim is
// released.
double direct_factor_bytes(int n, const SystemMatrix& a, const DirectOptions& options) {
  const MumpsClaim claim;
  if (options.single) {
    Instance<SingleMumps> s(claim.copy());
    return s.analyse(n, a, options.ordering) ? s.estimated_bytes() : 0.0;
  }
  Instance<DoubleMumps> s(claim.copy());
  return s.analyse(n, a, options.ordering) ? s.estimated_bytes() : 0.0;
}

}  // namespace vqn2di

#else

namespace vqn2di {

// Without MUMPS, callers see no direct solver and a zero memory estimate.
std::unique_ptr<LinearSolver> make_direct_solver(const DirectOptions&) { return nullptr; }

bool direct_solver_available() { return false; }

double direct_factor_bytes(int, const SystemMatrix&, const DirectOptions&) { return 0.0; }

}  // namespace vqn2di

#endif
