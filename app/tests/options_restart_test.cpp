// Preferences set in the main window the way a user sets them (menu rows, dialogs, bar buttons) are
// still set after a normal quit and a new start with the same configuration folder, and they act:
// the wheel's direction and centring, the scroll-bar thumb, Board #0 stepping, the kept print, swell,
// scale, rotate and Chords To Arcs choices, the startup directory. Restore Factory Defaults followed
// by changes of every kind in the same run leaves nothing behind. Inside is the one flag of Center Of
// Data, of the selection bar and of the Select dialog.

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/custom_toolbar.h"
#include "app/dialog_bars.h"
#include "app/k4170_app.h"
#include "app/settings/profile.h"
#include "app/settings/settings_file.h"
#include "app/tenderix_dialog.h"
#include "app/tests/window_job_test.h"
#include "dialogs/around_cursor_dialog.h"
#include "dialogs/drc_dialogs.h"
#include "dialogs/edit_scale_dialog.h"
#include "dialogs/export_dialogs.h"
#include "dialogs/frame_dialogs.h"
#include "dialogs/option_sheet.h"
#include "dialogs/select_dialog.h"
#include "dialogs/selection_options.h"
#include "dialogs/swell_dialog.h"
#include "formats/nc_writer_rout.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/undo.h"
#include "model/units.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "platform/headless/ini_settings.h"
#include "utility/command_ids.h"
#include "utility/le_codec.h"
#include "utility/messages.h"
#include "utility/paths.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/registry.h"
#include "utility/testing/test_files.h"
#include "utility/text_units.h"
#include "view/print_layout.h"
#include "view/qt/print_dialogs.h"
#include "view/transform.h"

namespace {

// The next visible dialog of that class gets the answer once the command's modal loop runs.
template <class DIALOG>
void answer_next(std::function<void(DIALOG&)> answer) {
  QTimer::singleShot(0, [answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<DIALOG*>(w); dialog && dialog->isVisible()) return answer(*dialog);
  });
}

std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

class OptionsRestart : public WindowJobTest {
 protected:
  void SetUp() override {
    use_profile_in_config_folder();
    settings_file(SETTINGS_FILE_LOAD, PROGRAM_NAME);
    WindowJobTest::SetUp();
    if (HasFatalFailure()) return;
    install_selection_options();
    settle();
  }
  void TearDown() override {
    WindowJobTest::TearDown();
    set_current_folder((saved_directory_ + "/").c_str());
    for (int pass = 0; pass < 2; ++pass)
      for (const PROCESS_STATE& state : process_states()) state.reset();
    model_hooks::reset_all();
    hooks::reset_all();
    platform::set_settings_store(nullptr);
  }

  // The profile as a file beside the settings file, read again at each start as the program does.
  void use_profile_in_config_folder() {
    profile_ = std::make_unique<platform::INI_SETTINGS>(config_folder());
    platform::set_settings_store(profile_.get());
  }
  std::string config_folder() const { return home_.path() + "/.config/Quenterra"; }

