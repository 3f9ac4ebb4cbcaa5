// Golden transcripts of the query commands through camtool run on imported public files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/tests/camtool_test_support.h"

namespace {

namespace fs = std::filesystem;

// The board and the script in a private folder: import writes its reports next to the files.
struct RUN_FOLDER {
  std::string path;

  // Empties the folder first, so scripts and reports of an earlier run cannot take part. The name
  // must differ between tests, since a second RUN_FOLDER of the same name deletes the files of the
  // first.
  explicit RUN_FOLDER(const std::string& name) : path(::testing::TempDir() + "camtool_run_query_" + name) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  // Returns the path of the copy, which the transcript later prints as the layer's name. The
  // source's subfolder is dropped: "nc/hit.drl" becomes path + "/hit.drl", so two sources with
  // equal file names would overwrite each other.
  std::string copy(const std::string& data_file) const {
    const fs::path source = fs::path(FORMATS_TEST_DATA) / data_file;
    const std::string target = path + "/" + source.filename().string();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target;
  }
  std::string script(const std::string& text) const {
    const std::string file = path + "/script.txt";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before camtool_run reads it. A second call replaces script.txt.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
};

TEST(CamtoolRunQuery, AnswersAboutAnImportedBoard) {
  const RUN_FOLDER folder("board");
  const std::string copper = folder.copy("gerber-format-examples/2-13-1_Two_square_boxes.gbr");
  const std::string drill = folder.copy("nc/hit.drl");
  const std::string rout = folder.copy("nc/linear-route.drl");
  const std::string script = folder.script(
      "getunits\n"
      "GetF10LayerNames\n"
      "GetElementCounts, False, False, All\n"
      "GetDrillInfo, All\n"
      "GetDrillInfo, 2\n"
      "GetRoutInfo, All\n"
      "GetRoutInfo, 3\n"
      "GetRoutPathStats, All\n"
      "GetDimensions, 0, All, Centerline, False\n"
      "OnlyNCTools, 2, P\n"
      "GetLayerVisibility, 2, 5-7, 9\n");
  // Layer numbers follow the order of these arguments: copper is 1, drill 2 and rout 3, and the
  // script addresses them by those numbers. The script itself comes last.
  const CAMTOOL_RESULT r = camtool_run({"run", copper, drill, rout, script});
  // Lengths are in inches, as getunits answers: 0.433071 by 0.19685 is 11 by 5 mm. The list "2,
  // 5-7, 9" expands to five lines, and layers 5, 6, 7 and 9 answer On although just three files
  // were imported.
  EXPECT_EQ(r.out,
            "> getunits\n= Yes\n| inch\n"
            "> GetF10LayerNames\n= Yes\n"
            "| 1, " +
                copper +
                ", SIG, Positive, Paint\n"
                "| 2, " +
                drill +
                ", DRI, Positive, Paint\n"
                "| 3, " +
                rout +
                ", DRI, Positive, Paint\n"
                "> GetElementCounts, False, False, All\n= Yes\n"
                "| L1: Pads=0, Straights=8, Arcs=0, Polygons=0, Paths=0\n"
                "| L2: Pads=1, Straights=0, Arcs=0, Polygons=0, Paths=0\n"
                "| L3: Pads=0, Straights=0, Arcs=0, Polygons=0, Paths=1\n"
                // "All" names layer 0, which holds no elements: the statistics are asked layer by layer.
                "> GetDrillInfo, All\n= Yes\n"
                "> GetDrillInfo, 2\n= Yes\n| T1, 0.5, 1, Plated\n"
                "> GetRoutInfo, All\n= Yes\n"
                "> GetRoutInfo, 3\n= Yes\n| T2, 0.25, 1, Rout, 0.707107\n"
                "> GetRoutPathStats, All\n= Yes\n| 3, 0.707107, 3\n"
                "> GetDimensions, 0, All, Centerline, False\n= Yes\n"
                "| 1, 0, 0, 0.433071, 0.19685\n| 2, 0, 0, 0, 0\n| 3, 0, 0, 0.5, 0.25\n"
                "> OnlyNCTools, 2, P\n= Yes\n| PTH, 0, 0, 0.5\n"
                "> GetLayerVisibility, 2, 5-7, 9\n= Yes\n| 2, On\n| 5, On\n| 6, On\n| 7, On\n| 9, On\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(CamtoolRunQuery, RefusesBadLinesWithTheirStatus) {
  const RUN_FOLDER folder("refused");
  const std::string script = folder.script(
      "GetDrillInfo, 1-x\n"
      "GetDimensionss\n"
      "GetLayerColors\n"
      "GetElementCounts, on, True, 1\n"
      "MapColorIndexToRGB, 0, 1, 2, 3\n");
  const CAMTOOL_RESULT r = camtool_run({"run", script});
  // Status 4 is a command name that is not known, here one with an s too many; status 5 is a known
  // name whose arguments do not fit. All five lines are echoed, so a refused line does not stop
  // the script, but it does turn the exit status to 1.
  EXPECT_EQ(r.out,
            "> GetDrillInfo, 1-x\n= 5\n! GetDrillInfo, 1-x Bad or missing arguments\n"
            "> GetDimensionss\n= 4\n! WARNING: Unimplemented command: GetDimensionss\n"
            "> GetLayerColors\n= 5\n! GetLayerColors Bad or missing arguments\n"
            "> GetElementCounts, on, True, 1\n= 5\n! GetElementCounts, on, True, 1 Bad or missing arguments\n"
            "> MapColorIndexToRGB, 0, 1, 2, 3\n= 5\n! MapColorIndexToRGB, 0, 1, 2, 3 Bad or missing arguments\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
