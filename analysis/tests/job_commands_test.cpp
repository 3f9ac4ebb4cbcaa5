// The job, layer and file commands as command lines through the automation link.

#include "analysis/job_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/tests/command_answer.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_changes.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "platform/headless/headless_ui.h"
#include "platform/ui_port.h"
#include "utility/testing/test_files.h"
#include "view/overlays.h"
#include "view/raster_planes.h"
#include "view/render_pass.h"
#include "view/transform.h"

namespace {

// Fixture whose job lives in the program's global tables, so SetUp fills them and TearDown has to
// put back by hand what the tests change. Commands go in as text through link, and the checks then
// read the model, the recorded message boxes and the files left in folder.
class JobCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    link.temp_folder = folder.path();
    // Two 0.020" pads 0.004" apart on layer 1, one pad on layer 2.
    pad(0, 0, 1);
    // Lengths are in millionths of an inch: centres 24000 apart less two radii of 10000 leave a
    // gap of 4000, below the 0.005 inch that the spacing tests ask for.
    pad(24000, 0, 1);
    pad(0, 50000, 2);
    layer_attrs[1].name = "top";
    layer_attrs[2].name = "bottom";
  }
  void TearDown() override {
    for (int l = 1; l <= 8; ++l) reset_layer_attr(l);
    nc_tool_table.reset();
    clear_database(true, false);
    full_redraw = false;
    job_display = JOB_DISPLAY_STATE();
    // The bitmap commands render through the view's state.
    reset_render_pass();
    reset_raster_planes();
    reset_view_transform();
    platform::headless_ui().reset();
  }
  // add_pad_record is given no bucket, so the pad goes where the find_or_create_bucket call just
  // before it points; keep the two together. D-code 10 is set again on every call with the same
  // shape, which lets a test call this without preparation.
  static void pad(int32_t x, int32_t y, int layer) {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 20000));
    find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(10));
    add_pad_record(x, y);
  }
  COMMAND_ANSWER run(const std::string& line) { return send_command(link, line); }
  static std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const auto& b : platform::headless_ui().boxes()) out.push_back(b.text);
    return out;
  }
  // A missing file reads as an empty string, so a check for non-empty contents also proves that
  // the file was written.
  static std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TEST_FOLDER folder;
  QUOTE_DATA link;
};

}  // namespace

// The control's geometry export runs quietly: no progress text of its own reaches the status line.
TEST_F(JobCommands, ExportGeometryFileShowsNoProgressText) {
  // Stands in for the UI port while it lives: the constructor installs it and keeps the port it
  // replaced, and the destructor puts that one back, also when an ASSERT leaves the test early.
  // Box and status texts land in one list.
  struct STATUS_TEXTS final : platform::UI_PORT {
    STATUS_TEXTS() : previous(platform::set_ui_port(this)) {}
    ~STATUS_TEXTS() override { platform::set_ui_port(previous); }
    platform::BoxAnswer message_box(const std::string&, const std::string& text, unsigned flags) override {
      texts.push_back(text);
      return platform::default_answer(flags);
    }
    void beep(unsigned) override {}
    bool set_status_pane(int, const std::string& text) override {
      texts.push_back(text);
      return true;
    }
    platform::UI_PORT* previous;
    std::vector<std::string> texts;
  } shown;
  ASSERT_EQ(run("ExportGeometryFile, g.txt, 1-2").status, 0);
  EXPECT_FALSE(read_bytes(folder / "g.txt").empty());
  for (const std::string& text : shown.texts) EXPECT_EQ(text.find("Exporting"), std::string::npos) << text;
}