  // File > Exit as the program does it: the frame closes, then the exit's settings work.
  void quit() {
    pick_mode.cancel(true);
    ASSERT_TRUE(frame->close());
    save_settings_at_exit(document.get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame.reset();
    g_document = nullptr;
    document_commands.reset();
    document.reset();
  }

  // A new process: every state as the program starts, then the settings file and the window.
  void start() {
    for (int pass = 0; pass < 2; ++pass)
      for (const PROCESS_STATE& state : process_states()) state.reset();
    model_hooks::reset_all();
    hooks::reset_all();
    reset_app_state();
    use_profile_in_config_folder();
    install_document_hooks();
    install_selection_filter();
    install_edit_engine();
    install_selection_options();
    settings_file(SETTINGS_FILE_LOAD, PROGRAM_NAME);
    document = std::make_unique<CK4170Doc>(&host);
    g_document = document.get();
    document_commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
    document->recent_files().load();
    ASSERT_NO_FATAL_FAILURE(show_main_frame(frame, document_commands.get()));
    // The program starts with an empty job, as the application's start does.
    ASSERT_TRUE(document->OnNewDocument());
    frame->activateWindow();
    view = frame->view();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    settle();
  }

  void restart() {
    quit();
    start();
  }

  void run(int id) {
    ASSERT_TRUE(frame->route().run(id)) << id;
    settle();
  }
  // The menu row of the command, brought up to date as the menu shows it.
  QAction* menu_row(int id) const {
    for (QAction* action : frame->findChildren<QAction*>()) {
      auto* menu = qobject_cast<QMenu*>(action->parent());
      if (!menu || action->data().toInt() != id) continue;
      frame->update_menu(menu);
      return action;
    }
    return nullptr;
  }
  void choose(int id) {
    QAction* row = menu_row(id);
    ASSERT_NE(row, nullptr) << id;
    ASSERT_TRUE(row->isEnabled()) << id;
    row->trigger();
    settle();
  }
  bool marked(int id) const {
    QAction* row = menu_row(id);
    return row && row->isChecked();
  }
  QAction* bar_button(int bar_id, int id) const {
    for (QAction* action : frame->tool_bar(bar_id)->actions())
      if (action->data().toInt() == id) return action;
    return nullptr;
  }
  void wheel(const QPointF& at, int delta) {
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
    settle();
  }
  // A board of pads on layers 1 (board 1), 2 (no board number) and 3 (board 2), shown whole.
  void add_board() {
    const uint32_t d10 = round_aperture(10, 1000);
    for (int layer = 1; layer <= 3; ++layer) add_pad(0, layer, 1, d10, 2000000 * layer, 1000000);
    add_pad(0, 1, 1, d10, 8000000, 6000000);
    layer_attrs[1].cfg.bnum = 1;
    layer_attrs[2].cfg.bnum = 0;
    layer_attrs[3].cfg.bnum = 2;
    QTest::keyClick(view, Qt::Key_Home);
    settle();
  }

  TEST_FOLDER home_;
  std::unique_ptr<platform::INI_SETTINGS> profile_;
  ENV_SCOPE home_scope_{"HOME", home_.path().c_str()};
  ENV_SCOPE config_scope_{"XDG_CONFIG_HOME", nullptr};
  std::string saved_directory_ = current_directory(false);
};

// One row per option: set as a user sets it at the first start, then, after a restart, still set and
// acting.
TEST_F(OptionsRestart, PreferencesSetInTheWindowAreKeptAndAct) {
  const TEST_FOLDER last_used, elsewhere;
  struct ROW {
    const char* option;
    uint16_t offset;  // where the settings file keeps it: (field & mask) == stored
    int32_t mask, stored;
    std::function<void()> set, kept_and_acting;
  };
  const std::vector<ROW> rows = {
      {"Wheel Forwards Decreases Zoom", 101, 0x02, 0x02, [&] { choose(ID_SETUP_WHEEL_DECREASES); },
       [&] {
         EXPECT_TRUE(marked(ID_SETUP_WHEEL_DECREASES));
         add_board();
         const double zoom = view_window.zoom;
         wheel(QPointF(view->width() / 2.0, view->height() / 2.0), 120);
         EXPECT_LT(view_window.zoom, zoom) << "a forward turn zooms out";
       }},
      {"Center On Wheel Zoom", 101, 0x80, 0x80, [&] { choose(ID_SETUP_CENTER_ON_WHEEL); },
       [&] {
         EXPECT_TRUE(marked(ID_SETUP_CENTER_ON_WHEEL));
         add_board();
         lPOINT pointed, beside;
         view_window.screen_to_world(pointed, 100, 100);
         view_window.screen_to_world(beside, 102, 102);
         const int32_t two_pixels = std::abs(beside.x - pointed.x);
         wheel(QPointF(100, 100), -120);
         EXPECT_NEAR(view_window.centre_x, pointed.x, two_pixels) << "the pointed spot comes to the centre";
         EXPECT_NEAR(view_window.centre_y, pointed.y, two_pixels);
       }},
      {"Drag View In Real Time off", 100, 0x40, 0, [&] { choose(ID_SETUP_DRAG_REAL_TIME); },
       [&] {
         EXPECT_FALSE(marked(ID_SETUP_DRAG_REAL_TIME));
         add_board();
         for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_PageUp);
         run(ID_VIEW_SCROLL_BARS);
         QScrollBar* bar = view->scroll_bar(0);
         ASSERT_TRUE(bar->isEnabled());
         const int32_t x = view_window.centre_x;
         bar->setSliderDown(true);
         bar->setSliderPosition(bar->sliderPosition() + bar->pageStep());
         settle();
         EXPECT_EQ(view_window.centre_x, x) << "the image waits while the thumb is dragged";
         bar->setSliderDown(false);
         settle();
         EXPECT_GT(view_window.centre_x, x) << "and follows when it is let go";
         run(ID_VIEW_SCROLL_BARS);
       }},
      {"Crossing (Select dialog)", 557, 0x80, 0x80,
       [&] {
         round_aperture(10, 1000);  // the dialog confirms the filter's D code too
         answer_next<CSelectDialog>([](CSelectDialog& d) {
           d.dcode_edit->setText("10");
           d.crossing_check->setChecked(true);
           d.accept();
           if (d.isVisible()) {
             ADD_FAILURE() << "the dialog refused its values";
             d.reject();
           }
         });
         run(ID_SELECT_OPTIONS);
         frame->update_bars();
         EXPECT_TRUE(bar_button(ID_VIEW_BAR_SELECTION, 1331)->isChecked()) << "the selection bar's Crossing";
       },
       [&] {
         frame->update_bars();
         EXPECT_TRUE(bar_button(ID_VIEW_BAR_SELECTION, 1331)->isChecked());
         bool shown_checked = false;
         answer_next<CSelectDialog>([&shown_checked](CSelectDialog& d) {
           shown_checked = d.crossing_check->isChecked();
           d.reject();
         });
         run(ID_SELECT_OPTIONS);
         EXPECT_TRUE(shown_checked);
       }},
      {"Board #0 Always Visible", 100, 0x20, 0x20, [&] { choose(ID_VIEW_BOARD0_VISIBLE); },
       [&] {
         EXPECT_TRUE(marked(ID_VIEW_BOARD0_VISIBLE));
         add_board();
         model_hooks::set_filter_layer(1, false);
         run(ID_VIEW_NEXT_BOARD_LAYER);
         EXPECT_EQ(model_hooks::filter_layer(), 3);
         EXPECT_TRUE(layer_attrs[2].cfg.state & LAYER_VISIBLE) << "the layer without a board number stays";
         EXPECT_FALSE(layer_attrs[1].cfg.state & LAYER_VISIBLE);
       }},
      {"Align To Endpoints Only off", 128, 0x02, 0,
       [&] {
         EXPECT_TRUE(marked(ID_SETUP_ALIGN_ENDPOINTS)) << "on from the first start";
         EXPECT_TRUE(model_hooks::align_to_endpoints_only());
         choose(ID_SETUP_ALIGN_ENDPOINTS);
       },
       [&] {
         EXPECT_FALSE(marked(ID_SETUP_ALIGN_ENDPOINTS));
         EXPECT_FALSE(model_hooks::align_to_endpoints_only()) << "picks take the nearest point";
       }},
      {"Print scale, content and options", SB_PRINT_CONTENT, 0xFF, PRINT_VISIBLE_LAYERS,
       [&] {
         CFilePrintDialog dialog(false, {});
         dialog.content_group->button(PRINT_VISIBLE_LAYERS)->setChecked(true);
         dialog.scale_group->button(1)->setChecked(true);
         dialog.factor_edit->setText("2.5");
         dialog.raster_check->setChecked(true);
         dialog.accept();
         ASSERT_EQ(dialog.result(), QDialog::Accepted);
       },
       [&] {
         CFilePrintDialog dialog(false, {});
         EXPECT_EQ(dialog.content_group->checkedId(), PRINT_VISIBLE_LAYERS);
         EXPECT_EQ(dialog.scale_group->checkedId(), 1);
         EXPECT_EQ(dialog.factor_edit->text(), "2.5");
         EXPECT_TRUE(dialog.raster_check->isChecked());
         const PRINT_OPTIONS printed = current_print_options();
         EXPECT_EQ(printed.factor, 2.5) << "the next print takes the kept scale";
         EXPECT_EQ(printed.option_byte & (PRINT_FIT_PAGE | PRINT_RASTER), PRINT_RASTER);
       }},
      {"Rotate around the cursor", 418, 0x01, 0x01,
       [&] {
         add_pad(1, 1, 1, round_aperture(10, 1000), 0, 0);
         answer_next<CAroundCursorDlg>([](CAroundCursorDlg& d) {
           d.cursor_radio->setChecked(true);
           d.accept();
         });
         run(ID_EDIT_SELECTION_ROTATE);
         pick_mode.cancel(true);
       },
       [&] {
         add_pad(1, 1, 1, round_aperture(10, 1000), 0, 0);
         bool around_cursor = false;
         answer_next<CAroundCursorDlg>([&around_cursor](CAroundCursorDlg& d) {
           around_cursor = d.cursor_radio->isChecked();
           d.reject();
         });
         run(ID_EDIT_SELECTION_ROTATE);
         EXPECT_TRUE(around_cursor);
       }},
      {"Swell and Scale options", 555, 0x03, 0x03,
       [&] {
         CSwellDlg swell;
         swell.transcode_all_check->setChecked(true);
         swell.avoid_rounded_check->setChecked(true);
         swell.accept();
         CEditScale scale;
         scale.scale_dcodes_check->setChecked(true);
         scale.accept();
         ASSERT_EQ(swell.result(), QDialog::Accepted);
         ASSERT_EQ(scale.result(), QDialog::Accepted);
       },
       [&] {
         CSwellDlg swell;
         EXPECT_TRUE(swell.transcode_all_check->isChecked());
         EXPECT_TRUE(swell.avoid_rounded_check->isChecked());
         CEditScale scale;
         EXPECT_TRUE(scale.scale_dcodes_check->isChecked());
       }},
      {"Chords To Arcs tolerance", SB_CHORDS_TO_ARCS_TOLERANCE, -1, 3000,
       [&] {
         answer_next<QInputDialog>([](QInputDialog& d) {
           d.setTextValue("0.003");
           d.accept();
         });
         run(ID_EDIT_POLY_CHORDS_TO_ARCS);
       },
       [&] {
         std::string shown;
         answer_next<QInputDialog>([&shown](QInputDialog& d) {
           shown = d.textValue().toStdString();
           d.reject();
         });
         run(ID_EDIT_POLY_CHORDS_TO_ARCS);
         EXPECT_EQ(shown, "0.003");
       }},
      {"Startup Directory Last Used", 417, 0xFF, 1,
       [&] {
         ASSERT_TRUE(set_current_folder((last_used.path() + "/").c_str()));
         choose(ID_SETUP_STARTUP_LAST_USED);
         EXPECT_TRUE(marked(ID_SETUP_STARTUP_LAST_USED));
       },
       [&] {
         EXPECT_TRUE(marked(ID_SETUP_STARTUP_LAST_USED));
         EXPECT_EQ(without_trailing_slash(current_directory(false)), without_trailing_slash(last_used.path()))
             << "the start went back to the folder of the last exit";
       }},
  };
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.option);
    row.set();
  }
  quit();
  SETTINGS_BLOCK saved;
  ASSERT_TRUE(read_settings_block_file(config_folder() + "/" + PROGRAM_NAME + ".cfg", saved));
  for (const ROW& row : rows) EXPECT_EQ(saved.word(row.offset) & row.mask, row.stored) << row.option << " in the file";
  EXPECT_EQ(saved.real(SB_PRINT_FACTOR), 2.5);
  EXPECT_TRUE(saved.word(SB_TRANSFORM_OPTIONS) & 0x02) << "Scale also scales the D codes";
  ASSERT_TRUE(set_current_folder((elsewhere.path() + "/").c_str()));
  start();
  for (const ROW& row : rows) {
    SCOPED_TRACE(row.option);
    row.kept_and_acting();
    pick_mode.cancel(true);
    clear_database(true, false);
    settle();
  }
}

