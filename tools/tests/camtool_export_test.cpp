#include <gtest/gtest.h>

#include <sstream>

#include "formats/export_driver.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/dump.h"
#include "model/layers.h"
#include "tools/camtool.h"
#include "utility/testing/test_files.h"

TEST(CamtoolExport, WritesTheChosenLayersAndRefusesBadArguments) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 50000));
  find_or_create_bucket({0, 2, 1}, EL_PAD, dcode_index(10));
  add_pad_record(1000000, 0);
  export_settings.rs274x_options[0] = 0;
  TEST_FOLDER folder;
  const std::string path = folder / "l2.gbr";
  std::ostringstream out, err;
  EXPECT_EQ(camtool::run({"export", "--layers", "2", "--format", "extended", "--out", path}, out, err), 0) << err.str();
  EXPECT_EQ(read_test_file(path),
            "%FSLAX25Y25*%\r\n%MOIN*%\r\n%IPPOS*%\r\n%ADD10C,0.05*%\r\n\r\n%LPD*%\r\nX0Y0D2*D10*G1X100000Y0D3*X0D2*M02*");
  EXPECT_NE(out.str().find("Last file written: "), std::string::npos);
  EXPECT_FALSE(is_marked(2)) << "the layer marks are the caller's again";

  for (const camtool::ARGS& bad : {camtool::ARGS{"export", "--layers", "2", "--format", "dxf", "--out", path},
                                   camtool::ARGS{"export", "--format", "basic", "--out", path},
                                   camtool::ARGS{"export", "--layers", "2", "--out", path}})
    EXPECT_EQ(camtool::run(bad, out, err), 2);
  clear_database(true, false);
}

// Lines of a dump without the layer names (an import names the layer after its file).
std::string elements_and_apertures(const std::string& dump) {
  std::istringstream in(dump);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind("APERTURE ", 0) == 0 || line.rfind("EL ", 0) == 0) out += line + "\n";
  return out;
}

TEST(CamtoolExport, ImportOfOurExportGivesTheSameJob) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 50000));
  APERTURE_SHAPE rect(SHAPE_RECT, 60000);
  rect.second_size = 30000;
  set_dcode_shape(11, rect);
  set_dcode_shape(12, APERTURE_SHAPE(SHAPE_OCTAGON, 40000));
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(11));
  add_pad_record(1000000, -250000);
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(12));
  add_pad_record(-1500000, 2000000);
  find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(10));
  add_trace_record(0, 0, 1000000, 500000);
  export_settings.rs274x_options[0] = 0x10;  // environment comments give back the aperture types
  TEST_FOLDER folder;
  const std::string path = folder / "l1.gbr";
  std::ostringstream out, err;
  ASSERT_EQ(camtool::run({"export", "--layers", "1", "--format", "extended", "--out", path}, out, err), 0) << err.str();
  const std::string before = elements_and_apertures(dump_job());
  clear_database(true, false);
  std::ostringstream dump, err2;
  EXPECT_EQ(camtool::run({"import", path, "--dump"}, dump, err2), 0) << err2.str();
  EXPECT_EQ(elements_and_apertures(dump.str()), before) << read_test_file(path);
  clear_database(true, false);

  // Export straight from the files: the same bytes again.
  const std::string again = folder / "again.gbr";
  ASSERT_EQ(camtool::run({"export", "--layers", "1", "--format", "extended", "--out", again, path}, out, err), 0)
      << err.str();
  EXPECT_EQ(read_test_file(again), read_test_file(path));
}
