/*
 * Checks the comparison of two netlists held in one job: the NUT on the low layers and the REF
 * from layer 5 up. The fixture's tests lay out pads that already carry net words, run
 * compare_netlists and read the outcome from the report, the NETCMP_RESULT, the global
 * netcmp_errors and the recorded boxes. Layers, elements and errors are global, so tests that loop
 * over cases call TearDown and SetUp between them. The two tests at the end need no job: they
 * check the pad tree against a plain search and the shapes that pads are turned into.
 */
#include "analysis/net_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "analysis/netlist_extraction.h"
#include "formats/report_file.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/nets.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

// Reaches the comparison through last_job_import, which tells it where the reference begins; the
// layers below belong to the NUT.
constexpr int FIRST_REF = 5;
// Diameter of the usual pad: two of them can touch only when their centres are at most 6000 apart,
// so pins set 10000 or more apart stay separate.
constexpr int32_t LAND = 6000;

// NUT on layers 1 (CPU, board 1), 2 (CPL, board 2), 3 (DRI); REF from layer 5 as a job import puts
// it: 5 CPU board 1, 6 CPL board 2, 7 DRI. Pads carry their net words as an extraction or the
// reference import left them.
class NetCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, LAND));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 1000));
    set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, 0));
    last_job_import = {FIRST_REF, "ref"};
  }
  // Runs at the end of a test and also between the cases of a loop, so it has to clear whatever
  // global state a case leaves behind, or the next case would compare a mixture of both.
  void TearDown() override {
    if (report_is_open()) {
      std::string message;
      close_report(message, nullptr);
    }
    clear_netcmp_errors();
    clear_database(true, false);
    reset_all_layers();
    last_job_import = {};
    platform::headless_ui().reset();
  }
  // Replaces the whole cfg, so the layer comes out visible and without other flags; scratch or
  // hidden has to be set after this call.
  static void set_layer(int layer, uint8_t type, uint8_t board) {
    layer_attrs[layer].cfg = {LAYER_VISIBLE, board, type};
  }
  static void standard_layers() {
    set_layer(1, LAYER_TYPE_CPU, 1);
    set_layer(2, LAYER_TYPE_CPL, 2);
    set_layer(3, LAYER_TYPE_DRI, 3);
    set_layer(FIRST_REF, LAYER_TYPE_CPU, 1);
    set_layer(FIRST_REF + 1, LAYER_TYPE_CPL, 2);
    set_layer(FIRST_REF + 2, LAYER_TYPE_DRI, 3);
  }
  // The new record becomes the first of its bucket, which is how the pad just added is found again
  // to receive its net word. The flags share that word with the net number.
  static PAD_REC* pad(int layer, int32_t dcode, int32_t x, int32_t y, int32_t net, int32_t flags = 0) {
    EL_BUCKET* b = find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
    add_pad_record(x, y);
    auto* rec = static_cast<PAD_REC*>(b->first);
    rec->net = net_word_of(net, flags);
    return rec;
  }
  static void trace(int layer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t net) {
    EL_BUCKET* b = find_or_create_bucket({0, layer, 1}, EL_TRACE, dcode_index(11));
    add_trace_record(x1, y1, x2, y2);
    static_cast<TRACE_REC*>(b->first)->net = net_word_of(net);
  }
  // A through-hole connector whose two pins a cut bottom trace parts: the NUT has each pin as a pad on
  // the top and the bottom copper and as a hole; the reference has the pins only as holes, as an
  // IPC-D-356 netlist puts them (access 0), beside a top and a bottom pad of other nets. The holes carry
  // whatever board numbers the import gave them.
  static void through_hole_board(uint8_t nut_drill_board, uint8_t ref_drill_board) {
    set_layer(1, LAYER_TYPE_CPU, 1);
    set_layer(2, LAYER_TYPE_CPL, 2);
    set_layer(3, LAYER_TYPE_DRI, nut_drill_board);
    set_layer(FIRST_REF, LAYER_TYPE_DRI, ref_drill_board);
    set_layer(FIRST_REF + 1, LAYER_TYPE_CPU, 1);
    set_layer(FIRST_REF + 2, LAYER_TYPE_CPL, 2);
    for (int layer : {1, 2, 3}) {
      pad(layer, 10, 0, 0, 200);
      pad(layer, 10, 50000, 0, 201);
    }
    pad(1, 10, 0, 30000, 202);
    pad(2, 10, 50000, 30000, 203);
    // Both pins are net 1 here but 200 and 201 in the NUT, which is the open; 202 and 203 map one
    // to one to 2 and 3.
    pad(FIRST_REF, 10, 0, 0, 1);
    pad(FIRST_REF, 10, 50000, 0, 1);
    pad(FIRST_REF + 1, 10, 0, 30000, 2);
    pad(FIRST_REF + 2, 10, 50000, 30000, 3);
  }
  // A board number counts as present in the reference when a layer from FIRST_REF up carries it
  // and holds elements; a layer that is merely configured does not count. The layer's flags are
  // not looked at.
  static LAYER_SET ref_boards() {
    return board_number_set(LAYER_SET([](int l) { return l >= FIRST_REF && layer_has_elements(l); }));
  }
  // Runs the comparison with a report open; the report's lines after the header, without CR.
  std::string compare(NETCMP_RESULT& result) {
    folder_ = std::make_unique<TEST_FOLDER>();
    const std::string path = *folder_ / "compare.rep";
    EXPECT_TRUE(open_report("Compare", true, path.c_str()));
    compare_netlists(result, ref_boards());
    std::string message;
    close_report(message, nullptr);
    std::string text = read_test_file(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const size_t body = text.find("*** Mapped nets");
    // The last line of dashes and what follows it are cut off, and the newline before it is kept.
    // Without such a line rfind gives npos, npos + 1 wraps to 0, and the length becomes so large
    // that substr runs to the end of the text. A report without the mapping heading gives an empty
    // string.
    return body == std::string::npos ? std::string() : text.substr(body, text.rfind("\n---") + 1 - body);
  }
  // The flags are dropped, so nets compare by number alone. For a short the list is the NUT net
  // and then its reference nets, as in 200, 1, 2; for an open it is the reference net and then the
  // NUT nets, as in 3, 201, 202.
  static std::vector<int32_t> net_numbers(const ERROR_DESC& e) {
    std::vector<int32_t> n;
    for (int32_t w : e.nets) n.push_back(net_of_word(w));
    return n;
  }
  static int32_t layer_board(int layer) { return layer_attrs[layer].cfg.bnum; }

  std::unique_ptr<TEST_FOLDER> folder_;
};

