#pragma once
// A stand-in Gerber reader for the tests of the import road, so that the loop's layer choice, guard
// and messages are tested apart from the real reader. It reads "G04 FAKE ..." comment lines of a
// Gerber-looking file (the type guess takes it for Gerber):
//   G04 FAKE D <n> <shape letter> <size>*   defines D<n> (through transcoding)
//   G04 FAKE PAD <x> <y>*                   flashes the current D code
//   G04 FAKE M02*                           end of program (the callback decides)
//   G04 FAKE WARN*                          asks warning 20
//   G04 FAKE FAIL*                          reports error 45 and fails
//   G04 FAKE CANCEL*                        the user cancels

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "formats/import_commands.h"
#include "formats/report_file.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/transcode.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

inline bool fake_gerber_reader(bool (*end_of_program)(), double, double) {
  std::ifstream in(current_import_file.path);
  show_progress("Reading Gerber file '%s'", current_import_file.path.c_str());
  std::string line;
  bool ok = true;
  while (ok && std::getline(in, line)) {
    std::istringstream words(line);
    std::string g04, fake, what;
    if (!(words >> g04 >> fake >> what) || g04 != "G04" || fake != "FAKE") continue;
    if (!what.empty() && what.back() == '*') what.pop_back();
    if (what == "D") {
      int32_t dcode = 0, size = 0;
      char letter = 'C';
      words >> dcode >> letter >> size;
      current_aperture = {dcode, NO_APERTURE};
      ok = define_current_aperture(APERTURE_SHAPE(shape_type_from_letter(letter), size), true);
    } else if (what == "PAD") {
      int32_t x = 0, y = 0;
      words >> x >> y;
      current_el_handle.aperture = current_aperture.index;
      ImportStart(EL_PAD, 0);
      add_pad_record(x, y);
    } else if (what == "M02") {
      if (end_of_program && end_of_program()) break;
    } else if (what == "WARN") {
      warning_number(20, WARN_YES_NO, "0,0", "");
    } else if (what == "FAIL") {
      show_error_number(45, line.c_str());
      ok = false;
    } else if (what == "CANCEL") {
      throw USER_CANCEL_EXCEPTION();
    }
  }
  current_aperture = {};
  if (!ok) return false;
  return finish_equivalences() >= 0;
}

inline std::string fake_gerber(const std::string& body) { return "%FSLAX24Y24*%\n%MOIN*%\n" + body + "M02*\n"; }

// A new job before and after every test, with the stand-in reader and the report file installed.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_report_file_hooks();
    import_readers::gerber = fake_gerber_reader;
  }
  void TearDown() override { clear_database(true, false); }
};
