#include "analysis/netlist_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "analysis/automation.h"
#include "analysis/net_compare.h"
#include "analysis/netlist_extraction.h"
#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "platform/headless/headless_ui.h"
#include "utility/testing/test_files.h"

namespace {

// A board of three nets on top (A, B, C, two pads and a trace each), A's first pad plated through
// to a bottom pad. The faults a comparison must find are built in on request.
struct BOARD {
  bool join_a_and_b = false;  // a trace shorts A to B
  bool cut_c = false;         // C's trace is missing: two nets
  int32_t dx = 0, dy = 0;     // the whole board moved
};

class NetlistCommands : public ::testing::Test {
 protected:
  void SetUp() override { link_.temp_folder = folder_.path(); }
  void TearDown() override {
    nc_tool_table.type[1] = TOOL_UNDEFINED, nc_tool_table.size[1] = 0;
    clear_netcmp_errors();
    clear_database(true, false);
    reset_all_layers();
    last_job_import = {};
    platform::headless_ui().reset();
  }
  void build(const BOARD& b) {
    layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
    layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
    layer_attrs[3].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_DRI};
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 6000));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 1000));
    nc_tool_table.size[1] = 3000;
    nc_tool_table.type[1] = TOOL_PLATED;
    APERTURE_SHAPE tool(SHAPE_NC_TOOL, 3000);
    tool.second_size = 1;
    set_dcode_shape(20, tool);
    auto pad = [&](int layer, int32_t dcode, int32_t x, int32_t y) {
      find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
      add_pad_record(x + b.dx, y + b.dy);
    };
    auto trace = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
      find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(11));
      add_trace_record(x1 + b.dx, y1 + b.dy, x2 + b.dx, y2 + b.dy);
    };
    for (int32_t y : {0, 50000}) {
      pad(1, 10, 0, y);
      pad(1, 10, 30000, y);
      trace(0, y, 30000, y);
    }
    pad(1, 10, 60000, 0);
    pad(1, 10, 90000, 0);
    if (!b.cut_c) trace(60000, 0, 90000, 0);
    if (b.join_a_and_b) trace(30000, 0, 30000, 50000);
    pad(2, 10, 0, 0);
    pad(3, 20, 0, 0);
  }
  DFM_RESPONSE run(const std::string& line) {
    DFM_RESPONSE r;
    r.command = line;
    link_.process_cmd(&r);
    return r;
  }
  // The reference: the intact board's nets saved by ExtractNetlist; then an empty job again.
  std::string save_reference() {
    build({});
    const std::string path = folder_ / "reference.bin";
    const DFM_RESPONSE r = run("ExtractNetlist, False, " + path);
    EXPECT_EQ(r.status, QUOTE_OK) << r.result;
    clear_database(true, false);
    reset_all_layers();
    return path;
  }
  static bool layers_above_hold_elements(int layer) {
    for (int l = layer; l <= MAX_LAYER; ++l)
      if (layer_has_elements(l)) return true;
    return false;
  }
  void extract_board(const BOARD& b) {
    build(b);
    const DFM_RESPONSE r = run("ExtractNetlist, False");
    ASSERT_EQ(r.status, QUOTE_OK) << r.result;
  }

  TEST_FOLDER folder_;
  QUOTE_DATA link_;
};

TEST_F(NetlistCommands, BoardAgainstItsOwnNetlistHasNoErrorsAndTheReferenceGoes) {
  const std::string reference = save_reference();
  extract_board({});
  const DFM_RESPONSE r = run("NetCompare, " + reference);
  EXPECT_EQ(r.status, QUOTE_OK);
  EXPECT_EQ(r.result, "0 errors");
  EXPECT_FALSE(layers_above_hold_elements(4)) << "the reference layers are emptied";
  EXPECT_EQ(netcmp_errors, nullptr);
}

TEST_F(NetlistCommands, InjectedShortAndOpenAreAnsweredAndTheReferenceStays) {
  const std::string reference = save_reference();
  extract_board({.join_a_and_b = true, .cut_c = true});
  const DFM_RESPONSE r = run("NetCompare, " + reference);
  EXPECT_EQ(r.status, QUOTE_OK);
  // NUT net 200 joins REF nets 200 and 201; REF net 202 is NUT nets 201 and 202.
  EXPECT_EQ(r.result, "2 errors; REF: 5-7; 0, Short, 200, 200, 201; 1, Open, 202, 201, 202");
  EXPECT_TRUE(layers_above_hold_elements(5)) << "kept for review";
  EXPECT_EQ(netcmp_errors, nullptr) << "the answer took the list";
}

