// Layer attributes, type codes, spans, texts, configuration texts and layer sets.

#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"
#include "utility/testing/layer_list_texts.h"

using Layers = JobTest;

// Each code from 0 to LAYER_TYPE_MAX is turned into its name and read back, so two codes can't
// share a name. Code 146 is already past the end and gives an empty name.
TEST_F(Layers, TypeNamesReadBackToTheirCodes) {
  for (int code = 0; code <= LAYER_TYPE_MAX; ++code) {
    std::string name = LayerTypeName(code);
    ASSERT_FALSE(name.empty()) << code;
    EXPECT_EQ(LayerTypeFromName(name.c_str()), code) << name;
  }
  EXPECT_EQ(LayerTypeName(146), "");
  EXPECT_EQ(LayerTypeName(LAYER_TYPE_NONE), "");
  std::vector<std::string> list;
  layer_type_list(list);
  EXPECT_EQ(list.size(), 146u);  // every code once
  // A position in this list must not be taken for a code: Gs1 reads as code 18 in the next test,
  // while entry 18 here is PW1.
  EXPECT_EQ(list[18], "PW1");
}

// Case doesn't matter, and Ptx is enough for PTH (135). For the P numbers the code is 35 plus the
// number, with or without a leading zero: P7 and P07 give 42, P99 gives 134. P00 and P100 are out
// of range and give -1.
TEST_F(Layers, TypeFromNameByItsFirstLetters) {
  const std::pair<const char*, int> cases[] = {{"gd2", 14},  {"P7", 42},     {"P07", 42},  {"PTH", 135}, {"PLA", 144},
                                               {"Ptx", 135}, {"Plane", 144}, {"GD6", -1},  {"P00", -1},  {"P100", -1},
                                               {"sig", 0},   {"a", -1},      {"ROU", 139}, {"ps5", 32},  {"GX1", -1},
                                               {"XYZ", -1},  {"P99", 134},   {"Gs1", 18},  {"", -1}};
  for (const auto& [name, code] : cases) EXPECT_EQ(LayerTypeFromName(name), code) << name;
}

TEST_F(Layers, NamesAndTexts) {
  EXPECT_EQ(layer_name(0), "<Invalid>");
  EXPECT_EQ(layer_name(5), "<Unnamed>");
  layer_attrs[5].set_name("C:\\jobs\\top.gbr");
  EXPECT_EQ(layer_name(5), "top.gbr");
  EXPECT_EQ(layer_label(5), "\"top.gbr\"");
  EXPECT_EQ(layer_label(6), "6");
  layer_attrs[6].set_name("inner.gbr");
  // The values are state bits, board number and type. In the full text type 5 shows as CPU, the
  // negative and scratch bits as N and S, and board number 2 as B2; the visible bit adds no
  // letter.
  layer_attrs[6].cfg = {LAYER_VISIBLE | LAYER_NEGATIVE | LAYER_SCRATCH, 2, 5};
  std::string full = layer_full_text(6, 25);
  EXPECT_EQ(full, "inner.gbr (CPU) NS B2");
  EXPECT_EQ(layer_type_and_name(6), "(CPU)   inner.gbr");
  EXPECT_EQ(layer_list_text(0, 1), "Same");
  EXPECT_EQ(layer_list_text(6, 3), "  6) (CPU)   inner.gbr");
  // Naming a signal layer *.dri makes it the drill layer; a via layer stays a via layer.
  layer_attrs[7].set_name("holes.dri");
  EXPECT_EQ(layer_attrs[7].cfg.type, 2);
  layer_attrs[8].cfg.type = 3;
  layer_attrs[8].set_name("holes.DRI");
  EXPECT_EQ(layer_attrs[8].cfg.type, 3);
  layer_attrs[8].set_colour(16);
  EXPECT_EQ(layer_attrs[8].colour, 1);
}

TEST_F(Layers, ConfigurationTextsRoundTripAndReadByAbbreviation) {
  LAYER_ATTR a;
  a.name = "odd\x01name";  // holds the separator: written in parentheses
  a.colour = 7;
  a.cfg = {0x0B, 4, 140};
  LAYER_ATTR b;
  b.from_text(a.to_text());
  EXPECT_EQ(b.name, a.name);
  EXPECT_EQ(b.colour, 7);
  EXPECT_EQ(b.cfg, a.cfg);

  // Keys that are not in the text go back to their defaults, the unknown key zz is skipped, and
  // type 200 becomes LAYER_TYPE_NONE. The literal is split before cfg because \x01 followed by c
  // and f would be read as one longer hex escape.
  b.from_text(
      "c=5\x01zz=1\x01"
      "cfg=t=200\x02s=3");
  EXPECT_EQ(b.colour, 5);  // "c" is "color", the first key beginning with c
  EXPECT_EQ(b.name, "");
  EXPECT_EQ(b.cfg.type, LAYER_TYPE_NONE);
  EXPECT_EQ(b.cfg.state, 3);
  EXPECT_EQ(b.cfg.bnum, 0);
  // A colour out of range falls back to 1, as it does in set_colour.
  b.from_text("color=40");
  EXPECT_EQ(b.colour, 1);
}

