// The import and export dialogs: titles, filters and the Options button per command; option sheets
// that store their values on OK only, keep refused entries open, and enable controls by the choices.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "dialogs/export_dialogs.h"
#include "dialogs/import_dialog.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "formats/bitmap_import.h"
#include "formats/dpf_writer.h"
#include "formats/export_driver.h"
#include "formats/hpgl_reader.h"
#include "formats/import_commands.h"
#include "formats/nc_writer.h"
#include "model/settings_block.h"

namespace {

// Builds the file dialogs and option sheets for various commands, works their controls by visible
// text through child_with_text() and edit_after(), and compares the global settings before and
// after OK or Cancel. Import sheets work on an IMPORT_PAGE_VALUES loaded from the globals, while
// export sheets read the export globals themselves. Because accepted sheets change settings shared
// by the whole program, TearDown returns them to their defaults, and several tests rely on those
// defaults as their starting point.
class ImportExportDialogs : public DialogsTest {
 protected:
  void SetUp() override { platform::headless_ui().reset(); }
  void TearDown() override {
    settings_block.reset_defaults();
    hpgl_import_options = HPGL_IMPORT_OPTIONS();
    bitmap_import_options = BITMAP_IMPORT_OPTIONS();
    export_settings = EXPORT_SETTINGS();
    settings_block.reset_defaults();
    export_page_settings = EXPORT_PAGE_SETTINGS();
    dpf_options = DPF_OPTIONS();
    nc_output_options = NC_FORMAT();
    DialogsTest::TearDown();
  }
};

// The text must match exactly, with the & of the mnemonic. The first match is returned, or null if
// there is none, which some tests use to prove that a control is absent.
template <class T>
T* child_with_text(QWidget* parent, const char* text) {
  for (T* w : parent->findChildren<T*>())
    if (w->text() == QString::fromUtf8(text)) return w;
  return nullptr;
}

// Finds an edit field through its label, so the label must have the field set as its buddy. Null
// means that the label is missing or that its buddy is not a line edit.
QLineEdit* edit_after(QWidget* parent, const char* label_text) {
  QLabel* label = child_with_text<QLabel>(parent, label_text);
  return label ? qobject_cast<QLineEdit*>(label->buddy()) : nullptr;
}

QStringList tab_titles(const COptionSheet& sheet) {
  QStringList titles;
  for (int i = 0; i < sheet.tabs->count(); ++i) titles << sheet.tabs->tabText(i);
  return titles;
}

}  // namespace

TEST_F(ImportExportDialogs, ImportDialogTitlesFiltersAndButtons) {
  const struct {
    int command;
    const char* title;
    const char* first_filter;
    bool several;
    const char* button;  // null: no Options button
  } cases[] = {
      {ID_IMPORT_GERBER, "Import Gerber Files", "All Files (*.*)", true, "O&ptions"},
      {ID_IMPORT_ODB, "Import Valor ODB++ Files", "Valor ODB++ files (*.tgz *.tar)", true, "From &Dir"},
      {ID_IMPORT_DPF, "Import Barco DPF Files", "All Files (*.*)", true, nullptr},
      {ID_IMPORT_BITMAP, "Import Bitmap File", "Bitmap Files (*.bmp)", false, "O&ptions"},
      {ID_IMPORT_GUESS, "Guess and Import File", "All Files (*.*)", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    CFileImportDialog dialog(c.command, nullptr, nullptr);
    EXPECT_EQ(dialog.windowTitle(), c.title);
    // Checked with ASSERT because front() on an empty list is undefined.
    ASSERT_FALSE(dialog.nameFilters().isEmpty());
    EXPECT_EQ(dialog.nameFilters().front(), c.first_filter);
    // ExistingFiles is the Qt mode that allows several files to be picked; the bitmap and guess
    // commands must not use it.
    EXPECT_EQ(dialog.fileMode() == QFileDialog::ExistingFiles, c.several);
    if (c.button) {
      ASSERT_NE(dialog.options_button, nullptr);
      EXPECT_EQ(dialog.options_button->text(), c.button);
      EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "&Import");
    } else {
      // Commands without options leave the pointer null, so callers have to test it.
      EXPECT_EQ(dialog.options_button, nullptr);
    }
  }
}

TEST_F(ImportExportDialogs, FromDirClosesAsCancelledAndNamesTheFolderShown) {
  CFileImportDialog dialog(ID_IMPORT_ODB, nullptr, nullptr);
  dialog.setDirectory("/tmp");
  dialog.show();
  // The button closes the dialog through the cancel path, so the result alone cannot tell it from
  // a real Cancel. The answer carries the difference, and plan_import() turns it into a folder
  // action.
  dialog.options_button->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  const IMPORT_ACTION action = plan_import(ID_IMPORT_ODB, dialog.answer(false), 1, 1, nullptr);
  EXPECT_EQ(action.kind, IMPORT_ACTION_KIND::folder);
  // The folder comes back with a slash at its end, although it was set as "/tmp".
  EXPECT_EQ(action.paths, std::vector<std::string>{"/tmp/"});
}

