// Layer operations on small jobs: attribute setters and their side effects on levels, deletes by
// kind, swaps, runs moved to other numbers, transfers and replicates with their ranges, level shifts
// and refusals, and undo giving the elements back.

#include "edit/layer_operations.h"

#include <sstream>

#include "edit/tests/edit_test_support.h"
#include "model/commit.h"

namespace {

// Runs layer operations on a small job built in memory and checks level ordinals, layer
// attributes, the status line and text dumps. Tests call an operation directly or through
// layer_table_operation, whose target dialog is replaced by a function that hands over a preset
// range. Where undo is checked, a dump is taken first, the operation runs inside an
// UNDO_GROUP_SCOPE that closes before undo_last, and the dumps are compared. Hooks, the
// destination range and the layer attributes are globals, so the fixture and the tests have to put
// them into a known state themselves.
uint32_t d10() { return round_aperture(10, 100); }

// A layer with one pad per level at the given ordinals, named after the layer.
void add_levels(int layer, std::initializer_list<int32_t> levels, uint8_t board_layer = 0) {
  // Pads step along x from 1000 and share y = layer * 1000: levels {1, 2} on layer 3 give pads at
  // (1000, 3000) and (2000, 3000). The y value still names the original layer after a move, which
  // the overlap test relies on.
  int x = 0;
  for (int32_t ordinal : levels) add_pad(0, layer, ordinal, d10(), x += 1000, layer * 1000);
  layer_attrs[layer].name = "L" + std::to_string(layer);
  // Written even when the caller passes no board layer, so all layers added with the default share
  // number 0.
  layer_attrs[layer].cfg.bnum = board_layer;
}

// The element lines of the dump: what undo must give back (attributes a transfer moved may differ).
std::string element_lines() {
  std::istringstream in(dump_job());
  std::string out, line;
  // Searching backwards from position 0 can match only at the start of the line, so the rfind
  // below is a prefix test. getline drops the line end, which is why it is added again.
  while (std::getline(in, line))
    if (line.rfind("EL ", 0) == 0) out += line + "\n";
  return out;
}

// Lives outside the fixture because the hook lambda captures nothing. SetUp zeroes it, so no count
// carries over from one test to the next.
int modified_calls = 0;

class LayerOperations : public EditTest {
 protected:
  void SetUp() override {
    // The base set-up goes first, so whatever it does to the hooks cannot replace the counting
    // hook installed below.
    EditTest::SetUp();
    modified_calls = 0;
    model_hooks::set_job_modified = [] { ++modified_calls; };
  }
  void TearDown() override {
    // The dialog hook and destination_range outlive the fixture object; left alone, a test's fake
    // answer would still be in force in the next one.
    layer_operation_hooks::reset_all();
    destination_range = {1, 1};
    EditTest::TearDown();
  }
};

// The target dialog answering with a fixed range.
INT_RANGE answer;
bool answer_target(int, int, int) {
  // The range travels back through the global, not through the arguments, which are ignored. A
  // test must therefore set answer before it starts the operation.
  destination_range = answer;
  return true;
}

}  // namespace

TEST_F(LayerOperations, ColourIndexWrapsAndAnUnchangedIndexMarksNothing) {
  // Stored colours run from 1 to 15. One past the end wraps to 1, while zero and negative indices
  // all give 15, so -3 becomes 15 and not the 12 that a modulo would yield.
  struct CASE {
    int index;
    int stored;
  } cases[] = {{0, 15}, {16, 1}, {-3, 15}, {7, 7}, {15, 15}, {1, 1}};
  for (const CASE& c : cases) {
    // Starts from a colour other than the expected one (2 when 1 is expected, otherwise 1), so a
    // call that stores nothing cannot pass.
    layer_attrs[5].colour = c.stored == 1 ? 2 : 1;
    EXPECT_TRUE(set_layer_color(5, c.index, false)) << c.index;
    EXPECT_EQ(layer_attrs[5].colour, c.stored) << c.index;
  }
  // The last case left colour 1 on the layer. The changes above may have raised the counter, so it
  // is cleared before the two calls that must not mark the job.
  modified_calls = 0;
  EXPECT_FALSE(set_layer_color(5, 1, true));
  EXPECT_FALSE(set_layer_color(5, 16, true)) << "16 wraps to the current 1";
  EXPECT_EQ(modified_calls, 0);
}