TEST_F(Layers, DrillSpansInLayerNames) {
  layer_attrs[3].cfg.type = 3;  // VIA
  layer_attrs[3].name = "L1-L4 via.drl";
  LAYER_SPAN s = layer_span(3);
  EXPECT_TRUE(s.is_valid());
  EXPECT_EQ(s.first, 1);
  EXPECT_EQ(s.second, 4);
  EXPECT_EQ(layer_display_name(3), "via.drl");
  layer_attrs[3].name = "via.drl";
  EXPECT_FALSE(layer_span(3).is_valid());
  layer_attrs[4].name = "L1L4";  // not a span type
  EXPECT_FALSE(layer_span(4).is_valid());

  std::string name = "L2L3 inner";
  EXPECT_TRUE(set_span_prefix(name, 1, 4));
  EXPECT_EQ(name, "L1L4 inner");
  EXPECT_FALSE(set_span_prefix(name, 4, 4));
  // The prefix takes in leading blanks, a small l and the separators between the numbers: 2
  // blanks, l12, 4 separators and L3 make 11, and the x is left over.
  EXPECT_EQ(span_prefix_length("  l12 _- L3x"), 11);
  EXPECT_EQ(span_prefix_length("L-1L3"), -1);
}

TEST_F(Layers, NumbersPresenceAndRanges) {
  for (int bad : {0, 256}) {
    EXPECT_FALSE(check_layer_number(bad));
    EXPECT_EQ(last_error_number, 158);
    last_error_number = 0;
  }
  EXPECT_TRUE(check_layer_number(255));
  platform::headless_ui().reset();

  uint32_t ap = round_aperture(10, 100);
  add_pad(0, 1, 1, ap, 0, 0);
  // A pad in database 3 alone makes layer 2 count as occupied, so the first empty layer is 3. It
  // doesn't raise the highest used layer, which stays 1.
  add_pad(3, 2, 1, ap, 0, 0);
  EXPECT_TRUE(layer_has_elements(2));  // staging counts
  EXPECT_EQ(first_empty_layer(1), 3);
  EXPECT_EQ(first_empty_layer(300), 255);
  EXPECT_EQ(highest_used_layer(), 1);

  LAYER_RANGE r;
  EXPECT_TRUE(parse_layer_range(r, " 3 - 7 "));
  EXPECT_EQ(r.first, 3);
  EXPECT_EQ(r.last, 7);
  EXPECT_TRUE(parse_layer_range(r, "al"));
  EXPECT_EQ(r.last, 1);
  EXPECT_FALSE(parse_layer_range(r, "7-3"));
  EXPECT_FALSE(parse_layer_range(r, "1-256"));

  LAYER_SET set;
  EXPECT_FALSE(layer_set_from_text(set, "1-3, x"));
  EXPECT_FALSE(set.any());
  // Alone, All means the 255 possible layers. As one piece among others it stops at the highest
  // used layer, so the next text gives just layer 1.
  EXPECT_TRUE(layer_set_from_text(set, "a"));
  EXPECT_EQ(set.count(), 255);
  EXPECT_TRUE(layer_set_from_text(set, "1, al"));
  EXPECT_EQ(layer_set_text(set, true), "Layer 1") << "an All piece stands for the layers up to the highest used";
  layer_set_from_text(set, "2, 5-6");
  EXPECT_EQ(layer_set_text(set, true), "Layers 2, 5-6");
  layer_set_from_text(set, "9");
  EXPECT_EQ(layer_set_text(set, false), "layer 9");
  EXPECT_EQ(layer_set_text(LAYER_SET(false), true), "No layers");
}