// Setup > Frame > Make Default is the frame of the next start: the empty job the program starts with
// takes it (Corners... shows it), and that job keeps the job-file option words the settings file
// brought, so that they are written back at the next exit.
TEST_F(OptionsRestart, TheDefaultFrameAndTheJobOptionWordsAreThoseOfTheNextStart) {
  const auto corners_shown = [this] {
    std::vector<std::string> shown;
    answer_next<CSetupFrameCorners>([&shown](CSetupFrameCorners& d) {
      for (QLineEdit* edit : d.corner_edits) shown.push_back(edit->text().toStdString());
      d.reject();
    });
    run(ID_SETUP_FRAME_CORNERS);
    return shown;
  };
  const std::vector<std::string> typed = {"1", "2", "11", "9"};
  answer_next<CSetupFrameCorners>([&typed](CSetupFrameCorners& d) {
    for (size_t i = 0; i < typed.size(); ++i) d.corner_edits[i]->setText(QString::fromStdString(typed[i]));
    d.accept();
  });
  run(ID_SETUP_FRAME_CORNERS);
  choose(ID_SETUP_FRAME_MAKE_DEFAULT);
  // The option words as a job file's record 16 leaves them.
  le::put_u16(job_carried_block, 0x1234);
  le::put_u16(job_carried_block + 2, 0x0042);
  restart();

  EXPECT_EQ(corners_shown(), typed);
  EXPECT_EQ(job_display.frame, (lRECT{1000000, 2000000, 11000000, 9000000}));
  EXPECT_EQ(job_file_option_word(0), 0x1234);
  EXPECT_EQ(job_file_option_word(1), 0x0042);
  quit();
  SETTINGS_BLOCK saved;
  ASSERT_TRUE(read_settings_block_file(config_folder() + "/" + PROGRAM_NAME + ".cfg", saved));
  EXPECT_EQ(saved.word(SB_JOB_OPTION_WORDS), 0x1234);
  EXPECT_EQ(saved.word(SB_JOB_OPTION_WORDS + 2), 0x0042);
}