// A refused line answers 5 with no text and raises one box that starts with the line itself. The
// job, layer 1's name and settings, the frame and the files are compared after every line, so a
// command that applied its first arguments before rejecting a later one would show here.
TEST_F(JobCommands, BadArgumentsChangeNothing) {
  // The saved file has two uses: the LoadBinFile line with the bad type names a file that exists,
  // so the type is what gets refused, and the bad SaveBinFile lines have something they could
  // overwrite.
  ASSERT_EQ(run("SaveBinFile, saved.bin, All, False, All").status, 0);
  const std::string saved = read_bytes(folder / "saved.bin");
  ASSERT_FALSE(saved.empty());
  const std::string dump = dump_job();
  const LAYER_ATTR layer1 = layer_attrs[1];
  const lRECT frame = job_display.frame;
  platform::headless_ui().reset();
  // The lines mix missing arguments, numbers out of range (layer 256, tool 0), a frame with its
  // corners swapped, broken layer sets such as 1-x and 5-, and words that are not spelled exactly,
  // such as on for True or false for False.
  const char* const lines[] = {
      "AlignDrillLayer",
      "AlignDrillLayer, 1, 256, 0.001",
      "AlignDrillLayer, 1, 2, -0.001",
      "CopyLayer, 2",
      "CopyLayer, 0, 1",
      "CreateBitmapFile, True, White on Black",
      "CreateBitmapFile, on, White on Black, 300, x.bmp",
      "CreateBitmapFile, True, Green on Red, 300, x.bmp",
      "DeleteData",
      "DeleteData, 1-x",
      "ExportGeometryFile, g.txt",
      "LoadBinFile",
      "LoadBinFile, saved.bin, 1, 2, name, NoSuchType",
      "MoveLayers, 0.001",
      "MoveLayers, 0.001, 0.001, 2, 5-",
      "MoveLayers, 2000, 0, 1",
      "SaveBinFile, saved.bin, Everything, False, All",
      "SaveBinFile, saved.bin, All, false, All",
      "SaveBinFile, saved.bin, All, False",
      "SaveBinFile, saved.bin, All, False, 1-x",
      "SetFrame, 1, 1, 0, 0",
      "SetFrame, 0, 0, 1",
      "SetFrameFromData",
      "SetLayer, 1",
      "SetLayer, 1, 256",
      "SetLayer, 1, 2, name, NoSuchType",
      "SetLayerNegative, True",
      "SetLayerNegative, on, 1",
      "SetLayerScratch, Yes, 1-x",
      "SetLayerType, NoSuchType, 1",
      "SetLayerType, SIG",
      "SetLayerVisibility, Dim, 1",
      "SetLayerVisibility, Off",
      "SetToolDiameter, 0, 0.01",
      "SetToolDiameter, 256, 0.01",
      "SetToolDiameter, 1, -0.01",
      "SetToolDiameter, 1",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    platform::headless_ui().reset();
    const COMMAND_ANSWER a = run(line);
    EXPECT_EQ(a.status, 5);
    EXPECT_EQ(a.text, "");
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind(std::string(line) + "\n", 0), 0u) << box_texts()[0];
    EXPECT_EQ(dump_job(), dump);
    EXPECT_EQ(layer_attrs[1].name, layer1.name);
    EXPECT_EQ(layer_attrs[1].cfg, layer1.cfg);
    EXPECT_EQ(job_display.frame.as_pair(), frame.as_pair());
    EXPECT_EQ(read_bytes(folder / "saved.bin"), saved);
    EXPECT_FALSE(std::filesystem::exists(folder / "x.bmp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "g.txt"));
  }
}

TEST_F(JobCommands, DeleteDataDiscardsTheJobOnlyForEveryLayer) {
  struct CASE {
    const char* layers;
    bool whole_job;
  };
  // Layers 1 and 2 hold all the elements, so 1-254 deletes as much as 1-255 does and still keeps
  // the names: what counts is the set that was given. Layer 255 has a name but no elements.
  const CASE cases[] = {{"All", true}, {"1-255", true}, {"0-255", true}, {"1-254", false}, {"1", false}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.layers);
    // SetUp adds pads and never clears, so the job left by the case before has to go first.
    clear_database(true, false);
    SetUp();
    layer_attrs[255].name = "last";
    EXPECT_EQ(run(std::string("DeleteData, ") + c.layers).status, 0);
    EXPECT_FALSE(layer_has_elements(1));
    EXPECT_EQ(layer_has_elements(2), std::string(c.layers) == "1");
    // A smaller set keeps the layer names; the whole job goes with its names.
    EXPECT_EQ(layer_attrs[1].name, c.whole_job ? "" : "top");
    EXPECT_EQ(layer_attrs[255].name, c.whole_job ? "" : "last");
  }
}

