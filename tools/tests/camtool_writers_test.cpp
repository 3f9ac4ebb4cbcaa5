// camtool on the roads of the writers: what an export tells, every time; an edit that the engine
// rolled back is a failure; routing paths, tools and texts through the DPF and NC writers.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/routing_path.h"
#include "model/stroke_text.h"
#include "model/text_block.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/testing/test_files.h"

namespace {

std::string save_job(const TEST_FOLDER& folder, const char* name = "job.bin") {
  const std::string job = folder / name;
  EXPECT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  return job;
}

// Points the stroke fonts at a folder for one test.
class FONT_FOLDER_SCOPE {
 public:
  explicit FONT_FOLDER_SCOPE(const std::string& folder) { set_font_folder(folder); }
  ~FONT_FOLDER_SCOPE() { set_font_folder(std::string()); }
  FONT_FOLDER_SCOPE(const FONT_FOLDER_SCOPE&) = delete;
  FONT_FOLDER_SCOPE& operator=(const FONT_FOLDER_SCOPE&) = delete;
};

}  // namespace

// A warning the writer asks on the way is printed by every run of the same export, not only when
// nothing wrote the status line after it.
TEST(CamtoolWriters, AnExportTellsItsWarningsEveryRun) {
  TEST_FOLDER folder;
  const std::string gerber = folder / "obround.gbr";
  write_test_file(gerber,
                  "%FSLAX25Y25*%\n%MOIN*%\n%ADD10O,0.05X0.03*%\n%ADD11C,0.01*%\nD11*\nX0Y0D02*\nX100000Y0D01*\n"
                  "D10*\nX0Y100000D02*\nX100000Y100000D01*\nM02*\n");
  for (const char* format : {"dpf", "extended"}) {
    SCOPED_TRACE(format);
    for (int run = 0; run < 3; ++run) {
      const CAMTOOL_RESULT r =
          camtool_run({"export", "--layers", "1", "--format", format, "--out", folder / "out.txt", gerber});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find("WARNING: D10 is mapped to an aperture that is not supported for drawing traces"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(r.out.rfind("Last file written: ", 0), 0u) << r.out;
    }
  }
}

// A text that cannot be stroked again (its font file is gone) makes the engine put every element
// back: the command failed, and the job it was asked to save is not written.
TEST(CamtoolWriters, AnEditRolledBackForAMissingFontFailsAndSavesNothing) {
  TEST_FOLDER folder;
  const std::string job = [&] {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
    add_pad_record(500000, 500000);
    TEXT_BLOCK* t = make_text_group(element_dbs[0].layers[1].sublayer_for_ordinal(1), dcode_index(10));
    t->spec.font = "Roman", t->spec.text = "Ab7", t->spec.height = 127000;
    EXPECT_TRUE(t->stroke());
    return save_job(folder);
  }();
  const std::string listing = camtool_run({"load", job, "--dump"}).out;
  std::filesystem::create_directory(folder / "no-fonts");
  const FONT_FOLDER_SCOPE no_fonts(folder / "no-fonts");
  for (const camtool::ARGS& op : {camtool::ARGS{"rotate", "0,0", "30"}, camtool::ARGS{"mirror", "x", "0,0"}}) {
    SCOPED_TRACE(op[0]);
    camtool::ARGS args{"edit"};
    args.insert(args.end(), op.begin(), op.end());
    args.insert(args.end(), {job, "--select", "all", "--save", folder / "out.bin", "--dump"});
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Error 25"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.bin"));
  }
}

// DPF: a net item is the net's number alone, and a routing-path bucket writes the aperture line of
// its tool's D code (DPF has no record for the path itself).
TEST(CamtoolWriters, DpfNetItemsAndRoutingPathBuckets) {
  TEST_FOLDER folder;
  const std::string job = [&] {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 10000));
    find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
    add_pad_record(1000000, 500000);
    static_cast<PAD_REC*>(current_element.record)->net = net_word_of(205) | 1;
    nc_tool_table.set(NC_TOOL{3, 20000, TOOL_ROUT});
    APERTURE_SHAPE shape;
    NC_TOOL{3, 20000, TOOL_ROUT}.to_shape(shape);
    set_dcode_shape(12, shape);
    lPOLY box(lRECT{0, 0, 500000, 500000});
    box.set_orientation(true);
    pkPOLY_D* path = path_from_polygon(box, 3, COMPENSATION_NONE);
    EL_BUCKET* paths = find_or_create_bucket({0, 1, 1}, EL_PATH, 3);
    path->next = paths->first;
    paths->first = path;
    ++path_counts[3];
    return save_job(folder);
  }();
  const CAMTOOL_RESULT r = camtool_run({"export", "--layers", "1", "--format", "dpf", "--dpf-units", "mil",
                                        "--dpf-netlist", "--out", folder / "o.dpf", job});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string dpf = read_test_file(folder / "o.dpf");
  EXPECT_NE(dpf.find("A10=C,10\r\n N205 F1000,500\r\n"), std::string::npos) << dpf;
  EXPECT_NE(dpf.find("A12=C,20\r\n"), std::string::npos) << dpf;
}

