// Text commands: annotation numbers, the dimension's orientation and shape, Change Text with its
// field bits and dialog values, Ungroup, grouping as text, and the location annotation.

#include "model/text_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/commit.h"
#include "model/model_hooks.h"
#include "model/settings_block.h"
#include "model/stroke_text.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/text_units.h"

namespace {

std::string status_line() { return status_line_text; }

// Fixture for the text commands. Its helpers build text blocks directly in table 1, which holds
// the selected elements, and count what a command leaves there, so most tests need no real
// selection step.
class TextCommandsTest : public JobTest {
 protected:
  // Layer 1 becomes the only insertion layer. The location and dimension tests depend on this,
  // because they look for what was inserted on layer 1 of table 0 alone.
  void SetUp() override {
    model_hooks::insertion_layers = [](LAYER_SET& out) {
      out = LAYER_SET(false);
      out.set(1, true);
    };
  }
  // The text defaults, the dialog function, the settings and the model hooks are globals that
  // tests overwrite. They go back here so that no test inherits a scripted dialog or an option
  // bit; the dialog left in place returns false, as if cancelled.
  void TearDown() override {
    text_defaults = TEXT_DEFAULTS();
    run_text_entry_dialog = [](TEXT_CHANGE*) { return false; };
    settings_block.reset_defaults();
    model_hooks::reset_all();
    JobTest::TearDown();
  }

  // A selected text block on the layer, stroked.
  static TEXT_BLOCK* selected_text(int layer, const char* font, const char* text, int32_t height, int32_t dcode) {
    TEXT_BLOCK* t = make_text_group(target_sublayer(1, layer, 1), round_aperture(dcode, 1000));
    t->spec.font = font, t->spec.text = text, t->spec.height = height;
    // Each layer gets its own origin, 1000, 2000 or 3000 for layers 1 to 3, so a test can tell
    // whether a change left the block where it was.
    t->spec.origin_x = 1000 * layer;
    EXPECT_TRUE(t->stroke());
    // The helpers below loop only up to the highest layer. Without raising it, a block on a new
    // layer would not be found by them.
    if (layer > element_dbs[1].highest) element_dbs[1].highest = layer;
    return t;
  }

  // Blocks come out by ascending layer, then in chain order within a layer, and tests index the
  // result on that basis. The pointers lead into the database, so the list is fetched again after
  // a command or an undo.
  static std::vector<TEXT_BLOCK*> selected_blocks() {
    std::vector<TEXT_BLOCK*> out;
    for (int layer = 1; layer <= element_dbs[1].highest; ++layer)
      for (SUBLAYER* s = element_dbs[1].layers[layer].first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next)
          if (b->type == EL_GROUP) out.push_back(b->text_block());
    return out;
  }

  // Counts the records inside the blocks, which selected_records does not reach because it looks
  // only at buckets directly on a level. A stroke therefore shows up in one count or the other,
  // and ungrouping moves it between them.
  static int strokes_in_blocks() {
    int n = 0;
    for (TEXT_BLOCK* t : selected_blocks())
      for (EL_BUCKET* b = t->first; b; b = b->next)
        for (EL_REC* r = b->first; r; r = r->next) ++n;
    return n;
  }

  static int selected_records(uint8_t type) {
    int n = 0;
    for (int layer = 1; layer <= element_dbs[1].highest; ++layer)
      for (SUBLAYER* s = element_dbs[1].layers[layer].first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next)
          if (b->type == type)
            for (EL_REC* r = b->first; r; r = r->next) ++n;
    return n;
  }
};

}  // namespace

