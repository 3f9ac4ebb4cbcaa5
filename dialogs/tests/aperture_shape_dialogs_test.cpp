// The shape dialogs offscreen: OK stores into the edited shape, Cancel changes nothing, and a
// refused field keeps the dialog open with the focus on that field.

#include "dialogs/aperture_shape_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "dialogs/tests/dialogs_test_support.h"
#include "edit/aperture_shapes.h"
#include "edit/dcode_batch.h"
#include "edit/dcode_lists.h"
#include "edit/edit_engine.h"
#include "formats/custom_aperture_export.h"
#include "model/custom_apertures.h"
#include "model/undo.h"
#include "model/units.h"
#include "utility/hooks.h"
#include "utility/testing/test_files.h"

namespace {

// Fixture for dialogs that write into shapes, the D code table and program-wide values. It sets
// the unit for typed lengths, answers nested modal dialogs and provides ready-made shapes.
class ApertureShapeDialogs : public DialogsTest {
 protected:
  // Lengths typed in mils (1000 database units each in an inch job).
  void SetUp() override {
    set_unit_globals(UNIT_MIL);
    display_unit = UNIT_MIL;
  }
  // Puts back the globals that the tests change, so that no test depends on the one before it.
  // walk_aperture points at this test's D20 or D21 and must not be carried over.
  void TearDown() override {
    dcode_batch_values = DCODE_BATCH_VALUES{};
    walk_aperture = nullptr;
    undo_clear();
    hooks::reset_all();
    platform::headless_ui().reset();
    DialogsTest::TearDown();
  }

  // The next modal dialog gets the text in its first edit field (a file dialog: the file) and OK.
  static void answer_next_modal(const QString& text) {
    // The timer must be started before the click that opens the dialog: the click blocks in the
    // modal event loop, and that loop then runs this lambda. The text is captured by value because
    // this function has returned by then.
    QTimer::singleShot(0, [text] {
      QWidget* modal = QApplication::activeModalWidget();
      // A file dialog is a QDialog too, so it has to be tested first or it would get the text
      // through its first line edit instead of selectFile().
      if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        files->selectFile(text);
        // QFileDialog declares accept() protected; the call through QDialog compiles and, being
        // virtual, still runs the file dialog's own version.
        static_cast<QDialog*>(files)->accept();
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->findChild<QLineEdit*>()->setText(text);
        dialog->accept();
      }
    });
  }

  // D20, the D code being edited, as a custom aperture of the name.
  static APERTURE_SHAPE edited_custom(const char* name) {
    // The returned shape is a separate copy of what D20 holds. Tests can therefore edit it in a
    // dialog and check that the table entry stays as it was.
    APERTURE_SHAPE shape(SHAPE_CUSTOM, 50000);
    make_placeholder_custom(shape, name, 50000);
    EXPECT_TRUE(set_dcode_shape(20, shape));
    // Looked up after D20 has been given its shape, so that the pointer refers to the entry just
    // set.
    walk_aperture = aperture_by_dcode(20);
    return shape;
  }

  // A valid thermal with a 10 mil cut (10000 units) and four cuts, which the thermal test then
  // changes one field at a time.
  static APERTURE_SHAPE thermal_shape() {
    APERTURE_SHAPE shape(SHAPE_ROUND, 80000);
    THERMAL_PARAMS params;
    params.outer = 80000;
    params.inner = 60000;
    params.cut_width = 10000;
    params.angle = 45;
    params.cut_count = 4;
    EXPECT_TRUE(apply_thermal_values(shape, params));
    return shape;
  }
};