const char* const THROUGH_HOLE_OPEN =
    "*** Mapped nets (NUT: REF) ***\n 200: 1\n 201: 1\n 202: 2\n 203: 3\n"
    "\n **ERROR** Open(s) found\nList is of the form: NUT nets : corresponding REF net\n 200 201: 1\n";

}  // namespace

TEST_F(NetCompare, MatchingBoardsMapEveryNetAndKeepNoErrors) {
  standard_layers();
  // side is added to the layer number: 0 fills layers 1 to 3, and 4 fills 5 to 7. The second pin
  // has no hole, so a net on two layers and one on three are both covered.
  for (int side : {0, FIRST_REF - 1}) {
    const bool ref = side != 0;
    pad(side + 1, 10, 0, 0, ref ? 1 : 200);
    pad(side + 2, 10, 0, 0, ref ? 1 : 200);
    pad(side + 3, 10, 0, 0, ref ? 1 : 200);
    pad(side + 1, 10, 50000, 0, ref ? 2 : 201);
    pad(side + 2, 10, 50000, 0, ref ? 2 : 201);
  }
  NETCMP_RESULT result;
  EXPECT_EQ(compare(result), "*** Mapped nets (NUT: REF) ***\n 200: 1\n 201: 2\n");
  EXPECT_EQ(result.errors, 0);
  EXPECT_EQ(result.nut_nets, 2);
  EXPECT_EQ(result.unmatched, 0);
  EXPECT_EQ(netcmp_errors, nullptr);
  EXPECT_EQ(layer_board(3), 3) << "the drill board number is the comparison's only";
  EXPECT_EQ(layer_board(FIRST_REF + 2), 3);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

TEST_F(NetCompare, InjectedShortAndOpenAreListedWithTheirCause) {
  standard_layers();
  // A trace on top joins what the reference has as nets 1 and 2; net 3 of the reference is cut in
  // two on the board.
  for (int layer : {1, 2}) {
    pad(layer, 10, 0, 0, 200);
    pad(layer, 10, 50000, 0, 200);
    pad(layer, 10, 0, 30000, 201);
    pad(layer, 10, 50000, 30000, 202);
    pad(FIRST_REF + layer - 1, 10, 0, 0, 1);
    pad(FIRST_REF + layer - 1, 10, 50000, 0, 2);
    pad(FIRST_REF + layer - 1, 10, 0, 30000, 3);
    pad(FIRST_REF + layer - 1, 10, 50000, 30000, 3);
  }
  trace(1, 0, 0, 50000, 0, 200);
  NETCMP_RESULT result;
  const std::string report = compare(result);
  ASSERT_EQ(result.errors, 2);
  ASSERT_NE(netcmp_errors, nullptr);
  const ERROR_DESC& short_error = netcmp_errors->errors[0];
  EXPECT_EQ(short_error.kind, NCMP_SHORT);
  EXPECT_EQ(net_numbers(short_error), (std::vector<int32_t>{200, 1, 2}));
  ASSERT_EQ(short_error.causes.size(), 1u) << "only the trace reaches both reference nets";
  EXPECT_EQ(short_error.causes[0].net_a, 1);
  EXPECT_EQ(short_error.causes[0].net_b, 2);
  EXPECT_EQ(short_error.causes[0].element.type, EL_TRACE);
  const ERROR_DESC& open_error = netcmp_errors->errors[1];
  EXPECT_EQ(open_error.kind, NCMP_OPEN);
  EXPECT_EQ(net_numbers(open_error), (std::vector<int32_t>{3, 201, 202}));

  std::string cause;
  // The element writes its own description and the expected report takes it over, so its wording
  // is not tied down here.
  short_error.causes[0].element.report(cause, false);
  EXPECT_EQ(report,
            "*** Mapped nets (NUT: REF) ***\n"
            " 200: **ERROR** Short found.\n     Check following nets: 1 2\n     Possible cause: " +
                cause +
                "\n 201: 3\n 202: 3\n"
                "\n **ERROR** Open(s) found\nList is of the form: NUT nets : corresponding REF net\n"
                " 201 202: 3\n");
}

TEST_F(NetCompare, ShortTextGrowsWithTheNumberOfReferenceNets) {
  struct CASE {
    int ref_nets;
    const char* pattern;
  };
  // Two reference nets make a "Short", three or more "Short(s)"; five numbers are printed, and a
  // sixth becomes three dots. The patterns accept the numbers in whatever order they are listed.
  const CASE cases[] = {
      {2, " 200: \\*\\*ERROR\\*\\* Short found\\.\n     Check following nets:( [12]){2}\n"},
      {3, " 200: \\*\\*ERROR\\*\\* Short\\(s\\) found\\.\n     Check following nets:( [1-3]){3}\n"},
      {5, " 200: \\*\\*ERROR\\*\\* Short\\(s\\) found\\.\n     Check following nets:( [1-5]){5}\n"},
      {6, " 200: \\*\\*ERROR\\*\\* Short\\(s\\) found\\.\n     Check following nets:( [1-6]){5}\\.\\.\\.\n"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.ref_nets);
    set_layer(1, LAYER_TYPE_CPU, 1);
    set_layer(FIRST_REF, LAYER_TYPE_CPU, 1);
    for (int i = 0; i < c.ref_nets; ++i) {
      pad(1, 10, i * 20000, 0, 200);
      pad(FIRST_REF, 10, i * 20000, 0, i + 1);
    }
    NETCMP_RESULT result;
    const std::string report = compare(result);
    EXPECT_EQ(result.errors, 1);
    EXPECT_TRUE(std::regex_match(
        report, std::regex("\\*\\*\\* Mapped nets \\(NUT: REF\\) \\*\\*\\*\n" + std::string(c.pattern))))
        << report;
    ASSERT_NE(netcmp_errors, nullptr);
    EXPECT_EQ(netcmp_errors->errors[0].nets.size(), static_cast<size_t>(c.ref_nets + 1)) << "all kept, five shown";
    TearDown();
    SetUp();
  }
}

TEST_F(NetCompare, SingleElementNetsAreNoOpens) {
  struct CASE {
    const char* what;
    int32_t ref_flags, first_flags, second_flags;
    bool first_on_both_layers;
    std::vector<int32_t> open;  // empty: no open
  };
  // Two NUT nets on one ordinary reference net are an open. When the reference net is flagged, it
  // takes a NUT net with more than one element to make it one: in the last row 201 lies on both
  // layers, and the error then names the flagged 202 as well.
  const CASE cases[] = {
      {"flagged nets on a flagged reference net",
       NET_FLAG_NO_CONNECTION,
       NET_FLAG_NO_CONNECTION,
       NET_FLAG_NO_CONNECTION,
       false,
       {}},
      {"single-pad nets on a flagged reference net", NET_FLAG_NO_CONNECTION, 0, 0, false, {}},
      {"two real nets on an ordinary reference net", 0, 0, 0, false, {3, 201, 202}},
      {"one real member lists the whole run", NET_FLAG_NO_CONNECTION, 0, NET_FLAG_NO_CONNECTION, true, {3, 201, 202}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    set_layer(1, LAYER_TYPE_CPU, 1);
    set_layer(2, LAYER_TYPE_CPL, 2);
    set_layer(FIRST_REF, LAYER_TYPE_CPU, 1);
    set_layer(FIRST_REF + 1, LAYER_TYPE_CPL, 2);
    pad(1, 10, 0, 0, 201, c.first_flags);
    if (c.first_on_both_layers) pad(2, 10, 0, 0, 201, c.first_flags);
    pad(1, 10, 50000, 0, 202, c.second_flags);
    pad(FIRST_REF, 10, 0, 0, 3, c.ref_flags);
    pad(FIRST_REF, 10, 50000, 0, 3, c.ref_flags);
    pad(FIRST_REF + 1, 10, 0, 0, 3, c.ref_flags);
    NETCMP_RESULT result;
    compare(result);
    if (c.open.empty()) {
      EXPECT_EQ(result.errors, 0);
      EXPECT_EQ(netcmp_errors, nullptr);
    } else {
      ASSERT_NE(netcmp_errors, nullptr);
      ASSERT_EQ(netcmp_errors->errors.size(), 1u);
      std::vector<int32_t> nets = net_numbers(netcmp_errors->errors[0]);
      // The reference net stays in front; the NUT nets after it are sorted, as their order is not
      // part of the check.
      std::sort(nets.begin() + 1, nets.end());
      EXPECT_EQ(nets, c.open);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(NetCompare, DrillBoardMatchesEveryBoardLayer) {
  // Not full mode (no bottom): the hole layer is board 0 and meets the top pad of the reference;
  // a pad of an inner board meets nothing on the top.
  set_layer(1, LAYER_TYPE_CPU, 1);
  set_layer(2, LAYER_TYPE_SIG, 4);
  set_layer(3, LAYER_TYPE_DRI, 3);
  set_layer(FIRST_REF, LAYER_TYPE_CPU, 1);
  set_layer(FIRST_REF + 1, LAYER_TYPE_SIG, 4);
  set_layer(FIRST_REF + 2, LAYER_TYPE_DRI, 3);
  pad(3, 10, 0, 0, 200);
  pad(1, 10, 50000, 0, 201);
  // Lies at the same spot as the reference pad of net 3, but on board 4 against board 1, so net
  // 202 stays unmatched.
  pad(2, 10, 80000, 0, 202);
  pad(FIRST_REF, 10, 0, 0, 1);
  pad(FIRST_REF, 10, 50000, 0, 2);
  pad(FIRST_REF, 10, 80000, 0, 3);
  // 10000 away from the NUT's pad on the same board, so the two do not touch. It also gives board
  // 4 an element in the reference, which puts the number into ref_boards.
  pad(FIRST_REF + 1, 10, 90000, 0, 4);
  pad(FIRST_REF + 2, 10, 200000, 0, 9);
  NETCMP_RESULT result;
  EXPECT_EQ(compare(result), "*** Mapped nets (NUT: REF) ***\n 200: 1\n 201: 2\n");
  EXPECT_EQ(result.nut_nets, 3);
  EXPECT_EQ(result.unmatched, 1);
  EXPECT_EQ(layer_board(3), 3);
}

// The drill layer is board 0 for the comparison whatever number it carries, on either side: the
// open between the pins is found, and the numbers come back afterwards.
TEST_F(NetCompare, DrillLayersJoinWhateverTheirBoardNumbers) {
  struct CASE {
    uint8_t nut_drill, ref_drill;
  };
  for (const CASE c : {CASE{3, 0}, CASE{0, 0}, CASE{3, 3}, CASE{0, 3}, CASE{7, 5}}) {
    SCOPED_TRACE(std::to_string(c.nut_drill) + " " + std::to_string(c.ref_drill));
    through_hole_board(c.nut_drill, c.ref_drill);
    NETCMP_RESULT result;
    EXPECT_EQ(compare(result), THROUGH_HOLE_OPEN);
    EXPECT_EQ(result.errors, 1);
    EXPECT_NE(netcmp_errors, nullptr);
    EXPECT_EQ(layer_board(3), c.nut_drill);
    EXPECT_EQ(layer_board(FIRST_REF), c.ref_drill);
    EXPECT_TRUE(platform::headless_ui().boxes().empty()) << "nothing left out, nothing to tell";
    TearDown();
    SetUp();
  }
}

// What the window shows is no part of the comparison: any layer hidden, or every element selected,
// gives the answer of the fully shown job.
TEST_F(NetCompare, ShownHiddenOrSelectedTheAnswerIsTheSame) {
  struct CASE {
    const char* what;
    int hidden;  // 0: none
    bool select_all;
  };
  const CASE cases[] = {
      {"the top hidden", 1, false},
      {"the bottom hidden", 2, false},
      {"the drill layer hidden", 3, false},
      {"the reference holes hidden", FIRST_REF, false},
      {"the reference top hidden", FIRST_REF + 1, false},
      {"every element selected", 0, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    through_hole_board(0, 0);
    if (c.hidden) layer_attrs[c.hidden].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
    if (c.select_all) {
      ASSERT_GT(select_all_elements(true), 0u);
    }
    NETCMP_RESULT result;
    EXPECT_EQ(compare(result), THROUGH_HOLE_OPEN);
    EXPECT_EQ(result.errors, 1);
    TearDown();
    SetUp();
  }
}

// Board layers of the NUT that the reference does not have are told of, with what becomes of them;
// answering No ends the comparison.
TEST_F(NetCompare, BoardLayersOnlyInTheNutAreToldOf) {
  struct CASE {
    const char* what;
    void (*build)();
    const char* question;
  };
  const CASE cases[] = {
      {"a copper layer on a board number the reference lacks", [] { set_layer(4, LAYER_TYPE_SIG, 4); },
       "The following board layers exist only in NUT:\n4\nThey will be ignored.\nContinue?"},
      // With a drill, a top and a bottom layer the NUT is compared in full: its other layers are not.
      {"a board number whose reference layer cannot be used, in full",
       [] {
         set_layer(4, LAYER_TYPE_SIG, 6);
         set_layer(FIRST_REF + 3, LAYER_TYPE_SIG, 6);
         layer_attrs[FIRST_REF + 3].cfg.state |= LAYER_SCRATCH;
         // With this pad ref_boards reports board 6 as present, yet the layer is scratch: the
         // question must come from what the comparison can use, not from the set it was handed.
         pad(FIRST_REF + 3, 10, 0, 0, 1);
       },
       "The following board layers exist only in NUT:\n6\nThey will be ignored.\nContinue?"},
      {"the same without the NUT's drill layer",
       [] {
         set_layer(4, LAYER_TYPE_SIG, 6);
         set_layer(FIRST_REF + 3, LAYER_TYPE_SIG, 6);
         layer_attrs[FIRST_REF + 3].cfg.state |= LAYER_SCRATCH;
         pad(FIRST_REF + 3, 10, 0, 0, 1);
         // Without a usable drill layer the NUT is not compared in full, so layer 4 is checked
         // against board layer 0 of the reference and not ignored.
         layer_attrs[3].cfg.state |= LAYER_SCRATCH;
       },
       "The following board layers exist only in NUT:\n6\nThey will be checked only against board layer 0 of "
       "REF.\nContinue?"},
  };
  for (const CASE& c : cases) {
    for (const bool go_on : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (go_on ? ", Yes" : ", No"));
      through_hole_board(3, 0);
      c.build();
      // Same net and place as the first pin, so the extra layer changes neither the four nets nor
      // the one open when the answer is Yes.
      pad(4, 10, 0, 0, 200);
      platform::headless_ui().queue_answer(go_on ? platform::BoxAnswer::yes : platform::BoxAnswer::no);
      NETCMP_RESULT result;
      compare_netlists(result, ref_boards());
      const std::vector<platform::RECORDED_BOX>& boxes = platform::headless_ui().boxes();
      EXPECT_EQ(boxes.empty() ? std::string() : boxes[0].text, c.question);
      // -1 marks a comparison that was given up; 4 counts the nets 200 to 203.
      EXPECT_EQ(result.nut_nets, go_on ? 4 : -1);
      EXPECT_EQ(result.errors, go_on ? 1 : 0);
      TearDown();
      SetUp();
    }
  }
}

TEST_F(NetCompare, PadsInsideTheReferenceTouchingNoneAreOneError) {
  // A misaligned reference; its zero-size pads are never matched either.
  set_layer(1, LAYER_TYPE_CPU, 1);
  set_layer(FIRST_REF, LAYER_TYPE_CPU, 1);
  pad(FIRST_REF, 10, 0, 0, 1);
  pad(FIRST_REF, 10, 100000, 100000, 2);
  pad(FIRST_REF, 12, 50000, 50000, 3);
  // Lies exactly on the zero-size pad of net 3 and far from the other two. Net 201 below misses
  // everything as well. Both are inside the square from 0 to 100000 that the reference spans,
  // which keeps this apart from the case where nothing overlaps.
  pad(1, 11, 50000, 50000, 200);
  pad(1, 10, 30000, 60000, 201);
  NETCMP_RESULT result;
  const std::string report = compare(result);
  EXPECT_EQ(report, std::string("*** Mapped nets (NUT: REF) ***\n\n") + NETS_NOT_MATCHED_TEXT + "\n");
  EXPECT_EQ(result.errors, 1);
  EXPECT_EQ(result.nut_nets, 2);
  ASSERT_NE(netcmp_errors, nullptr) << "kept, so that a reader of the list never sees a clean match";
  ASSERT_EQ(netcmp_errors->errors.size(), 1u);
  EXPECT_EQ(netcmp_errors->errors[0].kind, NCMP_NO_MATCH);
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, NETS_NOT_MATCHED_TEXT);
}

TEST_F(NetCompare, ComparisonsThatCannotRunFailWithTheirMessage) {
  struct CASE {
    const char* what;
    void (*build)();
    const char* message;
  };
  const CASE cases[] = {
      {"no NUT pad has a net",
       [] {
         pad(1, 10, 0, 0, NET_NONE);
         pad(FIRST_REF, 10, 0, 0, 1);
       },
       "No netlist info in NUT"},
      // The board has nets: what fails is that it and the reference do not meet.
      {"every NUT pad outside the reference",
       [] {
         // The reference reaches just 3000 from the origin, so this pad at 90000 is outside it and
         // has nothing to be compared with.
         pad(1, 10, 90000, 0, 200);
         pad(FIRST_REF, 10, 0, 0, 1);
       },
       NOTHING_OVERLAPS_TEXT},
      {"no REF pad has a net",
       [] {
         pad(1, 10, 0, 0, 200);
         pad(FIRST_REF, 10, 0, 0, NET_NONE);
       },
       "No netlist info in REF"},
      {"the reference holds no pads",
       [] {
         pad(1, 10, 0, 0, 200);
         // The trace is enough for the layer to count in ref_boards, but the comparison asks for
         // pads.
         trace(FIRST_REF, 0, 0, 10, 0, 1);
       },
       "No data in REF (starting at layer 5)"},
      {"two hole layers",
       [] {
         set_layer(2, LAYER_TYPE_DRI, 1);
         set_layer(3, LAYER_TYPE_PTH, 1);
         pad(2, 10, 0, 0, 200);
         pad(3, 10, 0, 0, 200);
         pad(FIRST_REF, 10, 0, 0, 1);
       },
       "Have found two drill layers: 2 and 3"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    set_layer(1, LAYER_TYPE_CPU, 1);
    set_layer(FIRST_REF, LAYER_TYPE_CPU, 1);
    c.build();
    // Taken after build, so that it holds the board numbers a failed run has to put back.
    LAYER_CFG before[255];
    save_layer_cfgs(before);
    NETCMP_RESULT result;
    compare_netlists(result, ref_boards());
    EXPECT_EQ(result.nut_nets, -1);
    EXPECT_EQ(netcmp_errors, nullptr);
    ASSERT_FALSE(platform::headless_ui().boxes().empty());
    EXPECT_NE(platform::headless_ui().boxes().back().text.find(c.message), std::string::npos)
        << platform::headless_ui().boxes().back().text;
    LAYER_CFG after[255];
    save_layer_cfgs(after);
    EXPECT_TRUE(std::equal(before, before + 255, after)) << "board numbers come back";
    TearDown();
    SetUp();
  }
}

// Stores 3000 random pads and runs 400 queries; the tree must find the same pads as the plain
// search, no more, no fewer and none twice.
TEST(NcmpTree, QueriesFindExactlyTheOverlappingPadsOfMatchingBoards) {
  // Oracle: every stored pad tested against every query.
  std::mt19937 random(7);
  // The fixed seed above makes a failing query repeatable. Boards run from 0 to 3, so that board
  // 0, which matches all others, turns up among the pads and the queries.
  std::uniform_int_distribution<int32_t> coordinate(0, 1000000), size(0, 40000), board(0, 3), kind(0, 2);
  // Centres run from 0 to 1000000 and sizes up to 40000, so half a size, 20000, is the margin that
  // keeps every pad inside the region.
  const lRECT region{-20000, -20000, 1020000, 1020000};
  auto make = [&](int index) {
    APERTURE_SHAPE shape(kind(random) == 0 ? SHAPE_ROUND : (kind(random) == 1 ? SHAPE_RECT : SHAPE_OBROUND),
                         size(random));
    shape.second_size = size(random);
    // The index takes the place of the layer number and is read back as layer below to tell the
    // pads apart.
    NCMP_EL e = compare_query_at(shape, coordinate(random), coordinate(random), board(random), index);
    return e;
  };
  std::vector<NCMP_EL> pads;
  NCMP_TREE tree(region);
  for (int i = 0; i < 3000; ++i) {
    pads.push_back(make(i));
    tree.insert(pads.back());
  }
  for (int i = 0; i < 400; ++i) {
    const NCMP_EL q = make(-1);
    tree.hits.clear();
    tree.query(q);
    // Multisets, so that a pad reported twice differs from one reported once.
    std::multiset<int32_t> found, expected;
    for (const NCMP_EL& h : tree.hits) found.insert(h.layer);
    for (const NCMP_EL& p : pads) {
      // Pads shrunk to a point are stored but never expected; one with an extent in a single
      // direction still counts.
      const bool point = p.box.xmin == p.box.xmax && p.box.ymin == p.box.ymax;
      const bool boards = p.board_layer == 0 || q.board_layer == 0 || p.board_layer == q.board_layer;
      if (!point && boards && p.shape.overlaps(q.shape)) expected.insert(p.layer);
    }
    ASSERT_EQ(found, expected) << "query " << i;
  }
}

TEST(CompareShape, PadsBecomeCirclesOrTheirStraightPart) {
  struct CASE {
    uint8_t type;
    int32_t first, second;
    double rotation;
    bool circle;
    lRECT box;
  };
  // The box is half the size on either side of the centre, rounded outwards: 1001 gives 500.5 and
  // so 501. An obround with equal sides is a circle; otherwise its round ends are left off, so
  // 3000 by 1000 keeps a straight part of 3000 - 1000 = 2000, from -1000 to 1000. A rectangle
  // keeps its full size, and a turn of 90 degrees swaps its sides.
  const CASE cases[] = {
      {SHAPE_ROUND, 1001, 0, 0, true, {-501, -501, 501, 501}},
      {SHAPE_OBROUND, 2000, 2000, 0, true, {-1000, -1000, 1000, 1000}},
      {SHAPE_OBROUND, 3000, 1000, 0, false, {-1000, -500, 1000, 500}},
      {SHAPE_OBROUND, 1000, 4000, 0, false, {-500, -1500, 500, 1500}},
      {SHAPE_RECT, 3000, 1000, 0, false, {-1500, -500, 1500, 500}},
      {SHAPE_RECT, 3000, 1000, 90, false, {-500, -1500, 500, 1500}},
  };
  for (const CASE& c : cases) {
    APERTURE_SHAPE shape(c.type, c.first);
    shape.second_size = c.second;
    shape.rotation = c.rotation;
    const NCMP_EL e = compare_query_at(shape, 0, 0, 1, 1);
    EXPECT_EQ(e.shape.is_circle != 0, c.circle) << int(c.type) << " " << c.first;
    EXPECT_EQ(e.box, c.box) << int(c.type) << " " << c.first;
  }
}