// A star of 5000 edges (48 KB) crosses itself about six million times: its fill is refused within the
// fill's step limit, by number and saying which limit, on both roads of the HPGL import (read
// directly, and HP-GL/2 through the converter).
TEST(CamtoolWriters, AnHpglFillTooComplexToSettleIsRefusedSayingWhy) {
  TEST_FOLDER folder;
  constexpr int N = 5000, STEP = N / 2 - 1;  // co-prime to N: one closed star
  std::string star = "PA10000,0;PM0;PD";
  for (int k = 1; k <= N; ++k) {
    const double a = 2 * M_PI * static_cast<double>(k * STEP % N) / N;
    star += std::to_string(static_cast<int>(std::lround(10000 * std::cos(a)))) + "," +
            std::to_string(static_cast<int>(std::lround(10000 * std::sin(a)))) + (k < N ? "," : ";");
  }
  star += "PM2;FP;";
  for (const char* head : {"IN;SP1;", "IN;WU0;SP1;"}) {
    SCOPED_TRACE(head);
    const std::string plot = folder / "star.plt";
    write_test_file(plot, head + star);
    const CAMTOOL_RESULT r = camtool_run({"import", "--kind", "hpgl", plot});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("Error 142: HPGL: The polygon fill would take more than 10000000 steps: its 5000 edges"),
              std::string::npos)
        << r.err;
  }
}

// A trace drawn twice on top of itself is one stretch of a path: both copies go into the path, none is
// left behind as a trace.
TEST(CamtoolWriters, ToPathsTakesATraceDrawnTwice) {
  TEST_FOLDER folder;
  const std::string gerber = folder / "twice.gbr";
  write_test_file(gerber,
                  "%FSLAX25Y25*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D02*\nX100000Y0D01*\nX100000Y100000D01*\n"
                  "X0Y0D02*\nX100000Y0D01*\nM02*\n");
  const std::string job = folder / "twice.bin";
  ASSERT_EQ(camtool_run({"import", gerber, "--save", job}).status, 0);
  const CAMTOOL_RESULT r = camtool_run({"edit", "to-paths", job, "--select", "all", "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("3 elements converted to one path\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("PATH T1 flags=0x00 open 1000000,1000000 1000000,0 0,0 "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("TRACE"), std::string::npos) << r.out;
}

// A rout program without a tool table cuts its paths with the job's tools of the same numbers (here
// the drill file's T1): the import says so, naming the tools and the sizes taken. A program with its
// own sizes says nothing.
TEST(CamtoolWriters, ARoutProgramWithoutToolSizesNamesTheToolsThatTookTheJobs) {
  TEST_FOLDER folder;
  const std::string drill = folder / "holes.drl", rout = folder / "outline.rou";
  write_test_file(drill, "M48\nINCH,TZ\nT01C0.020\n%\nT01\nX001000Y001000\nM30\n");
  const struct {
    const char* header;
    bool told;
  } cases[] = {{"M48\nINCH,TZ\n%\n", true}, {"M48\nINCH,TZ\nT01C0.093\n%\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    write_test_file(
        rout, std::string(c.header) + "T01\nG00X000000Y000000\nM15\nG01X010000Y000000\nX010000Y010000\nM17\nM30\n");
    const CAMTOOL_RESULT r = camtool_run({"import", drill, rout});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning =
        "WARNING: 'outline.rou' gives no size for the tools of its routing paths: they take the job's sizes (T1 0.02)";
    EXPECT_EQ(r.err.find(warning) != std::string::npos, c.told) << r.err;
  }
}