TEST_F(JobCommands, LayerFlagsChangeOnlyWhatDiffers) {
  layer_attrs[3].cfg.state = 0;  // hidden
  const uint64_t before = job_change_count;
  full_redraw = false;
  EXPECT_EQ(run("SetLayerVisibility, Off, 3").status, 0);
  EXPECT_EQ(job_change_count, before);
  EXPECT_FALSE(full_redraw);

  struct CASE {
    const char* line;
    int layer;
    uint8_t state;
  };
  // The rows run in order and build on one another. Layer 3 starts at 0, is made negative by the
  // first row and is shown by the fifth; "Only, 2" then takes the visible bit from layers 1 and 3
  // but leaves layer 3 negative. Rows with the same line repeat the command to look at another
  // layer.
  const CASE cases[] = {
      {"SetLayerNegative, True, 1, 3", 1, LAYER_VISIBLE | LAYER_NEGATIVE},
      {"SetLayerNegative, True, 1, 3", 3, LAYER_NEGATIVE},
      {"SetLayerNegative, False, 1", 1, LAYER_VISIBLE},
      {"SetLayerScratch, Yes, 2", 2, LAYER_VISIBLE | LAYER_SCRATCH},
      {"SetLayerVisibility, On, 3", 3, LAYER_VISIBLE | LAYER_NEGATIVE},
      {"SetLayerVisibility, Only, 2", 1, 0},
      {"SetLayerVisibility, Only, 2", 2, LAYER_VISIBLE | LAYER_SCRATCH},
      {"SetLayerVisibility, Only, 2", 3, LAYER_NEGATIVE},
      {"SetLayerVisibility, off, 2", 2, LAYER_SCRATCH},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line).status, 0);
    EXPECT_EQ(layer_attrs[c.layer].cfg.state, c.state);
  }
}

TEST_F(JobCommands, SetLayerAndToolAndFrame) {
  EXPECT_EQ(run("SetLayer, 4, 3, inner, PLN").status, 0);
  EXPECT_EQ(layer_attrs[4].cfg.bnum, 3);
  EXPECT_EQ(layer_attrs[4].name, "inner");
  EXPECT_EQ(layer_attrs[4].cfg.type, LayerTypeFromName("PLN"));
  // A board number of All is stored as 0, and a name left out of the line keeps its old value.
  EXPECT_EQ(run("SetLayer, 4, All").status, 0);
  EXPECT_EQ(layer_attrs[4].cfg.bnum, 0);
  EXPECT_EQ(layer_attrs[4].name, "inner");
  EXPECT_EQ(run("SetLayerType, SIG, 4-5").status, 0);
  EXPECT_EQ(layer_attrs[5].cfg.type, LayerTypeFromName("SIG"));

  EXPECT_EQ(run("SetToolDiameter, 7, 0.0135").status, 0);
  EXPECT_EQ(nc_tool_table.size[7], 13500u);
  EXPECT_EQ(run("SetToolDiameter, 7, 2000").status, 5);  // over the size limit
  EXPECT_EQ(nc_tool_table.size[7], 13500u);

  EXPECT_EQ(run("SetFrame, -0.1, -0.2, 0.3, 0.4").status, 0);
  EXPECT_EQ(job_display.frame.as_pair(), (POINT_PAIR{-100000, -200000, 300000, 400000}));
  EXPECT_EQ(run("SetFrameFromData, 0.01").status, 0);
  // The pads reach 10000 beyond their centres, so the data spans -10000 to 34000 in x and -10000
  // to 60000 in y; the margin of 0.01 inch adds 10000 on each side.
  EXPECT_EQ(job_display.frame.as_pair(), (POINT_PAIR{-20000, -20000, 44000, 70000}));
}

