// Cross-program agreement: one 2D model through both forward calculations.
//
// The model is a vertical contact of 10 ohm-m (left) against 1000 ohm-m
// (right) with a 1 ohm-m block (4.2..7.8 km right of the contact, 1..4 km
// deep) in the resistive side, nine surface sites and the periods 1, 10 and
// 100 s.  The decks under data/cross_coarse and data/cross_fine are written
// by data/make_cross_decks.py on the same cell boundaries for both programs:
//   - vqn2di (finite differences of the total field) puts a site at the
//     centre of its column; a maxit = 0 run writes the responses of the
//     starting model to cross_000.rit;
//   - kf2d (finite elements of the field departing from a layered
//     reference) puts a receiver on a node column; each site column of the
//     vqn2di grid is split in two element columns and the receiver is the
//     node between them.  A NEXEC = 1 run lists the responses in ot2dmt.
// The meshes are padded by 300 km on each side and reach 400 km deep, so
// that the different boundary treatments matter little.
//
// Time factors differ: kf2d uses exp(+iwt) and vqn2di exp(-iwt), so a
// uniform half-space has phase +45 degrees in kf2d and -45 degrees in
// vqn2di (in both modes); in general the phases are of opposite sign, and
// the comparison is |phase(kf2d) + phase(vqn2di)|.
//
// The two discretisations differ, so the responses agree to within the
// discretisation error of the meshes.  The largest discrepancies of the
// coarse meshes come from the block under-resolved at 1 s (skin depth 0.5 km
// in the block, rows of 500 m): up to 0.064 in log10 of the apparent
// resistivity and 3.1 degrees in TE, 0.042 and 0.7 degrees in TM.  The fine
// meshes (every row and core column split) reduce them to 0.021 and 0.8
// degrees in TE, 0.006 and 0.35 degrees in TM.  What remains in TE at 100 s
// (about 0.6 degrees along the whole profile, not reduced by refinement)
// comes from the boundaries, which the two programs treat differently: the
// air (vqn2di's source sits 144 km up, kf2d's air reaches half the mesh
// width) and the sides; it changes with the padding width, not with the
// mesh spacing.  The tolerances below lie just
// above these figures: a wrong sign (90 degrees), a factor missing from an
// apparent resistivity (0.3 in log10 for a factor 2) or a broken boundary
// fails them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using mt2d::e2e::read_lines;
using mt2d::e2e::ScratchDir;
namespace fs = std::filesystem;

// Copies the input files of `program` for case `name` to dir/program and
// runs the executable there.
fs::path run_program(const ScratchDir& dir, const std::string& name, const std::string& program,
                     const std::string& exe) {
  const fs::path work = dir.path() / program;
  fs::copy(fs::path(MT2D_TEST_DATA) / name / program, work, fs::copy_options::recursive);
  EXPECT_TRUE(mt2d::e2e::run_in(work, exe))
      << program << " on " << name << ":\n" << mt2d::e2e::read_text(work / "console");
  return work;
}

struct Sounding {
  double rho = 0.0;    // apparent resistivity, ohm-m
  double phase = 0.0;  // degrees, in the program's own time convention
};

// Responses of both modes at every period and site, with the site positions.
struct Profile {
  std::vector<double> periods;  // seconds, in the order of the file
  std::vector<double> y;        // site positions, m, any common origin
  std::vector<Sounding> te, tm; // index q * sites + p
  std::vector<std::complex<double>> tip;  // TE tipper Tzy, kf2d's sign, when listed

  int sites() const { return static_cast<int>(y.size()); }
  // Position of period q, site p (both from 0) in te and tm.
  std::size_t index(int q, int p) const { return static_cast<std::size_t>(q * sites() + p); }
};

double field(const std::string& line, std::size_t from, std::size_t width) {
  return std::stod(line.substr(from, width));
}