TEST_F(NetlistCommands, ReferenceTouchingNoPadIsNeverACleanAnswer) {
  const std::string reference = save_reference();
  extract_board({.dx = 15000, .dy = 25000});
  const DFM_RESPONSE r = run("NetCompare, " + reference);
  EXPECT_EQ(r.status, QUOTE_BUSY);
  EXPECT_TRUE(std::regex_match(r.result, std::regex("1 errors; REF: 5-\\d+; Could not match the nets\\. These could be "
                                                    "different boards or they may not be properly aligned\\.")))
      << r.result;
  EXPECT_TRUE(layers_above_hold_elements(5));
}

// A board beside its reference has nets all the same: the comparison says the two do not meet.
TEST_F(NetlistCommands, ReferenceBesideTheBoardSaysTheyDoNotOverlap) {
  const std::string reference = save_reference();
  extract_board({.dx = 5000000});
  platform::headless_ui().reset();
  const DFM_RESPONSE r = run("NetCompare, " + reference);
  EXPECT_EQ(r.status, QUOTE_BUSY);
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().back().text, NOTHING_OVERLAPS_TEXT);
}

// The reference a comparison leaves for review is no part of the job's nets: comparing again, with
// the elements selected, or after the job was saved and opened again, gives the first answer, and
// the new reference takes the place of the old one.
TEST_F(NetlistCommands, ComparingAgainGivesTheFirstAnswer) {
  const std::string reference = save_reference();
  extract_board({.join_a_and_b = true, .cut_c = true});
  const std::string first = run("NetCompare, " + reference).result;
  ASSERT_EQ(first, "2 errors; REF: 5-7; 0, Short, 200, 200, 201; 1, Open, 202, 201, 202");
  const std::string job = folder_ / "job.bin";
  struct STEP {
    const char* what;
    void (*prepare)(const std::string& job);
  };
  const STEP steps[] = {
      {"again", [](const std::string&) {}},
      {"every element selected", [](const std::string&) { EXPECT_GT(select_all_elements(true), 0u); }},
      {"saved and opened again",
       [](const std::string& path) {
         ASSERT_TRUE(save_job_file(path, JOB_FILE_VERSION, SAVE_NETS, LAYER_SET(true), 1));
         clear_database(true, false);
         reset_all_layers();
         ASSERT_TRUE(load_job_file(path, false));
       }},
  };
  for (const STEP& step : steps) {
    SCOPED_TRACE(step.what);
    step.prepare(job);
    const DFM_RESPONSE r = run("NetCompare, " + reference);
    EXPECT_EQ(r.status, QUOTE_OK);
    EXPECT_EQ(r.result, first);
    EXPECT_FALSE(layers_above_hold_elements(8)) << "one reference in the job";
  }
}

TEST_F(NetlistCommands, ComparisonAfterRemovingNetsCannotRun) {
  const std::string reference = save_reference();
  extract_board({});
  EXPECT_EQ(run("RemoveNetInformation").status, QUOTE_OK);
  bool any_net = false;
  for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      for (EL_REC* rec = b->first; rec; rec = rec->next)
        any_net |= net_of_word(*element_net_field(b->type, rec)) != NET_NONE;
  EXPECT_FALSE(any_net);
  platform::headless_ui().reset();
  const DFM_RESPONSE r = run("NetCompare, " + reference);
  EXPECT_EQ(r.status, QUOTE_BUSY);
  EXPECT_EQ(r.result, "");
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_NE(platform::headless_ui().boxes().back().text.find("No netlist info in NUT"), std::string::npos);
}

// A plated hole through two planes (an inch square, above the least plane size) without antipads
// shorts them: the nets are set (status 0) and the user is told, on the one road the desktop has to
// the extraction.
TEST_F(NetlistCommands, PlaneShortIsToldAfterTheExtraction) {
  build({});
  layer_attrs[2].cfg = {LAYER_VISIBLE, 4, LAYER_TYPE_CPL};
  layer_attrs[4].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_GD1};
  layer_attrs[5].cfg = {LAYER_VISIBLE, 3, LAYER_TYPE_PW1};
  for (int layer : {4, 5}) {
    find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* plane = new lPOLYGROUP(lPOLY(lRECT{-500000, -500000, 500000, 500000}));
    add_polygon_record(plane);
  }
  const DFM_RESPONSE shorted = run("ExtractNetlist, False");
  EXPECT_EQ(shorted.status, QUOTE_OK) << shorted.result;
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Possible short circuits were detected.");
  platform::headless_ui().reset();
  clear_database(true, false);
  reset_all_layers();
  extract_board({});
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