TEST_F(LayerOperations, SwapMovesEverythingButTheColourAndUndoSwapsBack) {
  add_levels(3, {1}, 3);
  add_levels(7, {1, 2}, 9);
  // With the trace, layer 7 differs from layer 3 in the kinds of its elements as well as in their
  // number, so a swap that forgets one kind in layer_counts is noticed.
  add_trace(0, 7, 1, d10(), 0, 0, 500, 0);
  layer_attrs[3].colour = 4;
  layer_attrs[7].colour = 11;
  layer_attrs[7].cfg.type = 12;
  layer_attrs[7].cfg.state = LAYER_VISIBLE | LAYER_NEGATIVE;
  const EL_COUNTS counts7 = layer_counts[7];
  const std::string before = dump_job();
  {
    // The inner block ends the group before undo_last is called, so one undo takes back the whole
    // swap.
    UNDO_GROUP_SCOPE undo;
    EXPECT_TRUE(layer_operation(LAYER_SWAP, 3, LAYER_SET::single(7), false));
  }
  EXPECT_EQ(status_line_text, "Swapped layer 3 with layer 7");
  EXPECT_EQ(layer_attrs[3].colour, 4);
  EXPECT_EQ(layer_attrs[7].colour, 11);
  EXPECT_EQ(layer_attrs[3].name, "L7");
  EXPECT_EQ(layer_attrs[3].cfg, (LAYER_CFG{LAYER_VISIBLE | LAYER_NEGATIVE, 9, 12}));
  EXPECT_EQ(layer_counts[3], counts7);
  EXPECT_EQ(ordinals(0, 3), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ordinals(0, 7), std::vector<int32_t>{1});
  undo_last();
  EXPECT_EQ(dump_job(), before);

  EXPECT_FALSE(swap_layers(4, 4));
  EXPECT_EQ(status_line_text, "Error 19: Null operation");
}

