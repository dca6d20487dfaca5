/*
 * Reads the parameter file's records in a fixed order on the input unit and echoes each setting.
 * Because every read moves the unit on, the TM and TE file names are read only for the modes the
 * letter selects, and the clamping file and tauc only when ifix asks for clamping; the next record
 * is then taken as the following setting. Real settings keep the record they came from, so a range
 * failure can name it.
 */
#include "vqn2di/driver/settings.h"

#include <string>

#include "checks/ranges.h"
#include "textio/layout.h"

namespace vqn2di {

namespace {

const textio::Layout& layout_a() {
  static const textio::Layout layout("(A)");
  return layout;
}

char read_letter(RunIo& io) {
  char letter = ' ';
  io.units.read(io.inp, layout_a(), {&letter});
  return letter;
}

// Reads at most kFileNameLength characters and returns them as passed through file_name.
std::string read_name(RunIo& io, const textio::Layout& layout) {
  std::string name;
  io.units.read(io.inp, layout, {textio::Target(&name, kFileNameLength)});
  return file_name(name);
}

// A real setting and the record of the parameter file that held it.
struct RealSetting {
  float value = 0.0f;
  long record = 0;
};

// record_number is taken right after the read, so it names the record that held the value.
RealSetting read_real(RunIo& io) {
  RealSetting r;
  io.units.read_free(io.inp, {&r.value});
  r.record = io.units.record_number(io.inp);
  return r;
}

// A setting outside the range of its kind ends the run, after its echo.
void check_setting(RunIo& io, const char* name, const RealSetting& r, const checks::Range& range) {
  if (!range.holds(r.value))
    fail(io, {std::string("*** Error: ") + name + " =", r.value, "in record", int(r.record),
              "of vqn2di_params; " + checks::requirement(range)});
}

}  // namespace

void read_settings(RunIo& io, Settings& s) {
  static const textio::Layout layout_a100("(A100)");

  s.mode = read_letter(io);
  s.modfil = read_name(io, layout_a100);
  say(io, {"Use TM mode, TE mode, or both? (m/e/b):  ", s.mode});
  say(io, {"2d Model filename:   ", padded(s.modfil)});
  if (!tm_selected(s.mode) && !te_selected(s.mode))
    fail(io, {"*** Error: mode letter '", s.mode,
              "' selects neither TM nor TE (use m, e or b) in record 1 of vqn2di_params"});

  io.units.read_free(io.inp, {&s.maxit});
  say(io, {"Max Iterations   :   ", s.maxit});

  if (tm_selected(s.mode)) {
    s.tmfil = read_name(io, layout_a());
    say(io, {"Filename for observed TM data:   ", padded(s.tmfil)});
  }
  if (te_selected(s.mode)) {
    s.tefil = read_name(io, layout_a());
    say(io, {"Filename for observed TE data:   ", padded(s.tefil)});
  }

  // All five reals are read before any is echoed or checked, so the echo shows every value even
  // when one of them later ends the run.
  const RealSetting errtrm = read_real(io);
  const RealSetting tau = read_real(io);
  const RealSetting damp = read_real(io);
  const RealSetting floortm = read_real(io);
  const RealSetting floorte = read_real(io);
  s.errtrm = errtrm.value;
  s.tau = tau.value;
  s.damp = damp.value;
  s.floortm = floortm.value;
  s.floorte = floorte.value;
  const textio::Values lines[] = {
      {"Err for termination of inverse (%):   ", s.errtrm},
      {"Tau for smoothing operator:           ", s.tau},
      {"Damping factor:                       ", s.damp},
      {"Noise floor in percent for TM data:   ", s.floortm},
      {"Noise floor in percent for TE data:   ", s.floorte},
  };
  for (const textio::Values& line : lines) say_screen(io, line);
  say_log(io, {"Max Iterations:                       ", s.maxit});
  for (const textio::Values& line : lines) say_log(io, line);
  check_setting(io, "errtrm", errtrm, checks::kNonNegative);
  check_setting(io, "tau", tau, checks::kWeight);
  check_setting(io, "damp", damp, checks::kWeight);
  check_setting(io, "floortm", floortm, checks::kFloorPercent);
  check_setting(io, "floorte", floorte, checks::kFloorPercent);
  // The floors are checked as percents and only then turned into fractions: 5 becomes 0.05.
  s.floortm = s.floortm * 0.01f;
  s.floorte = s.floorte * 0.01f;

  s.ifix = read_letter(io);
  say(io, {"keep any parameters fixed (y/n):   ", s.ifix});
  // tauc stays 0 when no parameters are clamped.
  s.tauc = 0.0f;
  if (clamping(s.ifix)) {
    s.fixfil = read_name(io, layout_a());
    const RealSetting tauc = read_real(io);
    s.tauc = tauc.value;
    say_records(io, {{"Filename containing parameter locations:   ", padded(s.fixfil)},
                     {"Tau for clamping these model parameters:   ", s.tauc}});
    check_setting(io, "tauc", tauc, checks::kWeight);
  }

  s.norm = read_letter(io);
  say(io, {"Use Laplacian or gradient norm? (l/g):  ", s.norm});
}

}  // namespace vqn2di