// kf2d listing ot2dmt of a forward run: a frequency line, then per pass a
// field-table header and one record per receiver,
// "(I3,I4,F12.1,8F10.5,2X,E11.4,F7.2,F12.1,I4)": Y in columns 8-19, the
// tipper (TE: RE(TIP), IM(TIP)) in 80-89 and 90-99, the apparent
// resistivity in 102-112 and the phase in 113-119.
Profile read_kf2d(const fs::path& listing, int sites) {
  Profile prof;
  prof.y.assign(static_cast<std::size_t>(sites), 0.0);
  std::vector<Sounding>* mode = nullptr;
  for (const std::string& line : read_lines(listing)) {
    if (line.rfind("        FREQUENCY ", 0) == 0) {
      prof.periods.push_back(1.0 / std::stod(line.substr(line.find(':') + 1)));
      prof.te.resize(prof.periods.size() * static_cast<std::size_t>(sites));
      prof.tm.resize(prof.te.size());
      prof.tip.resize(prof.te.size());
    } else if (line.rfind("NRC NRN", 0) == 0) {
      mode = line.find("RE(EXN)") != std::string::npos ? &prof.te : &prof.tm;
    } else if (mode != nullptr && line.size() >= 119 && line[2] != ' ') {
      const int ir = std::stoi(line.substr(0, 3));
      if (ir < 1 || ir > sites) throw std::runtime_error("receiver beyond the sites: " + line);
      prof.y[static_cast<std::size_t>(ir - 1)] = field(line, 7, 12);
      const std::size_t k = prof.index(static_cast<int>(prof.periods.size()) - 1, ir - 1);
      Sounding& s = (*mode)[k];
      s.rho = field(line, 101, 11);
      s.phase = field(line, 112, 7);
      if (mode == &prof.te) prof.tip[k] = {field(line, 79, 10), field(line, 89, 10)};
    }
  }
  return prof;
}

// Reads whitespace-separated numbers from lines[at...] until n are read.
std::vector<double> numbers(const std::vector<std::string>& lines, std::size_t& at, int n) {
  std::vector<double> v;
  while (static_cast<int>(v.size()) < n) {
    if (at >= lines.size()) throw std::runtime_error("iteration file ends early");
    std::istringstream in(lines[at++]);
    for (double x; static_cast<int>(v.size()) < n && in >> x;) v.push_back(x);
  }
  return v;
}

// vqn2di iteration file: model name; ny nz nsta; stalst; dy; dz; the model
// in groups of 15 columns, each group nz records and a blank one; the mode;
// nper; per station "site  p" and per period: period, TM apparent
// resistivity and phase, TE apparent resistivity and phase, and with a
// tipper (`tipper`) Re and Im Tzy.  The site positions are the centres of
// the station columns.
Profile read_vqn2di(const fs::path& rit, bool tipper = false) {
  const std::vector<std::string> lines = read_lines(rit);
  std::size_t at = 1;
  const std::vector<double> dims = numbers(lines, at, 3);
  const int ny = static_cast<int>(dims[0]), nz = static_cast<int>(dims[1]);
  const int nsta = static_cast<int>(dims[2]);
  const std::vector<double> stalst = numbers(lines, at, nsta);
  const std::vector<double> dy = numbers(lines, at, ny);
  numbers(lines, at, nz);
  at += static_cast<std::size_t>((ny + 14) / 15 * (nz + 1)) + 1;  // model and mode letter
  const int nper = static_cast<int>(numbers(lines, at, 1)[0]);
  Profile prof;
  for (double col : stalst) {
    double left = 0.0;
    for (int i = 1; i < static_cast<int>(col); ++i) left += dy[static_cast<std::size_t>(i - 1)];
    prof.y.push_back(left + 0.5 * dy[static_cast<std::size_t>(col) - 1]);
  }
  prof.te.resize(static_cast<std::size_t>(nper * nsta));
  prof.tm.resize(prof.te.size());
  if (tipper) prof.tip.resize(prof.te.size());
  for (int p = 0; p < nsta; ++p) {
    if (lines.at(at++) != "site " + std::string(p + 1 < 10 ? " " : "") + std::to_string(p + 1))
      throw std::runtime_error("no site record for station " + std::to_string(p + 1));
    for (int q = 0; q < nper; ++q) {
      const std::vector<double> v = numbers(lines, at, tipper ? 7 : 5);
      if (p == 0) prof.periods.push_back(v[0]);
      prof.tm[prof.index(q, p)] = {v[1], v[2]};
      prof.te[prof.index(q, p)] = {v[3], v[4]};
      if (tipper) prof.tip[prof.index(q, p)] = {v[5], v[6]};
    }
  }
  return prof;
}

// Largest discrepancies between the two programs over all sites and periods.
struct Discrepancy {
  double te_rho = 0.0;    // |log10(rho kf2d / rho vqn2di)|
  double te_phase = 0.0;  // |phase kf2d + phase vqn2di|, degrees
  double tm_rho = 0.0;
  double tm_phase = 0.0;
};

// Largest |Re| and |Im| of the tipper difference kf2d - vqn2di per period.
struct TipperDiscrepancy {
  double re[3] = {0.0, 0.0, 0.0};
  double im[3] = {0.0, 0.0, 0.0};
};

struct CaseResult {
  Profile kf2d, vqn2di;
  Discrepancy worst;
  Discrepancy worst_fine_air;  // kf2d against vqn2di --fine-air
  Profile with_tipper;  // vqn2di run with --tipper
  Profile fine_air;     // vqn2di run with --fine-air
  TipperDiscrepancy tipper;
};

