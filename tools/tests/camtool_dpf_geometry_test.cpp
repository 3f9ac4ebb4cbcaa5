/*
 * Runs camtool's dpf export and geometry commands on a small saved job and compares the files they
 * write with expected text. Each test first calls save_small_job, which builds the job in the
 * global database, saves it into the test's temporary folder and empties the database again. The
 * commands then have only the job file to take their data from. Exit statuses are checked along
 * with the output.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/nets.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/testing/test_files.h"

namespace {

// A job file of two named layers: a pad on net 5 of layer 1 and a trace of layer 2.
std::string save_small_job(const TEST_FOLDER& folder) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  add_pad_record(1000000, 500000);
  // The net goes to the element added last, so this must come before the trace is added.
  static_cast<PAD_REC*>(current_element.record)->net = net_word_of(5);
  find_or_create_bucket({0, 2, 1}, EL_TRACE, dcode_index(10));
  add_trace_record(0, 0, 2000000, 0);
  // The per-layer export takes its file names from these: top.gbr gives top.dpf.
  layer_attrs[1].name = folder / "top.gbr";
  layer_attrs[2].name = folder / "bottom.gbr";
  const std::string job = folder / "job.bin";
  EXPECT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  return job;
}

}  // namespace

TEST(CamtoolDpfGeometry, ExportDpfCombinedAndPerLayer) {
  TEST_FOLDER folder;
  const std::string job = save_small_job(folder);
  CAMTOOL_RESULT r = camtool_run({"export", "--layers", "1-2", "--format", "dpf", "--dpf-units", "mil", "--dpf-netlist",
                                  "--out", folder / "all.dpf", job});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string all = read_test_file(folder / "all.dpf");
  // The extents include the copper: centre lines span 0 to 2000 by 0 to 500 mil, and the 10 mil
  // round aperture adds 5 on each side.
  EXPECT_EQ(all.rfind("U=MIL X-5,2005Y-5,505\r\n", 0), 0u) << all;
  EXPECT_NE(all.find("A10=C,10\r\n N5 F1000,500\r\nA10=C,10\r\n M0,0 D2000,0\r\n"), std::string::npos) << all;

  // --out names the file written, whatever its extension.
  r = camtool_run({"export", "--layers", "1-2", "--format", "dpf", "--dpf-units", "mil", "--dpf-netlist", "--out",
                   folder / "all.out", job});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = read_test_file(folder / "all.out");
  EXPECT_EQ(out.substr(out.find("\r\nA")), all.substr(all.find("\r\nA"))) << "the same file after its dated header";
  // Removed so that the exact folder listing below holds.
  std::filesystem::remove(folder / "all.out");

  r = camtool_run({"export", "--layers", "All", "--format", "dpf", "--per-layer", job});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder.names(), (std::set<std::string>{"job.bin", "all.dpf", "top.dpf", "bottom.dpf"}));
  EXPECT_EQ(read_test_file(folder / "top.dpf").find(" N5"), std::string::npos) << "no net numbers unless asked";

  // An unknown unit, and --out together with --per-layer, are usage errors: status 2, not the 1 of
  // a failed write.
  for (const camtool::ARGS& bad :
       {camtool::ARGS{"export", "--layers", "1", "--format", "dpf", "--dpf-units", "cm", "--out", "x.dpf", job},
        camtool::ARGS{"export", "--layers", "1", "--format", "dpf", "--out", "x.dpf", "--per-layer", job}})
    EXPECT_EQ(camtool_run(bad).status, 2);
}

TEST(CamtoolDpfGeometry, GeometryFileOfChosenLayers) {
  TEST_FOLDER folder;
  const std::string job = save_small_job(folder);
  const std::string path = folder / "geometry.txt";
  CAMTOOL_RESULT r = camtool_run({"geometry", "--layers", "2", "--out", path, job});
  ASSERT_EQ(r.status, 0) << r.err;
  // At 1000000 database units to the inch the trace ends at X2; the pad of layer 1 is left out.
  EXPECT_EQ(read_test_file(path), "Quenterra geometry file V2\r\nUnits, inch\r\nStraight, D10, X0, Y0, X2, Y0\r\n");

  // The folder "missing" is never created, so the file can't be opened.
  r = camtool_run({"geometry", "--layers", "1", "--out", folder / "missing/geometry.txt", job});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can't write file"), std::string::npos) << r.err;
  EXPECT_EQ(camtool_run({"geometry", "--layers", "1", job}).status, 2);
  EXPECT_EQ(camtool_run({"geometry", "--help"}).status, 0);
}
