/*
 * Loads custom apertures back from files in the global aperture folder, found by the name stored
 * in each shape. The round trip exports a shape, puts a different one under the same name on D10
 * and expects the import to restore the first. The other tests cover names that are refused and a
 * walk over several D-codes that ends at a missing file. The folder has to be set before an import
 * that is meant to find its file, and the fixture clears it again with the error state and the
 * database.
 */
#include "formats/custom_aperture_import.h"

#include <gtest/gtest.h>

#include "formats/aperture_lists.h"
#include "formats/custom_aperture_export.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

class CustomApertureImport : public ::testing::Test {
 protected:
  void TearDown() override {
    aperture_folder.clear();
    last_error_number = 0;
    forget_recorded_error();
    clear_database(true, false);
  }
  static APERTURE_SHAPE custom(const char* name, uint8_t kind, const std::vector<PRIMITIVE>& prims) {
    PRIM_LIST_BUILDER b(name, kind);
    for (const PRIMITIVE& p : prims) b.append(p);
    APERTURE_SHAPE s;
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(set_custom_from_builder(b, s));
    return s;
  }
  static PRIMITIVE circle(int32_t d, int32_t x, int32_t y, uint8_t polarity = 1) {
    PRIMITIVE p;
    p.type = PRIM_CIRCLE, p.width = d, p.x1 = x, p.y1 = y, p.polarity = polarity;
    return p;
  }
  static PRIMITIVE square_line(int32_t w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    PRIMITIVE p;
    p.type = PRIM_LINE_SQUARE, p.width = w, p.x1 = x1, p.y1 = y1, p.x2 = x2, p.y2 = y2;
    return p;
  }
  // Refers into the D-code table, so a test that needs the shape after a change takes a copy.
  static const APERTURE_SHAPE& shape_of(int32_t dcode) { return aperture_by_dcode(dcode)->shape; }
};

TEST_F(CustomApertureImport, ExportedFilesReadBackAsEqualShapes) {
  const struct {
    const char* name;
    uint8_t kind;
  } cases[] = {{"import_rt_macro.gbr", 2}, {"import_rt_list.mda", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEST_FOLDER folder;
    // One list for both kinds: a circle and a square-ended line, each off the origin, so that
    // positions are compared as well as sizes.
    const APERTURE_SHAPE original =
        custom(c.name, c.kind, {circle(20000, 5000, 0), square_line(4000, -10000, 2000, 10000, 2000)});
    ASSERT_TRUE(set_dcode_shape(10, original));
    ASSERT_TRUE(export_custom_aperture(*aperture_by_dcode(10), folder.path(), false));
    // Another shape under the same name: the import must bring the file's back.
    ASSERT_TRUE(set_dcode_shape(10, custom(c.name, c.kind, {circle(777, 0, 0)})));
    aperture_folder = folder.path();

    std::string message;
    ASSERT_TRUE(import_custom_aperture(10, message)) << last_error_number;
    EXPECT_EQ(message.rfind("D10 loaded from file '", 0), 0u) << message;
    ASSERT_EQ(shape_of(10).type, SHAPE_CUSTOM);
    // The name has to survive the import too, since a later export or import finds the file by it.
    EXPECT_EQ(custom_block_name(shape_of(10).data), c.name);
    EXPECT_TRUE(primitive_lists_equal(shape_of(10).data, original.data))
        << primitive_list_text(shape_of(10).data) << "\nexpected\n"
        << primitive_list_text(original.data);
    clear_database(true, false);
  }
}

TEST_F(CustomApertureImport, NamesThatLeaveTheFolderAreRefused) {
  for (const char* name : {"../escape.gbr", "/tmp/absolute.gbr", "nested/x.gbr", "a\\b.gbr", "..", "<Drawn>"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(set_dcode_shape(10, custom(name, 2, {circle(777, 0, 0)})));
    // A copy of the bytes, to show that a refused import leaves the aperture as it was.
    const std::vector<uint8_t> before = shape_of(10).data;
    std::string message;
    EXPECT_FALSE(import_custom_aperture(10, message));
    // 58 is the refusal of the name itself; a file that is merely missing gives 25, as the next
    // test shows.
    EXPECT_EQ(last_error_number, 58);
    EXPECT_EQ(shape_of(10).data, before);
    last_error_number = 0;
  }
}

TEST_F(CustomApertureImport, TheMenuWalkSkipsSubfiguresAndStopsAtTheFirstFailure) {
  TEST_FOLDER folder;
  aperture_folder = folder.path();
  APERTURE_SHAPE subfigure = custom("panel.mda", 2, {circle(777, 0, 0)});
  // Changed directly in the finished data, after the builder has run. This byte makes the walk
  // pass over D10: panel.mda is not in the folder either, yet D10 keeps its bytes and the walk
  // goes on to D11.
  subfigure.data[4] = 3;
  ASSERT_TRUE(set_dcode_shape(10, subfigure));
  ASSERT_TRUE(set_dcode_shape(11, custom("import_missing.gbr", 2, {circle(777, 0, 0)})));
  ASSERT_TRUE(set_dcode_shape(12, custom("import_never_reached.gbr", 2, {circle(777, 0, 0)})));
  // The folder is empty, so D11 is the first entry whose file is looked for and not found, and D12
  // behind it is not to be tried.
  EXPECT_EQ(import_custom_apertures({10, 11, 12}), 1);
  EXPECT_EQ(last_error_number, 25) << "the missing file of D11";
  EXPECT_EQ(shape_of(10).data, subfigure.data);
}

}  // namespace