constexpr int kSites = 9;
constexpr int kPeriods = 3;

// Largest discrepancies of the impedance responses over every site and period.
Discrepancy discrepancy(const Profile& a, const Profile& b) {
  Discrepancy w;
  auto worse = [](double& worst, double d) { worst = std::max(worst, std::fabs(d)); };
  for (int q = 0; q < kPeriods; ++q) {
    for (int p = 0; p < kSites; ++p) {
      const std::size_t k = a.index(q, p);
      worse(w.te_rho, std::log10(a.te[k].rho / b.te[k].rho));
      worse(w.te_phase, a.te[k].phase + b.te[k].phase);
      worse(w.tm_rho, std::log10(a.tm[k].rho / b.tm[k].rho));
      worse(w.tm_phase, a.tm[k].phase + b.tm[k].phase);
    }
  }
  return w;
}

// The vqn2di case run again with options, in a folder of its own.
Profile run_vqn2di_with(const ScratchDir& dir, const std::string& name, const std::string& folder,
                        const std::string& options, bool tipper) {
  const fs::path work = dir.path() / folder;
  fs::copy(fs::path(MT2D_TEST_DATA) / name / "vqn2di", work, fs::copy_options::recursive);
  EXPECT_EQ(mt2d::e2e::run_with(work, VQN2DI_EXE, options), 0)
      << mt2d::e2e::read_text(work / "console");
  return read_vqn2di(work / "cross_000.rit", tipper);
}

CaseResult run_case(const std::string& name) {
  ScratchDir dir;
  const fs::path kdir = run_program(dir, name, "kf2d", KF2D_EXE);
  const fs::path vdir = run_program(dir, name, "vqn2di", VQN2DI_EXE);
  CaseResult r{read_kf2d(kdir / "ot2dmt", kSites), read_vqn2di(vdir / "cross_000.rit"), {}, {},
               run_vqn2di_with(dir, name, "vqn2di_tipper", "--tipper cross_tip.dat", true),
               run_vqn2di_with(dir, name, "vqn2di_fine_air", "--fine-air", false), {}};
  Profile& a = r.kf2d;
  Profile& b = r.vqn2di;
  EXPECT_EQ(a.sites(), kSites);
  EXPECT_EQ(b.sites(), kSites);
  EXPECT_EQ(a.periods.size(), std::size_t{kPeriods});
  EXPECT_EQ(b.periods.size(), std::size_t{kPeriods});
  EXPECT_EQ(r.fine_air.sites(), kSites);
  if (a.sites() != kSites || b.sites() != kSites || a.periods.size() != kPeriods ||
      b.periods.size() != kPeriods || r.fine_air.sites() != kSites ||
      r.fine_air.periods.size() != kPeriods)
    return r;
  for (int q = 0; q < kPeriods; ++q)
    EXPECT_NEAR(a.periods[q] / b.periods[q], 1.0, 1e-3) << "period " << q + 1;
  // The receivers and the sites coincide: the same spacing from the first.
  for (int p = 1; p < kSites; ++p)
    EXPECT_NEAR(a.y[p] - a.y[0], b.y[p] - b.y[0], 1.0) << "site " << p + 1;
  r.worst = discrepancy(a, b);
  r.worst_fine_air = discrepancy(a, r.fine_air);
  for (const auto& [what, w] : {std::pair{"", r.worst}, std::pair{" (vqn2di --fine-air)", r.worst_fine_air}})
    std::printf("%s%s: largest |dlog10 rho| TE %.4f TM %.4f, |dphase| TE %.2f TM %.2f deg\n",
                name.c_str(), what, w.te_rho, w.tm_rho, w.te_phase, w.tm_phase);
  const Profile& t = r.with_tipper;
  if (t.tip.size() != a.tip.size() || a.tip.size() != a.te.size()) {
    ADD_FAILURE() << "no tipper for every site and period";
    return r;
  }
  for (int q = 0; q < kPeriods; ++q) {
    for (int p = 0; p < kSites; ++p) {
      const std::size_t k = a.index(q, p);
      const std::complex<double> d = a.tip[k] - t.tip[k];
      r.tipper.re[q] = std::max(r.tipper.re[q], std::fabs(d.real()));
      r.tipper.im[q] = std::max(r.tipper.im[q], std::fabs(d.imag()));
    }
    std::printf("%s: tipper at %g s: largest |dRe| %.4f |dIm| %.4f\n", name.c_str(),
                a.periods[q], r.tipper.re[q], r.tipper.im[q]);
  }
  return r;
}

class CrossProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    coarse_ = new CaseResult(run_case("cross_coarse"));
    fine_ = new CaseResult(run_case("cross_fine"));
  }
  static void TearDownTestSuite() {
    delete coarse_;
    delete fine_;
  }
  static CaseResult* coarse_;
  static CaseResult* fine_;
};

CaseResult* CrossProgram::coarse_ = nullptr;
CaseResult* CrossProgram::fine_ = nullptr;

void expect_within(const Discrepancy& d, const Discrepancy& tol) {
  EXPECT_LE(d.te_rho, tol.te_rho);
  EXPECT_LE(d.te_phase, tol.te_phase);
  EXPECT_LE(d.tm_rho, tol.tm_rho);
  EXPECT_LE(d.tm_phase, tol.tm_phase);
}

TEST_F(CrossProgram, ProfileIsStronglyTwoDimensional) {
  // Both see the contact: TM apparent resistivities of the two sides differ
  // by more than two decades, and the block pulls the TE apparent
  // resistivity above it far below the 1000 ohm-m of its host.
  for (const Profile* prof : {&coarse_->kf2d, &coarse_->vqn2di}) {
    const Profile& p = *prof;
    ASSERT_EQ(p.sites(), kSites);
    EXPECT_LT(p.tm[p.index(0, 3)].rho * 100.0, p.tm[p.index(0, 4)].rho);
    EXPECT_LT(p.te[p.index(1, 7)].rho, 10.0);
  }
}

TEST_F(CrossProgram, CoarseMeshesAgreeWithinTheirDiscretisationError) {
  expect_within(coarse_->worst, {0.08, 3.6, 0.05, 1.0});
}

TEST_F(CrossProgram, FineMeshesAgreeClosely) {
  expect_within(fine_->worst, {0.025, 1.0, 0.008, 0.45});
}

void expect_tipper_within(const TipperDiscrepancy& d, const TipperDiscrepancy& tol) {
  for (int q = 0; q < kPeriods; ++q) {
    EXPECT_LE(d.re[q], tol.re[q]) << "period " << q + 1;
    EXPECT_LE(d.im[q], tol.im[q]) << "period " << q + 1;
  }
}

TEST_F(CrossProgram, TipperAgreesWithinTheDiscretisationError) {
  // Per period (1, 10, 100 s).  Under the eight standard air rows vqn2di's
  // long-period tipper was off by up to 0.045: the fine air brings it within
  // 0.02 at every site and period.
  expect_tipper_within(coarse_->tipper, {{0.045, 0.025, 0.015}, {0.025, 0.015, 0.015}});
  expect_tipper_within(fine_->tipper, {{0.02, 0.02, 0.02}, {0.02, 0.02, 0.02}});
  // At 1 s, where the mesh spacing dominates, refining brings them closer.
  EXPECT_LT(fine_->tipper.re[0], 0.5 * coarse_->tipper.re[0]);
}

TEST_F(CrossProgram, TipperRunsUnderTheFineAirAndLeavesTmAlone) {
  // The run with --tipper writes the apparent resistivities and phases of
  // --fine-air; TM does not see the air.  The fine air agrees with kf2d as
  // closely as the standard air.
  for (const CaseResult* c : {coarse_, fine_}) {
    ASSERT_EQ(c->with_tipper.te.size(), c->vqn2di.te.size());
    ASSERT_EQ(c->fine_air.te.size(), c->vqn2di.te.size());
    for (std::size_t k = 0; k < c->vqn2di.te.size(); ++k) {
      EXPECT_EQ(c->with_tipper.te[k].rho, c->fine_air.te[k].rho);
      EXPECT_EQ(c->with_tipper.te[k].phase, c->fine_air.te[k].phase);
      EXPECT_EQ(c->with_tipper.tm[k].rho, c->vqn2di.tm[k].rho);
      EXPECT_EQ(c->with_tipper.tm[k].phase, c->vqn2di.tm[k].phase);
    }
  }
  expect_within(coarse_->worst_fine_air, {0.08, 3.6, 0.05, 1.0});
  expect_within(fine_->worst_fine_air, {0.025, 1.0, 0.008, 0.45});
}

TEST_F(CrossProgram, RefiningBothMeshesBringsThemCloser) {
  const Discrepancy& c = coarse_->worst;
  const Discrepancy& f = fine_->worst;
  EXPECT_LT(f.te_rho, 0.5 * c.te_rho);
  EXPECT_LT(f.te_phase, 0.5 * c.te_phase);
  EXPECT_LT(f.tm_rho, 0.5 * c.tm_rho);
  EXPECT_LT(f.tm_phase, 0.6 * c.tm_phase);
}

}  // namespace