// The button of an option sheet with that text.
QAbstractButton* sheet_button(QWidget& sheet, const char* text) {
  for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>())
    if (button->text() == QString::fromUtf8(text)) return button;
  return nullptr;
}

// The Rout Options of File > Export > Drill (NC) Export Format...: confirmed there, they are in the
// settings file, the next start's sheet shows them and the next Drill & Rout export cuts with them.
TEST_F(OptionsRestart, RoutOptionsOfTheNcSheetAreKeptAndWritten) {
  const std::vector<const char*> chosen = {"Output in &displaced location (G40)", "&Convert arcs to chords",
                                           "Chord &length:"};
  answer_next<COptionSheet>([&chosen](COptionSheet& sheet) {
    for (const char* text : chosen)
      if (QAbstractButton* button = sheet_button(sheet, text)) button->click();
      else ADD_FAILURE() << "no " << text;
    sheet.accept();
    if (sheet.isVisible()) {
      ADD_FAILURE() << "the sheet refused its values";
      sheet.reject();
    }
  });
  run(ID_FILE_EXPORT_DRILL_FORMAT);
  quit();
  SETTINGS_BLOCK saved;
  ASSERT_TRUE(read_settings_block_file(config_folder() + "/" + PROGRAM_NAME + ".cfg", saved));
  EXPECT_EQ(saved.word(SB_ROUT_OPTIONS), ROUT_DISPLACED | ROUT_ARCS_TO_CHORDS);
  start();

  std::vector<bool> shown;
  answer_next<COptionSheet>([&chosen, &shown](COptionSheet& sheet) {
    for (const char* text : chosen) {
      QAbstractButton* button = sheet_button(sheet, text);
      shown.push_back(button && button->isChecked());
    }
    sheet.reject();
  });
  run(ID_FILE_EXPORT_DRILL_FORMAT);
  EXPECT_EQ(shown, (std::vector<bool>{true, true, false})) << "the chord method is the job's, by angle at start";

  // A square and a circle cut on the outside, written through File > Export > Drill & Rout.
  nc_tool_table.set(NC_TOOL{3, 50000, TOOL_ROUT});
  APERTURE_SHAPE tool;
  NC_TOOL{3, 50000, TOOL_ROUT}.to_shape(tool);
  set_dcode_shape(103, tool);
  lPOLY square(lRECT{0, 0, 1000000, 1000000});
  lPOLY circle(3000000, 500000, 1000000);
  for (lPOLY* outline : {&square, &circle}) {
    outline->set_orientation(false);
    pkPOLY_D* path = path_from_polygon(*outline, 3, COMPENSATION_RIGHT);
    EL_BUCKET* bucket = find_or_create_bucket({0, 1, 1}, EL_PATH, path->tool);
    path->next = bucket->first;
    bucket->first = path;
  }
  update_highest_layers(0x3);
  layer_attrs[1].cfg.state |= LAYER_VISIBLE;
  const TEST_FOLDER out;
  answer_next<CFileExport>([&out](CFileExport& dialog) {
    dialog.setDirectory(QString::fromStdString(out.path()));
    type_file_name(&dialog, "rout.drl");
    dialog.combined_button->click();
    dialog.accept();
  });
  run(ID_FILE_EXPORT_DRILL);
  const std::string written = read_test_file(out / "rout.drl");
  EXPECT_NE(written.find("G40"), std::string::npos) << written;
  for (const char* absent : {"G41", "G42", "G02", "G03"}) EXPECT_EQ(written.find(absent), std::string::npos) << absent;
  clear_database(true, false);
  nc_tool_table = NC_TOOL_TABLE();
}

