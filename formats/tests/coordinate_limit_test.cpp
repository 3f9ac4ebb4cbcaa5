// Every element kind the readers make, placed at the coordinate limit by its extent and one file
// unit past it, and every other value a reader takes at the end of its range and past it: at the
// limit it imports, saves and loads whole (its blocks kept and written out as their copies); past it
// the import refuses it by number, since a saved job could not give it back.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "formats/import_dispatcher.h"
#include "formats/import_options.h"
#include "formats/tests/gerber_test_support.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

class CoordinateLimit : public ::testing::Test {
 protected:
  void TearDown() override {
    clear_database(true, false);
    platform::headless_ui().reset();
    last_error_number = 0;
  }

  static bool import_one(const std::string& path) {
    CFile_List list;
    list.names = {path};
    return import_file_list_guessed(list);
  }

  MESSAGES_MODE_SCOPE batch{MESSAGES_BATCH};
  IMPORT_OPTIONS_SCOPE options;
  TEST_FOLDER folder;
};

// Gerber in inch 2.4: one file unit is 100 database units, the limit is X10000000.
std::string gerber(const std::string& body) { return "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\n" + body + "\nM02*\n"; }

std::string excellon(const std::string& body) { return "M48\nINCH,TZ\nT1C0.04\n%\nT1\n" + body + "\nM30\n"; }

// A region from (900, -900) along the bottom to x, then an arc about (x, -850) up to (x, -800):
// its sweep reaches x + 50 inches.
std::string region(const char* x) {
  return gerber(std::string("G36*G75*X9000000Y-9000000D02*G01X") + x + "Y-9000000D01*G03X" + x +
                "Y-8000000I0J500000D01*G01X9000000Y-9000000D01*G37*");
}

