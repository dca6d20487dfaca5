/*
 * Handles the start and end of a run's stop log. log_start reads the command words, may change the
 * working directory, touches siltwork.tmp, and may open the log on unit 17 with a start banner. It
 * then writes the dimension records either to that log or to the console and records this in
 * StartStopLog. note_deck_size reads that flag later. log_end closes the log with the end time,
 * and only if it was opened. time_stamp and time_text build the fixed-width time field used in
 * both banners.
 */
#include "kf2d/driver/formats/start_stop_log.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "kf2d/driver/formats/input_error.h"
#include "kf2d/driver/formats/unit_numbers.h"
#include "textio/layout.h"

namespace kf2d {

namespace {

// An all-blank or empty word gives an empty string, because find_last_not_of returns npos.
std::string without_trailing_blanks(const std::string& word) {
  const auto end = word.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : word.substr(0, end + 1);
}

// A directory that cannot be entered ends the run before any file is opened:
// going on where the program stands would write its files into another folder.
void change_directory(const std::string& word) {
  const std::string folder = without_trailing_blanks(word);
  std::error_code failed;
  // The error_code overload reports failure through `failed` instead of throwing, so the message
  // can be built here.
  std::filesystem::current_path(folder, failed);
  if (failed)
    throw InputError("working directory " + folder + " cannot be entered (" + failed.message() +
                     "); no file was opened or created");
}

// One time field: below 10 the digit is preceded by `pad`.
std::string two_places(int value, char pad) {
  static const textio::Layout one("(I1)");
  static const textio::Layout two("(I2)");
  // For example, 5 with pad '0' gives "05" and 5 with pad ' ' gives " 5"; 12 skips the pad and
  // gives "12".
  if (value < 10) return pad + textio::write_to_string(one, {value});
  return textio::write_to_string(two, {value});
}

}  // namespace

std::string time_text(int hour, int minute, int second) {
  // For example, 9, 5, 7 gives " 9:05:07" followed by eight blanks.
  return two_places(hour, ' ') + ":" + two_places(minute, '0') + ":" + two_places(second, '0') +
         std::string(8, ' ');
}

std::string time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct instead of a shared static buffer.
  localtime_r(&now, &local);
  return time_text(local.tm_hour, local.tm_min, local.tm_sec);
}

void log_start(textio::Units& units, StartStopLog& log, const std::vector<std::string>& words,
               int IPY, int IPZ) {
  // LOGU is reset before the word count is checked, so a wrong count leaves it at the console and
  // leaves dimensions false.
  log.LOGU = textio::kConsole;
  if (words.size() != 3 && words.size() != 4) return;
  log.PNAME = words[0];
  // The directory change must come before any open, because siltwork.tmp and a relative log path
  // are then resolved inside the new directory.
  if (!words[1].empty()) change_directory(words[1]);
  for (int touch = 0; touch < 2; ++touch) {
    units.open(kUnitSiltwork, "siltwork.tmp", textio::Role::Append);
    units.close(kUnitSiltwork);
  }
  // The time is read after the directory change and the touches, just before the banner that shows
  // it.
  const std::string time = time_stamp();
  if (!words[2].empty()) {
    log.LOGU = kUnitStopLog;
    // When word 2 is empty, LOGU stays at the console and the banner is skipped, but the dimension
    // records below are still written.
    units.open(kUnitStopLog, without_trailing_blanks(words[2]), textio::Role::Append);
    units.write_through(kUnitStopLog);  // the record of a killed run stays
    units.write_free(kUnitStopLog, {"---------- " + log.PNAME + " START ----------"});
    units.write_free(kUnitStopLog, {"TIME IS: ", time});
  }
  units.write_free(log.LOGU, {"kf2d dimensions:"});
  units.write_free(log.LOGU, {"   y nodes = ", IPY});
  units.write_free(log.LOGU, {"   z nodes = ", IPZ});
  units.write_free(log.LOGU, {" "});
  // This flag is the only thing that lets note_deck_size write its line.
  log.dimensions = true;
}

void note_deck_size(std::ostream& err, const StartStopLog& log, int NODEY, int NODEZ, int NAIR, int IPY,
                    int IPZ) {
  if (!log.dimensions) return;
  err << "kf2d: the deck in2dmt has NODEY = " << NODEY << " node columns and NODEZ = " << NODEZ
      << " node rows (" << NAIR << " air rows included); \"y nodes = " << IPY << "\" and \"z nodes = " << IPZ
      << "\" of the dimension records are the standard sizes of the tables\n";
}

void log_end(textio::Units& units) {
  // The unit is open only when log_start opened a log from a non-empty word 2.
  if (!units.is_open(kUnitStopLog)) return;
  units.write_free(kUnitStopLog, {"TIME IS: ", time_stamp()});
  units.write_free(kUnitStopLog, {"----------  END ----------"});
  units.close(kUnitStopLog);
}

}  // namespace kf2d