// An inch job through a Zorvik DFM session that switches to millimetres: closing the console gives the
// original job back with the design rules as they were, so that Run DRC... shows and checks with them,
// also after a restart.
TEST_F(OptionsRestart, AUnitSwitchOfADfmSessionGoesWithTheRestoredJob) {
  const auto rules_shown = [this] {
    std::vector<std::string> shown;
    answer_next<CDRCSetupSheet>([&shown](CDRCSetupSheet& sheet) {
      for (const auto& [word, edit] : sheet.rule_edits)
        if (word == 0 || word == 6) shown.push_back(edit->text().toStdString());  // trace to trace, pad to mask
      sheet.reject();
    });
    run(ID_TOOLS_DRC_RUN);
    return shown;
  };
  add_pad(0, 1, 1, round_aperture(10, 20000), 1000000, 1000000);
  update_highest_layers(0x3);
  const std::vector<std::string> inch_rules = {"0.005", "0.008"};
  ASSERT_EQ(rules_shown(), inch_rules);
  view_window.go_to(1000000, 1000000, true);
  settle();

  choose(ID_TOOLS_DFM);
  CTenderixDlg* console = tenderix_dialog();
  ASSERT_NE(console, nullptr);
  console->input->setText("SetUnits, mm");
  QTest::keyClick(console->input, Qt::Key_Return);
  ASSERT_TRUE(job_metric) << console->history->toPlainText().toStdString();
  console->close();
  for (int pass = 0; pass < 20 && (tenderix_dialog() || job_metric); ++pass) settle();
  ASSERT_EQ(tenderix_dialog(), nullptr);
  EXPECT_FALSE(job_metric) << "the inch job is back";
  EXPECT_EQ(status_line_text, "Original job data restored");
  EXPECT_EQ((lPOINT{view_window.crosshair_x, view_window.crosshair_y}), (lPOINT{1000000, 1000000}))
      << "on the pad, where the session started";
  EXPECT_EQ(rules_shown(), inch_rules);
  EXPECT_EQ(settings_block.word(SB_DRC_RULES), 5000) << "the next check runs with them";

  restart();
  EXPECT_EQ(rules_shown(), inch_rules);
  platform::headless_ui().reset();
}