TEST_F(CoordinateLimit, EveryElementKindAtAndJustPastTheLimit) {
  const std::string macro_rect = "%AMR1*21,1,0.2,0.1,0,0,0*%\n%ADD12R1*%\nD12*X9900000Y0D02*";
  struct CASE {
    const char* what;
    const char* name;
    std::string text;
    int error;                     // 0: imports, saves and loads whole
    const char* listed = "\nEL ";  // what the listing of the job read holds
  } const cases[] = {
      {"flash at the limit", "flash.gbr", gerber("X10000000Y-10000000D03*"), 0},
      {"pad whose 2-inch aperture reaches past the limit", "pad.gbr", gerber("%ADD11C,2.0*%\nD11*X9995000Y0D03*"), 0},
      {"arc sweeping to the limit", "arc.gbr", gerber("G75*X9500000Y-500000D02*G03X9500000Y500000I0J500000D01*"), 0},
      {"arc sweeping past", "arc.gbr", gerber("G75*X9500001Y-500000D02*G03X9500001Y500000I0J500000D01*"), 4},
      {"full circle to the limit", "circle.gbr", gerber("G75*X9000000Y0D02*G02X9000000Y0I500000J0D01*"), 0},
      {"full circle past", "circle.gbr", gerber("G75*X9000001Y0D02*G02X9000001Y0I500000J0D01*"), 4},
      {"region whose arc sweeps to the limit", "region.gbr", region("9500000"), 0},
      {"region whose arc sweeps past", "region.gbr", region("9500001"), 4},
      {"single-quadrant arc read as a full circle to the limit", "g74.gbr",
       gerber("G74*X9000000Y0D02*G02X9000001Y0I500000J0D01*"), 0},
      {"single-quadrant arc read as a full circle past (radius 50 at 990)", "g74.gbr",
       gerber("G74*X9400000Y0D02*G02X9400001Y0I500000J0D01*"), 4},
      {"rectangle flash to the limit", "rect.gbr", gerber("X9990000Y0U10000V10000D09*"), 0},
      {"rectangle flash past", "rect.gbr", gerber("X9990000Y0U10001V10000D09*"), 4},
      {"draw of a macro rectangle to the limit", "draw.gbr", gerber(macro_rect + "X9999000Y0D01*"), 0},
      {"draw of a macro rectangle past", "draw.gbr", gerber(macro_rect + "X9999001Y0D01*"), 60},
      // HPGL: 40 plotter units a millimetre, the limit is 1016000.
      {"plotted circle to the limit", "circle.plt", "IN;SP1;PU1000000,0;CI16000;", 0},
      {"plotted circle past", "circle.plt", "IN;SP1;PU1000000,0;CI16001;", 45},
      {"plotted arc to the limit", "arc.plt", "IN;SP1;PU1000000,-16000;PD;AA1000000,0,180;PU;", 0},
      {"plotted arc past", "arc.plt", "IN;SP1;PU1000000,-16001;PD;AA1000000,0,180;PU;", 45},
      {"drilled circle to the limit", "g84.drl", excellon("X950.0Y0G84X100.04"), 0},
      {"drilled circle past", "g84.drl", excellon("X950.0001Y0G84X100.04"), 4},
      {"routed arc to the limit", "arc.drl", excellon("G00X950.0Y-50.0\nM15\nG03X950.0Y50.0A50.0\nM16"), 0},
      {"routed arc past", "arc.drl", excellon("G00X950.0001Y-50.0\nM15\nG03X950.0001Y50.0A50.0\nM16"), 4},
      {"routed circle to the limit", "g32.drl", excellon("G32X950.0Y0A50.0"), 0},
      {"routed circle past", "g32.drl", excellon("G32X950.0001Y0A50.0"), 4},
      // A step and repeat lands its copies beyond the trace it repeats: the last copy counts.
      {"step and repeat whose copy lands at the limit", "sr.gbr",
       gerber("%SRX2Y1I600.0J0*%\nD10*X3000000Y0D02*X4000000Y0D01*\n%SRX1Y1I0J0*%"), 0},
      {"step and repeat whose copy lands past", "sr.gbr",
       gerber("%SRX2Y1I600.0J0*%\nD10*X3000000Y0D02*X4000001Y0D01*\n%SRX1Y1I0J0*%"), 4},
      {"step and repeat down and back whose copy lands past", "sr.gbr",
       gerber("%SRX3Y2I-300.0J-500.0*%\nD10*X-4000001Y0D03*\n%SRX1Y1I0J0*%"), 4},
      {"step and repeat down whose copy lands past", "sr.gbr",
       gerber("%SRX1Y3I0J300.0*%\nD10*X0Y4000001D03*\n%SRX1Y1I0J0*%"), 4},
      // Excellon repeats: a count of five digits as the writers write it, and one past every bound.
      {"R repeat of 99,999 holes", "r.drl", excellon("X0Y0\nR99999X0.01Y0"), 0},
      {"R repeat of more holes than an int holds", "r.drl", excellon("X0Y0\nR99999999999X0.01Y0"), 43},
      // A thermal's spoke angle: as far as a job file keeps it, and past.
      {"thermal spoke angle at the limit", "angle.env", "[<3\njob\n2 4 0\n\n10 5 0.06 0.04 0.008 3 1000000\n0\n", 0,
       "APERTURE D10 H"},
      {"thermal spoke angle past", "angle.env", "[<3\njob\n2 4 0\n\n10 5 0.06 0.04 0.008 3 1000000.5\n0\n", 172},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    clear_database(true, false);
    const std::string path = folder / c.name;
    write_test_file(path, c.text);
    const bool imported = import_one(path);
    if (c.error != 0) {
      EXPECT_FALSE(imported);
      EXPECT_EQ(last_error_number, c.error);
      EXPECT_EQ(highest_used_layer(), 0);
      last_error_number = 0;
      continue;
    }
    ASSERT_TRUE(imported);
    const std::string listing = dump_without_arc_direction();
    EXPECT_NE(listing.find(c.listed), std::string::npos) << listing;
    const std::string job = folder / "job.bin";
    ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    const std::string copies = folder / "copies.bin";
    ASSERT_TRUE(save_job_file(copies, -JOB_FILE_VERSION, SAVE_NETS, LAYER_SET(true), 1));
    clear_database(true, false);
    ASSERT_TRUE(load_job_file(job, false));
    EXPECT_EQ(errors_passed_over, 0);
    EXPECT_EQ(dump_without_arc_direction(), listing);
    clear_database(true, false);
    ASSERT_TRUE(load_job_file(copies, false));
    EXPECT_EQ(errors_passed_over, 0);
  }
}