// The job's readers of layer lists and ranges take a text whole or not at all.
TEST_F(Layers, ListAndRangeTextsReadWhole) {
  for (const LAYER_LIST_TEXT& t : layer_list_texts) {
    SCOPED_TRACE(t.text);
    // Layer 9 is put in beforehand to show whether a text replaces the old contents. Members are
    // compared for refused texts too, so a row also lists what is left after an error.
    LAYER_SET set = LAYER_SET::single(9);
    LAYER_TEXT_ERROR why;
    EXPECT_EQ(layer_set_from_text(set, t.text, &why), t.error == 0);
    EXPECT_EQ(why.number, t.error);
    std::vector<int> members;
    set.for_each_layer([&](int l) { members.push_back(l); });
    EXPECT_EQ(members, t.layers);
    LAYER_RANGE range{9, 9};
    EXPECT_EQ(parse_layer_range(range, t.text), t.one_range);
    const std::vector<int> ends =
        t.one_range ? std::vector<int>{t.layers.front(), t.layers.back()} : std::vector<int>{9, 9};
    EXPECT_EQ(std::vector<int>({range.first, range.last}), ends) << "a refused range leaves the old one";
  }
}

TEST_F(Layers, DrillLayersThroughABoardLayer) {
  uint32_t ap = round_aperture(10, 100);
  // A drill layer is matched by the span in its name or, without a span, by its board number. The
  // layer of type 2 with board number 3 is left out of both results.
  const struct {
    int layer;
    uint8_t type;
    const char* name;
    uint8_t bnum;
  } layers[] = {{10, 3, "L1L4 vias", 0}, {11, 137, "L5L6 blind", 0}, {12, 138, "buried", 7}, {13, 2, "drill", 3}};
  for (const auto& l : layers) {
    layer_attrs[l.layer].cfg.type = l.type;
    layer_attrs[l.layer].name = l.name;
    layer_attrs[l.layer].cfg.bnum = l.bnum;
    add_pad(0, l.layer, 1, ap, 0, 0);
  }
  LAYER_SET out;
  // Layer 3 lies within L1L4, which gives layer 10, and the last argument adds layer 20. The
  // second call passes 0 and adds nothing, and its result replaces the old one.
  drill_layers_through(out, 3, 20);
  std::string text;
  EXPECT_EQ(out.text(text), "10, 20");
  drill_layers_through(out, 6, 0);
  EXPECT_EQ(out.text(text), "11-12");  // the span 5-6, and bnum 7 = 6 + 1 without a span
}

// The outer layers of a stack: CPU and CPL wherever they stand; without them the SIG layers at the
// ends of the stack by board number (a plane or an empty layer beyond them does not count, a plane
// at an end is no signal layer).
TEST_F(Layers, OuterBoardLayersAreTheEndsOfTheStack) {
  // In the last case the plane (type 13) is the bottom end of the stack, so layer 2 is an inner
  // layer and only layer 1 is left.
  const struct {
    const char* what;
    std::vector<uint8_t> types;  // layers 1.. in this order, board numbers as their layer numbers
    std::string outer;
  } cases[] = {
      {"CPU SIG SIG CPL", {5, 0, 0, 6}, "1, 4"}, {"CPL first", {6, 0, 0, 5}, "1, 4"},
      {"four SIG", {0, 0, 0, 0}, "1, 4"},        {"one SIG", {0}, "1"},
      {"CPU and SIG below", {5, 0, 0}, "1, 3"},  {"plane at the bottom", {0, 0, 13}, "1"},
  };
  const uint32_t ap = round_aperture(10, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int layer = 1; layer <= int(c.types.size()); ++layer) {
      layer_attrs[layer].cfg.type = c.types[layer - 1];
      add_pad(0, layer, 1, ap, 0, 0);
    }
    layer_attrs[9].cfg.type = 0;  // a signal layer without elements: not part of the stack
    LAYER_SET outer([](int layer) { return is_outer_board_layer(layer); });
    std::string text;
    EXPECT_EQ(outer.text(text), c.outer);
    // The cases differ in length, so elements and attributes both have to go before the next,
    // perhaps shorter, stack is built.
    clear_database(true, false);
    for (int layer = 1; layer <= 9; ++layer) reset_layer_attr(layer);
  }
}

TEST_F(Layers, ShownLayerRangeSkipsHiddenEnds) {
  uint32_t ap = round_aperture(10, 100);
  add_pad(0, 6, 1, ap, 0, 0);
  // Layer 6 is the highest with elements. With 1 and 6 hidden the ends move inward to 2 and 5,
  // although those layers are empty.
  set_layer_state_bits(1, false, LAYER_VISIBLE);
  set_layer_state_bits(6, false, LAYER_VISIBLE);
  set_shown_layer_range();
  EXPECT_EQ(shown_layer_range.first, 2);
  EXPECT_EQ(shown_layer_range.last, 5);
  shown_layer_range = {};
  EXPECT_EQ(mark_layers(LAYER_SET([](int l) { return l % 50 == 0; }, 0)), 5);
  EXPECT_TRUE(is_marked(100));
  EXPECT_FALSE(is_marked(101));
}
