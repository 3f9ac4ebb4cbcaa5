// Separating, combining, compacting and raising polarity levels on small jobs: where the levels and
// the layer attributes go, the status texts and menu texts, the refusals, and undo giving the job
// back.

#include "edit/layer_polarity.h"
#include "edit/layer_moves.h"
#include "edit/tests/edit_test_support.h"
#include "utility/messages.h"

namespace {

uint32_t d10() { return round_aperture(10, 100); }

// A layer with one pad per level at the given ordinals, named after the layer, on the board layer.
void add_levels(int layer, std::initializer_list<int32_t> levels, uint8_t board_layer = 1) {
  int x = 0;
  for (int32_t ordinal : levels) add_pad(0, layer, ordinal, d10(), x += 1000, layer * 1000);
  layer_attrs[layer].name = "L" + std::to_string(layer);
  layer_attrs[layer].cfg.bnum = board_layer;
}

}  // namespace

using LayerPolarity = EditTest;

TEST_F(LayerPolarity, SeparateMakesOneLayerPerPolarityRun) {
  add_levels(1, {1});
  add_levels(2, {1, 2, 3});
  add_levels(3, {1});
  const std::string before = dump_job();
  EXPECT_EQ(count_polarity_switches(2), 2);
  EXPECT_EQ(separate_menu_text(2), "&Separate Layer 2 Into 2-4");
  EXPECT_EQ(separate_layer_command(2), 3);
  EXPECT_EQ(status_line_text, "Layer 2 separated into 2-4");
  for (int layer = 2; layer <= 4; ++layer) {
    EXPECT_EQ(ordinals(0, layer), std::vector<int32_t>{1}) << layer;
    EXPECT_EQ(layer_attrs[layer].name, "L2");
    // Only the middle (clear) run is a scratch layer.
    EXPECT_EQ((layer_attrs[layer].cfg.state & LAYER_SCRATCH) != 0, layer == 3) << layer;
  }
  EXPECT_EQ(layer_attrs[5].name, "L3");
  EXPECT_TRUE(element_dbs[0].layers[5].has_sublayers());
  undo_last();
  EXPECT_EQ(dump_job(), before);
}

TEST_F(LayerPolarity, SeparateMovesTheLayersAboveUpWithTheirAttributes) {
  for (int layer = 1; layer <= 10; ++layer) add_levels(layer, {1});
  add_levels(4, {2, 3});  // layer 4: 1, 2, 3: two switches
  layer_attrs[7].colour = 5;
  EXPECT_EQ(separate_layer_command(4), 3);
  for (int old_layer = 5; old_layer <= 10; ++old_layer)
    EXPECT_EQ(layer_attrs[old_layer + 2].name, "L" + std::to_string(old_layer));
  EXPECT_EQ(layer_attrs[9].colour, 5);
  EXPECT_EQ(element_dbs[0].highest, 12);
}

TEST_F(LayerPolarity, SeparateNormalisesALayerStartingWithAClearLevel) {
  add_levels(1, {2, 4});
  EXPECT_EQ(separate_menu_text(1), "&Extract Inner Scratch In Layer 1");
  EXPECT_EQ(separate_layer_command(1), 1);
  EXPECT_EQ(status_line_text, "Normalized layer 1. It is now a scratch layer.");
  EXPECT_EQ(ordinals(0, 1), std::vector<int32_t>{1});
  EXPECT_TRUE(layer_attrs[1].cfg.state & LAYER_SCRATCH);
}

TEST_F(LayerPolarity, SeparateRefusesWhenTheLayersRunOut) {
  add_levels(250, {1, 2, 3, 4, 5, 6, 7});
  const std::string before = dump_job();
  EXPECT_EQ(separate_layer_command(250), -1);
  EXPECT_NE(status_line_text.find("Layer 250 has 6 polarity switches."), std::string::npos);
  EXPECT_EQ(dump_job(), before);
  EXPECT_FALSE(separate_all_command());
  EXPECT_NE(status_line_text.find("This operation requires more than 255 layers"), std::string::npos);
  EXPECT_EQ(dump_job(), before);
}