// A job made by hand (no reader would take it) whose step-and-repeat copies land at the limit loads
// whole, kept as blocks or saved as the copies; one database unit past it, the loader refuses the
// element by number as it refuses any coordinate past the limit, and keeps the rest.
TEST_F(CoordinateLimit, AHandMadeBlockLoadsOnlyWhenEveryCopyLandsWithinTheLimit) {
  enum KIND { PAD, TRACE, POLYGON };
  struct CASE {
    const char* what;
    KIND kind;
    std::vector<SR_PARAMS> levels;  // outermost first
    int32_t x, y;                   // the pad, the trace's far end or the box's far corner
  };
  const int32_t step = 100000000;
  const CASE cases[] = {
      {"pad, three copies to the right", PAD, {{3, 1, step, 0, 1}}, 8 * step, 0},
      {"pad, two copies down", PAD, {{1, 2, 0, -5 * step, 1}}, 0, -5 * step},
      {"pad in nested blocks", PAD, {{2, 1, 4 * step, 0, 1}, {2, 1, step, 0, 2}}, 5 * step, 0},
      {"trace, three copies to the right", TRACE, {{3, 1, step, 0, 1}}, 8 * step, 0},
      {"polygon, three copies up", POLYGON, {{1, 3, 0, step, 1}}, step, 8 * step},
  };
  const uint32_t d10 = round_aperture(10, 1000);
  for (const CASE& c : cases) {
    for (const int32_t past : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (past ? ", one unit past" : ", at the limit"));
      clear_database(true, false);
      round_aperture(10, 1000);
      add_pad(0, 1, 1, d10, 0, 0);  // outside the block
      for (const SR_PARAMS& level : c.levels) insert_sr_stack.push(level);
      const int32_t x = c.x + (c.x > 0 ? past : c.x < 0 ? -past : 0);
      const int32_t y = c.y + (c.y > 0 ? past : c.y < 0 ? -past : 0);
      switch (c.kind) {
        case PAD: add_pad(0, 2, 1, d10, x, y); break;
        case TRACE: add_trace(0, 2, 1, d10, 0, 0, x, y); break;
        case POLYGON: {
          find_or_create_bucket({0, 2, 1}, EL_POLYGON, NO_APERTURE);
          lPOLYGROUP* group = box_group(0, 0, std::max(x, step), y);
          add_polygon_record(group);
          break;
        }
      }
      insert_sr_stack.clear();
      update_highest_layers(0x3);
      const std::string listing = dump_without_arc_direction();
      const std::string job = folder / "job.bin";
      ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
      clear_database(true, false);
      {
        MESSAGE_SCOPE scope;
        EXPECT_TRUE(load_job_file(job, false));
        if (!past) {
          EXPECT_EQ(errors_passed_over, 0) << status_line_text;
          EXPECT_EQ(dump_without_arc_direction(), listing);
          const std::string copies = folder / "copies.bin";
          ASSERT_TRUE(save_job_file(copies, -JOB_FILE_VERSION, SAVE_NETS, LAYER_SET(true), 1));
          clear_database(true, false);
          EXPECT_TRUE(load_job_file(copies, false));
          EXPECT_EQ(errors_passed_over, 0) << status_line_text;
          continue;
        }
        EXPECT_EQ(errors_passed_over, 1);
        EXPECT_NE(status_line_text.find("Error 95:"), std::string::npos) << status_line_text;
        EXPECT_NE(status_line_text.find("Some coordinates exceed maximum allowed."), std::string::npos)
            << status_line_text;
        EXPECT_TRUE(layer_has_elements(1)) << "the rest is kept";
        EXPECT_EQ(dump_without_arc_direction().find("EL db=0 layer=2"), std::string::npos)
            << dump_without_arc_direction();
      }
      // What the load kept saves and opens whole (an emptied block is not saved).
      const auto elements = [] {
        std::string out;
        std::istringstream lines(dump_without_arc_direction());
        for (std::string line; std::getline(lines, line);)
          if (line.rfind("EL ", 0) == 0) out += line + "\n";
        return out;
      };
      const std::string kept = elements();
      ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
      clear_database(true, false);
      MESSAGE_SCOPE scope;
      EXPECT_TRUE(load_job_file(job, false));
      EXPECT_EQ(errors_passed_over, 0) << status_line_text;
      EXPECT_EQ(elements(), kept);
    }
  }
}

// A value refused by range is shown as it maps into the job, with the decimals that show it past
// the limit: never rounded back onto the limit it passed.
TEST_F(CoordinateLimit, ARefusalShowsTheValuePastTheLimit) {
  const struct {
    const char* what;
    const char* name;
    std::string text;
    const char* maps_to;
  } cases[] = {
      {"Gerber point, inch 4.6", "inch.gbr",
       "%FSLAX46Y46*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX-1000000100Y0D03*\nX1000000100Y0D03*\nM02*\n",
       "-1000.0001, 0 inch"},
      {"Gerber point, mm 5.6: finer than the job's unit", "mm.gbr",
       "%FSLAX56Y56*%\n%MOMM*%\n%ADD10C,0.01*%\nD10*\nX-25400000001Y0D03*\nX25400000001Y0D03*\nM02*\n",
       "-1000.00000004, 0 inch"},
      {"Gerber arc sweeping past", "arc.gbr", gerber("G75*X9500001Y-500000D02*G03X9500001Y500000I0J500000D01*"),
       "1000.0001, 0 inch"},
      {"drill hit", "hit.drl", excellon("X-1000.0001Y0.0\nX1000.0001Y0.0"), "-1000.0001, 0 inch"},
      {"drill hit in mm", "mm.drl", "M48\nMETRIC\nT1C1.0\n%\nT1\nX-25400.001Y0.0\nX25400.001Y0.0\nM30\n",
       "-1000.000039, 0 inch"},
      {"tool size", "tool.drl", "M48\nINCH\nT1C1000.0001\n%\nT1\nX1.0Y0.0\nM30\n", "1000.0001 inch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_database(true, false);
    const std::string path = folder / c.name;
    write_test_file(path, c.text);
    EXPECT_FALSE(import_one(path));
    EXPECT_EQ(last_error_number, 4);
    const RECORDED_ERROR* e = recorded_error();
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->text.find(std::string("Coordinate maps to ") + c.maps_to + " using"), std::string::npos) << e->text;
    last_error_number = 0;
  }
}

}  // namespace