// The nets of the copper of layers 1 and 2, element by element (the mask's exposure flags aside).
std::vector<int32_t> copper_nets() {
  std::vector<int32_t> words;
  for (int layer : {1, 2})
    for (SUBLAYER* s = element_dbs[0].layers[layer].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        for (EL_REC* rec = b->first; rec; rec = rec->next)
          words.push_back(net_of_word(*element_net_field(b->type, rec)));
  return words;
}

// Both solder masks take part as board layers of their own; the empty layers' default board numbers
// (up to 255) must not push a mask's number round onto the top copper's, which took the top's nets.
TEST_F(NetlistCommands, BothMasksLeaveTheCopperNetsAsTheyAre) {
  extract_board({});
  const std::vector<int32_t> without_masks = copper_nets();
  ASSERT_FALSE(without_masks.empty());
  for (int32_t net : without_masks) ASSERT_NE(net, NET_NONE);
  TearDown();
  SetUp();

  build({});
  for (const auto& [layer, type] : {std::pair{4, LAYER_TYPE_MSU}, std::pair{5, LAYER_TYPE_MSL}}) {
    layer_attrs[layer].cfg = {LAYER_VISIBLE, static_cast<uint8_t>(layer), static_cast<uint8_t>(type)};
    find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(10));
    add_pad_record(0, 0);
  }
  LAYER_CFG before[255];
  save_layer_cfgs(before);
  const DFM_RESPONSE r = run("ExtractNetlist, False");
  ASSERT_EQ(r.status, QUOTE_OK) << r.result;
  EXPECT_EQ(copper_nets(), without_masks);
  LAYER_CFG after[255];
  save_layer_cfgs(after);
  EXPECT_TRUE(std::equal(before, before + 255, after)) << "the masks' board numbers come back";
}

// The extraction writes every element's net word: the job is changed, and a save must be offered.
TEST_F(NetlistCommands, ExtractNetlistMarksTheJobChanged) {
  static int marked = 0;
  marked = 0;
  void (*const previous)() = model_hooks::set_job_modified;
  model_hooks::set_job_modified = [] { ++marked; };
  extract_board({});
  model_hooks::set_job_modified = previous;
  EXPECT_GT(marked, 0);
}

TEST_F(NetlistCommands, ExtractionFailuresKeepTheLayers) {
  struct CASE {
    const char* what;
    std::string line;
    int32_t status;
    const char* message;
    bool second_drill = false;
    uint8_t second_drill_state = LAYER_VISIBLE;
  };
  const CASE cases[] = {
      {"two drill layers", "ExtractNetlist, False", QUOTE_ERROR, "more than one drill layer", true},
      // Only the visible layers take part: a hidden drill layer is neither checked nor read.
      {"a hidden second drill layer", "ExtractNetlist, False", QUOTE_OK, nullptr, true, 0},
      {"an unwritable job file", "ExtractNetlist, False, /nonexistent-folder/x.bin", QUOTE_NOT_SAVED, nullptr},
      {"a reference that cannot be read", "NetCompare, /nonexistent-folder/x.bin", QUOTE_NOT_IMPORTED, nullptr},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    build({});
    if (c.second_drill) {
      layer_attrs[4].cfg = {c.second_drill_state, 0, LAYER_TYPE_PTH};
      find_or_create_bucket({0, 4, 1}, EL_PAD, dcode_index(20));
      add_pad_record(60000, 0);
    }
    layer_attrs[6].cfg = {0, 7, LAYER_TYPE_MSU};
    LAYER_CFG before[255];
    save_layer_cfgs(before);
    const DFM_RESPONSE r = run(c.line);
    EXPECT_EQ(r.status, c.status) << r.result;
    LAYER_CFG after[255];
    save_layer_cfgs(after);
    EXPECT_TRUE(std::equal(before, before + 255, after)) << "visibility and board numbers come back";
    if (c.message) {
      ASSERT_FALSE(platform::headless_ui().boxes().empty());
      EXPECT_NE(platform::headless_ui().boxes().back().text.find(c.message), std::string::npos);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