TEST_F(TextCommandsTest, AnnotationNumbers) {
  struct CASE {
    double inches;
    bool exact;
    const char* text;
  };
  settings_block.word(SB_ANNOTATION_DECIMALS) = 3;
  // Values are in inches and are scaled to database units of a millionth of an inch. With three
  // decimals 1.25 gives "1.250", which loses its trailing zeros unless the exact setting is on.
  // Trimming -0.0004 must also drop the sign, "-0.000" becoming "0", while the zero of 120 belongs
  // to the whole part and stays.
  for (const CASE& c :
       {CASE{1.25, false, "1.25"}, CASE{2, false, "2"}, CASE{-0.0004, false, "0"}, CASE{1.25, true, "1.250"},
        CASE{2, true, "2.000"}, CASE{-0.0004, true, "-0.000"}, CASE{-1.5, false, "-1.5"}, CASE{120, false, "120"}}) {
    settings_block.word(SB_ANNOTATION_NUMBER) = c.exact ? 1 : 0;
    EXPECT_EQ(format_annotation_number(c.inches * 1000000), c.text) << c.inches << (c.exact ? " exact" : "");
  }
  settings_block.word(SB_ANNOTATION_DECIMALS) = 0;
  settings_block.word(SB_ANNOTATION_NUMBER) = 0;
  EXPECT_EQ(format_annotation_number(1500000), "2");  // no decimal point: nothing is trimmed
  std::string text = "2";
  append_unit_name(text);
  EXPECT_EQ(text, "2 inch");
  // With the value 2 no unit is appended. The text already ends in "inch" from the call before, so
  // a second one would show.
  settings_block.word(SB_ANNOTATION_NUMBER) = 2;
  append_unit_name(text);
  EXPECT_EQ(text, "2 inch");
}

// With the horizontal/vertical option the two measured points collapse onto one side of their
// bounding box, chosen by the placement point p3. For p3 (100, 200) the left side is 100 away and
// the top and bottom 200, so the left side wins; for (500, 350) the top is only 50 away.
TEST_F(TextCommandsTest, DimensionOrientation) {
  struct CASE {
    bool hv_only;
    uint32_t flags;
    lPOINT p3;
    lPOINT p1, p2;  // expected
  };
  // Measured points (0, 0) and (1000, 400).
  const CASE cases[] = {
      {true, 0, {-500, 200}, {0, 0}, {0, 400}},             // left of the box: vertical
      {true, 0, {1500, 200}, {1000, 0}, {1000, 400}},       // right: vertical, the nearer x kept
      {true, 0, {500, 900}, {0, 400}, {1000, 400}},         // above: horizontal
      {true, 0, {500, -10}, {0, 0}, {1000, 0}},             // below: horizontal
      {true, 0, {100, 200}, {0, 0}, {0, 400}},              // inside, nearer a vertical edge: vertical
      {true, 0, {500, 350}, {0, 400}, {1000, 400}},         // inside, nearer the top: horizontal
      {true, 0, {200, 200}, {0, 0}, {0, 400}},              // a tie is vertical
      {true, DIM_SHIFT, {-500, 200}, {0, 0}, {1000, 400}},  // Shift overrides: as measured
      {false, 0, {-500, 200}, {0, 0}, {1000, 400}},
      {false, DIM_SHIFT, {-500, 200}, {0, 0}, {0, 400}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hv_only << " " << c.flags << " (" << c.p3.x << ", " << c.p3.y << ")");
    // Shift inverts the option instead of switching it off, which is why the last case, with the
    // option clear and Shift held, gives the vertical result.
    text_defaults.option_bits = c.hv_only ? TEXT_OPT_HV_ONLY : 0;
    // The function rewrites both points in place, so each case needs fresh ones.
    lPOINT p1{0, 0}, p2{1000, 400};
    orient_dimension_points(c.flags, p1, p2, c.p3);
    EXPECT_EQ(p1, c.p1);
    EXPECT_EQ(p2, c.p2);
  }
}