TEST_F(LayerPolarity, CombineStacksTheRunAndClosesTheGap) {
  add_levels(1, {1});
  add_levels(2, {1});
  add_levels(3, {2});
  layer_attrs[3].cfg.state |= LAYER_SCRATCH;  // level 2 of a scratch layer is dark
  add_levels(4, {1, 2}, 7);
  add_levels(5, {1}, 7);
  const std::string before = dump_job();
  EXPECT_EQ(combine_menu_text(2), "&Combine Layers 1-3");
  EXPECT_EQ(combine_layer_command(2), 3);
  EXPECT_EQ(status_line_text, "Layers 1-3 combined into layer 1");
  // Dark, dark, dark: one level.
  EXPECT_EQ(ordinals(0, 1), std::vector<int32_t>{1});
  EXPECT_EQ(layer_attrs[2].name, "L4");
  EXPECT_EQ(ordinals(0, 2), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(layer_attrs[3].name, "L5");
  EXPECT_EQ(element_dbs[0].highest, 3);
  undo_last();
  EXPECT_EQ(dump_job(), before);
}

TEST_F(LayerPolarity, CombineAllThenUndoGivesTheJobBack) {
  add_levels(1, {1, 2});
  add_levels(2, {1});
  add_levels(4, {1}, 2);
  add_levels(5, {2, 3}, 2);
  const std::string before = dump_job();
  EXPECT_TRUE(combine_all_enabled());
  EXPECT_TRUE(combine_all_command());
  EXPECT_EQ(status_line_text, "Combined: 1-2, 4-5");
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(ordinals(0, 3), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(element_dbs[0].layers[4].has_sublayers());
  undo_last();
  EXPECT_EQ(dump_job(), before);
}

TEST_F(LayerPolarity, CombineAsksBeforeLeavingAHiddenLayerOut) {
  add_levels(3, {1});
  add_levels(4, {1});
  add_levels(5, {1});
  layer_attrs[4].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
  int hidden = 0;
  const LAYER_RANGE run = layer_run(3, &hidden);
  EXPECT_EQ(run.first, 3);
  EXPECT_EQ(run.last, 3);
  EXPECT_EQ(hidden, 4);
  EXPECT_EQ(layer_run(4, nullptr).last, 5);
  EXPECT_EQ(layer_run(9, nullptr).first, 0x7FFFFFFF);
}

TEST_F(LayerPolarity, CompactRemovesEmptyLayersBelowTheHighest) {
  add_levels(1, {1});
  add_levels(3, {1});
  add_levels(5, {1, 2});
  layer_attrs[2].name = "empty";
  EXPECT_TRUE(compact_enabled());
  EXPECT_EQ(compact_command(), 2);
  EXPECT_EQ(status_line_text, "2 layers compacted");
  EXPECT_EQ(layer_attrs[2].name, "L3");
  EXPECT_EQ(layer_attrs[3].name, "L5");
  EXPECT_EQ(ordinals(0, 3), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(highest_used_layer(), 3);
  EXPECT_FALSE(compact_enabled());
}

TEST_F(LayerPolarity, RaiseToTopPutsTheSelectionAboveAndUndoes) {
  add_levels(1, {1, 2, 3});
  add_pad(1, 1, 1, d10(), 0, 0);
  add_pad(1, 1, 2, d10(), 0, 0);
  add_pad(1, 1, 4, d10(), 0, 0);
  const std::string before = dump_job();
  EXPECT_TRUE(raise_to_top_enabled());
  EXPECT_TRUE(raise_to_top_command());
  // Dark joins the top dark level 3, clear ones share level 4.
  EXPECT_EQ(ordinals(1, 1), (std::vector<int32_t>{3, 4}));
  EXPECT_FALSE(raise_to_top_enabled());
  undo_last();
  EXPECT_EQ(dump_job(), before);
}

TEST_F(LayerPolarity, ToggleLevelParityKeepsEveryPolarity) {
  add_levels(1, {2, 3});
  toggle_level_parity(1);
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(element_dbs[0].layers[1].first->is_clear());
  EXPECT_FALSE(element_dbs[0].layers[1].last->is_clear());
}

TEST_F(LayerPolarity, ExposeScratchPutsADarkRectangleUnderAClearBottom) {
  add_levels(1, {2, 3});
  add_levels(2, {1});
  const std::string before = dump_job();
  EXPECT_FALSE(expose_scratch_enabled(2));
  EXPECT_FALSE(expose_scratch_command(2));
  EXPECT_TRUE(expose_scratch_enabled(1));
  EXPECT_TRUE(expose_scratch_command(1));
  EXPECT_EQ(status_line_text, "Exposed layer 1");
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2, 3}));
  const EL_BUCKET* rectangle = element_dbs[0].layers[1].first->first;
  ASSERT_NE(rectangle, nullptr);
  EXPECT_EQ(rectangle->type, EL_POLYGON);
  // The pad of level 2 at (1000, 1000), 100 across, and 10000 beyond.
  EXPECT_EQ(rectangle->box.xmin, 1000 - 50 - 10000);
  EXPECT_EQ(rectangle->box.ymax, 1000 + 50 + 10000);
  undo_last();
  EXPECT_EQ(dump_job(), before);
}