TEST_F(LayerOperations, SameBoardNumberAsThePreviousLayerContinuesItsLevels) {
  add_levels(4, {1}, 2);
  layer_attrs[4].cfg.state = LAYER_VISIBLE | LAYER_NEGATIVE;
  // Layer 5 begins at the even level 2. On joining the board number of layer 4, its levels 2, 3
  // become 1, 2 and the scratch bit is set, so every level keeps its polarity: level 1 of a
  // scratch layer is clear, as level 2 was before. The negative bit comes from layer 4.
  add_levels(5, {2, 3}, 1);
  EXPECT_TRUE(set_board_number(5, 2, false));
  EXPECT_EQ(ordinals(0, 5), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(layer_attrs[5].cfg.state & LAYER_SCRATCH);
  EXPECT_TRUE(layer_attrs[5].cfg.state & LAYER_NEGATIVE);

  add_levels(7, {1}, 1);  // an odd lowest level keeps its levels
  EXPECT_TRUE(set_board_number(7, 2, false));
  EXPECT_EQ(ordinals(0, 7), std::vector<int32_t>{1});
  EXPECT_FALSE(layer_attrs[7].cfg.state & LAYER_SCRATCH);
  EXPECT_FALSE(set_board_number(7, 2, false));
}

TEST_F(LayerOperations, ScratchFromTheTableJoinsThePreviousLayerButNotFromThePanel) {
  for (bool from_panel : {false, true}) {
    add_levels(4, {1}, 2);
    layer_attrs[4].colour = 3;
    add_levels(5, {1}, 6);
    layer_attrs[5].colour = 7;
    // Also clears the scratch bit set in the first pass. If it stayed, the second call would find
    // nothing to change and return 0.
    layer_attrs[5].cfg.state = LAYER_VISIBLE;
    EXPECT_EQ(set_layers_flag(LAYER_SET::single(5), true, LAYER_SCRATCH, from_panel), 1);
    EXPECT_TRUE(layer_attrs[5].cfg.state & LAYER_SCRATCH);
    // Joining from the table takes colour 3 and board number 2 from layer 4; from the panel the
    // layer keeps its own 7 and 6.
    EXPECT_EQ(layer_attrs[5].colour, from_panel ? 7 : 3) << from_panel;
    EXPECT_EQ(layer_attrs[5].cfg.bnum, from_panel ? 6 : 2) << from_panel;
  }
  EXPECT_EQ(set_layers_flag(LAYER_SET::single(5), true, LAYER_SCRATCH, false), 0) << "already set";
}

TEST_F(LayerOperations, DeletesByKindWithNamesAndUndo) {
  struct CASE {
    int command;
    bool keep_names;
    int deleted;
    const char* status;
    bool pads_left, traces_left;
  } cases[] = {
      {33109, true, 6, "Layers 2-4: 6 elements deleted", true, false},  // traces take the arcs along
      {33110, true, 3, "Layers 2-4: 3 elements deleted", false, true},
      {33066, false, 9, "Layers 2-4: 9 elements deleted", false, false},
  };
  for (const CASE& c : cases) {
    // Each layer gets one pad, one trace and one arc, nine elements in all: traces with their arcs
    // make 6, pads 3, all kinds 9.
    for (int layer = 2; layer <= 4; ++layer) {
      add_levels(layer, {1});
      add_trace(0, layer, 1, d10(), 0, 0, 100, 0);
      // add_arc_record is given no layer, level or aperture, so the bucket has to be chosen
      // immediately before it.
      find_or_create_bucket({0, layer, 1}, EL_ARC, d10());
      add_arc_record(ARC_WORDS{100, 0, -100, 0, 0, 0, 100, 3});
    }
    const std::string before = element_lines();
    int deleted = 0;
    {
      UNDO_GROUP_SCOPE undo;
      const int kind = c.command == 33109 ? DELETE_TRACES : c.command == 33110 ? DELETE_PADS : DELETE_ALL_KINDS;
      deleted = delete_elements_by_kind(LAYER_SET::from_range({2, 4}), kind, c.keep_names, true);
    }
    EXPECT_EQ(deleted, c.deleted) << c.command;
    EXPECT_EQ(status_line_text, c.status);
    EXPECT_EQ(records_of(0, EL_PAD, d10()) > 0, c.pads_left) << c.command;
    EXPECT_EQ(records_of(0, EL_TRACE, d10()) + records_of(0, EL_ARC, d10()) > 0, c.traces_left) << c.command;
    EXPECT_EQ(layer_attrs[3].name, c.keep_names ? "L3" : "");
    undo_last();
    EXPECT_EQ(element_lines(), before) << c.command;
    // The undo has just brought the elements back; without clearing them the next case would
    // delete twice as many as expected.
    clear_database(true, true);
  }
}

TEST_F(LayerOperations, ShiftLayerRangeMovesWithoutOverwritingAndRefusesTheEnds) {
  for (int layer = 4; layer <= 6; ++layer) add_levels(layer, {1});
  EXPECT_EQ(loaded_block(4).high, 6);
  // Source 4-6 and target 6-8 share layer 6, so old layer 6 has to be out of the way before old
  // layer 4 arrives there, or its data and name would be lost.
  EXPECT_TRUE(shift_layer_range({4, 6}, 2));
  EXPECT_EQ(layer_attrs[4].name, "");
  EXPECT_EQ(layer_attrs[6].name, "L4");
  EXPECT_EQ(layer_attrs[8].name, "L6");
  EXPECT_FALSE(layer_has_elements(5));
  EXPECT_TRUE(shift_layer_range({6, 8}, -5));
  EXPECT_EQ(layer_attrs[1].name, "L4");
  EXPECT_EQ(layer_attrs[3].name, "L6");
  const std::string before = dump_job();
  // Both shifts leave the range 1 to 255: 1 - 1 = 0 here and 3 + 253 = 256 below. The equal dumps
  // show that a refusal moves no layer at all.
  EXPECT_FALSE(shift_layer_range({1, 3}, -1));
  EXPECT_FALSE(shift_layer_range({1, 3}, 253));
  EXPECT_EQ(dump_job(), before);
  EXPECT_TRUE(shift_layer_range({5, 4}, 300)) << "an empty range";
}

TEST_F(LayerOperations, TransferPutsTheSourceLevelsOnTheTargetTop) {
  struct CASE {
    std::vector<int32_t> target, source;
    bool source_scratch, target_scratch;
    std::vector<int32_t> expected;
  } cases[] = {
      {{}, {3, 4}, false, false, {1, 2}},         // empty target: from 1 for an odd lowest level
      {{}, {2, 3}, false, false, {2, 3}},         // ... from 2 for an even one
      {{1, 2, 3}, {1}, false, false, {1, 2, 3}},  // same parity: onto the top level
      {{1, 2}, {1}, false, false, {1, 2, 3}},     // different parity: just above it
      {{1}, {1}, true, false, {1, 2}},            // scratch bits differ: one more
  };
  // Example: target {1, 2} and source {1} differ in parity at the joint, so the source goes to
  // level 3. In the last case level 1 would meet level 1, but the source is a scratch layer and
  // its level is clear, so it goes one higher, to 2.
  for (const CASE& c : cases) {
    for (int32_t o : c.target) add_pad(0, 9, o, d10(), 5000, o);
    for (int32_t o : c.source) add_pad(0, 2, o, d10(), 7000, o);
    layer_attrs[2].cfg.state = c.source_scratch ? LAYER_VISIBLE | LAYER_SCRATCH : LAYER_VISIBLE;
    layer_attrs[9].cfg.state = c.target_scratch ? LAYER_VISIBLE | LAYER_SCRATCH : LAYER_VISIBLE;
    EXPECT_TRUE(layer_operation(LAYER_TRANSFER, 2, LAYER_SET::single(9), false));
    EXPECT_EQ(ordinals(0, 9), c.expected);
    EXPECT_FALSE(layer_has_elements(2));
    clear_database(true, true);
  }
  EXPECT_FALSE(layer_operation(LAYER_TRANSFER, 2, LAYER_SET::single(9), false)) << "no data";
}

TEST_F(LayerOperations, TransferOfARunWidensAOneLayerRange) {
  layer_operation_hooks::ask_layer_target = answer_target;
  struct CASE {
    INT_RANGE range;
    bool done;
    int first_target;
    const char* status;
  } cases[] = {
      {{10, 10}, true, 10, "3 elements transferred to layers 10-12"},
      {{253, 253}, true, 253, "3 elements transferred to layers 253-255"},
      {{254, 254}, false, 0, "Destination range 254-256 exceeds limits"},
      {{20, 21}, false, 0, "Destination range 20-21 is too small"},
  };
  for (const CASE& c : cases) {
    for (int layer = 2; layer <= 4; ++layer) add_levels(layer, {1});
    layer_attrs[3].colour = 9;
    // A one-layer answer is only a starting point and grows to the three source layers: 253
    // becomes 253-255 and just fits, while 254 would need layer 256. A longer range is taken as it
    // stands, so 20-21 is too small.
    answer = c.range;
    const std::string before = element_lines();
    LAYER_SET done;
    {
      UNDO_GROUP_SCOPE undo;
      EXPECT_EQ(layer_table_operation(LAYER_TRANSFER, LAYER_SET::from_range({2, 4}), done), c.done);
    }
    EXPECT_EQ(status_line_text, c.status);
    // A refused transfer recorded nothing to take back, so undo is tried for the completed ones
    // alone.
    if (c.done) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(layer_attrs[c.first_target + k].name, "L" + std::to_string(2 + k));
      EXPECT_EQ(done.count(), 3);
      EXPECT_FALSE(layer_has_elements(3));
      undo_last();
      EXPECT_EQ(element_lines(), before);
    }
    undo_clear();
    clear_database(true, true);
  }
}