// Follows one dialog through a refusal and then a good entry, and a second one through Cancel.
TEST_F(ApertureShapeDialogs, DimensionDialogStoresBothSizesAndRefusesOutOfRange) {
  APERTURE_SHAPE shape(SHAPE_ROUND, 50000);
  shape.second_size = 10000;
  {
    CShapeDimensionsDlg dialog(&shape);
    EXPECT_EQ(dialog.windowTitle(), "Circle Dimensions");
    // The dialog has to be shown, or isVisible() would be false whatever accept() did.
    dialog.show();
    dialog.y_edit->setText("-1");
    dialog.accept();
    EXPECT_FALSE(dialog.result() == QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.y_edit);
    EXPECT_NE(last_message().find("is not a valid dimension"), std::string::npos) << last_message();
    // The refused -1 must leave the old size in the shape.
    EXPECT_EQ(shape.second_size, 10000);

    // 60 and 20 mils are expected as 60000 and 20000 units.
    dialog.x_edit->setText("60");
    dialog.y_edit->setText("20");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(shape.first_size, 60000);
  EXPECT_EQ(shape.second_size, 20000);

  APERTURE_SHAPE cross(SHAPE_CROSS, 40000);
  // For a cross the second size is a D code number. Shown as a length, 10 units would read as 0.01
  // mil and not as 10.
  cross.second_size = 10;
  CShapeDimensionsDlg cancelled(&cross);
  EXPECT_EQ(cancelled.windowTitle(), "Drawn Cross");
  EXPECT_EQ(cancelled.y_edit->text(), "10") << "the drawing D code is a plain number";
  cancelled.x_edit->setText("90");
  cancelled.reject();
  // The typed 90 would have been stored as 90000.
  EXPECT_EQ(cross.first_size, 40000);
}

// Covers a cut count that is refused outright and a narrow cut that is accepted only after a
// question.
TEST_F(ApertureShapeDialogs, ThermalRefusesCutCountsAndAsksForNarrowCuts) {
  APERTURE_SHAPE shape = thermal_shape();
  // Kept for comparison, since the dialog edits the shape itself.
  const APERTURE_SHAPE before = shape;
  CThermalDialog dialog(&shape);
  dialog.show();
  // Letters, fractions and an empty field are refused, not read as 0.
  for (const char* cuts : {"0", "9", "x", "2.5", ""}) {
    dialog.cuts_edit->setText(cuts);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << cuts;
    EXPECT_EQ(dialog.focusWidget(), dialog.cuts_edit) << cuts;
  }
  dialog.cuts_edit->setText("4");

  // A 5 mil cut: answering No returns to the cut width and keeps the shape as it came.
  dialog.cut_width_edit->setText("5");
  // The answer is queued before accept(), because the question is asked and answered inside that
  // call.
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  dialog.accept();
  EXPECT_NE(last_message().find(NARROW_CUT_WARNING), std::string::npos) << last_message();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), dialog.cut_width_edit);
  // After No, neither the shape data nor the cut width in second_size may have changed.
  EXPECT_EQ(shape.data, before.data);
  EXPECT_EQ(shape.second_size, before.second_size);

  // The cut width field still holds 5, so Yes stores 5000 units together with the new count of 2.
  platform::headless_ui().queue_answer(platform::BoxAnswer::yes);
  dialog.cuts_edit->setText("2");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(shape.type, SHAPE_THERMAL);
  EXPECT_EQ(shape.second_size, 5000);
  EXPECT_EQ(shape.thermal_cut_count(), 2u);
}

// Each of the three shape types gives the same size fields another meaning, so each dialog is
// checked against the fields it writes.
TEST_F(ApertureShapeDialogs, TargetOutlineAndRoundedRectangleStoreOnOkOnly) {
  APERTURE_SHAPE target(SHAPE_TARGET, 30000);
  target.second_size = 6;
  {
    CTargetDialog cancelled(&target);
    // For a target, second_size is the index in the type combo: 6 selects entry 6, and choosing
    // entry 14 stores 14.
    EXPECT_EQ(cancelled.type_combo->currentIndex(), 6);
    cancelled.type_combo->setCurrentIndex(2);
    cancelled.reject();
    EXPECT_EQ(target.second_size, 6);
    CTargetDialog dialog(&target);
    dialog.diameter_edit->setText("45");
    dialog.type_combo->setCurrentIndex(14);
    dialog.accept();
  }
  EXPECT_EQ(target.first_size, 45000);
  EXPECT_EQ(target.second_size, 14);

  APERTURE_SHAPE outline(SHAPE_POLYGON, 3);
  {
    CFShapeDlg dialog(&outline);
    dialog.show();
    // The id must be a plain whole number: even 1e3, which a floating-point reader would take as
    // 1000, is refused.
    for (const char* id : {"-1", "x", "", "1e3"}) {
      dialog.id_edit->setText(id);
      dialog.accept();
      EXPECT_TRUE(dialog.isVisible()) << id;
      EXPECT_EQ(dialog.focusWidget(), dialog.id_edit) << id;
    }
    // Blanks around the number are allowed, so this reads as 12. The outline keeps the id in
    // first_size and the fill choice in second_size.
    dialog.id_edit->setText(" 12 ");
    dialog.fill_combo->setCurrentIndex(1);
    dialog.accept();
  }
  EXPECT_EQ(outline.first_size, 12);
  EXPECT_EQ(outline.second_size, 1);

  APERTURE_SHAPE rr(SHAPE_ROUNDED_RECT, 40000);
  rr.second_size = 20000;
  rr.first_word = 5000;
  {
    CRRDialog dialog(&rr);
    dialog.show();
    // 2,000,000 mils are 2,000,000,000 units, which still fits an int32_t. The refusal therefore
    // tests the range limit and not an overflow.
    dialog.radius_edit->setText("2000000");  // beyond 1,000,000,000 database units
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.radius_edit);
    EXPECT_EQ(rr.first_word, 5000u);
    dialog.radius_edit->setText("3");
    dialog.accept();
  }
  // The corner radius is kept in first_word: 3 mils become 3000 units.
  EXPECT_EQ(rr.first_word, 3000u);
}

