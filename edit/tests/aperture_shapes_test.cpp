// The shape dialogs' rules without their windows: which dialog each type opens, the thermal's
// checks, the custom aperture's header fields and buttons, and the values the other dialogs store.

#include "edit/aperture_shapes.h"

#include <gtest/gtest.h>

#include "model/custom_apertures.h"
#include "model/nc_tools.h"
#include "model/units.h"

namespace {
// The kind byte sits at offset 4 of the data block. It is written after make_placeholder_custom,
// because the write indexes into the block directly and needs it to be filled already.
APERTURE_SHAPE custom_shape(uint8_t kind) {
  APERTURE_SHAPE shape(SHAPE_CUSTOM, 50000);
  make_placeholder_custom(shape, "pad", 50000);
  shape.data[4] = kind;
  return shape;
}

TEST(ApertureShapes, EachTypeOpensItsDialogWithItsTitleAndLabels) {
  const struct {
    uint8_t type;
    SHAPE_DIALOG dialog;
    const char* title;
    const char* y_label;
    // False in the cross row alone, where the second field holds a D code and so must not be
    // converted as a length.
    bool y_is_length;
  } cases[] = {
      {SHAPE_ROUND, SHAPE_DIALOG::XY, "Circle Dimensions", "Hole:", true},
      {SHAPE_SQUARE, SHAPE_DIALOG::XY, "Square Dimensions", "Hole:", true},
      {SHAPE_RECT, SHAPE_DIALOG::XY, "Rectangle Dimensions", "&Y:", true},
      {SHAPE_OBROUND, SHAPE_DIALOG::XY, "Obround Dimensions", "&Y:", true},
      {SHAPE_OBROUND2, SHAPE_DIALOG::XY, "Obround Dimensions", "&Y:", true},
      {SHAPE_DIAMOND, SHAPE_DIALOG::XY, "Diamond Dimensions", "Hole:", true},
      {SHAPE_OCTAGON, SHAPE_DIALOG::XY, "Octagon Dimensions", "Hole:", true},
      {SHAPE_CROSS, SHAPE_DIALOG::XY, "Drawn Cross", "D Code:", false},
      {SHAPE_THERMAL, SHAPE_DIALOG::THERMAL, "", nullptr, true},
      {SHAPE_TARGET, SHAPE_DIALOG::TARGET, "", nullptr, true},
      {SHAPE_POLYGON, SHAPE_DIALOG::POLYGON_OUTLINE, "", nullptr, true},
      {SHAPE_ROUNDED_RECT, SHAPE_DIALOG::ROUNDED_RECT, "", nullptr, true},
      {SHAPE_CUSTOM, SHAPE_DIALOG::CUSTOM, "", nullptr, true},
      {SHAPE_NC_TOOL, SHAPE_DIALOG::NC_TOOL, "", nullptr, true},
      {SHAPE_THERMAL_PENDING, SHAPE_DIALOG::NONE, "", nullptr, true},
      {SHAPE_BLANKED, SHAPE_DIALOG::NONE, "", nullptr, true},
      {SHAPE_MACRO, SHAPE_DIALOG::NONE, "", nullptr, true},
      {SHAPE_UNDEFINED, SHAPE_DIALOG::NONE, "", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(shape_dialog_of(c.type), c.dialog);
    // Title, label and length flag are compared for the XY dialog only. The empty titles and null
    // labels in the other rows are fillers that are never read.
    if (c.dialog != SHAPE_DIALOG::XY) continue;
    const XY_DIALOG_FIELDS fields = xy_dialog_fields(c.type);
    EXPECT_EQ(fields.title, c.title);
    EXPECT_STREQ(fields.y_label, c.y_label);
    EXPECT_EQ(fields.y_is_length, c.y_is_length);
  }
}

// Both ends of the allowed range are tried with their neighbours: 1 and 8 cuts pass, 0 and 9 fail,
// and a negative count fails as well.
TEST(ApertureShapes, ThermalCutCountAndNarrowCut) {
  const struct {
    int64_t cuts;
    bool valid;
  } counts[] = {{0, false}, {1, true}, {4, true}, {8, true}, {9, false}, {-1, false}};
  for (const auto& c : counts) EXPECT_EQ(thermal_cut_count_valid(c.cuts), c.valid) << c.cuts;

  // 8 mils in the job's database units: the warning is about the drawn width, not the number.
  for (const bool metric : {false, true}) {
    // With these factors 8 mils is 8000 units in an inch job and 20320 in a metric one. The limit
    // itself is not narrow: 7999 and 20319 give the warning, 8000 and 20320 do not.
    const double per_mil = metric ? 2540.0 : 1000.0;
    // units_per_mil is a global that other tests read too, so its value is put back before the
    // iteration ends. The checks in between are EXPECTs, which do not return early and so cannot
    // skip the restore.
    const double saved = units_per_mil;
    units_per_mil = per_mil;
    EXPECT_TRUE(thermal_cut_is_narrow(static_cast<int32_t>(5 * per_mil))) << metric;
    EXPECT_TRUE(thermal_cut_is_narrow(static_cast<int32_t>(8 * per_mil) - 1)) << metric;
    EXPECT_FALSE(thermal_cut_is_narrow(static_cast<int32_t>(8 * per_mil))) << metric;
    units_per_mil = saved;
  }
}

TEST(ApertureShapes, ThermalValuesAreStoredAndBuildabilityChecked) {
  // Starts as a round shape to show that storing the values also changes the type. The outer size
  // goes to first_size and the cut width to second_size, while the inner size and the cut count
  // are read back through their accessors.
  APERTURE_SHAPE shape(SHAPE_ROUND, 60000);
  THERMAL_PARAMS params;
  params.outer = 80000;
  params.inner = 60000;
  params.cut_width = 5000;
  params.angle = 45;
  params.cut_count = 4;
  ASSERT_TRUE(apply_thermal_values(shape, params));
  EXPECT_EQ(shape.type, SHAPE_THERMAL);
  EXPECT_EQ(shape.first_size, 80000);
  EXPECT_EQ(shape.second_size, 5000);
  EXPECT_EQ(shape.thermal_inner(), 60000u);
  EXPECT_EQ(shape.thermal_cut_count(), 4u);
  EXPECT_TRUE(thermal_is_buildable(shape));

  // The check runs on a copy: the edited shape's block is left as the dialog wrote it.
  const std::vector<uint8_t> before = shape.data;
  // Called only for a possible side effect on the data block; its result was checked above.
  thermal_is_buildable(shape);
  EXPECT_EQ(shape.data, before);

  APERTURE_SHAPE empty_ring(SHAPE_THERMAL, 0);
  // Only the outer size changes here, the other parameters keep their buildable values. So it is
  // the zero outer size that makes both the store and the later check fail.
  params.outer = 0;
  EXPECT_FALSE(apply_thermal_values(empty_ring, params));
  EXPECT_FALSE(thermal_is_buildable(empty_ring));
}

TEST(ApertureShapes, CustomNameIsCutToThirtyAndKindFollowsCombo) {
  APERTURE_SHAPE shape = custom_shape(2);
  const std::string forty(40, 'n');
  // The name starts at byte 12, so its 30 characters fill bytes 12 to 41 and the zero is at byte
  // 42. The last argument is the combo index, one less than the stored kind: index 0 turns kind 2
  // into 1.
  apply_custom_fields(shape, forty, 0);
  EXPECT_EQ(custom_name(shape), std::string(30, 'n'));
  EXPECT_EQ(shape.data[12 + 30], 0) << "the name keeps its terminating zero";
  EXPECT_EQ(custom_kind(shape), 1);

  apply_custom_fields(shape, "ab", 1);  // a shorter name leaves nothing of the longer one
  EXPECT_EQ(custom_name(shape), "ab");
  EXPECT_EQ(custom_kind(shape), 2);

  // A round shape has an empty data block, so the type must be checked before anything is written
  // at the header offsets.
  APERTURE_SHAPE round(SHAPE_ROUND, 10000);
  apply_custom_fields(round, "x", 1);
  EXPECT_TRUE(round.data.empty()) << "only a custom shape has a header";
}

TEST(ApertureShapes, CustomButtonsBySubfigureAndSelection) {
  const struct {
    uint8_t kind;
    // The selection matters for the import button alone, and only when the shape is no subfigure.
    // A subfigure has its three buttons off whatever is selected.
    bool single;
    CUSTOM_DIALOG_BUTTONS expected;
  } cases[] = {
      {2, true, {true, true, true}},
      {1, true, {true, true, true}},
      {2, false, {true, true, false}},
      {CUSTOM_KIND_SUBFIGURE, true, {false, false, false}},
      {CUSTOM_KIND_SUBFIGURE, false, {false, false, false}},
  };
  for (const auto& c : cases) {
    const CUSTOM_DIALOG_BUTTONS b = custom_dialog_buttons(custom_shape(c.kind), c.single);
    // The kind is cast to int because a uint8_t would be streamed as a character, not as a number.
    EXPECT_EQ(b.build_shape, c.expected.build_shape) << int(c.kind) << c.single;
    EXPECT_EQ(b.make_primitives, c.expected.make_primitives) << int(c.kind) << c.single;
    EXPECT_EQ(b.import, c.expected.import) << int(c.kind) << c.single;
  }
}

TEST(ApertureShapes, OtherDialogsStoreTheirFields) {
  APERTURE_SHAPE target(SHAPE_TARGET, 1);
  // Type 14 is the last of the 15 names. The list is indexed by the type number, which is why
  // entry 10 begins with "10".
  apply_target_values(target, 25000, 14);
  EXPECT_EQ(target.first_size, 25000);
  EXPECT_EQ(target.second_size, 14);
  EXPECT_EQ(target_type_names().size(), 15u);
  EXPECT_EQ(target_type_names()[10], "10  Diagonal cross");

  APERTURE_SHAPE outline(SHAPE_POLYGON, 1);
  apply_polygon_outline_values(outline, 7, 2);
  EXPECT_EQ(outline.first_size, 7);
  EXPECT_EQ(outline.second_size, 2);
  EXPECT_EQ(polygon_outline_kinds()[2], "POIN");

  APERTURE_SHAPE rr(SHAPE_ROUNDED_RECT, 1);
  apply_rounded_rect_values(rr, 40000, 20000, 5000);
  EXPECT_EQ(rr.first_size, 40000);
  EXPECT_EQ(rr.second_size, 20000);
  EXPECT_EQ(rr.first_word, 5000u);

  nc_tool_table.reset();
  // The chosen tool's size comes from the global tool table, so tool 3 has to be there before
  // apply_tool_choice. The shape starts with size 0, which shows that 35000 was taken from the
  // table.
  ASSERT_TRUE(nc_tool_table.set_size(3, 35000));
  APERTURE_SHAPE tool(SHAPE_NC_TOOL, 0);
  apply_tool_choice(tool, 3);
  EXPECT_EQ(tool.tool_number(), 3);
  EXPECT_EQ(tool.first_size, 35000);
  EXPECT_EQ(tool.first_word, uint32_t{TOOL_KEEP_TYPE} | 0x80u);
  nc_tool_table.reset();

  // The result is a set of two bits: the first flag adds 2 and the second adds 1, so both together
  // give 3.
  EXPECT_EQ(unique_shape_kinds(true, true), 3);
  EXPECT_EQ(unique_shape_kinds(false, true), 1);
  EXPECT_EQ(unique_shape_kinds(true, false), 2);
}

TEST(ApertureShapes, InvalidEditedShapeIsNotTaken) {
  APERTURE_SHAPE round(SHAPE_ROUND, 20000);
  // A hole half as wide as the 20000 pad is accepted; one unit more than the pad is refused.
  round.second_size = 10000;
  EXPECT_TRUE(shape_edit_acceptable(round));
  round.second_size = 20001;  // a hole larger than the pad
  EXPECT_FALSE(shape_edit_acceptable(round));
}
}  // namespace