TEST_F(ImportExportDialogs, GerberImportSheetStoresOnOkOnly) {
  // Cancel has to come first: after the confirmed pass the stored coding is 2, and a cancelled
  // sheet could no longer be checked against the default 0.
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    IMPORT_PAGE_VALUES values = load_import_page_values();
    auto sheet = make_gerber_import_sheet(values, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Gerber Options");
    EXPECT_EQ(tab_titles(*sheet),
              (QStringList{"Data Format", "File Interpretation", "RS274-X Options", "Auto Features"}));
    sheet->show();
    child_with_text<QRadioButton>(sheet.get(), "&EIA RS-244")->click();
    child_with_text<QRadioButton>(sheet.get(), "&Keep only one")->click();  // every flash kept by default
    confirm ? sheet->accept() : sheet->reject();
    EXPECT_EQ(load_import_page_values().gerber_import_coding, confirm ? 2 : 0);
    // Repeated flashes are kept by default, so the flag is true after Cancel and false after OK.
    EXPECT_EQ(import_settings().keep_repeated_flashes, !confirm);
  }
  // The NC page shows the coding the Gerber page confirmed.
  IMPORT_PAGE_VALUES values = load_import_page_values();
  // Relies on the loop having ended with the confirmed pass, which left EIA stored for both kinds
  // of import.
  auto drill = make_drill_import_sheet(values, nullptr);
  EXPECT_TRUE(child_with_text<QRadioButton>(drill.get(), "&EIA RS-244")->isChecked());
}

TEST_F(ImportExportDialogs, DigitListsFollowTheZeroChoiceOnImportOnly) {
  IMPORT_PAGE_VALUES values = load_import_page_values();
  auto sheet = make_drill_import_sheet(values, nullptr);
  sheet->show();
  // Page 0 holds two lists, the digits left of the decimal point first and those right of it
  // second. The indexes used below depend on that order.
  const QList<QComboBox*> combos = sheet->tabs->widget(0)->findChildren<QComboBox*>();
  ASSERT_EQ(combos.size(), 2);
  // A list is enabled when its count is needed to place the point. Without trailing zeros the
  // number is read from the left: "015" with 2 left digits is 01.5. Without leading zeros it is
  // read from the right: "1500" with 3 right digits is 1.500. With all digits present both stay
  // enabled, and an explicit point needs neither.
  const struct {
    const char* radio;
    bool left, right;
  } cases[] = {{"Omit &trailing zeros", true, false},
               {"Omit leading &zeros", false, true},
               {"All &digits present", true, true},
               {"Explicit de&cimal point", false, false}};
  for (const auto& c : cases) {
    child_with_text<QRadioButton>(sheet.get(), c.radio)->click();
    EXPECT_EQ(combos[0]->isEnabled(), c.left) << c.radio;
    EXPECT_EQ(combos[1]->isEnabled(), c.right) << c.radio;
  }
  // The export sheet shares the wording but not the rule: both lists stay enabled even with an
  // explicit decimal point. The box for opposite tool units is absent there, hence the null.
  auto nc_export = make_nc_export_sheet({0, 0}, nullptr);
  nc_export->show();
  child_with_text<QRadioButton>(nc_export.get(), "Explicit de&cimal point")->click();
  for (QComboBox* combo : nc_export->tabs->widget(0)->findChildren<QComboBox*>()) EXPECT_TRUE(combo->isEnabled());
  EXPECT_EQ(child_with_text<QCheckBox>(nc_export.get(), "Tool diameters in &opposite units"), nullptr);
}

TEST_F(ImportExportDialogs, AutoloadGreysTheApertureFileBoxes) {
  IMPORT_PAGE_VALUES values = load_import_page_values();
  auto sheet = make_gerber_import_sheet(values, nullptr);
  sheet->show();
  QCheckBox* autoload = child_with_text<QCheckBox>(sheet.get(), "&Autoload Aperture Files");
  QCheckBox* same = child_with_text<QCheckBox>(sheet.get(), "All aperture files use same &units");
  // Autoload is off by default, so the dependent box starts disabled and a single click on
  // autoload enables it.
  EXPECT_FALSE(same->isEnabled());
  autoload->click();
  EXPECT_TRUE(same->isEnabled());
}

