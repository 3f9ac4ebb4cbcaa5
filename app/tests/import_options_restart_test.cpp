// The import options as a user sets them in the window (the Gerber and Drill Options sheets, Setup >
// Self-intersecting Polygon Correction, the File Path Options) are kept over a normal exit and the
// next start with the same configuration folder, and the next imports read with them; a job file
// carries its slice of them from a save to the next open.

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

#include <string>

#include "app/k4170_app.h"
#include "app/settings/profile.h"
#include "app/settings/settings_file.h"
#include "app/tests/window_job_test.h"
#include "formats/import_commands.h"
#include "formats/import_options_pages.h"
#include "geometry/polygon_group.h"
#include "model/el_handle.h"
#include "utility/command_ids.h"
#include "utility/paths.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"

namespace {

constexpr const char* PROGRAM = "lumoradlx";

// A flash at X1000 Y2000 with neither a format nor a unit statement: the Gerber Options decide.
const char* const plain_gerber = "%ADD10C,0.5*%\nD10*\nX1000Y2000D03*\nM02*\n";
// A drill program whose header names neither unit nor zeros: the Drill Options decide.
const char* const plain_drill = "M48\nT1C0.5\n%\nT1\nX1000Y2000\nM30\n";
// A five-pointed star drawn as one self-crossing region around (2, 2) inches.
const char* const star_region =
    "%FSLAX24Y24*%\n%MOIN*%\nG36*\nX20000Y30000D02*\nG01X14122Y11910D01*\nX29511Y23090D01*\n"
    "X10489Y23090D01*\nX25878Y11910D01*\nX20000Y30000D01*\nG37*\nM02*\n";

QRadioButton* radio(QWidget* parent, const char* text) {
  for (QRadioButton* r : parent->findChildren<QRadioButton*>())
    if (r->text() == QString::fromUtf8(text)) return r;
  return nullptr;
}

// Clicks the radio buttons of the next modal dialog and confirms it (OK stores, as a user's OK does).
void click_and_confirm(std::vector<const char*> texts) {
  when_shown<QDialog>([texts](QDialog* dialog) {
    for (const char* text : texts) {
      QRadioButton* r = radio(dialog, text);
      if (!r) {
        ADD_FAILURE() << "no radio button " << text;
        continue;
      }
      r->click();
    }
    dialog->accept();
  });
}

// The file dialog the command shows next goes into the file's folder as a user enters it, then gets the
// file's name and OK.
void choose_file(const std::string& path) {
  when_shown<QFileDialog>([path](QFileDialog* dialog) {
    const QFileInfo file(QString::fromStdString(path));
    dialog->setDirectory(file.absolutePath());
    emit dialog->directoryEntered(file.absolutePath());
    type_file_name(dialog, file.fileName());
    static_cast<QDialog*>(dialog)->accept();  // public there
  });
}

// Whether a polygon of the layer covers the point.
bool polygons_cover(int layer, int32_t x, int32_t y) {
  for (const SUBLAYER* level = element_dbs[UNSELECTED_DATABASE].layers[layer].first; level; level = level->next)
    for (const EL_BUCKET* b = level->first; b; b = b->next)
      if (b->type == EL_POLYGON)
        for (const EL_REC* r = b->first; r; r = r->next)
          if (static_cast<const POLY_REC*>(r)->group.contains_point(x, y)) return true;
  return false;
}

// The first pad of the layer, or (-1, -1).
lPOINT first_pad(int layer) {
  for (const SUBLAYER* level = element_dbs[UNSELECTED_DATABASE].layers[layer].first; level; level = level->next)
    for (const EL_BUCKET* b = level->first; b; b = b->next)
      if (b->type == EL_PAD && b->first) {
        const auto* pad = static_cast<const PAD_REC*>(b->first);
        return {pad->x, pad->y};
      }
  return {-1, -1};
}

class ImportOptionsRestart : public WindowJobTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(settings_file(SETTINGS_FILE_LOAD, PROGRAM)) << "a first start";
    WindowJobTest::SetUp();
    job_display.frame = JOB_DISPLAY_STATE{}.frame;
  }
  void TearDown() override {
    settings_file(SETTINGS_FILE_DELETE, PROGRAM);
    // The settings' load points the layers at the saved colours: a cleared layer takes the built-in ones.
    model_hooks::reset_all();
    WindowJobTest::TearDown();
    set_current_folder((saved_directory_ + "/").c_str());
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "HPGL import options" || state.name == "bitmap import options" ||
          state.name == "profile values" || state.name == "settings file and netlist options" ||
          state.name == "messages mode" || state.name == "job colours")
        state.reset();
  }

  void run(int command) { frame->route().run(command); }
  bool checked(int command) { return frame->route().update(command).checked; }

  // Quit normally (the frame writes the profile as it goes, the application the settings file) and
  // start again: what a new process starts with, the settings file, then the frame and its profile.
  void restart() {
    frame->DestroyWindow();
    frame.reset();
    save_settings_at_exit(nullptr);
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "settings block" || state.name == "HPGL import options" ||
          state.name == "bitmap import options" || state.name == "profile values")
        state.reset();
    import_shell_hooks::reset_all();
    install_document_hooks();
    set_current_folder((home_.path() + "/").c_str());
    ASSERT_TRUE(settings_file(SETTINGS_FILE_LOAD, PROGRAM));
    ASSERT_NO_FATAL_FAILURE(show_main_frame(frame, document_commands.get()));
    view = frame->view();
  }

  // File > Import > Gerber or Drill/Rout of one file into an empty job.
  void import_one(int command, const std::string& path) {
    clear_database(true, false);
    choose_file(path);
    run(command);
    settle();
  }

  TEST_FOLDER home_;
  ENV_SCOPE home_scope_{"HOME", home_.path().c_str()};
  ENV_SCOPE config_scope_{"XDG_CONFIG_HOME", nullptr};
  TEST_FOLDER files_;
  std::string saved_directory_ = current_directory(false);
};

}  // namespace