// The Chords To Arcs tolerance is a length of the settings: a switch to millimetres converts it.
TEST_F(OptionsRestart, ChordsToArcsToleranceFollowsAUnitSwitch) {
  answer_next<QInputDialog>([](QInputDialog& d) {
    d.setTextValue("0.003");
    d.accept();
  });
  run(ID_EDIT_POLY_CHORDS_TO_ARCS);
  set_display_units(3, false);  // mm
  std::string shown;
  answer_next<QInputDialog>([&shown](QInputDialog& d) {
    shown = d.textValue().toStdString();
    d.reject();
  });
  run(ID_EDIT_POLY_CHORDS_TO_ARCS);
  EXPECT_EQ(shown, "0.0762");
  set_display_units(0, false);
}

// Go > Center Of Data counts an element that crosses the frame only while the selection bar's
// Inside is off; the Select dialog shows the same flag.
TEST_F(OptionsRestart, InsideOfTheSelectionBarDecidesCenterOfData) {
  job_display.frame = {0, 0, 20000, 10000};
  add_trace(0, 1, 1, round_aperture(10, 1000), 19000, 2000, 25000, 2000);  // crosses the right edge
  QAction* inside = bar_button(ID_VIEW_BAR_SELECTION, 1110);
  ASSERT_NE(inside, nullptr);
  frame->update_bars();
  ASSERT_TRUE(inside->isChecked()) << "on at start";
  run(ID_GO_DATA_CENTRE);
  const lPOINT inside_only{view_window.crosshair_x, view_window.crosshair_y};
  EXPECT_EQ(inside_only, (lPOINT{10000, 5000})) << "nothing lies inside: the frame's middle";

  inside->trigger();
  settle();
  EXPECT_FALSE(inside->isChecked());
  run(ID_GO_DATA_CENTRE);
  EXPECT_EQ((lPOINT{view_window.crosshair_x, view_window.crosshair_y}),
            (lPOINT{(19000 - 500 + 25000 + 500) / 2, 2000}));
  bool outside_shown = false;
  answer_next<CSelectDialog>([&outside_shown](CSelectDialog& d) {
    outside_shown = d.outside_radio->isChecked();
    d.reject();
  });
  run(ID_SELECT_OPTIONS);
  EXPECT_TRUE(outside_shown);
}