TEST_F(JobCommands, AnalysesSeeWhatTheCommandsChanged) {
  // Layer 3's lone pad is prepared and cached; the copy must not hide behind the cached polygons.
  pad(0, 0, 3);
  EXPECT_EQ(run("MinimumSpacing, 0.005, 0.006, 3").text, "");
  ASSERT_EQ(run("CopyLayer, 3, 1").status, 0);
  // CopyLayer takes the target first: layer 3 now has the pair from layer 1, whose facing edges
  // lie at 10000 and 14000.
  EXPECT_EQ(run("MinimumSpacing, 0.005, 0.006, 3").text, "Error, 3, 0.014, 0, 0.01, 0\n");
  EXPECT_NE(run("MinimumSpacing, 0.005, 0.006, 1").text, "");
  EXPECT_EQ(run("DeleteData, 1").status, 0);
  EXPECT_EQ(run("MinimumSpacing, 0.005, 0.006, 1").text, "");
}

TEST_F(JobCommands, AlignDrillLayerMovesWhatTheAnalysesSee) {
  // Plated holes on layer 4, one thousandth of an inch off layer 1's pads.
  nc_tool_table.size[5] = 20000;
  nc_tool_table.type[5] = TOOL_PLATED;
  APERTURE_SHAPE tool(SHAPE_NC_TOOL, 20000);
  tool.second_size = 5;
  set_dcode_shape(105, tool);
  for (const int32_t x : {1000, 25000}) {
    find_or_create_bucket({0, 4, 1}, EL_PAD, dcode_index(105));
    add_pad_record(x, 1000);
  }
  // A hole radius of 10000 puts the facing edges at 1000 + 10000 and 25000 - 10000, which is 0.011
  // and 0.015 inch.
  EXPECT_EQ(run("MinimumSpacing, 0.005, 0.006, 4").text, "Error, 4, 0.011, 0.001, 0.015, 0.001\n");
  EXPECT_EQ(run("AlignDrillLayer, 2, 1, 0.002").text, "No\n");  // no holes to match
  // The holes sit 1000 off in x and in y, inside the 0.002 inch allowed. Moving them by that much
  // takes the edges to 0.01 and 0.014 at y = 0, so the last answer proves that the analysis reads
  // the moved holes.
  EXPECT_EQ(run("AlignDrillLayer, 4, 1, 0.002").text, "Yes\n");
  EXPECT_EQ(run("MinimumSpacing, 0.005, 0.006, 4").text, "Error, 4, 0.01, 0, 0.014, 0\n");
}

TEST_F(JobCommands, SaveBinFileRefusedWhileAnotherWriteRuns) {
  ASSERT_TRUE(open_job_file(false, folder / "other.bin", 12));
  ASSERT_TRUE(job_file_write_in_progress());
  const COMMAND_ANSWER a = run("SaveBinFile, busy.bin, All, False, All");
  // The answer is 1 and not 5 because the arguments are good and it is the write itself that is
  // refused.
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{"Attempting to write " + (folder / "busy.bin") + " while processing another"});
  EXPECT_FALSE(std::filesystem::exists(folder / "busy.bin"));
  EXPECT_TRUE(job_file_write_in_progress());  // the other write goes on
  // Ends the write begun by hand; while it is open, the save below would be turned away for that
  // reason and not for its folder.
  discard_job_file();
  // A write that fails answers 1 too, and leaves no file.
  EXPECT_EQ(run("SaveBinFile, no/such/folder/x.bin, All, False, All").status, 1);
}