TEST_F(ImportOptionsRestart, OptionsSetInTheWindowAreKeptAndReadByTheNextImports) {
  write_test_file(files_ / "plain.gbr", plain_gerber);
  write_test_file(files_ / "plain.drl", plain_drill);
  write_test_file(files_ / "star.gbr", star_region);

  click_and_confirm({"&Metric", "&360 Degree"});
  run(ID_FILE_IMPORT_GERBER_OPTIONS);
  click_and_confirm({"&Metric", "Omit leading &zeros"});
  run(ID_FILE_IMPORT_DRILL_OPTIONS);
  click_and_confirm({"Non-zero fill method"});
  run(ID_SETUP_POLYGON_CORRECTION);
  for (const int toggle : {ID_FILE_DISCARD_PATH_IN_NAMES, ID_FILE_LAYERS_CWD, ID_FILE_CURRENT_DIR_ON_IMPORT,
                           ID_SETUP_REMEMBER_DIRECTORIES}) {
    ASSERT_FALSE(checked(toggle)) << toggle;
    run(toggle);
  }

  restart();

  for (const int toggle : {ID_FILE_DISCARD_PATH_IN_NAMES, ID_FILE_LAYERS_CWD, ID_FILE_CURRENT_DIR_ON_IMPORT})
    EXPECT_TRUE(checked(toggle)) << toggle;
  const IMPORT_PAGE_VALUES pages = load_import_page_values();
  EXPECT_EQ(pages.gerber_import_format[0], 0x0B | 0x04) << "Metric and 360 Degree on the Gerber sheet";
  EXPECT_EQ(pages.nc_import_format.bytes[2], 0x02 | 0x04 | 0x01) << "Metric, Omit leading zeros on the drill sheet";

  // Gerber: read in millimetres (2.3, leading zeros omitted), the layer named without its path, and
  // the current directory set to the file's folder although Remember Directories keeps the dialog's.
  import_one(ID_FILE_IMPORT_GERBER, files_ / "plain.gbr");
  EXPECT_EQ(first_pad(1), (lPOINT{39370, 78740})) << "1 mm, 2 mm";
  EXPECT_EQ(layer_attrs[1].name, "plain.gbr");
  EXPECT_EQ(current_directory(false), files_.path());

  // Drill: 2.4 with leading zeros omitted, in millimetres.
  import_one(ID_FILE_IMPORT_DRILL, files_ / "plain.drl");
  EXPECT_EQ(first_pad(1), (lPOINT{3937, 7874})) << "0.1 mm, 0.2 mm";

  // The self-crossing star is filled by the non-zero rule: its centre is covered.
  import_one(ID_FILE_IMPORT_GERBER, files_ / "star.gbr");
  EXPECT_TRUE(polygons_cover(1, 2000000, 2000000));
  EXPECT_TRUE(polygons_cover(1, 2000000, 2900000)) << "and its points";

  // From Layers takes a relative layer name in the current directory, not in the job's folder.
  clear_database(true, false);
  TEST_FOLDER job_folder;
  document->SetPathName(job_folder / "board.bin", false);
  layer_attrs[3].name = "plain.gbr";
  layer_attrs[3].cfg.state |= LAYER_VISIBLE;
  run(ID_FILE_IMPORT_FROM_LAYERS);
  EXPECT_EQ(first_pad(3), (lPOINT{39370, 78740}));
  platform::headless_ui().reset();
}