// Restore Factory Defaults, then a change of every kind in the same run: the exit leaves no settings
// file, none of the settings sections, window positions, persistence, version and bar keys, and the
// next start has the defaults; the user's lists (recent files, favourite directories) are no settings
// and are still there.
TEST_F(OptionsRestart, RestoreFactoryDefaultsRemovesTheSettingsAndKeepsTheLists) {
  // A first run that keeps something of every kind.
  choose(ID_SETUP_WHEEL_DECREASES);
  choose(ID_SETUP_REMEMBER_DIRECTORIES);
  const std::string job = home_ / "board.bin";
  document->SetPathName(job, true);
  restart();
  ASSERT_TRUE(marked(ID_SETUP_WHEEL_DECREASES));
  ASSERT_EQ(document->recent_files().paths(), std::vector<std::string>{job});

  restore_factory_defaults();
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Defaults will be restored after you restart Lumora Dudove");
  platform::headless_ui().reset();
  choose(ID_SETUP_CENTER_ON_WHEEL);           // the settings block
  choose(ID_SETUP_STARTUP_LAST_USED);         // the block and, at exit, the profile
  choose(ID_SETUP_FAVORITE_DIR_ADD_CURRENT);  // a profile list
  const std::string second_job = home_ / "panel.bin";
  document->SetPathName(second_job, true);  // the recent-file list
  const std::vector<std::string> favourites = favourite_directories;
  ASSERT_EQ(favourites.size(), 1u);
  auto* custom = dynamic_cast<CCustomToolBar*>(frame->tool_bar(ID_VIEW_BAR_CUSTOM));
  ASSERT_NE(custom, nullptr);
  ASSERT_TRUE(custom->add_or_change("Setup | Units", -1));                      // the custom toolbar
  frame->addToolBar(Qt::BottomToolBarArea, frame->tool_bar(ID_VIEW_BAR_MAIN));  // the bar layout
  choose(ID_VIEW_TOOLBARS_DEFAULT);
  platform::headless_ui().reset();
  quit();

  EXPECT_FALSE(std::filesystem::exists(config_folder() + "/" + PROGRAM_NAME + ".cfg"));
  platform::INI_SETTINGS profile(config_folder());
  const auto section_kept = [&profile](const std::string& section) {
    return profile.key_exists(
        registry_key_path(REG_ROOT::CURRENT_USER, (std::string(APP_REGISTRY_KEY) + "\\" + section).c_str()));
  };
  for (const std::string& section :
       {std::string("Settings"), std::string("WindowPositions"), std::string("Persistance"), version_key_name()})
    EXPECT_FALSE(section_kept(section)) << section;
  for (const std::string& section : {std::string("Recent File List"), std::string(FAVORITE_DIRECTORIES_KEY.section)})
    EXPECT_TRUE(section_kept(section)) << section;

  start();
  EXPECT_FALSE(marked(ID_SETUP_WHEEL_DECREASES));
  EXPECT_FALSE(marked(ID_SETUP_CENTER_ON_WHEEL));
  EXPECT_TRUE(marked(ID_SETUP_STARTUP_SYSTEM_DEFAULT));
  EXPECT_FALSE(marked(ID_SETUP_REMEMBER_DIRECTORIES));
  EXPECT_EQ(favourite_directories, favourites);
  custom = dynamic_cast<CCustomToolBar*>(frame->tool_bar(ID_VIEW_BAR_CUSTOM));
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->commands, std::vector<std::string>{"Setup | Visibility And Display"});
  EXPECT_EQ(frame->toolBarArea(frame->tool_bar(ID_VIEW_BAR_MAIN)), Qt::TopToolBarArea);
  // The File menu offers the job again.
  EXPECT_EQ(document->recent_files().paths(), (std::vector<std::string>{second_job, job}));
  ASSERT_NE(menu_row(ID_APP_EXIT), nullptr);  // the File menu brought up to date as it opens
  bool listed = false;
  for (QAction* row : frame->findChildren<QAction*>())
    if (row->property("recent_file").toBool() && row->text().contains("panel.bin")) listed = true;
  EXPECT_TRUE(listed);
}