TEST_F(TextCommandsTest, DimensionShape) {
  // h = 10000: arrowhead 9000 x 3.1 = 27900 long, 9000 wide; gap 9000; bars 22000; one mil 1000.
  const int32_t w = 30000, h = 10000;
  {
    SCOPED_TRACE("fits beside the text");
    // Coordinates run along the dimension line with zero at its middle. Half the length is 100000;
    // the arrowhead base lies at 100000 - 27900 = 72100, and the line stops at 30000 + 9000 =
    // 39000 to leave the gap beside the text, so w counts as half the text's width.
    const DIMENSION_SHAPE s = dimension_shape(0, 200000, w, h, 0);
    EXPECT_TRUE(s.fits);
    EXPECT_EQ(s.origin, (lPOINT{0, 0}));
    const std::vector<POINT_PAIR> expected = {{-100000, 0, -39000, 0},           {100000, 0, 39000, 0},
                                              {-100000, 0, -72100, 9000},        {-100000, 0, -72100, -9000},
                                              {-72100, 9000, -72100, -9000},     {100000, 0, 72100, 9000},
                                              {100000, 0, 72100, -9000},         {72100, 9000, 72100, -9000},
                                              {-100000, -22000, -100000, 22000}, {100000, -22000, 100000, 22000}};
    EXPECT_EQ(s.lines, expected);
  }
  {
    SCOPED_TRACE("too short: one line below the text, arrowheads from one mil");
    // t = 34400 - 27900 = 6500 <= w + g + mil: no fit; t >= 1000: arrowheads.
    const DIMENSION_SHAPE s = dimension_shape(0, 68800, w, h, 0);
    EXPECT_FALSE(s.fits);
    const int32_t oy = -10000 - 26400;
    EXPECT_EQ(s.origin, (lPOINT{0, oy}));
    // One unbroken line, two arrowheads of three lines and two bars make nine; the shape beside
    // the text has ten because its line is split in two.
    ASSERT_EQ(s.lines.size(), 9u);
    EXPECT_EQ(s.lines[0], (POINT_PAIR{-34400, oy, 34400, oy}));
    EXPECT_EQ(s.lines[1], (POINT_PAIR{-34400, oy, -6500, oy + 9000}));
  }
  // The boundary for arrowheads, tested from both sides. Half the length less 27900 leaves exactly
  // 1000 in the first case, which keeps them, and 999 in the second, which leaves just the line
  // and the two bars.
  for (const auto& [length, arrows] : {std::pair{2 * (27900 + 1000), true}, std::pair{2 * (27900 + 999), false}}) {
    SCOPED_TRACE(length);
    const DIMENSION_SHAPE s = dimension_shape(0, length, w, h, 0);
    EXPECT_EQ(s.lines.size(), arrows ? 9u : 3u);
  }
  {
    SCOPED_TRACE("extended bars towards the measured points, Ctrl overriding");
    text_defaults.option_bits = TEXT_OPT_EXTEND_BARS;
    // The bars reach back towards the measured points and stop one mil short: 50000 - 1000 =
    // 49000. Only the end facing those points grows, the other stays at 22000.
    const DIMENSION_SHAPE above = dimension_shape(0, 200000, w, h, 50000);  // placement left of p1 -> p2
    EXPECT_EQ(above.lines.back(), (POINT_PAIR{100000, -49000, 100000, 22000}));
    const DIMENSION_SHAPE below = dimension_shape(0, 200000, w, h, -50000);
    EXPECT_EQ(below.lines.back(), (POINT_PAIR{100000, -22000, 100000, 49000}));
    // Ctrl inverts the option in the same way as Shift does for the orientation, so with the
    // option on the bars are the plain 22000 on both sides.
    const DIMENSION_SHAPE overridden = dimension_shape(DIM_CTRL, 200000, w, h, 50000);
    EXPECT_EQ(overridden.lines.back(), (POINT_PAIR{100000, -22000, 100000, 22000}));
    // Not beside the text, the upward extension would run through it.
    const DIMENSION_SHAPE short_below = dimension_shape(0, 68800, w, h, -50000);
    // The whole shape sits below the text here, so the bar's end is measured from the shape's
    // origin; 22000 shows that it was not extended.
    EXPECT_EQ(short_below.lines.back().y2 - short_below.origin.y, 22000);
  }
}

