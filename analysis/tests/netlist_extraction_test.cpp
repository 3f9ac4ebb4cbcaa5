/*
 * Runs net extraction on small boards built in the global layer, D code, tool and element tables,
 * then checks the net words written back into the element records. Some tests load the real engine
 * library; others hand the extractor a table of recording callbacks to check which calls arrive,
 * in what order, and that the run is released once. A test sets layer types first, adds elements,
 * lets check_single_drill_layer pick the drill layer where there is one, and then calls extract.
 * Since the tables are global, the fixture's TearDown has to empty them, and the recorder's static
 * state needs its own reset around a run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/netlist_extraction.h"
#include "analysis/trellick_library.h"
#include "geometry/prepared_group.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "netlist_engine/options.h"
#include "platform/headless/headless_ui.h"
#include "utility/exceptions.h"

namespace {

// The helpers write straight into the global tables and return pointers into the element database,
// so a returned record is usable only until TearDown clears that database.
class Extraction : public ::testing::Test {
 protected:
  // Tools 1 to 4 are the ones these tests define, so a test that uses a higher tool number must
  // widen the loop. The message boxes are reset too, because tests look at the last box and would
  // otherwise find one from an earlier test.
  void TearDown() override {
    for (int t = 1; t <= 4; ++t) nc_tool_table.type[t] = TOOL_UNDEFINED, nc_tool_table.size[t] = 0;
    clear_database(true, false);
    platform::headless_ui().reset();
    netlist_drill_layer = 0;
  }
  // The parameters run type, then board number, while the configuration takes board before type.
  // Swapping them still compiles, as both are uint8_t.
  static void set_layer(int layer, uint8_t type, uint8_t board) {
    layer_attrs[layer].cfg = {LAYER_VISIBLE, board, type};
  }
  // Returns the table index that buckets are keyed by, not the D code number. The two must not be
  // mixed: expected messages and aperture_by_dcode use the number.
  static uint32_t round_aperture(int32_t dcode, int32_t size) {
    set_dcode_shape(dcode, APERTURE_SHAPE(SHAPE_ROUND, size));
    return dcode_index(dcode);
  }
  // A tool is described twice: the tool table holds its type and size, and the aperture shape
  // points to that entry through second_size. Both get the same size here.
  static uint32_t tool_aperture(int32_t dcode, int tool, uint8_t type, int32_t size) {
    nc_tool_table.size[tool] = static_cast<uint32_t>(size);
    nc_tool_table.type[tool] = type;
    APERTURE_SHAPE s(SHAPE_NC_TOOL, size);
    s.second_size = tool;
    set_dcode_shape(dcode, s);
    return dcode_index(dcode);
  }
  // add_pad_record takes no bucket, so it relies on the bucket selected just before; nothing may
  // select another one in between. The head of the bucket is returned as the new record, which
  // holds only while new records go in at the front.
  static PAD_REC* pad(int layer, uint32_t aperture, int32_t x, int32_t y) {
    EL_BUCKET* b = find_or_create_bucket({0, layer, 1}, EL_PAD, aperture);
    add_pad_record(x, y);
    return static_cast<PAD_REC*>(b->first);
  }
  // Places a flash at y 0 on a chosen level. The plane tests draw the polygon on level 1, clear
  // flashes on level 2 and copper inside a cleared area on level 3.
  static PAD_REC* pad_on_level(int layer, int level, uint32_t aperture, int32_t x) {
    EL_BUCKET* b = find_or_create_bucket({0, layer, level}, EL_PAD, aperture);
    add_pad_record(x, 0);
    return static_cast<PAD_REC*>(b->first);
  }
  static TRACE_REC* trace(int layer, uint32_t aperture, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    EL_BUCKET* b = find_or_create_bucket({0, layer, 1}, EL_TRACE, aperture);
    add_trace_record(x1, y1, x2, y2);
    return static_cast<TRACE_REC*>(b->first);
  }
  // A function that returns a value cannot use ASSERT, so a failed load is only recorded here and
  // null is returned. Callers have to assert on the pointer before they use it.
  static std::unique_ptr<TRELLICK_LIBRARY> library() {
    std::string error;
    auto lib = TRELLICK_LIBRARY::open(trellick_library_path(), error);
    EXPECT_NE(lib, nullptr) << error;
    return lib;
  }
  static std::string base() { return ::testing::TempDir() + "extraction_board"; }
};

// A stand-in engine that records what the driver hands over and can refuse at a chosen step.
struct RECORDING_ENGINE {
  // The callbacks capture nothing, so what they record has to be static. It therefore outlives a
  // test, and reset() must run before a new recording.
  static inline std::vector<std::string> calls;
  // Each entry is a copy of the struct, but its outline is still the pointer that was handed over.
  // The recorder frees those lists in reset(), so tests end with a reset as well.
  static inline std::vector<KRX_DCODE_DATA> dcodes;
  // Part of a progress text at which the engine asks to cancel; empty means it never does.
  static inline std::string cancel_on_text;
  static inline int releases = 0;
  static inline bool record_holes = false;  // each contour's hole count after the layer's count

  static void reset() {
    calls.clear();
    // The outlines go before the vector is cleared, since clearing would drop the pointers without
    // freeing the lists.
    for (auto& d : dcodes) free_polygroup_list(d.outline);
    dcodes.clear();
    cancel_on_text.clear();
    releases = 0;
    record_holes = false;
  }
  static TRELLICK_API api() {
    TRELLICK_API a;
    // The comma expression records the call and then yields 0, the success value, from a single
    // return statement.
    a.init = [](KRX_APP_PARAMS*, TLK_PARAM_BLOCK*) { return calls.push_back("init"), 0; };
    a.start = [](KRX_APP_PARAMS*, TLK_PARAM_BLOCK*) { return calls.push_back("start"), 0; };
    // D codes are kept apart from the call list, so the expected call sequences show no entry for
    // them between start and tools.
    a.put_dcode_data = [](const KRX_DCODE_DATA* d) { return dcodes.push_back(*d), 0; };
    a.put_NC_data = [](const NC_TOOL_TABLE*) { calls.push_back("tools"); };
    a.ready_for_board_data = [] { return calls.push_back("ready"), 0; };
    // Each layer becomes one string of board number and contour count, such as "layer 3:1". With
    // record_holes set, the hole count of each contour follows, so one contour without holes gives
    // "layer 3:1 0".
    a.build_layer_data = [](int board, pkPOLY* contours, int count) {
      std::string call = "layer " + std::to_string(board) + ":" + std::to_string(count);
      if (record_holes)
        for (int i = 0; i < count; ++i) {
          int holes = 0;
          // The first polygon of a group is its outer boundary, so counting starts at the second.
          for (lPOLY* h = contours[i].group->polygons->next; h; h = h->next) ++holes;
          call += " " + std::to_string(holes);
        }
      return calls.push_back(call), 0;
    };
    // A null parameter block is the release call. It is counted apart from the call list, which
    // lets tests check that it comes exactly once, and it returns the nonzero value 5, which must
    // not turn a good run into a failed one.
    a.extract_nets = [](KRX_APP_PARAMS* p) {
      if (!p) return ++releases, 5;
      return calls.push_back("extract"), 0;
    };
    // False means cancel. It is returned for a text that contains cancel_on_text, so a test can
    // stop the run at a chosen stage.
    a.progress_message = [](const char* text) {
      return cancel_on_text.empty() || std::string(text).find(cancel_on_text) == std::string::npos;
    };
    a.export_net_list = [] { return 0; };
    return a;
  }
};

}  // namespace

// The pads at (0,0) on both layers share a plated hole and the top one carries a trace to
// (30000,0), which makes one net of four elements. The pads at (0,50000) share only a non-plated
// hole.
TEST_F(Extraction, TwoLayersJoinThroughThePlatedHoleOnly) {
  set_layer(1, LAYER_TYPE_CPU, 1);
  set_layer(2, LAYER_TYPE_CPL, 2);
  set_layer(3, LAYER_TYPE_DRI, 0);
  const uint32_t land = round_aperture(10, 6000);
  const uint32_t line = round_aperture(11, 1000);
  PAD_REC* top_plated = pad(1, land, 0, 0);
  TRACE_REC* top_trace = trace(1, line, 0, 0, 30000, 0);
  PAD_REC* top_end = pad(1, land, 30000, 0);
  PAD_REC* top_lone = pad(1, land, 0, 50000);
  PAD_REC* bottom_plated = pad(2, land, 0, 0);
  PAD_REC* bottom_lone = pad(2, land, 0, 50000);
  pad(3, tool_aperture(20, 1, TOOL_PLATED, 3000), 0, 0);
  pad(3, tool_aperture(21, 2, TOOL_NON_PLATED, 3000), 0, 50000);

  auto lib = library();
  ASSERT_NE(lib, nullptr);
  // Besides checking, this call stores the layer found in netlist_drill_layer, so it has to come
  // before the extraction.
  ASSERT_TRUE(check_single_drill_layer(LAYER_SET([](int l) { return layer_has_elements(l); })));
  EXPECT_EQ(netlist_drill_layer, 3);
  NETLIST_EXTRACTOR extractor(lib->api(), 0);
  extractor.set_title(base());
  ASSERT_TRUE(extractor.extract(true, false));

  // A net word holds the net number above its low six bits, which are flags. A word of 96, for
  // example, is net 1 with flag 0x20 set, the mark of an element connected to nothing. Numbers
  // must therefore be compared after the shift.
  const int32_t joined = top_plated->net >> 6;
  EXPECT_GE(joined, 1);
  for (const int32_t word : {top_trace->net, top_end->net, bottom_plated->net}) EXPECT_EQ(word >> 6, joined);
  EXPECT_EQ(top_plated->net & 0x20, 0);
  // The non-plated hole joins nothing: each lone pad is a net of its own and not connected.
  EXPECT_NE(top_lone->net >> 6, bottom_lone->net >> 6);
  EXPECT_NE(top_lone->net >> 6, joined);
  EXPECT_EQ(top_lone->net & 0x20, 0x20);
  EXPECT_EQ(bottom_lone->net & 0x20, 0x20);
  // The non-plated tool was blanked for the run only.
  EXPECT_EQ(aperture_by_dcode(21)->shape.type, SHAPE_NC_TOOL);
  // The flag outlasts the run while the shape type is put back, so the flag tells that the
  // aperture was blanked, not that it still is.
  EXPECT_TRUE(aperture_by_dcode(21)->flags & APERTURE_BLANKED_FOR_RUN);
}

// Compares whole net words, flags included, so a second run over already numbered elements must
// not be influenced by the words the first one left.
TEST_F(Extraction, ReRunGivesTheSameNumbers) {
  set_layer(1, LAYER_TYPE_CPU, 1);
  const uint32_t land = round_aperture(10, 4000);
  std::vector<PAD_REC*> pads;
  // Four pads per row, 3000 apart and 4000 wide, overlap by 1000, while rows lie 20000 apart. Pad
  // 5, for instance, sits at (3000,20000), so indexes 0 to 3 are the first row and 4 starts the
  // second.
  for (int i = 0; i < 12; ++i) pads.push_back(pad(1, land, (i % 4) * 3000, (i / 4) * 20000));
  auto lib = library();
  ASSERT_NE(lib, nullptr);
  auto nets = [&] {
    NETLIST_EXTRACTOR extractor(lib->api(), 0);
    extractor.set_title(base());
    EXPECT_TRUE(extractor.extract(true, false));
    std::vector<int32_t> out;
    for (PAD_REC* p : pads) out.push_back(p->net);
    return out;
  };
  const std::vector<int32_t> first = nets();
  EXPECT_EQ(nets(), first);
  // Rows of touching pads form three nets.
  EXPECT_EQ(first[0] >> 6, first[3] >> 6);
  EXPECT_NE(first[0] >> 6, first[4] >> 6);
}

// Gives the engine one D code of each kind and checks both how it is classified and whether an
// outline comes with it.
TEST_F(Extraction, UsedDCodesReachTheEngineByKind) {
  set_layer(1, LAYER_TYPE_SIG, 1);
  set_layer(2, LAYER_TYPE_DRI, 0);
  round_aperture(5, 2000);  // defined, never used: not sent
  const uint32_t flashed = round_aperture(10, 2000);
  const uint32_t traced = round_aperture(11, 500);
  set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, 0));
  const uint32_t zero = dcode_index(12);
  pad(1, flashed, 0, 0);
  trace(1, traced, 0, 0, 1000, 0);
  pad(1, zero, 5000, 0);
  pad(2, tool_aperture(20, 1, TOOL_PLATED, 1000), 0, 0);
  pad(2, tool_aperture(21, 2, TOOL_NON_PLATED, 1000), 9000, 0);
  pad(2, tool_aperture(22, 3, TOOL_VIA, 1000), 9000, 9000);
  pad(2, tool_aperture(23, 4, TOOL_TOOLING, 1000), 0, 9000);
  RECORDING_ENGINE::reset();
  const TRELLICK_API api = RECORDING_ENGINE::api();
  ASSERT_TRUE(check_single_drill_layer(LAYER_SET([](int l) { return layer_has_elements(l); })));
  NETLIST_EXTRACTOR extractor(api, 0);
  ASSERT_TRUE(extractor.extract(true, false));
  struct EXPECTED {
    uint32_t dcode;
    int32_t kind;
    bool outline;
  };
  // The entries are in ascending D code order, which the comparison by position below depends on.
  // D11 is only drawn with, never flashed, so it comes without an outline but still with its size.
  const std::vector<EXPECTED> expected = {{10, DCODE_APERTURE, true},  {11, DCODE_UNUSED, false},
                                          {12, DCODE_NO_SHAPE, false}, {20, DCODE_PLATED, true},
                                          {21, DCODE_NO_SHAPE, false},  // non-plated: blanked for the run
                                          {22, DCODE_VIA, true},       {23, DCODE_TOOLING, true}};
  ASSERT_EQ(RECORDING_ENGINE::dcodes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].dcode);
    const KRX_DCODE_DATA& d = RECORDING_ENGINE::dcodes[i];
    EXPECT_EQ(d.number, expected[i].dcode);
    EXPECT_EQ(d.kind, expected[i].kind);
    EXPECT_EQ(d.outline != nullptr, expected[i].outline);
    EXPECT_EQ(d.index, static_cast<int32_t>(dcode_index(expected[i].dcode)));
  }
  EXPECT_EQ(RECORDING_ENGINE::dcodes[1].size_x, 500);
  EXPECT_EQ(RECORDING_ENGINE::dcodes[3].extra, 1u);
  EXPECT_EQ(RECORDING_ENGINE::calls,
            (std::vector<std::string>{"init", "start", "tools", "ready", "layer 1:3", "extract"}));
  EXPECT_EQ(RECORDING_ENGINE::releases, 1);
  EXPECT_EQ(aperture_by_dcode(12)->shape.type, SHAPE_ROUND);  // unblanked after the run
  EXPECT_TRUE(aperture_by_dcode(12)->flags & APERTURE_BLANKED_FOR_RUN);
  EXPECT_FALSE(aperture_by_dcode(5)->flags & APERTURE_USED_IN_RUN);

  // Kept for an export: the run is reopened in mode 1 with the D codes and tools sent again, then
  // released once.
  RECORDING_ENGINE::reset();
  // The third argument of extract asks for the run to be kept for an export.
  NETLIST_EXTRACTOR exporter(api, 0);
  ASSERT_TRUE(exporter.extract(true, false, true));
  EXPECT_EQ(RECORDING_ENGINE::calls, (std::vector<std::string>{"init", "start", "tools", "ready", "layer 1:3",
                                                               "extract", "init", "start", "tools"}));
  ASSERT_EQ(RECORDING_ENGINE::dcodes.size(), 2 * expected.size());
  // Entries 0 to 6 come from the extraction and 7 to 13 from the reopened run, so D21 stands at 4
  // and again at 11. It must have the same kind both times.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(RECORDING_ENGINE::dcodes[expected.size() + i].kind, expected[i].kind) << expected[i].dcode;
  EXPECT_EQ(RECORDING_ENGINE::releases, 1);
  RECORDING_ENGINE::reset();
}

// Both cases fail at D15, once because it has no shape and once because its tool has no type. D10
// comes earlier in the table and has already been sent by then.
TEST_F(Extraction, UnmappedCodesStopTheTableAndTheRunIsReleased) {
  struct CASE {
    const char* name;
    bool unmapped_tool;
    const char* message;
  };
  for (const CASE& c : {CASE{"D code", false, "D Code D15 is unmapped."}, CASE{"tool", true, "Tool T3 is unmapped."}}) {
    SCOPED_TRACE(c.name);
    set_layer(1, LAYER_TYPE_SIG, 1);
    pad(1, round_aperture(10, 2000), 0, 0);
    if (c.unmapped_tool) pad(1, tool_aperture(15, 3, TOOL_UNDEFINED, 1000), 0, 0);
    else pad(1, dcode_index_or_create(15), 0, 0);
    RECORDING_ENGINE::reset();
    const TRELLICK_API api = RECORDING_ENGINE::api();
    NETLIST_EXTRACTOR extractor(api, 0);
    EXPECT_FALSE(extractor.extract(true, false));
    EXPECT_EQ(RECORDING_ENGINE::dcodes.size(), 1u);  // those before it
    // The tool table and the ready call are never reached, yet the release is still owed because
    // the run had been started.
    EXPECT_EQ(RECORDING_ENGINE::calls, (std::vector<std::string>{"init", "start"}));
    EXPECT_EQ(RECORDING_ENGINE::releases, 1);
    ASSERT_FALSE(platform::headless_ui().boxes().empty());
    EXPECT_NE(platform::headless_ui().boxes().back().text.find(c.message), std::string::npos);
    RECORDING_ENGINE::reset();
    // Clears the first case's elements, tool and message box so the second starts from an empty
    // board. The framework calls TearDown again after the test, so it must stand being run twice.
    TearDown();
  }
}

// The layers hold no elements, so the check goes by layer type within the given set, and both
// drill types count. Retyping layer 4 leaves layer 2 as the only one.
TEST_F(Extraction, TwoDrillLayersAreNamedAndRefused) {
  set_layer(2, LAYER_TYPE_DRI, 0);
  set_layer(4, LAYER_TYPE_PTH, 0);
  set_layer(5, LAYER_TYPE_SIG, 1);
  EXPECT_FALSE(check_single_drill_layer(LAYER_SET(true)));
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_NE(platform::headless_ui().boxes().back().text.find(
                "There is more than one drill layer: 2, 4\nPlease combine the drill layers and try again"),
            std::string::npos);
  set_layer(4, LAYER_TYPE_SIG, 2);
  EXPECT_TRUE(check_single_drill_layer(LAYER_SET(true)));
  EXPECT_EQ(netlist_drill_layer, 2);
}

// A cancel while elements are numbered unwinds the run; the engine still gets its release call.
TEST_F(Extraction, CancelWhileNumberingElementsStillReleasesTheEngine) {
  set_layer(1, LAYER_TYPE_SIG, 1);
  pad(1, round_aperture(10, 2000), 0, 0);
  RECORDING_ENGINE::reset();
  // This matches a progress text sent after the engine is ready but before any contours are handed
  // over, which is why the calls below end at "ready".
  RECORDING_ENGINE::cancel_on_text = "Computing net numbers in board layer 1: ";
  const TRELLICK_API api = RECORDING_ENGINE::api();
  NETLIST_EXTRACTOR extractor(api, 0);
  EXPECT_THROW(extractor.extract(true, false), USER_CANCEL_EXCEPTION);
  // The extractor is still alive here, so the release must have happened while the exception left
  // extract, not in a destructor at the end of the test.
  EXPECT_EQ(RECORDING_ENGINE::releases, 1);
  EXPECT_EQ(RECORDING_ENGINE::calls, (std::vector<std::string>{"init", "start", "tools", "ready"}));
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_ROUND);
  RECORDING_ENGINE::reset();
}

// Four layers: two planes with antipads, through vias (L1-L4) each landing on one plane, a buried
// via (L2-L3) that shorts the two planes directly, and two through vias that short them through a
// top-side trace.
TEST_F(Extraction, FourLayersWithPlanesAndVias) {
  set_layer(1, LAYER_TYPE_CPU, 1);
  set_layer(2, LAYER_TYPE_GD1, 2);
  set_layer(3, LAYER_TYPE_PW1, 3);
  set_layer(4, LAYER_TYPE_CPL, 4);
  // The via layers take board numbers outside the stack of 1 to 4; the layers they span are given
  // by their names, set below.
  set_layer(5, 3, 10);  // VIA
  set_layer(6, 3, 11);
  layer_attrs[5].name = "L1-L4";
  layer_attrs[6].name = "L2-L3";
  const uint32_t land = round_aperture(10, 6000);
  const uint32_t antipad = round_aperture(11, 9000);
  const uint32_t via = round_aperture(12, 3000);
  // Draws a 400000 square of copper on level 1 and clears a 9000 circle around each given x on
  // level 2. The 3000 via inside such a circle keeps a gap of 3000 all round.
  auto plane = [&](int layer, std::vector<int32_t> antipads) {
    find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* g = new lPOLYGROUP(lPOLY(lRECT{-200000, -200000, 200000, 200000}));
    add_polygon_record(g);
    for (int32_t x : antipads) {
      find_or_create_bucket({0, layer, 2}, EL_PAD, antipad);
      add_pad_record(x, 0);
    }
    return static_cast<POLY_REC*>(find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE)->first);
  };
  // A via reaches a plane wherever that plane has no antipad. So x 0 and 140000 meet power only,
  // 20000 and 100000 ground only, 40000 both and 60000 neither.
  POLY_REC* ground = plane(2, {0, 60000, 140000});
  POLY_REC* power = plane(3, {20000, 60000, 100000});
  std::vector<PAD_REC*> top, bottom;
  for (int32_t x : {0, 20000, 60000}) top.push_back(pad(1, land, x, 0)), bottom.push_back(pad(4, land, x, 0));
  PAD_REC* through_power = pad(5, via, 0, 0);
  PAD_REC* through_ground = pad(5, via, 20000, 0);
  PAD_REC* through_free = pad(5, via, 60000, 0);
  PAD_REC* buried = pad(6, via, 40000, 0);
  // Ties the ground via at 100000 to the power via at 140000 on the top side, the indirect short
  // of the report.
  TRACE_REC* bridge = trace(1, land, 100000, 0, 140000, 0);
  PAD_REC* to_ground = pad(5, via, 100000, 0);
  PAD_REC* to_power = pad(5, via, 140000, 0);

  ASSERT_TRUE(check_single_drill_layer(LAYER_SET([](int l) { return layer_has_elements(l); })));
  auto lib = library();
  ASSERT_NE(lib, nullptr);
  NETLIST_EXTRACTOR extractor(lib->api(), 0);
  extractor.set_title(base());
  // Removes a report left by an earlier run, which the check at the end could otherwise read as
  // this one's.
  std::remove((base() + ".sct").c_str());
  ASSERT_TRUE(extractor.extract(true, false))
      << (platform::headless_ui().boxes().empty() ? std::string() : platform::headless_ui().boxes().back().text);
  auto net = [](int32_t word) { return word >> 6; };
  // The planes (at least the smallest plane size) keep the low numbers; the buried via joins them.
  EXPECT_EQ(net(ground->group.net), net(power->group.net));
  // Vias that land on just one plane are in this list too, because the shorts merge both planes
  // into a single net.
  for (PAD_REC* p : {top[0], bottom[0], through_power, top[1], bottom[1], through_ground, buried, to_ground, to_power})
    EXPECT_EQ(net(p->net), net(ground->group.net));
  EXPECT_EQ(net(bridge->net), net(ground->group.net));
  // Only the flashes where two planes meet carry the short mark.
  EXPECT_EQ(buried->net & 0x10, 0x10);
  EXPECT_EQ(through_ground->net & 0x10, 0);
  // The via through both antipads joins only the two outer pads.
  EXPECT_EQ(net(top[2]->net), net(bottom[2]->net));
  EXPECT_EQ(net(through_free->net), net(top[2]->net));
  EXPECT_NE(net(top[2]->net), net(ground->group.net));
  EXPECT_EQ(extractor.message_out(), "Possible short circuits were detected.");
  // Kept open for an export, the run is started again in the export's mode: the message stays.
  NETLIST_EXTRACTOR kept(lib->api(), 0);
  kept.set_title(base());
  ASSERT_TRUE(kept.extract(true, false, true));
  EXPECT_EQ(kept.message_out(), "Possible short circuits were detected.");
  std::ifstream report(base() + ".sct");
  ASSERT_TRUE(report.good());
  std::stringstream text;
  text << report.rdbuf();
  // The heading's date is the engine's own clock; everything after it is fixed.
  EXPECT_EQ(text.str().rfind("                  Short Circuit Report -- ", 0), 0u);
  // Skips the first line with its date and compares the rest exactly. Coordinates are printed in
  // inches from millionths, so the bridge's via at 100000 reads 0.100000.
  EXPECT_EQ(text.str().substr(text.str().find('\n') + 1),
            "                  -----------------------------------------\n"
            "\n"
            "     X           Y        Type      Connected Plane Layers\n"
            "----------  ----------  --------  --------------------------------------------\n"
            "  0.100000    0.000000  indirect  GD1, PW1\n"
            "  0.040000    0.000000   direct   GD1, PW1\n");
}

// Thermal reliefs: a clear thermal flash on a plane leaves spokes from the via's land to the plane;
// an antipad cuts the via off. Each via joins the one plane that gives it a thermal, and the planes
// stay apart.
TEST_F(Extraction, ThermalReliefsJoinViasToTheirPlaneOnly) {
  set_layer(1, LAYER_TYPE_CPU, 1);
  set_layer(2, LAYER_TYPE_GD1, 2);
  set_layer(3, LAYER_TYPE_PW1, 3);
  set_layer(4, LAYER_TYPE_CPL, 4);
  set_layer(5, 3, 10);  // VIA
  layer_attrs[5].name = "L1-L4";
  const uint32_t land = round_aperture(10, 6000);
  const uint32_t antipad = round_aperture(11, 12000);
  THERMAL_PARAMS relief;
  // Outer and inner are diameters, so the cleared ring runs from radius 4000 to 6000. Four spokes
  // 2000 wide, turned by 45 degrees, cross it.
  relief.outer = 12000, relief.inner = 8000, relief.cut_width = 2000, relief.angle = 45, relief.cut_count = 4;
  APERTURE_SHAPE thermal_shape;
  ASSERT_TRUE(set_thermal_aperture(relief, thermal_shape));
  set_dcode_shape(13, thermal_shape);
  const uint32_t thermal = dcode_index(13);
  const uint32_t via = round_aperture(12, 3000);
  // Both clear flashes go on level 2, over the copper of level 1. The two planes are built with
  // the positions exchanged, so each via has a relief on one plane and an antipad on the other.
  auto plane = [&](int layer, int32_t thermal_x, int32_t antipad_x) {
    find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* copper = new lPOLYGROUP(lPOLY(lRECT{-100000, -100000, 100000, 100000}));
    add_polygon_record(copper);
    pad_on_level(layer, 2, thermal, thermal_x);
    pad_on_level(layer, 2, antipad, antipad_x);
    return static_cast<POLY_REC*>(find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE)->first);
  };
  POLY_REC* ground = plane(2, 0, 40000);
  POLY_REC* power = plane(3, 40000, 0);
  PAD_REC* ground_lands[] = {pad(1, land, 0, 0), pad(4, land, 0, 0)};
  PAD_REC* power_lands[] = {pad(1, land, 40000, 0), pad(4, land, 40000, 0)};
  PAD_REC* ground_via = pad(5, via, 0, 0);
  PAD_REC* power_via = pad(5, via, 40000, 0);
  // Copper drawn inside the relief's cleared ring, away from the spokes, touches neither side.
  PAD_REC* in_ring = pad_on_level(2, 3, round_aperture(14, 1000), 5000);

  auto lib = library();
  ASSERT_NE(lib, nullptr);
  NETLIST_EXTRACTOR extractor(lib->api(), 0);
  extractor.set_title(base() + "_thermal");
  ASSERT_TRUE(extractor.extract(true, false));
  auto net = [](int32_t word) { return word >> 6; };
  EXPECT_NE(net(ground->group.net), net(power->group.net));
  for (PAD_REC* p : {ground_lands[0], ground_lands[1], ground_via}) EXPECT_EQ(net(p->net), net(ground->group.net));
  for (PAD_REC* p : {power_lands[0], power_lands[1], power_via}) EXPECT_EQ(net(p->net), net(power->group.net));
  EXPECT_NE(net(in_ring->net), net(ground->group.net));
  EXPECT_NE(net(in_ring->net), net(ground_via->net));
  EXPECT_EQ(ground_via->net & 0x10, 0);
  EXPECT_EQ(power_via->net & 0x10, 0);
  EXPECT_EQ(extractor.message_out(), "");
}

// A board layer reached by two passes is prepared by the first; one without copper reaches the
// engine not at all; holes that enclose no other region are closed, the others kept.
TEST_F(Extraction, BoardLayersPreparedOnceEmptyOnesSkippedEmptyHolesDropped) {
  // Layers 1 and 2 share board number 1, so two layers feed the same board layer.
  set_layer(1, LAYER_TYPE_P01, 1);
  set_layer(2, LAYER_TYPE_SIG, 1);
  set_layer(3, LAYER_TYPE_SIG, 2);
  set_layer(4, LAYER_TYPE_CPL, 3);
  // A 10000 square with a hole from 2000 to 8000 in each direction. The pad at (5000,5000) covers
  // 4000 to 6000 and so lies free inside the first ring's hole.
  auto ring = [&](int layer, int32_t x) {
    find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* g = new lPOLYGROUP(lPOLY(lRECT{x, 0, x + 10000, 10000}));
    g->add_hole(new lPOLY(lRECT{x + 2000, 2000, x + 8000, 8000}));
    add_polygon_record(g);
  };
  ring(1, 0);      // holds the pad below: its hole stays
  ring(1, 20000);  // holds nothing: its hole goes
  pad(2, round_aperture(10, 2000), 5000, 5000);
  set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, 0));
  pad(3, dcode_index(12), 0, 0);  // zero size: no copper on board layer 2
  trace(4, round_aperture(11, 1000), 0, 0, 1000, 0);
  RECORDING_ENGINE::reset();
  // Has to follow reset(), which switches hole recording off.
  RECORDING_ENGINE::record_holes = true;
  const TRELLICK_API api = RECORDING_ENGINE::api();
  NETLIST_EXTRACTOR extractor(api, 0);
  ASSERT_TRUE(extractor.extract(true, false));
  std::vector<std::string> layers;
  for (const std::string& c : RECORDING_ENGINE::calls)
    if (c.rfind("layer", 0) == 0) layers.push_back(c);
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[1], "layer 3:1 0");
  // Board layer 1: the two rings and the pad; one hole left in all.
  EXPECT_TRUE(layers[0] == "layer 1:3 1 0 0" || layers[0] == "layer 1:3 0 1 0" || layers[0] == "layer 1:3 0 0 1")
      << layers[0];
  RECORDING_ENGINE::reset();
}

// D10 is a plain round aperture, fine on the two copper layers but not a tool. The same flash on
// layer 3 makes the run fail with a message naming layer and D code.
TEST_F(Extraction, AFlashThatIsNoToolOnTheDrillLayerFailsTheRun) {
  set_layer(1, LAYER_TYPE_CPU, 1);
  set_layer(2, LAYER_TYPE_CPL, 2);
  set_layer(3, LAYER_TYPE_DRI, 0);
  const uint32_t land = round_aperture(10, 2000);
  pad(1, land, 0, 0);
  pad(2, land, 0, 0);
  pad(3, land, 0, 0);
  ASSERT_TRUE(check_single_drill_layer(LAYER_SET([](int l) { return layer_has_elements(l); })));
  auto lib = library();
  ASSERT_NE(lib, nullptr);
  NETLIST_EXTRACTOR extractor(lib->api(), 0);
  extractor.set_title(base());
  EXPECT_FALSE(extractor.extract(true, false));
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_NE(platform::headless_ui().boxes().back().text.find("Drill layer (layer 3) contains non-NC shapes (D10)"),
            std::string::npos)
      << platform::headless_ui().boxes().back().text;
  EXPECT_EQ(layer_attrs[3].cfg.state, LAYER_VISIBLE);  // layer states as before
}

namespace {

// The program's sheet as a user answers it: the options chosen, then OK or Cancel.
struct ANSWERING_SHEET : TRELLICK_SHEET_VIEW {
  bool press_ok = true;
  std::string base;
  int shown = 0;
  // Fills in the page and confirms it only when OK is pressed; Cancel returns false without
  // confirming. Choosing individual layers is what later shows up as CombineLayers=False.
  bool run_modal(TRELLICK_SHEET& sheet) override {
    ++shown;
    sheet.extract.base_filename = base;
    sheet.extract.individually = true;
    return press_ok && sheet.confirm_extract_page(platform::headless_ui());
  }
};

}  // namespace

// Without a macro text of the caller's, the sheet handed over settles the options; Cancel there
// ends the run before anything is numbered.
TEST_F(Extraction, TheOptionSheetReachesTheEngineAndItsCancelEndsTheRun) {
  set_layer(1, LAYER_TYPE_CPU, 1);
  PAD_REC* lone = pad(1, round_aperture(10, 6000), 0, 0);
  // A net number of -1 with no flags, since -64 >> 6 is -1. It shows whether a run touched the
  // pad: after a cancel the word must be unchanged.
  lone->net = -64;
  auto lib = library();
  ASSERT_NE(lib, nullptr);
  ANSWERING_SHEET sheet;
  sheet.base = base() + "_sheet";
  // Cancel has to come first, because the successful run overwrites the -64 that the cancelled one
  // is checked against.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    sheet.press_ok = ok;
    NETLIST_EXTRACTOR extractor(lib->api(), 0);
    extractor.set_title(base());
    extractor.set_option_sheet(&sheet);
    EXPECT_EQ(extractor.extract(true, false), ok);
    if (ok) EXPECT_GE(lone->net >> 6, 1);
    else EXPECT_EQ(lone->net, -64);
    if (ok) {
      EXPECT_TRUE(extractor.block().options & TLK_OPT_INDIVIDUAL_LAYERS);
      EXPECT_EQ(extractor.options_out().rfind("BaseFilename=" + sheet.base + ", CombineLayers=False", 0), 0u);
    }
  }
  // One showing per run: the sheet is asked once by each extractor, and a cancel does not bring it
  // up again.
  EXPECT_EQ(sheet.shown, 2);
}
