// The synthetic data of the examples, written by examples/make_data.sh from
// each program's own output, read back by the same program: evaluated at
// the true model they must fit to within the rounding of the listed
// responses (4 significant digits of an apparent resistivity, two decimals
// of a kf2d phase, four significant digits of a vqn2di phase), far below
// the data errors, while the starting model of the inversion misfits them
// clearly.  This checks the conversions of make_data.sh (record order,
// kf2d's 180 degrees added to the TM phase, vqn2di's complex pairs and
// phase convention) and that the examples' data belong to their true models.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(MT2D_SOURCE_DIR) / "examples";

// A copy of an example folder in a scratch directory.
class ExampleCopy {
 public:
  explicit ExampleCopy(const std::string& folder) {
    fs::copy(kExamples / folder, dir(), fs::copy_options::recursive);
  }
  fs::path dir() const { return scratch_.path() / "run"; }

  std::string read(const std::string& name) const { return mt2d::e2e::read_text(dir() / name); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir() / name) << text;
  }
  // Replaces record `n` (from 1) of file `name` with `record`.
  void replace_record(const std::string& name, int n, const std::string& record) const {
    mt2d::e2e::replace_record(dir() / name, n, record);
  }
  bool run(const std::string& exe) const { return mt2d::e2e::run_in(dir(), exe); }
  bool run(const std::string& exe, const std::string& options) const {
    return mt2d::e2e::run_with(dir(), exe, options) == 0;
  }
  // RMSERR of the first line of zhb_ITER_rms.log.
  double first_rms() const {
    std::smatch m;
    const std::string log = read("zhb_ITER_rms.log");
    if (!std::regex_search(log, m, std::regex("RMSERR = *([-+.0-9E]+)")))
      throw std::runtime_error("no RMSERR in zhb_ITER_rms.log: " + read("console"));
    return std::stod(m[1]);
  }

 private:
  mt2d::e2e::ScratchDir scratch_;
};

// vqn2di_params of the example with maxit = 0 and the model file `model`.
void evaluate_only(const ExampleCopy& c, const std::string& model) {
  c.replace_record("vqn2di_params", 2, model);
  c.replace_record("vqn2di_params", 3, "0");
}

TEST(ExampleData, Vqn2diDataFitTheirTrueModel) {
  ExampleCopy c("vqn2di_inversion");
  fs::copy_file(kExamples / "synthetic/vqn2di_true/true.mod", c.dir() / "true.mod");
  evaluate_only(c, "true.mod");
  ASSERT_TRUE(c.run(VQN2DI_EXE)) << c.read("console");
  EXPECT_LT(c.first_rms(), 0.01);
}

TEST(ExampleData, Vqn2diTipperDataFitTheirTrueModel) {
  // tipper.dat holds Tzy to four decimals (errors 0.02), computed under the
  // fine air that --tipper solves TE with; te.dat was computed under the
  // standard air, which moves the TE responses by a tenth of their errors.
  ExampleCopy c("vqn2di_inversion");
  fs::copy_file(kExamples / "synthetic/vqn2di_true/true.mod", c.dir() / "true.mod");
  evaluate_only(c, "true.mod");
  ASSERT_TRUE(c.run(VQN2DI_EXE, "--tipper tipper.dat")) << c.read("console");
  std::smatch m;
  const std::string log = c.read("vqn2di.log");
  ASSERT_TRUE(std::regex_search(
      log, m, std::regex("rms error by data type: TM +([-+.0-9E]+) TE +([-+.0-9E]+) tipper +([-+.0-9E]+)")))
      << log;
  EXPECT_LT(std::stod(m[1]), 0.01);
  EXPECT_LT(std::stod(m[2]), 0.2);
  EXPECT_LT(std::stod(m[3]), 0.01);
}

TEST(ExampleData, Vqn2diStartingModelMisfitsThem) {
  for (const std::string options : {"", "--tipper tipper.dat"}) {
    ExampleCopy c("vqn2di_inversion");
    evaluate_only(c, "start.mod");
    ASSERT_TRUE(c.run(VQN2DI_EXE, options)) << c.read("console");
    EXPECT_GT(c.first_rms(), 5.0) << options;
  }
}

// The kf2d inversion example evaluated once (MAXIT = 1) at the deck `deck`
// (NEXEC set to 2), with one medium: the 1000 ohm-m rows 21 to 26 under the
// whole mesh, uniform in both decks, so that the media leave the model as
// the deck gives it.
double kf2d_first_rms(const std::string& deck) {
  ExampleCopy c("kf2d_inversion");
  fs::copy_file(kExamples / deck, c.dir() / "in2dmt", fs::copy_options::overwrite_existing);
  c.replace_record("in2dmt", 2, "1 33 27 3 7 2");
  c.write("i2mtpr",
          "1 1 0 0\n"
          "1.0 0.01 0.05 0\n"
          "1 1 1 1 1 1\n"
          "1.0 10. 1.0 10. 1.0 1.0\n"
          "1 7 1.0 10000. 1.0\n"
          "10 1 2 3 4 5 6 7 8 9 10\n"
          "1 1.0\n"
          "21 1\n"
          "1 32\n"
          "1\n"
          "26\n");
  if (!c.run(KF2D_EXE)) throw std::runtime_error("kf2d failed: " + c.read("console"));
  return c.first_rms();
}

TEST(ExampleData, Kf2dDataFitTheirTrueModel) {
  EXPECT_LT(kf2d_first_rms("kf2d_forward/in2dmt"), 0.05);
}

TEST(ExampleData, Kf2dStartingModelMisfitsThem) {
  EXPECT_GT(kf2d_first_rms("kf2d_inversion/in2dmt"), 5.0);
}

}  // namespace