TEST_F(ImportExportDialogs, RefusedNumbersKeepTheDialogOpen) {
  const struct {
    // The make functions have the same signature, so one loop can run the drill, HPGL and bitmap
    // sheets.
    std::unique_ptr<COptionSheet> (*make)(IMPORT_PAGE_VALUES&, QWidget*);
    const char* label;
    const char* typed;
    // The limits differ by sheet: drill import takes 9999 as first new D code and refuses 9 and
    // 10000, while HPGL import already refuses 9900. The white threshold refuses 100.5 and text
    // that is not a number.
    bool ok;
  } cases[] = {
      {make_drill_import_sheet, "First New &D Code:", "9", false},
      {make_drill_import_sheet, "First New &D Code:", "10000", false},
      {make_drill_import_sheet, "First New &D Code:", "9999", true},
      {make_hpgl_import_sheet, "&First new D Code:", "9900", false},
      {make_import_bitmap_options, "&White starts at:", "100.5", false},
      {make_import_bitmap_options, "&White starts at:", "abc", false},
      {make_import_bitmap_options, "&White starts at:", "35", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    platform::headless_ui().reset();
    // Loaded again for each row, because an accepted row changes the stored values that the next
    // one starts from.
    const IMPORT_PAGE_VALUES before = load_import_page_values();
    IMPORT_PAGE_VALUES values = before;
    auto sheet = c.make(values, nullptr);
    sheet->show();
    QLineEdit* edit = edit_after(sheet.get(), c.label);
    ASSERT_NE(edit, nullptr);
    edit->setText(c.typed);
    sheet->accept();
    EXPECT_EQ(sheet->result() == QDialog::Accepted, c.ok);
    // A refusal must show a message box, and an accepted entry must show none.
    EXPECT_EQ(platform::headless_ui().boxes().empty(), c.ok);
    if (!c.ok) {
      // Compares the complete set of page values, so a refused field must not let the other fields
      // through either.
      EXPECT_EQ(load_import_page_values(), before);
    }
  }
  // These are the two accepted entries of the table; the rows refused after the 9999 must not have
  // changed it.
  EXPECT_EQ(bitmap_import_options.threshold, 35.0);
  EXPECT_EQ(import_settings().drill_format.first_new_dcode, 9999);
}

TEST_F(ImportExportDialogs, NetlistFirstLayerIsCheckedAsALayerNumber) {
  const struct {
    const char* typed;
    int stored;  // 0: refused
  } cases[] = {{" 12 ", 12}, {"300", 0}, {"-1", 0}, {"abc", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    platform::headless_ui().reset();
    // Set back to 1 for each row, so a refused entry can be recognised by the 1 that remains.
    import_first_layer = 1;
    IMPORT_PAGE_VALUES values = load_import_page_values();
    auto sheet = make_import_netlist_options(values, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Import Netlist Options");
    sheet->show();
    auto* combo = sheet->findChild<QComboBox*>();
    // setEditText() does not change the current index of a combo box. Clearing the index first
    // makes sure that the typed text, not the preselected row, is what gets checked.
    combo->setCurrentIndex(-1);
    combo->setEditText(c.typed);
    sheet->accept();
    EXPECT_EQ(sheet->result() == QDialog::Accepted, c.stored != 0);
    EXPECT_EQ(import_first_layer, c.stored ? c.stored : 1);
  }
}

TEST_F(ImportExportDialogs, ExportDialogTitleMethodAndTypedName) {
  const uint32_t d10 = round_aperture(10, 1000);
  // The layer list is expected to have a single row after this one pad, and that row is selected
  // from the start.
  add_pad(0, 2, 1, d10, 0, 0);
  CFileExport dialog(ID_EXPORT_BASIC, "/tmp/board.gbr", 0, {0, 0}, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Export Basic Gerber Files");
  EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "&Export");
  ASSERT_EQ(dialog.layer_list->count(), 1);
  EXPECT_TRUE(dialog.layer_list->item(0)->isSelected());
  EXPECT_TRUE(dialog.layer_by_layer->isChecked());
  // An entry the list highlights leaves the name box empty: Method stays.
  emit dialog.currentChanged("/tmp");
  EXPECT_EQ(dialog.method.combined, 0);
  // This is the object name of the name box inside Qt's own file dialog, not one set by
  // CFileExport. A native dialog would have no such child, so the lookup also depends on the Qt
  // dialog being used.
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText("panel.gbr");
  // setText() does not emit textEdited, which Qt keeps for typing by the user, so the signal is
  // sent by hand. A typed name switches Method to one combined file.
  emit name->textEdited("panel.gbr");
  EXPECT_TRUE(dialog.combined_button->isChecked());
  EXPECT_EQ(dialog.method.combined, 1);
  // The switch made by typing is not final: choosing layer by layer afterwards sets the method
  // back to 0.
  dialog.layer_by_layer->click();
  EXPECT_EQ(dialog.method.combined, 0);
  CFileExport dxf(ID_EXPORT_DXF, "/tmp/board.dxf", 0, {0, 0}, nullptr);
  EXPECT_EQ(dxf.options_button, nullptr);
}

TEST_F(ImportExportDialogs, GerberExportSheetPagesPerCommand) {
  const struct {
    int command;
    QStringList tabs;
    // The G74/G75 box is offered for Basic Gerber only; the other two commands must build their
    // sheets without it.
    bool omit_box;
  } cases[] = {
      {ID_EXPORT_BASIC, {"Data Format", "Origin", "Fields"}, true},
      {ID_EXPORT_EXTENDED, {"Data Format", "Origin", "Fields", "RS274-X Options", "Polygons"}, false},
      {ID_EXPORT_MDA, {"Data Format", "Origin", "Fields", "MDA Options"}, false},
  };
  for (const auto& c : cases) {
    auto sheet = make_gerber_export_sheet(c.command, {0, 0}, nullptr);
    EXPECT_EQ(tab_titles(*sheet), c.tabs);
    EXPECT_EQ(child_with_text<QCheckBox>(sheet.get(), "Omit G&74/G75") != nullptr, c.omit_box);
  }
}

TEST_F(ImportExportDialogs, ExportOptionsStoreOnOkOnly) {
  // Set directly because the extended sheet has no box for this bit. Accepting that sheet must
  // therefore change its own bits in the stored word instead of building the word anew from its
  // boxes.
  export_settings.export_options() = EXPORT_OMIT_G74_G75;
  // Cancel runs first so that it is checked against the untouched values, before OK changes them.
  for (bool confirm : {false, true}) {
    auto sheet = make_gerber_export_sheet(ID_EXPORT_EXTENDED, {0, 0}, nullptr);
    sheet->show();
    child_with_text<QCheckBox>(sheet.get(), "&2-digit D and G fields")->click();
    // Clicked before the knockout field is used, which must be enabled with this box ticked.
    child_with_text<QCheckBox>(sheet.get(), "Output Dark/Clear &knockout polarity")->click();
    QLineEdit* knockout = edit_after(sheet.get(), "Knockout dimension:");
    ASSERT_NE(knockout, nullptr);
    EXPECT_TRUE(knockout->isEnabled());
    knockout->setText("1 mm");
    confirm ? sheet->accept() : sheet->reject();
    // The omitted G74/G75 choice of Basic Gerber is kept.
    EXPECT_EQ(export_settings.export_options(),
              confirm ? EXPORT_OMIT_G74_G75 | EXPORT_TWO_DIGITS : EXPORT_OMIT_G74_G75);
    // 1 mm is 1/25.4 inch, about 0.0393701, stored as 39370 millionths. Cancel leaves the default
    // 200000, which is 0.2 inch.
    EXPECT_EQ(settings_block.word(SB_KNOCKOUT_DIMENSION), confirm ? 39370 : 200000);
  }
  auto dpf = make_dpf_export_options(nullptr);
  child_with_text<QRadioButton>(dpf.get(), "&MM")->click();
  dpf->accept();
  EXPECT_EQ(dpf_options.dpf_units, DPF_UNITS_MM);
}

TEST_F(ImportExportDialogs, SiebMeyerFeedShownInMetresPerMinute) {
  display_unit = UNIT_MM;
  // The feed is stored in mm per second and shown in two fields: 50 mm/sec times 60 / 1000 is 3
  // m/min.
  nc_output_options.feed_rate = 50.0;
  auto sheet = make_nc_export_sheet({0, 0}, nullptr);
  EXPECT_EQ(edit_after(sheet.get(), "m/min")->text(), "3");
  EXPECT_EQ(edit_after(sheet.get(), "mm/sec")->text(), "50");
  // The box and the stored bit have opposite senses: a ticked box means that NCO_NO_R_REPEATS is
  // clear, so clicking it off must set the bit.
  QCheckBox* repeat = child_with_text<QCheckBox>(sheet.get(), "&R Repeat Blocks (for step and repeat)");
  EXPECT_TRUE(repeat->isChecked());
  repeat->click();
  // Only the m/min field is edited, so its value must reach the stored feed: 3.6 times 1000 / 60
  // is 60 mm/sec.
  edit_after(sheet.get(), "m/min")->setText("3.6");
  sheet->accept();
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(nc_output_options.feed_rate, 60.0);
  EXPECT_EQ(nc_output_options.nc_flags & NCO_NO_R_REPEATS, NCO_NO_R_REPEATS);
}