TEST_F(LayerOperations, TransferOntoAnOverlappingRangeKeepsEveryLayersNameWithItsData) {
  layer_operation_hooks::ask_layer_target = answer_target;
  for (int layer = 2; layer <= 4; ++layer) add_levels(layer, {1, 2});
  // Grows to 3-5, which covers the sources 3 and 4. Each of these must have left its number before
  // the layer below it lands there, or two layers' pads would mix.
  answer = {3, 3};
  LAYER_SET done;
  EXPECT_TRUE(layer_table_operation(LAYER_TRANSFER, LAYER_SET::from_range({2, 4}), done));
  EXPECT_EQ(status_line_text, "6 elements transferred to layers 3-5");
  EXPECT_FALSE(layer_has_elements(2));
  for (int layer = 3; layer <= 5; ++layer) {
    EXPECT_EQ(layer_attrs[layer].name, "L" + std::to_string(layer - 1)) << layer;
    EXPECT_EQ(ordinals(0, layer), (std::vector<int32_t>{1, 2})) << layer;
    // Counts pads over the whole table and not on this layer: three layers with two pads each,
    // none lost or doubled.
    EXPECT_EQ(records_of(0, EL_PAD, d10()), 6);
  }
  // Each layer's pads (placed at y = its old number * 1000) went one layer up.
  for (int layer = 3; layer <= 5; ++layer)
    for (const SUBLAYER* s = element_dbs[0].layers[layer].first; s; s = s->next)
      EXPECT_EQ(static_cast<const PAD_REC*>(s->first->first)->y, (layer - 1) * 1000) << layer;
}