// The same edits are made twice, first with Cancel and then with OK, so that only the second
// dialog may change the shape.
TEST_F(ApertureShapeDialogs, CustomDialogCutsTheNameAndGreysForSubfigures) {
  APERTURE_SHAPE shape(SHAPE_CUSTOM, 50000);
  make_placeholder_custom(shape, "pad", 50000);
  {
    CCustomDialog dialog(&shape, true);
    EXPECT_EQ(dialog.file_edit->text(), "pad");
    EXPECT_EQ(dialog.type_combo->currentText(), "GerberX");
    dialog.file_edit->setText(QString(40, 'q'));
    dialog.type_combo->setCurrentIndex(0);
    dialog.reject();
    EXPECT_EQ(custom_name(shape), "pad");
    CCustomDialog confirmed(&shape, true);
    confirmed.file_edit->setText(QString(40, 'q'));
    confirmed.type_combo->setCurrentIndex(0);
    confirmed.accept();
  }
  // Of the 40 typed letters 30 are kept.
  EXPECT_EQ(custom_name(shape), std::string(30, 'q'));
  // The combo counts from 0 and the kind from 1: entry 0 is stored as kind 1.
  EXPECT_EQ(custom_kind(shape), 1);

  // Sets the kind byte directly. The buttons are checked on a new dialog built after this change.
  shape.data[4] = CUSTOM_KIND_SUBFIGURE;
  CCustomDialog subfigure(&shape, true);
  EXPECT_FALSE(subfigure.build_button->isEnabled());
  EXPECT_FALSE(subfigure.primitives_button->isEnabled());
  EXPECT_FALSE(subfigure.import_button->isEnabled());
  EXPECT_TRUE(subfigure.browse_button->isEnabled());
}

// In these cases Build and Make Primitives depend on the kind alone. Import also needs a single D
// code that is being edited, and Browse stays enabled throughout.
TEST_F(ApertureShapeDialogs, CustomDialogButtonsFollowKindAndSelection) {
  const struct {
    const char* name;
    uint8_t kind;
    bool single, edited_dcode;
    bool build, primitives, import;
  } cases[] = {
      {"one D code", 2, true, true, true, true, true},
      {"several D codes", 1, false, true, true, true, false},
      {"a sub-figure", CUSTOM_KIND_SUBFIGURE, true, true, false, false, false},
      {"no D code being edited", 2, true, false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    APERTURE_SHAPE shape = edited_custom("pad");
    // edited_custom() has just set the pointer, so the case without an edited D code clears it
    // again, before the dialog is built.
    if (!c.edited_dcode) walk_aperture = nullptr;
    shape.data[4] = c.kind;
    CCustomDialog dialog(&shape, c.single);
    EXPECT_EQ(dialog.build_button->isEnabled(), c.build);
    EXPECT_EQ(dialog.primitives_button->isEnabled(), c.primitives);
    EXPECT_EQ(dialog.import_button->isEnabled(), c.import);
    EXPECT_TRUE(dialog.browse_button->isEnabled());
  }
}

// Builds a custom shape from what is on the screen, here a single pad, and checks that it reaches
// the dialog's shape but not D20.
TEST_F(ApertureShapeDialogs, BuildShapeAsksAutocenterAndShowsTheBuiltShape) {
  // A named object, because the mode lasts only as long as the scope object does; the question is
  // expected to appear as a box in this mode.
  const MESSAGES_MODE_SCOPE asking(MESSAGES_INTERACTIVE);
  install_edit_engine();
  add_pad(0, 1, 1, round_aperture(10, 1000), 3000, 0);
  APERTURE_SHAPE shape = edited_custom("pad");
  CCustomDialog dialog(&shape, true);
  // No keeps the pad where it is relative to the origin, so x 3000 on the screen must come back as
  // x 3000 in the primitive.
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  dialog.build_button->click();
  // Stops the test here if no box was shown, since front() on an empty list is undefined.
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().front().text, "Autocenter?");
  EXPECT_EQ(dialog.file_edit->text(), "<Screen>");
  EXPECT_EQ(dialog.type_combo->currentText(), "GerberX");
  const std::vector<PRIMITIVE> prims = primitives_of(shape.data);
  ASSERT_EQ(prims.size(), 1u);
  EXPECT_EQ(prims[0].x1, 3000) << "about the crosshair at the origin";
  // The D code itself changes only when the table applies a confirmed shape.
  EXPECT_EQ(custom_name(aperture_by_dcode(20)->shape), "pad");
}