// View > Toolbars > Default after Restore Factory Defaults keeps both: the settings still go.
TEST_F(OptionsRestart, ToolbarsDefaultAfterRestoreKeepsTheRestore) {
  restore_factory_defaults();
  choose(ID_VIEW_TOOLBARS_DEFAULT);
  EXPECT_EQ(restore_flags, RESTORE_ALL_SETTINGS | RESTORE_BAR_LAYOUT);
  platform::headless_ui().reset();
}

// A fresh start: the undo limit and its question as the settings block starts them.
TEST_F(OptionsRestart, UndoStartsWithoutTheQuestion) {
  EXPECT_FALSE(undo_memory.ask_when_exhausted);
  EXPECT_EQ(undo_memory.limit, UNDO_DEFAULT_LIMIT);
}

// Rows that were missing or silent: the Startup Directory choices, the messages modes' help texts in
// the status line, AutoSave under File > Save Options, Calibrate Screen without a check box, and the
// Change Image dialog's button.
TEST_F(OptionsRestart, MenuRowsAndTheirTexts) {
  for (const int id : {ID_SETUP_STARTUP_SYSTEM_DEFAULT, ID_SETUP_STARTUP_LAST_USED, ID_SETUP_STARTUP_CHOOSE})
    EXPECT_NE(menu_row(id), nullptr) << id;
  EXPECT_TRUE(marked(ID_SETUP_STARTUP_SYSTEM_DEFAULT));
  const std::string folder = home_.path() + "/";
  answer_next<CSelectFolderDialog>([&folder](CSelectFolderDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Current startup directory: ");
    d.folder_edit->setText(QString::fromStdString(folder));
    d.accept();
  });
  choose(ID_SETUP_STARTUP_CHOOSE);
  EXPECT_TRUE(marked(ID_SETUP_STARTUP_CHOOSE));
  EXPECT_EQ(profile_values.startup_directory, folder);

  const std::pair<int, const char*> modes[] = {
      {ID_SETUP_MESSAGES_BACKGROUND, "No user interaction, as invisible as possible"},
      {ID_SETUP_MESSAGES_BATCH, "Minimal user interaction required"},
      {ID_SETUP_MESSAGES_INTERACTIVE, "Default mode, user interaction"},
      {ID_SETUP_MESSAGES_DETAILED, "Extra details"},
  };
  for (const auto& [id, help] : modes) EXPECT_EQ(menu_row(id)->statusTip().toStdString(), help);

  for (const int id : {ID_TOOLS_AUTOSAVE, ID_TOOLS_AUTOSAVE_PERIOD})
    EXPECT_EQ(qobject_cast<QMenu*>(menu_row(id)->parent())->property("menu_path").toString(), "&File>Save Op&tions");
  EXPECT_FALSE(menu_row(ID_SETUP_CALIBRATE_SCREEN)->isCheckable());

  auto* custom = dynamic_cast<CCustomToolBar*>(frame->tool_bar(ID_VIEW_BAR_CUSTOM));
  ASSERT_NE(custom, nullptr);
  custom->rebuild();
  platform::HEADLESS_DIALOGS& dialogs = platform::headless_dialogs();
  dialogs.reset();
  custom->run_context_command(CUSTOM_BAR_CHANGE_IMAGE, 0);
  ASSERT_EQ(dialogs.file_requests().size(), 1u);
  EXPECT_EQ(dialogs.file_requests()[0].title, "Pick a bitmap image");
  EXPECT_EQ(dialogs.file_requests()[0].accept_text, "Pick");
  dialogs.reset();
}

}  // namespace