TEST_F(LayerPolarity, ConvertNegativeFlipsEveryLevelOverABoundaryAndUndoes) {
  add_levels(1, {1, 2});
  add_levels(2, {1});
  add_levels(3, {1});
  layer_attrs[1].cfg.state |= LAYER_NEGATIVE;
  layer_attrs[3].cfg.state |= LAYER_NEGATIVE;
  const std::string before = dump_job();
  EXPECT_FALSE(convert_negative_to_positive(LAYER_SET::single(2)));
  EXPECT_EQ(status_line_text, "There are no negative layers to process");
  const lRECT default_frame = job_display.frame;
  job_display.frame = {-5000, -5000, 5000, 2500};
  EXPECT_TRUE(convert_negative_to_positive(LAYER_SET::from_text("1-3")));
  EXPECT_EQ(status_line_text, "Layers 1, 3 converted to positive");
  for (int layer : {1, 3}) EXPECT_FALSE(layer_attrs[layer].cfg.state & LAYER_NEGATIVE) << layer;
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(ordinals(0, 2), std::vector<int32_t>{1});
  // Layer 1 lies inside the frame: the frame is its boundary; layer 3 reaches out: its box grown.
  EXPECT_EQ(element_dbs[0].layers[1].first->first->box, job_display.frame);
  EXPECT_EQ(element_dbs[0].layers[3].first->first->box.ymax, 3000 + 50 + 1000);
  job_display.frame = default_frame;
  undo_last();
  EXPECT_EQ(dump_job(), before);
}

// A negative plane drawn as an outline with a cut-out and a clearance pad inside: the image was dark
// around the outline as far as the job frame, so the frame is the boundary, not the outline, and the
// picture stays; the job is marked changed with a redraw; from a job with the pad selected.
TEST_F(LayerPolarity, ConvertNegativeKeepsTheImageAroundTheLayersOutlineAndMarksTheJobChanged) {
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* plane = box_group(0, 0, 10000, 8000);
  plane->add_hole(make_poly({{2000, 2000}, {2000, 6000}, {8000, 6000}, {8000, 2000}}));
  add_polygon_record(plane);
  add_pad(1, 1, 1, d10(), 5000, 4000);
  update_highest_layers(0x3);
  layer_attrs[1].cfg.state |= LAYER_NEGATIVE;
  const lRECT default_frame = job_display.frame;
  job_display.frame = {-5000, -5000, 15000, 13000};
  const std::string before = dump_job();
  static int changes;
  changes = 0;
  model_hooks::job_changed = [](bool layers, bool redraw) { changes += layers && redraw ? 1 : 100; };

  EXPECT_TRUE(convert_negative_to_positive(LAYER_SET::single(1)));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ordinals(0, 1), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ordinals(1, 1), std::vector<int32_t>{2});
  const EL_BUCKET* boundary = element_dbs[0].layers[1].first->first;
  ASSERT_EQ(boundary->type, EL_POLYGON);
  ASSERT_EQ(boundary->first->next, nullptr);
  const lPOLYGROUP& group = static_cast<const POLY_REC*>(boundary->first)->group;
  EXPECT_EQ(group.polygons->next, nullptr);
  EXPECT_EQ(boundary->box, job_display.frame) << "the frame the negative image was dark in, not the outline";
  // Beside the outline the picture was dark and stays dark: the boundary paints it, nothing scratches.
  EXPECT_TRUE(group.contains_point(-1000, 4000));
  job_display.frame = default_frame;

  undo_last();
  EXPECT_EQ(dump_job(), before);
}