// Goes the other way from Build: the shape's primitives become elements of a layer chosen in a
// prompt.
TEST_F(ApertureShapeDialogs, MakePrimitivesPutsTheShapeIntoThePickedLayer) {
  install_edit_engine();
  APERTURE_SHAPE shape(SHAPE_CUSTOM, 0);
  ASSERT_TRUE(set_custom_primitives(shape, block_of({circle(2000), rect(1000, 3000, 5000, 0)})));
  CCustomDialog dialog(&shape, true);
  // Types layer 2 into the prompt that the next click opens.
  answer_next_modal("2");
  dialog.primitives_button->click();
  EXPECT_EQ(selection_filter.layer, 2);
  // The shape holds a circle and a rectangle, one element for each.
  EXPECT_EQ(element_dbs[0].layers[2].count_elements(100), 2u);
  // rfind() with position 0 matches only at the start of the message, so any text that follows the
  // layer number is left open.
  EXPECT_EQ(last_message().rfind("2 elements generated in layer 2", 0), 0u) << last_message();
}

// Tries a file that cannot be read, then a good one, both against the same edited D20.
TEST_F(ApertureShapeDialogs, ImportReadsTheChosenFileAndClosesWithOk) {
  TEST_FOLDER folder;
  // The current folder belongs to the whole process, so it is saved here and put back before the
  // final checks.
  const QString saved_folder = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(folder.path()));
  // The file as Export writes it, then a different shape under the same name.
  APERTURE_SHAPE written(SHAPE_CUSTOM, 0);
  ASSERT_TRUE(set_custom_primitives(written, block_of({circle(2000, 1, 500, 0)}, "shape.gbr")));
  // D20 serves first as the source of the exported file. edited_custom() below replaces its shape,
  // so a match at the end can only come from reading the file.
  ASSERT_TRUE(set_dcode_shape(20, written));
  ASSERT_TRUE(export_custom_aperture(*aperture_by_dcode(20), folder.path(), false));
  write_test_file(folder / "broken.gbr", "nothing of a shape\n");
  APERTURE_SHAPE shape = edited_custom("other");
  {
    CCustomDialog failed(&shape, true);
    failed.show();
    answer_next_modal(QString::fromStdString(folder / "broken.gbr"));
    failed.import_button->click();
    EXPECT_TRUE(failed.isVisible()) << "a failed read keeps the dialog open";
    EXPECT_EQ(custom_name(aperture_by_dcode(20)->shape), "other") << "and the D code as it was";
    // Clears the boxes of the failed read, so that the last message checked below belongs to the
    // second import.
    platform::headless_ui().reset();
  }
  CCustomDialog dialog(&shape, true);
  dialog.show();
  answer_next_modal(QString::fromStdString(folder / "shape.gbr"));
  dialog.import_button->click();
  QDir::setCurrent(saved_folder);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.file_edit->text(), "shape.gbr");
  EXPECT_TRUE(primitive_lists_equal(shape.data, written.data));
  EXPECT_EQ(last_message().rfind("D20 loaded from file 'shape.gbr'", 0), 0u) << last_message();
}

