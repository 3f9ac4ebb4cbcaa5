/*
 * Checks how a job's layer list becomes the stack in run.stack: which conductive layers are
 * accepted, which of them a via crosses, and which lists, flags and progress range result.
 * build_stack fills a TEST_JOB, copies its parameters into the shared run state and builds,
 * turning a refusal into its message text so that one table can hold accepted and refused stacks.
 * Because run outlives each case, it has to be reset before the next job is built. The last test
 * needs no job and checks only how a via layer's name is parsed into a span.
 */
#include <gtest/gtest.h>

#include "netlist_engine/layer_stack.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_fixture.h"
#include "netlist_engine/tests/netlist_run_test.h"
#include "platform/headless/headless_ui.h"

namespace {

struct LAYER {
  // The job layer number is not stored here: it is the entry's place in the list, counted from 1,
  // and may differ from board_number.
  int type, board_number;
  const char* name;
};

struct STACK_CASE {
  const char* what;
  std::vector<LAYER> layers;  // job layers 1, 2, ...
  uint16_t options;
  const char* message;   // null: accepted
  int via_from, via_to;  // of the first via node, when accepted
};

// Builds the stack of a job with one pad on each listed layer; returns the fatal message or "".
std::string build_stack(const std::vector<LAYER>& layers, uint16_t options, TEST_JOB& job) {
  for (size_t i = 0; i < layers.size(); ++i) {
    job.set_layer(static_cast<int>(i) + 1, layers[i].type, layers[i].board_number, layers[i].name);
    // A layer without elements enters no list of the stack, so each one needs a pad to be seen at
    // all.
    job.add_pad(static_cast<int>(i) + 1, 0, 0, 0, NO_NET);
  }
  copy_params(job.params());
  platform::headless_ui().reset();
  // The exception is checked for its code only; the text of a refusal comes from the message box.
  try {
    run.stack.build(run.params, options);
  } catch (const NET_EXCEPTION& e) {
    EXPECT_EQ(e.code, TLK_DATA_ERROR);
    const auto& boxes = platform::headless_ui().boxes();
    // With no box or several, the returned count matches no expected text, so the comparison fails
    // and shows how many there were.
    const std::string text = boxes.size() == 1 ? boxes[0].text : "(boxes: " + std::to_string(boxes.size()) + ")";
    platform::headless_ui().reset();
    return text;
  }
  return "";
}

}  // namespace

using LayerStackTest = NetlistRunTest;

TEST_F(LayerStackTest, StackChecksAndViaSpans) {
  // The messages name a via by its job layer: in "span 2-2" it is the fourth entry, hence layer 4,
  // although its board number is 20.
  const STACK_CASE cases[] = {
      {"two outer layers", {{LT_CPU, 1, ""}, {LT_CPL, 2, ""}}, 0, nullptr, 0, 0},
      {"single SIG, combined",
       {{LT_SIG, 3, ""}},
       0,
       "The lowest numbered conductive board layer\n(board layer number 3)\nis NOT of type CPU.",
       0,
       0},
      {"single SIG, individually", {{LT_SIG, 3, ""}}, TLK_OPT_INDIVIDUAL_LAYERS, nullptr, 0, 0},
      {"last not CPL",
       {{LT_CPU, 1, ""}, {LT_SIG, 2, ""}},
       0,
       "The highest numbered conductive board layer\n(board layer number 2)\nis NOT of type CPL.",
       0,
       0},
      {"named span 1-4",
       {{LT_CPU, 1, ""}, {LT_GD1, 2, ""}, {LT_PW1, 3, ""}, {LT_CPL, 4, ""}, {LT_VIA, 20, "L1-L4"}},
       0,
       nullptr,
       1,
       4},
      {"named span l2_ l3",
       {{LT_CPU, 1, ""}, {LT_GD1, 2, ""}, {LT_PW1, 3, ""}, {LT_CPL, 4, ""}, {LT_BUR, 21, "l2_ l3 buried"}},
       0,
       nullptr,
       2,
       3},
      {"span 1-4 over 1 and 4", {{LT_CPU, 1, ""}, {LT_CPL, 4, ""}, {LT_VIA, 20, "L1L4"}}, 0, nullptr, 1, 4},
      {"unnamed via between", {{LT_CPU, 1, ""}, {LT_VIA, 2, "drill"}, {LT_CPL, 3, ""}}, 0, nullptr, 1, 3},
      {"span 2-2",
       {{LT_CPU, 1, ""}, {LT_GD1, 2, ""}, {LT_CPL, 4, ""}, {LT_VIA, 20, "L2-L2"}},
       0,
       "Via layer 4 is marked as crossing from board layer\n2 to board layer 2\nBoard layer 2 does not exist in the "
       "stackup or is not a circuit layer",
       0,
       0},
      {"span to a missing layer",
       {{LT_CPU, 1, ""}, {LT_CPL, 4, ""}, {LT_VIA, 20, "L5-L7"}},
       0,
       "Via layer 3 is marked as crossing from board layer\n5 to board layer 7\nBoard layer 5 does not exist in the "
       "stackup or is not a circuit layer",
       0,
       0},
      {"mask layer numbered like a copper layer",
       {{LT_CPU, 1, ""}, {LT_GD1, 2, ""}, {LT_CPL, 3, ""}, {LT_MSU, 2, ""}, {LT_VIA, 20, "L1-L2"}},
       0,
       nullptr,
       1,
       2},
      {"unnamed via above the stack",
       {{LT_CPU, 1, ""}, {LT_CPL, 2, ""}, {LT_VID, 9, ""}},
       0,
       "Via layer 3 is not positioned properly in the layer stackup.\nIt must be preceded and followed by circuit "
       "board "
       "layers",
       0,
       0},
  };
  for (const STACK_CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole table, so each case has to clear the global state itself.
    reset_run_state();
    TEST_JOB job;
    const std::string message = build_stack(c.layers, c.options, job);
    EXPECT_EQ(message, c.message ? c.message : "");
    if (c.message || run.stack.vias.empty()) continue;
    const BOARD_NODE& via = *run.stack.vias.front();
    EXPECT_EQ(via.span_from, c.via_from);
    EXPECT_EQ(via.span_to, c.via_to);
    // Checks both directions: for a span 2-3 in a stack of 1 to 4, layers 2 and 3 must list the
    // via and layers 1 and 4 must not.
    for (const auto& node : run.stack.conductive) {
      const bool crossed = node->number >= c.via_from && node->number <= c.via_to;
      EXPECT_EQ(node->crossing_vias.contains(via.refs.front()->layer), crossed) << node->number;
    }
  }
}

