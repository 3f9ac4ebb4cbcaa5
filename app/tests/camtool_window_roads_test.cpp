// camtool and the window on the same job: the command reached from either gives the same file or job,
// or both refuse it. Print Frame to a bitmap file at and past the resolutions its options take,
// File > Export with layers hidden, and the edit commands whose dialogs take lengths within a range.

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/k4170_app.h"
#include "app/main_frame.h"
#include "app/tests/window_job_test.h"
#include "dialogs/export_dialogs.h"
#include "dialogs/f_to_polygons_dialog.h"
#include "dialogs/trim_dialog.h"
#include "formats/export_driver.h"
#include "formats/import_commands.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"
#include "platform/settings_store.h"
#include "tools/camtool.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"
#include "view/bmp_print.h"
#include "view/qt/print_dialogs.h"

namespace {

const char* const top_gerber =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.050*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nX10000Y5000D01*\nM02*\n";
const char* const drill_program = "M48\nINCH,TZ\nT01C0.020\n%\nT01\nX002Y003\nM30\n";

struct CAMTOOL_ANSWER {
  int status = 0;
  std::string out, err;
};

CAMTOOL_ANSWER run_camtool(const camtool::ARGS& args) {
  std::ostringstream out, err;
  CAMTOOL_ANSWER a;
  a.status = camtool::run(args, out, err);
  a.out = out.str(), a.err = err.str();
  return a;
}

// The file without the time stamp the Gerber header opens with: two runs a second apart write it
// differently.
std::string without_time_stamp(const std::string& file) {
  if (file.rfind("G04 Output by", 0) != 0) return file;
  const size_t second_line = file.find('\n');
  const size_t third_line = second_line == std::string::npos ? second_line : file.find('\n', second_line + 1);
  return third_line == std::string::npos ? file : file.substr(third_line + 1);
}

std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// The visible top-level dialog of that title, acted on once the window's event loop shows it.
void when_titled(const QString& title, std::function<void(QDialog*)> act, int tries = 200) {
  QTimer::singleShot(10, [title, act, tries] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->windowTitle() == title)
        return act(dialog);
    if (tries > 0) return when_titled(title, act, tries - 1);
    ADD_FAILURE() << "no dialog " << title.toStdString();
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
}

class CamtoolWindowRoadsTest : public JobTest {
 protected:
  void SetUp() override {
    reset_app_state();
    platform::clear_default_settings_store();
    install_document_hooks();
    install_selection_filter();
    document = std::make_unique<CK4170Doc>(&host);
    g_document = document.get();
    document_commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
    ASSERT_NO_FATAL_FAILURE(show_main_frame(frame, document_commands.get()));
    write_test_file(folder / "top.gbr", top_gerber);
    write_test_file(folder / "drill.drl", drill_program);
    const CAMTOOL_ANSWER imported =
        run_camtool({"import", folder / "top.gbr", folder / "drill.drl", "--save", folder / "job.bin"});
    ASSERT_EQ(imported.status, 0) << imported.err;
  }
  void TearDown() override {
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "selection filter") state.reset();
    frame.reset();
    g_document = nullptr;
    document.reset();
    bmp_print_options = BMP_PRINT_OPTIONS{};
    settings_block.reset_defaults();
    undo_clear();
    model_hooks::reset_all();
    import_shell_hooks::reset_all();
    platform::headless_ui().reset();
    last_error_number = 0;
    reset_app_state();
    platform::clear_default_settings_store();
    JobTest::TearDown();
  }

  // The job opened in the window, as File > Open does.
  void open_in_window(const std::string& job) {
    document->SetModifiedFlag(false);
    ASSERT_TRUE(document->open_document_file(job));
    for (int pass = 0; pass < 10 && !document->parked_path().empty(); ++pass) idle_pass(0);
    platform::headless_ui().reset();
  }

  std::string last_box() const {
    const auto& boxes = platform::headless_ui().boxes();
    return boxes.empty() ? std::string() : one_line(boxes.back().text);
  }

  FRAME_DOC_HOST host;
  std::unique_ptr<CK4170Doc> document;
  std::unique_ptr<DOCUMENT_COMMANDS> document_commands;
  std::unique_ptr<CMainFrame> frame;
  TEST_FOLDER folder;
};

}  // namespace