// Export asks for the file, writes the edited shape there, and leaves the D code alone: an obround being
// turned into a custom aperture stays an obround after a failed write and a Cancel.
TEST_F(ApertureShapeDialogs, ExportAsksForTheFileAndLeavesTheDcodeUntilOk) {
  TEST_FOLDER folder;
  const QString saved_folder = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(folder.path()));
  APERTURE_SHAPE obround(SHAPE_OBROUND, 40000);
  obround.second_size = 20000;
  ASSERT_TRUE(set_dcode_shape(20, obround));
  walk_aperture = aperture_by_dcode(20);
  APERTURE_SHAPE shape(SHAPE_CUSTOM, 0);
  ASSERT_TRUE(set_custom_primitives(shape, block_of({circle(2000, 1, 500, 0)}, "typed.gbr")));
  // Checks the table entry and not the dialog's shape; it runs after the export and again after
  // Cancel.
  const auto still_obround = [] {
    const APERTURE_SHAPE& now = aperture_by_dcode(20)->shape;
    EXPECT_EQ(now.type, SHAPE_OBROUND);
    EXPECT_EQ(now.first_size, 40000);
  };
  const struct {
    const char* what;
    std::string path;
    bool written;
  } cases[] = {
      {"a file in the current folder", folder / "chosen.gbr", true},
      {"a file in another folder", folder / "sub/deeper.gbr", true},
      {"a folder that does not exist", folder / "missing/lost.gbr", false},
  };
  // Only "sub" is created. "missing" stays absent, which makes the third write fail.
  std::filesystem::create_directories(folder / "sub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy for each case, since the dialog may change the shape it edits.
    APERTURE_SHAPE edited = shape;
    CCustomDialog dialog(&edited, true);
    dialog.show();
    answer_next_modal(QString::fromStdString(c.path));
    dialog.export_button->click();
    EXPECT_EQ(std::filesystem::exists(c.path), c.written);
    // The field takes the chosen path relative to the current folder, even after a failed write:
    // chosen.gbr, sub/deeper.gbr and missing/lost.gbr.
    EXPECT_EQ(dialog.file_edit->text(), QDir::current().relativeFilePath(QString::fromStdString(c.path)));
    EXPECT_TRUE(dialog.isVisible()) << "Export does not close the dialog";
    still_obround();
    dialog.reject();
    still_obround();
    platform::headless_ui().reset();
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "typed.gbr")) << "the File box's name is only the proposal";
  // Read back, the written file is the edited shape.
  APERTURE_SHAPE read = shape;
  // Import works on the D code being edited, so D21 takes that part and D20 is left as the
  // obround.
  walk_aperture = aperture_by_dcode(21);
  ASSERT_TRUE(set_dcode_shape(21, read));
  {
    CCustomDialog dialog(&read, true);
    dialog.show();
    answer_next_modal(QString::fromStdString(folder / "chosen.gbr"));
    dialog.import_button->click();
  }
  QDir::setCurrent(saved_folder);
  EXPECT_TRUE(primitive_lists_equal(read.data, shape.data));
}

// Cancel must leave the stored tolerance at 0, a refused text must keep the dialog open, and OK
// stores both values.
TEST_F(ApertureShapeDialogs, UniqueShapesStoresToleranceAndKinds) {
  {
    CUniqueShapesDlg cancelled;
    EXPECT_TRUE(cancelled.n_type_check->isChecked());
    EXPECT_TRUE(cancelled.other_check->isChecked());
    cancelled.tolerance_edit->setText("2");
    cancelled.reject();
  }
  EXPECT_EQ(dcode_batch_values.unique_tolerance, 0);
  CUniqueShapesDlg dialog;
  dialog.show();
  dialog.tolerance_edit->setText("abc");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), dialog.tolerance_edit);
  dialog.tolerance_edit->setText("2");
  dialog.n_type_check->setChecked(false);
  // OK stores 2 mils as 2000 units, and with only the other check box still set the kinds value is
  // 1.
  dialog.accept();
  EXPECT_EQ(dcode_batch_values.unique_tolerance, 2000);
  EXPECT_EQ(dcode_batch_values.unique_kinds, 1);
}

// A macro has no dimension dialog, yet the call returns true. The second argument decides whether
// the user is told that there is nothing to set.
TEST_F(ApertureShapeDialogs, TypesWithoutDialogAndInvalidResults) {
  APERTURE_SHAPE macro(SHAPE_MACRO, 1000);
  EXPECT_TRUE(edit_shape_dimensions(macro, true, true));
  EXPECT_EQ(last_message(), NOTHING_TO_SET_MESSAGE);
  // Empties the box list, so that the last check sees only what the second call shows.
  platform::headless_ui().reset();
  EXPECT_TRUE(edit_shape_dimensions(macro, false, true));
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

}  // namespace