// A job saves the import options it was made with and brings them back when it is opened, also after
// the settings changed in between; the next import reads with them.
TEST_F(ImportOptionsRestart, AJobCarriesItsSliceOfTheImportOptions) {
  IMPORT_PAGE_VALUES set = load_import_page_values();
  set.gerber_import_format[0] = 0x0B | 0x04;  // metric
  set.gerber_import_format[1] = 3;
  set.gerber_import_format[2] = 4;
  set.gerber_interpret_flags = GIF_D03_MODAL | GIF_KEEP_ALL_FLASHES;
  set.nc_import_format.bytes[0] = 1;  // Wessel
  set.nc_import_format.bytes[2] = 0x02 | 0x04;
  set.nc_import_format.bytes[3] = 3;
  set.nc_import_format.bytes[4] = 3;
  set.drill_first_dcode = 700;
  store_import_page_values(set);
  const std::string job = files_ / "board.bin";
  ASSERT_TRUE(document->OnSaveDocument(job));

  settings_block.reset_defaults();
  ASSERT_NE(load_import_page_values(), set);
  ASSERT_TRUE(document->open_document_file(job));
  for (int pass = 0; pass < 10 && !document->parked_path().empty(); ++pass) idle_pass(0);
  const IMPORT_PAGE_VALUES reopened = load_import_page_values();
  EXPECT_EQ(std::vector<uint8_t>(reopened.gerber_import_format, reopened.gerber_import_format + 3),
            std::vector<uint8_t>(set.gerber_import_format, set.gerber_import_format + 3));
  EXPECT_EQ(reopened.gerber_interpret_flags, set.gerber_interpret_flags);
  EXPECT_EQ(reopened.nc_import_format, set.nc_import_format);
  EXPECT_EQ(reopened.drill_first_dcode, 700u);
  ResetImportOptions(import_options, false);
  EXPECT_EQ(import_options.coord_format, (COORD_FORMAT{0x0B | 0x04, 3, 4}));
  EXPECT_EQ(import_options.nc_format.first_new_dcode, 700);
  EXPECT_TRUE(import_options.flags & IMPF_D03_MODAL);
}

// Gerber Options > Auto Features > Autoload Aperture Files, kept over a restart, serves the files
// that need an aperture file: one with its own aperture definitions imports as without the option.
// A file without any is converted first; when that fails it says so and the job stays as it was.
TEST_F(ImportOptionsRestart, AutoloadApertureFilesLeavesAFileWithItsOwnAperturesAlone) {
  write_test_file(files_ / "own.gbr", plain_gerber);
  write_test_file(files_ / "bare.gbr", "G90*\nD10*\nX1000Y2000D03*\nX3000Y2000D03*\nX5000Y2000D03*\nM02*\n");
  when_shown<QDialog>([](QDialog* sheet) {
    for (QCheckBox* box : sheet->findChildren<QCheckBox*>())
      if (box->text() == "&Autoload Aperture Files") box->click();
    sheet->accept();
  });
  run(ID_FILE_IMPORT_GERBER_OPTIONS);

  restart();

  ASSERT_EQ(load_import_page_values().autoload_apertures, 1);
  import_one(ID_FILE_IMPORT_GERBER, files_ / "own.gbr");
  EXPECT_EQ(last_error_number, 0);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(first_pad(1), (lPOINT{1000000, 2000000})) << "read with its own D10";

  import_one(ID_FILE_IMPORT_GERBER, files_ / "bare.gbr");
  EXPECT_EQ(last_error_number, 122);
  EXPECT_EQ(first_pad(1), (lPOINT{-1, -1}));
  EXPECT_TRUE(layer_attrs[1].name.empty()) << layer_attrs[1].name;
  platform::headless_ui().reset();
  last_error_number = 0;
}

// File > Import > File Path Options > Discard Path In Layer Names, kept over a restart, decides how
// the layer of a file from another folder is named, by the Gerber dialog and by a folder import alike:
// on, by the file's name; off, by its path from the job's folder, which for a new job is the current
// directory the command started in.
TEST_F(ImportOptionsRestart, DiscardPathInLayerNamesDecidesWhetherTheLayerKeepsThePath) {
  write_test_file(files_ / "plain.gbr", plain_gerber);
  const auto new_job = [this] {
    ASSERT_TRUE(document->OnNewDocument());
    ASSERT_TRUE(set_current_folder((home_.path() + "/").c_str()));
  };
  for (const bool discard : {true, false}) {
    SCOPED_TRACE(discard ? "discard" : "keep");
    if (checked(ID_FILE_DISCARD_PATH_IN_NAMES) != discard) run(ID_FILE_DISCARD_PATH_IN_NAMES);
    restart();
    ASSERT_EQ(checked(ID_FILE_DISCARD_PATH_IN_NAMES), discard);
    const std::string expected = discard ? std::string("plain.gbr") : files_ / "plain.gbr";

    new_job();
    choose_file(files_ / "plain.gbr");
    run(ID_FILE_IMPORT_GERBER);
    settle();
    EXPECT_EQ(first_pad(1), (lPOINT{1000000, 2000000}));
    EXPECT_EQ(layer_attrs[1].name, expected) << "File > Import > Gerber";

    new_job();
    when_shown<CSelectFolderDialog>([this](CSelectFolderDialog* dialog) {
      dialog->folder_edit->setText(QString::fromStdString(files_.path()));
      dialog->accept();
    });
    run(ID_FILE_IMPORT_DIRECTORY);
    settle();
    EXPECT_NE(first_pad(1), (lPOINT{-1, -1}));
    EXPECT_EQ(layer_attrs[1].name, expected) << "File > Import > Directory";
    platform::headless_ui().reset();
  }
}
