#include "model/selection_filter.h"

#include <gtest/gtest.h>

#include "model/nets.h"
#include "model/tests/model_test_support.h"
#include "utility/messages.h"

namespace {

class SelectionFilter : public JobTest {
 protected:
  void TearDown() override {
    JobTest::TearDown();
    selection_filter.restore_defaults();
  }
};

EL_HANDLE element(uint8_t type, int32_t net = NO_NET) {
  EL_HANDLE h(type);
  h.net = net;
  h.ordinal = 1;
  return h;
}

TEST_F(SelectionFilter, NetTextParsing) {
  struct CASE {
    const char* text;
    int32_t net;
    int32_t flags;
    const char* shown;
  };
  net_names.store("GND", -10);
  const CASE cases[] = {
      {"S/C", NET_SEVERAL, NET_FLAG_SHORT, "S/C"},
      {"12 N/C", 12, NET_FLAG_NO_CONNECTION, "12 N/C"},
      {"33554431", 33554431, 0, "33554431"},
      {"GND", -10, 0, "GND"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    set_current_net_text(true, text, false);
    EXPECT_EQ(net_of_word(selection_filter.net), c.net);
    EXPECT_EQ(selection_filter.net & 0x3F, c.flags);
    EXPECT_EQ(text, c.shown);
  }
  // 2^25 is no net number: it is looked up as a name, which does not exist.
  std::string text = "33554432";
  set_current_net_text(true, text, false);
  EXPECT_EQ(net_of_word(selection_filter.net), NET_NONE);
}

TEST_F(SelectionFilter, NetCriterion) {
  selection_filter.all_nets = 0;
  std::string text = "S/C";
  set_current_net_text(true, text, false);
  EXPECT_TRUE(selection_filter.accepts(element(EL_PAD, net_word_of(7, NET_FLAG_SHORT))));
  EXPECT_FALSE(selection_filter.accepts(element(EL_PAD, net_word_of(7))));
  text = "12 N/C";
  set_current_net_text(true, text, false);
  EXPECT_TRUE(selection_filter.accepts(element(EL_PAD, net_word_of(12))));
  EXPECT_FALSE(selection_filter.accepts(element(EL_PAD, net_word_of(13, NET_FLAG_NO_CONNECTION))));
}

TEST_F(SelectionFilter, EveryTypeRow) {
  const uint32_t round = round_aperture(10, 1000);
  set_dcode_shape(11, APERTURE_SHAPE(SHAPE_SQUARE, 1000));
  const uint32_t square = dcode_index(11);
  auto trace = [&](int32_t dx, int32_t dy) {
    EL_HANDLE h = element(EL_TRACE);
    h.aperture = round;
    h.x2 = dx, h.y2 = dy;
    return h;
  };
  EL_HANDLE pad = element(EL_PAD, net_word_of(3, NET_FLAG_END_POINT));
  pad.aperture = square;
  EL_HANDLE mid_pad = element(EL_PAD, net_word_of(3));
  mid_pad.aperture = round;
  EL_HANDLE arc = element(EL_ARC);
  arc.aperture = round;
  EL_HANDLE scratch = element(EL_POLYGON);
  scratch.ordinal = 2;
  const EL_HANDLE samples[] = {pad,          mid_pad,     trace(0, 0), trace(5, 0),         trace(0, 5),
                               trace(5, -5), trace(5, 3), arc,         element(EL_POLYGON), scratch};
  // One string per row: '1' where the sample passes.
  const std::pair<const char*, const char*> rows[] = {
      {"Any", "1111111111"},
      {"Pads", "1100000000"},
      {"Traces", "0011111100"},
      {"Arcs", "0000000100"},
      {"Polygons", "0000000011"},
      {"Text", "0000000000"},
      {"Routing Paths", "0000000000"},
      {"Paint Elements", "1111111110"},
      {"Scratch Elements", "0000000001"},
      {"Orthogonals", "0011110000"},
      {"Verticals", "0010100000"},
      {"Horizontals", "0011000000"},
      {"45-Degree", "0010010000"},
      {"Non-Orthogonals", "0000001000"},
      {"Shape C", "0111111100"},
      {"Shape S", "1000000000"},
      {"Net Midpoints", "0100000000"},
      {"Net Endpoints", "1000000000"},
  };
  for (const auto& [name, expected] : rows) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(selection_filter.set_element_type_named(name, true));
    EXPECT_STREQ(selection_filter.element_type_name(), name);
    std::string got;
    for (const EL_HANDLE& h : samples) got += selection_filter.accepts(h) ? '1' : '0';
    EXPECT_EQ(got, expected);
  }
  int rows_in_table = 0;
  while (element_type_table[rows_in_table].name) ++rows_in_table;
  EXPECT_EQ(rows_in_table, 36);
  selection_filter.set_element_type(0, false);
}

TEST_F(SelectionFilter, DescriptionAndState) {
  selection_filter.all_layers = 1;
  std::string text;
  selection_filter.description(text);
  EXPECT_EQ(text, "");
  selection_filter.all_layers = 0;
  selection_filter.all_dcodes = 0;
  selection_filter.dcode = 12;
  selection_filter.set_element_type_named("pad", true);
  selection_filter.description(text);
  EXPECT_EQ(text, "Only L1, Only D12, Only Pads");
  EXPECT_FALSE(selection_filter.set_layer(0, false));
  EXPECT_FALSE(selection_filter.set_layer(1, false));
  EXPECT_TRUE(selection_filter.set_layer(4, false));
  install_selection_filter();
  // "Clearing database" keeps the row and the flags, makes layer 1 and D10 current.
  clear_database(true, false);
  EXPECT_EQ(selection_filter.layer, 1);
  EXPECT_EQ(selection_filter.dcode, 10);
  EXPECT_EQ(selection_filter.type_row, 1);
  EXPECT_EQ(selection_filter.all_dcodes, 0);
  EXPECT_EQ(selection_filter.last_type_row, 0);
  EXPECT_TRUE(point_kind_shown(15));
  EXPECT_FALSE(point_kind_shown(16));
  selection_filter.restore_defaults();
}

TEST_F(SelectionFilter, InsertLayersKeepOnlyVisibleOnes) {
  set_insert_layers("3-4");
  for (int l : {3, 4}) set_layer_state_bits(l, false, LAYER_VISIBLE);
  int first = 0;
  EXPECT_FALSE(insert_layer_set().next(first));
  set_layer_state_bits(4, true, LAYER_VISIBLE);
  EXPECT_TRUE(insert_layer_set().contains(4));
  set_insert_layers(nullptr);
  set_layer_state_bits(3, true, LAYER_VISIBLE);
}

}  // namespace