TEST_F(JobCommands, LoadBinFileReplacesOrMergesAndKeepsTheJobOnFailure) {
  ASSERT_EQ(run("SaveBinFile, both.bin, All, False, All").status, 0);
  std::ofstream(folder / "text.bin") << "not a job\n";
  const std::string dump = dump_job();

  // Not a job file: the job stays.
  EXPECT_EQ(run("LoadBinFile, text.bin").status, 5);
  EXPECT_EQ(dump_job(), dump);
  // A failed merge answers 2.
  EXPECT_EQ(run("LoadBinFile, text.bin, 3").status, 2);
  EXPECT_EQ(dump_job(), dump);

  // Merged from layer 5 on: its first layer takes the board number, name and type given.
  EXPECT_EQ(run("LoadBinFile, both.bin, 4, 5, merged, SIG").status, 0);
  EXPECT_TRUE(layer_has_elements(5));
  EXPECT_TRUE(layer_has_elements(6));
  EXPECT_EQ(layer_attrs[5].cfg.bnum, 4);
  EXPECT_EQ(layer_attrs[5].name, "merged");
  EXPECT_EQ(layer_attrs[5].cfg.type, LayerTypeFromName("SIG"));

  // With the file name alone the load replaces the job, so the layers merged above must be gone
  // for the dump to match.
  EXPECT_EQ(run("LoadBinFile, both.bin").status, 0);
  EXPECT_EQ(dump_job(), dump);
}

// A job is known by its header, not by its name: saved under another extension it loads in the
// replacing form as in the merging one. Whatever is refused says why by number, never as an
// "Unknown exception".
TEST_F(JobCommands, LoadBinFileKnowsAJobByItsContent) {
  ASSERT_EQ(run("SaveBinFile, out.bn, All, False, All").status, 0);
  const std::string dump = dump_job();
  clear_database(true, false);
  platform::headless_ui().reset();
  EXPECT_EQ(run("LoadBinFile, out.bn").status, 0);
  EXPECT_EQ(dump_job(), dump);
  EXPECT_EQ(run("LoadBinFile, out.bn, 1, 10").status, 0);
  EXPECT_TRUE(layer_has_elements(10));
  EXPECT_TRUE(box_texts().empty()) << box_texts().front();

  std::ofstream(folder / "text.job") << "not a job\n";
  const struct {
    const char* line;
    const char* message;
  } refusals[] = {
      {"LoadBinFile, text.job", "Error 61:\n\""},
      {"LoadBinFile, missing.job", "Can't read file \""},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.line);
    platform::headless_ui().reset();
    const std::string before = dump_job();
    EXPECT_EQ(run(r.line).status, 5);
    EXPECT_EQ(dump_job(), before);
    const std::vector<std::string> boxes = box_texts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().rfind(r.message, 0), 0u) << boxes.front();
    for (const std::string& b : boxes) EXPECT_EQ(b.find("Unknown exception"), std::string::npos) << b;
  }
}

TEST_F(JobCommands, CreateBitmapFileChecksTheResolution) {
  struct CASE {
    const char* resolution;
    int status;
  };
  // 0.5 lies below the lowest resolution taken and 200000.5 above the highest; 1 is still
  // accepted.
  const CASE cases[] = {{"0.5", 5}, {"200000.5", 5}, {"1", 0}, {"100", 0}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.resolution);
    platform::headless_ui().reset();
    const std::string line = std::string("CreateBitmapFile, True, Black on White, ") + c.resolution + ", b.bmp";
    EXPECT_EQ(run(line).status, c.status);
    EXPECT_EQ(std::filesystem::exists(folder / "b.bmp"), c.status == 0);
    if (c.status) {
      EXPECT_EQ(box_texts(), std::vector<std::string>{line + "\nBad argument: Resolution"});
    }
    // Takes away this case's bitmap, so that the next one is judged by its own output; with no
    // file there, remove just returns false.
    std::filesystem::remove(folder / "b.bmp");
  }
}