// Print Frame to a bitmap file: the resolution typed into Frame To Bitmap Options, or one the options
// held from before, and camtool render --format bmp with that resolution write the same file, or
// both write none with the same message, at both ends of the range and just past them.
TEST_F(CamtoolWindowRoadsTest, PrintFrameAndCamtoolGiveTheSameBitmapOrTheSameRefusal) {
  const std::string job = folder / "job.bin";
  struct CASE {
    const char* resolution;
    bool typed;  // into the options dialog; else held in the options
    bool refused_by_options = false;
  };
  // At 200000 dots an inch the frame is too large to draw: refused by the draw, on both roads.
  const CASE cases[] = {{"1", true},
                        {"300", true},
                        {"200000", true},
                        {"0.999999", true, true},
                        {"200000.1", true, true},
                        {"0", true, true},
                        {"-300", true, true},
                        {"0.5", true, true},
                        {"0.5", false, true},
                        {"1e-9", false, true},
                        {"250000", false, true}};
  int n = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.resolution) + (c.typed ? " typed" : " held"));
    const std::string by_camtool = folder / ("camtool" + std::to_string(++n) + ".bmp");
    const std::string by_window = folder / ("window" + std::to_string(n) + ".bmp");
    const CAMTOOL_ANSWER camtool_answer =
        run_camtool({"render", "--format", "bmp", "--frame", "--dpi", c.resolution, "--out", by_camtool, job});

    open_in_window(job);
    bmp_print_options = BMP_PRINT_OPTIONS{};
    bool options_refused = false;
    if (c.typed) {
      when_titled("Frame To Bitmap Options", [&](QDialog* dialog) {
        dialog->findChild<QLineEdit*>()->setText(c.resolution);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        buttons->button(QDialogButtonBox::Ok)->click();
        options_refused = dialog->isVisible();
        if (options_refused) dialog->reject();
      });
      run_frame_bmp_options_dialog(frame.get());
    } else {
      bmp_print_options.resolution = std::stod(c.resolution);
    }
    if (!options_refused) {
      when_shown<CCustomFileDialog>([&](CCustomFileDialog* dialog) {
        // The folder set and the name typed, as the user does: a file selected by its path is lost
        // when the folder's listing arrives late, and the proposed name is written instead.
        const QFileInfo file(QString::fromStdString(by_window));
        dialog->setDirectory(file.absolutePath());
        type_file_name(dialog, file.fileName());
        static_cast<QDialog*>(dialog)->accept();
        if (dialog->isVisible()) dialog->reject();
      });
      frame->route().run(ID_BMP_FRAME);
    }
    const std::string window_file = read_test_file(by_window), camtool_file = read_test_file(by_camtool);
    if (camtool_answer.status == 0) {
      EXPECT_FALSE(camtool_file.empty());
      EXPECT_EQ(window_file, camtool_file) << "the window wrote no file or another one: " << last_box();
    } else {
      EXPECT_EQ(camtool_file, "");
      EXPECT_EQ(window_file, "") << "the window wrote what camtool refused: " << camtool_answer.err;
      ASSERT_FALSE(last_box().empty()) << "the window refused without a word";
      EXPECT_NE(one_line(camtool_answer.err).find(last_box()), std::string::npos)
          << camtool_answer.err << " | " << last_box();
      if (c.refused_by_options) {
        EXPECT_EQ(camtool_answer.err.rfind("Error 42: Please enter a number between 1 and 200000.", 0), 0u)
            << camtool_answer.err;
      }
    }
  }
}