TEST_F(TextCommandsTest, ChangeRecordFieldsAndDialogValues) {
  TEXT_BLOCK* a = selected_text(1, "Roman (Hershey)", "AB", 50000, 10);
  TEXT_BLOCK* b = selected_text(2, "DMPL", "AB", 50000, 10);
  TEXT_CHANGE record = TEXT_CHANGE::from_block(*a);
  EXPECT_EQ(record.dcode, 10);
  EXPECT_EQ(record.editable, TEXT_FIELD_ALL);
  // Comparing clears the bit of each field in which the blocks differ. Here that is the font
  // alone; the origins differ too, 1000 against 2000, but they do not take part.
  record.compare(TEXT_CHANGE::from_block(*b));
  EXPECT_EQ(record.editable, TEXT_FIELD_ALL & ~TEXT_FIELD_FONT);
  EXPECT_EQ(font_combo_extra_entry(record), SEVERAL_FONTS);
  EXPECT_TRUE(text_entry_field_enabled(record, TEXT_FIELD_FONT));
  EXPECT_TRUE(text_entry_field_enabled(record, TEXT_FIELD_HEIGHT));
  TEXT_ENTRY_VALUES values = text_entry_start_values(&record);
  EXPECT_EQ(values.font, SEVERAL_FONTS);
  EXPECT_EQ(values.height, "0.05");
  EXPECT_EQ(values.dcode, "10");

  TEXT_CHANGE unknown = TEXT_CHANGE::from_block(*a);
  unknown.spec.font = "Wingdings";
  unknown.editable &= ~TEXT_FIELD_HEIGHT;
  // With the font bit still set, the extra entry is the record's own font name and not the marker
  // for several fonts.
  EXPECT_EQ(font_combo_extra_entry(unknown), "Wingdings");
  EXPECT_FALSE(text_entry_field_enabled(unknown, TEXT_FIELD_HEIGHT));

  struct CASE {
    const char* height;
    const char* spacing;  // the character spacing, or "line:" and the line spacing
    const char* dcode;
    const char* angle;
    uint32_t field;  // 0: valid
  };
  // Each failing case has one bad field, so the reported field bit is unambiguous. The first case
  // is valid and shows that a comma is taken as the decimal sign in "12,5". A height of 0 or 1001,
  // a negative spacing, trailing letters and the D codes 3 and 10000 are refused.
  for (const CASE& c :
       {CASE{"0.05", "0", "10", "12,5", 0}, CASE{"0", "0", "10", "0", TEXT_FIELD_HEIGHT},
        CASE{"1001", "0", "10", "0", TEXT_FIELD_HEIGHT}, CASE{"0.05", "-0.001", "10", "0", TEXT_FIELD_SPACING},
        CASE{"0.05", "line:1x", "10", "0", TEXT_ENTRY_LINE_SPACING}, CASE{"0.05", "0", "3", "0", TEXT_FIELD_DCODE},
        CASE{"0.05", "0", "10000", "0", TEXT_FIELD_DCODE}, CASE{"0.05", "0", "10", "x", TEXT_FIELD_ANGLE}}) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.spacing << " " << c.dcode << " " << c.angle);
    const std::string spacing = c.spacing;
    const bool line = spacing.starts_with("line:");
    values.char_spacing = line ? "0" : spacing;
    values.line_spacing = line ? spacing.substr(5) : "0";
    values.height = c.height, values.dcode = c.dcode, values.angle = c.angle;
    std::string message;
    uint32_t field = 0;
    // The three results must agree: a valid entry returns true with field 0 and no message, a
    // refused one returns false and names the field with a message.
    EXPECT_EQ(validate_text_entry(values, message, field), c.field == 0);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(message.empty(), c.field == 0);
  }
  // OK with "<Several>" keeps each block's font; a real font name sets the bit again.
  values.angle = "12,5";
  // The loop's last case left a valid height and D code in the values, and the font is still the
  // marker for several fonts from the start values. Only the angle had to be put right before
  // accepting.
  accept_text_entry(values, &record);
  EXPECT_FALSE(record.editable & TEXT_FIELD_FONT);
  EXPECT_DOUBLE_EQ(record.spec.angle, 12.5);
  values.font = "Gothic (Hershey)";
  accept_text_entry(values, &record);
  EXPECT_TRUE(record.editable & TEXT_FIELD_FONT);
}

