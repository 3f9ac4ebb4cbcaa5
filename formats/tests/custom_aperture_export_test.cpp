/*
 * Exports custom apertures to files named after the aperture and checks the bytes, the refusals
 * and what is left in the folders. Each test puts one two-primitive shape on D10 through the
 * fixture, then hands that D-code record to the exporter or to the primitive viewer. Kind 2 comes
 * out as a macro, kind 1 as a list in comment records, which is also read back and compared with
 * the shape it came from. D-code table, error number and recorded error are global, so the fixture
 * resets them after each test.
 */
#include "formats/custom_aperture_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/aperture_lists.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"

namespace {

class CustomApertureExport : public ::testing::Test {
 protected:
  void TearDown() override {
    last_error_number = 0;
    forget_recorded_error();
    clear_database(true, false);
  }
  // D10 as a custom aperture of the given kind (1 MDA, 2 GerberX) under the name.
  static void define_custom(const char* name, uint8_t kind) {
    // The name goes into the shape itself; the exporter later takes its file name from there.
    PRIM_LIST_BUILDER b(name, kind);
    PRIMITIVE c;
    // Both primitives lie off the origin, so a lost or swapped offset shows in the output. A
    // database unit is a millionth of an inch: width 20000 is exported as 0.020000 and x1 5000 as
    // 0.005000.
    c.type = PRIM_CIRCLE, c.width = 20000, c.x1 = 5000;
    b.append(c);
    PRIMITIVE r;
    r.type = PRIM_RECT, r.width = 30000, r.height = 10000, r.x1 = -10000, r.y1 = 2000;
    b.append(r);
    APERTURE_SHAPE s;
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(set_custom_from_builder(b, s));
    ASSERT_TRUE(set_dcode_shape(10, s));
  }
  static std::string error_text() { return recorded_error() ? recorded_error()->text : ""; }
};

TEST_F(CustomApertureExport, NamesThatLeaveTheFolderAreRefused) {
  TEST_FOLDER folder;
  std::filesystem::create_directory(folder / "sub");
  // Exporting into a subfolder keeps the place that "../escape.gbr" points to inside the test's
  // own folder, where its absence can be checked.
  const std::string inner = folder / "sub";
  const char* bad[] = {"../escape.gbr", "/tmp/absolute.gbr", "nested/x.gbr", "a\\b.gbr", "C:drive.gbr", "..",
                       "<Drawn>",       "star*.gbr",         "q?.gbr"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    define_custom(name, 2);
    EXPECT_FALSE(export_custom_aperture(*aperture_by_dcode(10), inner, false));
    EXPECT_EQ(last_error_number, 58);
    EXPECT_EQ(error_text(), std::string("Error 58:\nBad file name: '") + name + "'");
    // Cleared in each round, so the 58 of one name cannot pass for the refusal of the next.
    last_error_number = 0;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "escape.gbr"));
  EXPECT_TRUE(std::filesystem::is_empty(inner));

  define_custom("plain.gbr", 2);
  EXPECT_TRUE(export_custom_aperture(*aperture_by_dcode(10), inner, false));
  EXPECT_TRUE(std::filesystem::exists(inner + "/plain.gbr"));
  EXPECT_EQ(status_line_text, "D10 shape written to file '" + inner + "/plain.gbr'");
  // Only the target is left: the temporary file was renamed over it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(inner), std::filesystem::directory_iterator()), 1);
}

// Every length and coordinate with all six decimals ("%.6f"); the angle as the Gerber writer writes it.
TEST_F(CustomApertureExport, GerberXMacroInAnInchJob) {
  TEST_FOLDER folder;
  define_custom("macro.gbr", 2);
  ASSERT_TRUE(export_custom_aperture(*aperture_by_dcode(10), folder.path(), false));
  EXPECT_EQ(read_test_file(folder / "macro.gbr"),
            "%AMID010*\r\n"
            "1,1,0.020000,0.005000,0.000000*\r\n"
            "21,1,0.030000,0.010000,-0.010000,0.002000,0.0*%\r\n");
}

TEST_F(CustomApertureExport, ViewedPrimitivesAreTheExportedMacroAndLeaveNoTemporaryFile) {
  const PRIVATE_TEMP_FOLDER own_temporary_folder;
  const auto temporary_files = [] {
    return std::distance(std::filesystem::directory_iterator(temp_folder()), std::filesystem::directory_iterator());
  };
  TEST_FOLDER folder;
  define_custom("view.mda", 1);  // an MDA entry is shown as a macro too
  // Counted after the test folder exists, so that folder cannot change the result even if it lies
  // in the temporary folder.
  const auto before = temporary_files();
  std::string text;
  ASSERT_TRUE(gerberx_primitives_text(*aperture_by_dcode(10), text));
  EXPECT_EQ(temporary_files(), before);
  // Same primitives under another name and kind: the texts can still be equal because the macro
  // holds only the D-code number, not the file name.
  define_custom("view.gbr", 2);
  ASSERT_TRUE(export_custom_aperture(*aperture_by_dcode(10), folder.path(), false));
  std::string exported = read_test_file(folder / "view.gbr");
  std::erase(exported, '\r');  // the text as read folds the line ends
  EXPECT_EQ(text, exported);
}

TEST_F(CustomApertureExport, MdaListReadsBackAsAnEqualShape) {
  TEST_FOLDER folder;
  define_custom("list.mda", 1);
  // A copy, because the table entry is cleared before the comparison at the end.
  const APERTURE_SHAPE original = aperture_by_dcode(10)->shape;
  ASSERT_TRUE(export_custom_aperture(*aperture_by_dcode(10), folder.path(), false));
  const std::string text = read_test_file(folder / "list.mda");
  // The list header first, each record in the writer's comment form "G04%" text "%*".
  ASSERT_EQ(text.rfind("G04%APR,1000000.%*\r\nG04%A010:%*\r\n", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 12), "G04%EOP.%*\r\n") << text;

  // The entry's comments joined as the embedded-list reader takes them.
  std::string record;
  // Starts at D10's own record and cuts the four characters "G04%" and the closing "%*" from each
  // comment. The first one, "G04%A010:%*", gives "A010:"; the following ones are appended until
  // the joined text ends in a full stop.
  for (size_t at = text.find("G04%A010:"); at != std::string::npos; at = text.find("G04%", at + 1)) {
    const size_t end = text.find("%*\r\n", at);
    record += text.substr(at + 4, end - at - 4);
    if (!record.empty() && record.back() == '.') break;
  }
  ASSERT_FALSE(record.empty());
  // The full stop only marks the end of the entry and is not passed to the reader.
  record.pop_back();
  // With the table emptied, the shape compared below can only come from the record.
  clear_database(true, false);
  ASSERT_EQ(read_aperture_list_record(record, 1.0, "list.mda"), 1) << record;
  const APERTURE_SHAPE& back = aperture_by_dcode(10)->shape;
  EXPECT_EQ(back.type, SHAPE_CUSTOM);
  EXPECT_TRUE(primitive_lists_equal(back.data, original.data)) << record;
}

}  // namespace