// File > Export offers the visible layers that hold elements; camtool export writes the same layers
// of its set: the same file, or no file when none of them is offered (refused by number).
TEST_F(CamtoolWindowRoadsTest, FileExportAndCamtoolExportTheSameLayers) {
  struct CASE {
    const char* name;
    bool top_shown, drill_shown;
    const char* layers;  // camtool's set, and the window's choice among the layers it offers
    const char* refusal;
  };
  const CASE cases[] = {
      {"shown", true, true, "All", nullptr},
      {"drill hidden", true, false, "All", nullptr},
      {"drill hidden, both named", true, false, "1-2", nullptr},
      {"top hidden", false, true, "1,2", nullptr},
      {"top hidden, top named", false, true, "1", "Error 148: None of the picked layers is visible"},
      {"both hidden", false, false, "All", "Error 148: None of the picked layers is visible"},
      {"empty layer named", true, true, "5", "Error 175: There is no data to process"},
  };
  int n = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    open_in_window(folder / "job.bin");
    layer_attrs[1].cfg.state = static_cast<uint8_t>(c.top_shown ? layer_attrs[1].cfg.state | LAYER_VISIBLE
                                                                : layer_attrs[1].cfg.state & ~LAYER_VISIBLE);
    layer_attrs[2].cfg.state = static_cast<uint8_t>(c.drill_shown ? layer_attrs[2].cfg.state | LAYER_VISIBLE
                                                                  : layer_attrs[2].cfg.state & ~LAYER_VISIBLE);
    const std::string job = folder / ("case" + std::to_string(n) + ".bin");
    ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    const std::string by_camtool = folder / ("camtool" + std::to_string(n) + ".gbr");
    const std::string by_window = folder / ("window" + std::to_string(n) + ".gbr");
    const CAMTOOL_ANSWER camtool_answer =
        run_camtool({"export", "--layers", c.layers, "--format", "extended", "--out", by_camtool, job});

    open_in_window(job);
    const LAYER_SET wanted = LAYER_SET::from_text(c.layers);
    std::vector<int> offered;
    when_shown<CFileExport>([&](CFileExport* dialog) {
      for (int i = 0; i < dialog->layer_list->count(); ++i) {
        QListWidgetItem* item = dialog->layer_list->item(i);
        offered.push_back(item->data(Qt::UserRole).toInt());
        item->setSelected(wanted.contains(offered.back()) || std::string(c.layers) == "All");
      }
      dialog->combined_button->click();
      dialog->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    // The dialog opens on the file the case writes.
    export_state.export_path = by_window;
    frame->route().run(ID_EXPORT_EXTENDED);
    std::vector<int> expected_offer;
    for (int layer : {1, 2})
      if (layer_visible_with_elements(layer)) expected_offer.push_back(layer);
    EXPECT_EQ(offered, expected_offer);

    const std::string window_file = read_test_file(by_window), camtool_file = read_test_file(by_camtool);
    if (!c.refusal) {
      ASSERT_EQ(camtool_answer.status, 0) << camtool_answer.err;
      EXPECT_FALSE(window_file.empty());
      EXPECT_EQ(without_time_stamp(camtool_file), without_time_stamp(window_file))
          << "camtool wrote other layers than the window";
    } else {
      EXPECT_EQ(camtool_answer.status, 1);
      EXPECT_EQ(camtool_file, "");
      EXPECT_EQ(window_file, "") << "the window could not choose what camtool refused";
      EXPECT_NE(one_line(camtool_answer.err).find(c.refusal), std::string::npos) << camtool_answer.err;
    }
  }
}

// The edit commands whose questions take a length within a range, on the same selection: the
// window's dialog given the value in inches and camtool given it in database units change the job
// alike, or both refuse with the dialog's message, at both ends of the range and just past them.
TEST_F(CamtoolWindowRoadsTest, EditDialogsAndCamtoolEditTheSameOrRefuseAlike) {
  // A half disc of 1 inch radius drawn with 16 chords (a polygon, and as F traces for F To
  // Polygons) and a T of traces whose stem overshoots the bar by 0.01 inch.
  std::string dome = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nG36*\nX10000Y0D02*\nG01";
  for (int k = 1; k <= 16; ++k) {
    const double angle = k * std::numbers::pi / 16;
    dome += "X" + std::to_string(std::lround(10000 * std::cos(angle))) + "Y" +
            std::to_string(std::lround(10000 * std::sin(angle))) + "D01*\n";
  }
  write_test_file(folder / "dome.gbr", dome + "X10000Y0D01*\nG37*\nM02*\n");
  write_test_file(folder / "tee.gbr",
                  "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX20000Y0D01*\n"
                  "X10000Y-100D02*\nX10000Y10000D01*\nM02*\n");
  const std::string dome_job = folder / "dome.bin", f_dome = folder / "f_dome.bin", tee = folder / "tee.bin";
  ASSERT_EQ(run_camtool({"import", folder / "dome.gbr", "--save", dome_job}).status, 0);
  ASSERT_EQ(run_camtool({"edit", "poly-op", "1", dome_job, "--select", "all", "--save", f_dome}).status, 0);
  ASSERT_EQ(run_camtool({"import", folder / "tee.gbr", "--save", tee}).status, 0);

  enum { F_TO_POLYGONS, CHORDS_TO_ARCS, TRIM };
  struct CASE {
    int command;
    std::vector<std::string> typed;  // F To Polygons, Chords To Arcs: the tolerance; Trim: connect,
                                     // clip ("" leaves the pass off), percentage
    std::vector<std::string> units;  // camtool's operands
    bool changes = false;            // the command does work on the fixture
  };
  const CASE cases[] = {
      {F_TO_POLYGONS, {"0"}, {"0"}, true},
      {F_TO_POLYGONS, {"1000"}, {"1000000000"}, true},
      {F_TO_POLYGONS, {"-0.000001"}, {"-1"}},
      {F_TO_POLYGONS, {"1000.000001"}, {"1000000001"}},
      {CHORDS_TO_ARCS, {"0"}, {"0"}},
      {CHORDS_TO_ARCS, {"0.01"}, {"10000"}, true},
      {CHORDS_TO_ARCS, {"1000"}, {"1000000000"}},
      {CHORDS_TO_ARCS, {"-0.000001"}, {"-1"}},
      {CHORDS_TO_ARCS, {"1000.000001"}, {"1000000001"}},
      {TRIM, {"0.000001", "1000", "0"}, {"1", "1000000000", "0"}},
      {TRIM, {"1000", "", "100"}, {"1000000000", "0", "100"}},
      {TRIM, {"", "0.02", "10"}, {"0", "20000", "10"}, true},
      {TRIM, {"1000.000001", "", "10"}, {"1000000001", "0", "10"}},
      {TRIM, {"", "1000.000001", "10"}, {"0", "1000000001", "10"}},
      {TRIM, {"", "-0.000001", "10"}, {"0", "-1", "10"}},
      {TRIM, {"", "0.02", "100.5"}, {"0", "20000", "100.5"}},
      {TRIM, {"", "0.02", "-1"}, {"0", "20000", "-1"}},
  };
  for (const CASE& c : cases) {
    std::string typed;
    for (const std::string& t : c.typed) typed += "'" + t + "' ";
    SCOPED_TRACE(std::to_string(c.command) + ": " + typed);
    const std::string job = c.command == F_TO_POLYGONS ? f_dome : c.command == CHORDS_TO_ARCS ? dome_job : tee;
    camtool::ARGS args = {"edit"};
    if (c.command == F_TO_POLYGONS) args.insert(args.end(), {"f-to-poly", c.units[0], "-"});
    if (c.command == CHORDS_TO_ARCS) args.insert(args.end(), {"poly-op", "3," + c.units[0]});
    if (c.command == TRIM) args.insert(args.end(), {"trim", c.units[0], c.units[1], c.units[2]});
    args.insert(args.end(), {job, "--select", "all", "--dump"});
    const CAMTOOL_ANSWER camtool_answer = run_camtool(args);

    // The window: the job opened, everything selected, the command's dialog answered.
    open_in_window(job);
    selection_filter.set_all_layers(true);
    select_passing_elements(0, LAYER_SET(true), nullptr, false, true);
    const std::string before = dump_job();
    bool refused = false;
    if (c.command == F_TO_POLYGONS) {
      when_shown<CFToPolygonsDlg>([&](CFToPolygonsDlg* dialog) {
        dialog->tolerance_edit->setText(QString::fromStdString(c.typed[0]));
        for (QCheckBox* check : {dialog->nest_check, dialog->autoset_check, dialog->overlap_check})
          check->setChecked(false);
        dialog->holes_radios[0]->setChecked(true);
        dialog->accept();
        if ((refused = dialog->isVisible())) dialog->reject();
      });
      frame->route().run(ID_EDIT_POLY_F_TO_POLYGONS);
    } else if (c.command == CHORDS_TO_ARCS) {
      // A refused answer is asked for again: the second question is cancelled.
      const bool in_range = std::stoll(c.units[0]) >= 0 && std::stoll(c.units[0]) <= 1000000000;
      when_shown<QInputDialog>([&](QInputDialog* dialog) {
        dialog->setTextValue(QString::fromStdString(c.typed[0]));
        dialog->accept();
        if (!in_range) when_shown<QInputDialog>([&](QInputDialog* again) { refused = true, again->reject(); });
      });
      frame->route().run(ID_EDIT_POLY_CHORDS_TO_ARCS);
    } else {
      when_shown<CTrimTracesDlg>([&](CTrimTracesDlg* dialog) {
        dialog->connect_check->setChecked(!c.typed[0].empty());
        if (!c.typed[0].empty()) dialog->connect_edit->setText(QString::fromStdString(c.typed[0]));
        dialog->clip_check->setChecked(!c.typed[1].empty());
        if (!c.typed[1].empty()) dialog->clip_edit->setText(QString::fromStdString(c.typed[1]));
        dialog->percentage_edit->setText(QString::fromStdString(c.typed[2]));
        dialog->accept();
        if ((refused = dialog->isVisible())) dialog->reject();
      });
      frame->route().run(ID_EDIT_TRIM_SELECTED_TRACES);
    }
    const std::string window_job = dump_job();
    const size_t listing = camtool_answer.out.find("UNITS ");
    if (camtool_answer.status == 0) {
      EXPECT_FALSE(refused) << "the window refused what camtool ran: " << last_box();
      ASSERT_NE(listing, std::string::npos) << camtool_answer.out;
      EXPECT_EQ(camtool_answer.out.substr(listing), window_job);
      EXPECT_TRUE(!c.changes || window_job != before) << "the case shows nothing";
    } else {
      EXPECT_TRUE(refused) << "camtool refused what the window ran: " << camtool_answer.err;
      EXPECT_EQ(window_job, before);
      EXPECT_EQ(camtool_answer.out.substr(listing == std::string::npos ? 0 : listing), before)
          << "camtool changed the job it refused";
      EXPECT_FALSE(last_box().empty()) << "the window refused without a word";
      // The dialog's box says it with or without the number, as the messages mode has it.
      std::string said = last_box();
      if (said.rfind("Error 42: ", 0) == 0) said.erase(0, 10);
      EXPECT_EQ(one_line(camtool_answer.err).rfind("Error 42: " + said, 0), 0u)
          << camtool_answer.err << " | " << last_box();
    }
  }
}