TEST_F(TextCommandsTest, AddTextStartsFromADefinedDcodeTheDialogAccepts) {
  const struct {
    const char* name;
    int32_t text_dcode;
    int32_t expected;  // 0: the stroke aperture of the default height
  } cases[] = {
      {"none chosen yet", 0, 0},
      {"a code the job does not define", 55, 0},
      {"a defined code is kept", 12, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a cleared job that defines D12 again, so an aperture made for one case
    // is not there for the next.
    clear_database(true, false);
    round_aperture(12, 3000);
    text_defaults.text_dcode = c.text_dcode;
    // A null record asks for the start values of new text, not of a selection.
    const TEXT_ENTRY_VALUES v = text_entry_start_values(nullptr);
    const int32_t dcode = std::stoi(v.dcode);
    const uint32_t index = dcode_index(dcode);
    // Stops the test before the index is used on the aperture table, where NO_APERTURE is no valid
    // place.
    ASSERT_NE(index, NO_APERTURE) << dcode;
    if (c.expected != 0) {
      EXPECT_EQ(dcode, c.expected);
    } else {
      // Diameter height / 14 to the nearest 10 units.
      const auto diameter = static_cast<int32_t>(std::nearbyint(default_text_height() / 140.0)) * 10;
      // For example, a height of 100000 gives 100000 / 140 = 714.3, rounded to 714 and times 10, a
      // diameter of 7140.
      EXPECT_EQ(apertures[index].shape.type, SHAPE_ROUND);
      EXPECT_EQ(apertures[index].shape.first_size, diameter);
    }
    std::string message;
    uint32_t field = 0;
    // The start values must pass the dialog's own check untouched, otherwise OK would be refused
    // before the user had typed anything.
    EXPECT_TRUE(validate_text_entry(v, message, field, 0x7F)) << message;
  }
}

TEST_F(TextCommandsTest, ChangeHeightKeepsEachFont) {
  selected_text(1, "Roman (Hershey)", "AB", 50000, 10);
  selected_text(2, "DMPL", "AB", 50000, 10);
  selected_text(3, "5X7", "AB", 50000, 10);
  // Plays a user who edits only the height and presses OK. The font value stays at the marker for
  // several fonts, so accepting it leaves the font bit clear and each block keeps its own.
  run_text_entry_dialog = [](TEXT_CHANGE* r) {
    TEXT_ENTRY_VALUES v = text_entry_start_values(r);
    EXPECT_EQ(v.font, SEVERAL_FONTS);
    v.height = "0.08";
    accept_text_entry(v, r);
    return true;
  };
  EXPECT_EQ(change_selected_text(), 3);
  EXPECT_EQ(status_line(), "3 text blocks changed");
  const std::vector<TEXT_BLOCK*> blocks = selected_blocks();
  ASSERT_EQ(blocks.size(), 3u);
  const char* fonts[] = {"Roman (Hershey)", "DMPL", "5X7"};
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i]->spec.font, fonts[i]);
    // The 0.08 inch typed in the dialog is 80000 database units.
    EXPECT_EQ(blocks[i]->spec.height, 80000);
    EXPECT_EQ(blocks[i]->spec.origin_x, 1000 * static_cast<int32_t>(i + 1));
    EXPECT_NE(blocks[i]->first, nullptr);
  }
}

TEST_F(TextCommandsTest, ChangeWithGroupedClearedDissolvesUnchangedBlocks) {
  selected_text(1, "Roman (Hershey)", "AB", 50000, 10);
  selected_text(1, "Roman (Hershey)", "AB", 50000, 10);
  // Counted before the command, since the blocks are gone afterwards and their strokes can then be
  // found only as loose records.
  const int strokes = strokes_in_blocks();
  run_text_entry_dialog = [](TEXT_CHANGE* r) {
    TEXT_ENTRY_VALUES v = text_entry_start_values(r);
    v.grouped = false;
    accept_text_entry(v, r);
    return true;
  };
  // Dissolving counts as a change, although no text field differs from what the blocks had.
  EXPECT_EQ(change_selected_text(), 2);
  EXPECT_TRUE(selected_blocks().empty());
  // A stroke can end up as a trace or as a pad, so both kinds are added.
  EXPECT_EQ(selected_records(EL_TRACE) + selected_records(EL_PAD), strokes);

  // A D code that cannot be had fails the element.
  selected_text(2, "DMPL", "X", 50000, 10);
  // Writes the D code straight into the record, past the dialog check that would refuse 3, so that
  // the failure happens in the command itself. The count is then 0 and the block must still be
  // there.
  run_text_entry_dialog = [](TEXT_CHANGE* r) {
    r->dcode = 3;
    return true;
  };
  EXPECT_EQ(change_selected_text(), 0);
  EXPECT_EQ(selected_blocks().size(), 1u);
  // The error number is global, so it is cleared to keep this intended failure out of later tests.
  last_error_number = 0;
}