TEST_F(LayerOperations, ReplicateRefusesAnOverlapAndCopiesOntoADisjointRange) {
  layer_operation_hooks::ask_layer_target = answer_target;
  add_levels(2, {1});
  add_levels(3, {1, 2});
  const std::string before = element_lines();
  LAYER_SET done;
  // Grows to 3-4 and so contains source layer 3. A transfer may overlap like this, but a replicate
  // has to leave its sources as they are.
  answer = {3, 3};
  EXPECT_FALSE(layer_table_operation(LAYER_REPLICATE, LAYER_SET::from_range({2, 3}), done));
  EXPECT_EQ(status_line_text, "Cannot replicate. Source and destination overlap");
  EXPECT_EQ(element_lines(), before);

  answer = {20, 20};
  {
    UNDO_GROUP_SCOPE undo;
    EXPECT_TRUE(layer_table_operation(LAYER_REPLICATE, LAYER_SET::from_range({2, 3}), done));
  }
  EXPECT_EQ(status_line_text, "3 elements replicated to layers 20-21");
  EXPECT_EQ(ordinals(0, 21), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ordinals(0, 3), (std::vector<int32_t>{1, 2})) << "the source stays";
  undo_last();
  EXPECT_EQ(element_lines(), before);

  // One source onto a range: every target gets a copy, an unnamed empty one the source's name.
  answer = {30, 32};
  EXPECT_TRUE(layer_table_operation(LAYER_REPLICATE, LAYER_SET::single(2), done));
  for (int layer = 30; layer <= 32; ++layer) EXPECT_EQ(ordinals(0, layer), std::vector<int32_t>{1}) << layer;
}

TEST_F(LayerOperations, ToggleAllFlipsEveryLayer) {
  // Layers 1 to 3 start visible without the scratch bit and the others the reverse, so the flip
  // has to work in both directions and leave the scratch bit alone.
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    layer_attrs[layer].cfg.state = layer <= 3 ? LAYER_VISIBLE : LAYER_SCRATCH;
  // -1 flips each layer's visibility; below, 0 hides all layers and 1 shows all of them.
  toggle_all_layers(-1);
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    EXPECT_EQ((layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0, layer > 3) << layer;
    EXPECT_EQ((layer_attrs[layer].cfg.state & LAYER_SCRATCH) != 0, layer > 3) << "other bits stay";
  }
  toggle_all_layers(0);
  EXPECT_EQ(count_layers_where([](int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0; }), 0);
  toggle_all_layers(1);
  EXPECT_EQ(count_layers_where([](int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0; }), 255);
}

TEST_F(LayerOperations, DestinationRangeTexts) {
  struct CASE {
    const char* text;
    bool ok;
    INT_RANGE range;
  } cases[] = {
      {"12", true, {12, 12}}, {" 3 - 7 ", true, {3, 7}}, {"7-3", false, {}}, {"256", false, {}}, {"abc", false, {}}};
  for (const CASE& c : cases) {
    INT_RANGE out;
    std::string error;
    EXPECT_EQ(parse_destination_range(c.text, out, error), c.ok) << c.text;
    // The parsed range counts only on success; a refusal is judged by its message, which starts
    // with the text exactly as typed. A reversed range such as 7-3 is refused, not turned round.
    if (c.ok) {
      EXPECT_EQ(out.low, c.range.low);
      EXPECT_EQ(out.high, c.range.high);
    } else {
      EXPECT_EQ(error, std::string(c.text) +
                           " is not a valid layer range.\nEnter a range (l or l-m)\nWhere l and m are numbers "
                           "between 1 and 255");
    }
  }
}