TEST_F(LayerStackTest, ListsNumbersDrillTypeAndHiddenLayers) {
  TEST_JOB job;
  build_stack({{LT_CPU, 1, ""},
               {LT_PAD, 0, ""},
               {LT_DRI, 0, ""},
               {LT_PTH, 0, ""},
               {LT_MSU, 1, ""},
               {LT_SKL, 4, ""},
               {LT_SPU, 1, ""},
               {LT_CPL, 4, ""},
               {LT_GD1 + 1, 2, ""}},
              TLK_OPT_ADJACENCY, job);
  job.set_layer(10, LT_CPU, 3, "", 0);  // hidden: enters no list
  job.add_pad(10, 0, 0, 0, NO_NET);
  job.set_layer(11, LT_SIG, 3);  // empty: enters no list
  // This is a second build on the same stack without a reset, so the sizes below also require that
  // a build replaces the earlier lists.
  run.stack.build(run.params, TLK_OPT_ADJACENCY);
  ASSERT_EQ(run.stack.conductive.size(), 3u);
  // The lists follow board numbers, not job layers: job layer 9 has board number 2 and lands
  // between 1 and 4.
  EXPECT_EQ(run.stack.conductive[1]->number, 2);
  EXPECT_EQ(run.stack.conductive[1]->sequence, 2);
  EXPECT_TRUE(run.stack.conductive[1]->is_plane());
  EXPECT_EQ(run.stack.drill_type, LT_PTH);  // the higher of DRI and PTH
  EXPECT_EQ(run.stack.upper_mask.size(), 1u);
  EXPECT_EQ(run.stack.lower_mask.size(), 1u);
  EXPECT_EQ(run.stack.layer_flags, STACK_SAW_MSU | STACK_SAW_SPU_SPL);
  EXPECT_EQ(run.stack.outer_layer(true), run.stack.conductive.front().get());
  EXPECT_EQ(run.stack.outer_layer(false), run.stack.conductive.back().get());
  EXPECT_EQ(run.stack.next_conductive(run.stack.conductive[0].get()), run.stack.conductive[1].get());
  EXPECT_EQ(run.stack.previous_conductive(run.stack.conductive[0].get()), nullptr);
  // 2 x 3 + 3, the two mask lists, adjacency, the SPU layer.
  EXPECT_EQ(run.stack.progress_range, 9 + 2 + 2 + 2 + 1);
}

TEST(ViaSpanFromName, Forms) {
  struct CASE {
    const char* name;
    int from, to;  // from > to: no span
  } cases[] = {{"L1-L4", 1, 4}, {"l2 _ L3", 2, 3}, {"L1L4 vias", 1, 4}, {"L4-L1", 1, 0},
               {"L1-", 1, 0},   {"L12-L3x", 1, 0}, {"via L1-L2", 1, 0}, {"L1-L40", 1, 40}};
  for (const CASE& c : cases) {
    const VIA_SPAN span = via_span_from_name(c.name);
    // A name without a span is entered as 1, 0, so from <= to doubles as the expected validity.
    EXPECT_EQ(span.is_valid(), c.from <= c.to) << c.name;
    if (span.is_valid()) {
      EXPECT_EQ(span.from * 1000 + span.to, c.from * 1000 + c.to) << c.name;
    }
  }
}