TEST_F(TextCommandsTest, UngroupAndGroupCountStrokesAndElements) {
  selected_text(1, "Roman (Hershey)", "AB", 50000, 10);
  selected_text(2, "Roman (Hershey)", "I", 50000, 10);
  EXPECT_TRUE(selection_has_text());
  const int strokes = strokes_in_blocks();
  // With no strokes at all the comparisons below would hold trivially.
  ASSERT_GT(strokes, 0);
  EXPECT_EQ(ungroup_selected_text(), 2);
  EXPECT_EQ(status_line(), "2 text blocks replaced with " + std::to_string(strokes) + " strokes");
  EXPECT_TRUE(selected_blocks().empty());
  EXPECT_EQ(selected_records(EL_TRACE) + selected_records(EL_PAD), strokes);
  EXPECT_FALSE(selection_has_text());

  // True groups the elements of every layer. The result counts the elements taken in, not the
  // groups made.
  EXPECT_EQ(group_selected_as_text(true), strokes);
  EXPECT_EQ(status_line(), std::to_string(strokes) + " elements grouped as text");
  const std::vector<TEXT_BLOCK*> groups = selected_blocks();
  ASSERT_EQ(groups.size(), 2u);  // one per layer and level
  for (TEXT_BLOCK* g : groups) {
    EXPECT_TRUE(g->spec.text.empty());
    // A group made from loose elements has no single aperture and no text; its origin is the lower
    // left corner of its bounding box.
    EXPECT_EQ(g->owner->aperture, NO_APERTURE);
    lRECT box;
    bucket_bbox(g->owner, box, false, false);
    EXPECT_EQ((lPOINT{g->spec.origin_x, g->spec.origin_y}), (lPOINT{box.xmin, box.ymin}));
  }
  EXPECT_EQ(selected_records(EL_TRACE), 0);  // every stroke is inside a group now
  EXPECT_EQ(strokes_in_blocks(), strokes);
}

TEST_F(TextCommandsTest, LocationPrintsCoordinatesFromTheUserOrigin) {
  set_default_text_height(100000);
  settings_block.word(SB_ANNOTATION_DECIMALS) = 3;
  // Coordinates are printed relative to this origin: 1750000 - 500000 gives 1.25 inch, and 0 +
  // 250000 gives 0.25 inch.
  model_hooks::user_origin = [](lPOINT& out) {
    out = {500000, -250000};
    return true;
  };
  insert_location(1750000, 0);
  // The target flash and the text, committed to layer 1 of the unselected table.
  const EL_BUCKET* text = nullptr;
  int flashes = 0;
  for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
    for (const EL_BUCKET* b = s->first; b; b = b->next) {
      if (b->type == EL_GROUP) text = b;
      if (b->type == EL_PAD && apertures[b->aperture].shape.type == SHAPE_TARGET) ++flashes;
    }
  EXPECT_EQ(flashes, 1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text_block()->spec.text, "  1.25, 0.25 inch");
  EXPECT_EQ(apertures[text->aperture].shape.first_size, 5000);  // height / 20
  // Inserting also makes the aperture it used the default D code for text.
  EXPECT_EQ(text_defaults.text_dcode, apertures[text->aperture].dcode);
}

TEST_F(TextCommandsTest, DimensionIsPlacedAtThePlacementPoint) {
  // Four inches measured along a 30 degree line (long enough for the line beside the text), the
  // placement point one inch to its left.
  const double a = 30 * M_PI / 180;
  const lPOINT p1{100000, 200000};
  // Rounded to whole units, p2 lies 3464102 to the right of p1 and 2000000 above it. Stepping one
  // inch to the left of the line means going along (-sin a, cos a) from the middle, which gives
  // p3.
  const lPOINT p2{p1.x + static_cast<int32_t>(std::lround(4000000 * std::cos(a))),
                  p1.y + static_cast<int32_t>(std::lround(4000000 * std::sin(a)))};
  const lPOINT mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
  const lPOINT p3{mid.x - static_cast<int32_t>(std::lround(1000000 * std::sin(a))),
                  mid.y + static_cast<int32_t>(std::lround(1000000 * std::cos(a)))};
  insert_dimension(0, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
  const TEXT_BLOCK* text = nullptr;
  int lines = 0;
  for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
    for (const EL_BUCKET* b = s->first; b; b = b->next) {
      if (b->type == EL_GROUP) text = b->text_block();
      if (b->type == EL_TRACE) {
        EXPECT_EQ(apertures[b->aperture].shape.first_size, 4000);  // 250000 / 60 to 1000 units
        for (const EL_REC* r = b->first; r; r = r->next) ++lines;
      }
    }
  EXPECT_EQ(lines, 10);  // two lines, two arrowheads of three, two bars
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->spec.text, "4 inch");
  // The end points are whole units, so the angle found from them is not exactly 30 degrees.
  EXPECT_NEAR(text->spec.angle, 30, 1e-4);
  lRECT box;
  bucket_bbox(text->owner, box, false, false);
  lRECT unturned;
  // A copy of the text laid flat at the origin gives the box before turning, from which the true
  // centre can be taken; the box of the turned text would not show it directly.
  TEXT_SPEC at_origin = text->spec;
  at_origin.angle = 0;
  at_origin.origin_x = at_origin.origin_y = 0;
  text_extent(unturned, at_origin);
  // The text's centre, turned with it, lies on the placement point.
  const double cx = (unturned.xmin + unturned.xmax) / 2.0, cy = (unturned.ymin + unturned.ymax) / 2.0;
  // Turns the flat centre (cx, cy) by the angle and adds the text's origin. Two units of tolerance
  // cover the rounding of origin and points.
  EXPECT_NEAR(text->spec.origin_x + std::cos(a) * cx - std::sin(a) * cy, p3.x, 2);
  EXPECT_NEAR(text->spec.origin_y + std::sin(a) * cx + std::cos(a) * cy, p3.y, 2);
}

TEST_F(TextCommandsTest, UndoPutsTheBlocksBack) {
  selected_text(1, "Roman (Hershey)", "AB", 50000, 10);
  selected_text(2, "DMPL", "CD", 50000, 10);
  const int strokes = strokes_in_blocks();
  // Only the height is set. Both blocks were made 50000 high, so its bit is still set in the
  // record and the change reaches both, despite their different fonts and texts.
  run_text_entry_dialog = [](TEXT_CHANGE* r) {
    r->spec.height = 90000;
    return true;
  };
  ASSERT_EQ(change_selected_text(), 2);
  ASSERT_EQ(ungroup_selected_text(), 2);
  // Steps come back newest first: this one must restore the blocks with the changed height of
  // 90000 and leave no loose strokes, and only the next returns them to 50000.
  undo_last();  // the ungrouping
  std::vector<TEXT_BLOCK*> blocks = selected_blocks();
  ASSERT_EQ(blocks.size(), 2u);
  for (TEXT_BLOCK* t : blocks) EXPECT_EQ(t->spec.height, 90000);
  EXPECT_EQ(selected_records(EL_TRACE) + selected_records(EL_PAD), 0);
  undo_last();  // the change
  blocks = selected_blocks();
  ASSERT_EQ(blocks.size(), 2u);
  for (TEXT_BLOCK* t : blocks) EXPECT_EQ(t->spec.height, 50000);
  EXPECT_EQ(strokes_in_blocks(), strokes);
}
