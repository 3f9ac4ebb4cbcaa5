// Tools > Design Rules Check in the frame: Add Errors From File appends a valid file's violations
// and opens the review on them; an invalid file or Cancel leaves the violations as they were; a
// cancelled check sheet leaves the layer table's marks alone; a run refused at its question leaves no
// progress text.

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/drc_run.h"
#include "analysis/drc_violations.h"
#include "app/tests/app_test_support.h"
#include "app/window_state.h"
#include "dialogs/drc_dialogs.h"
#include "dialogs/tool_pages.h"
#include "formats/report_file.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "tools/camtool.h"
#include "utility/busy_scope.h"
#include "utility/command_ids.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"
#include "view/point_navigation.h"
#include "view/qt/floating_windows.h"
#include "view/qt/main_view.h"

namespace {

constexpr const char* HEADER = "Quenterra DRC Violations V1\nUnits: mil\n<Begin>\n";

class DrcCommandsTest : public FrameTest {
 protected:
  void TearDown() override {
    drc_review_hooks::close_review();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drc_violations = DRC_VIOLATION_ARRAY{};
    FrameTest::TearDown();
  }
  std::string errors_file(const char* name, const std::string& records) {
    const std::string path = folder_ / name;
    write_test_file(path, HEADER + records);
    return path;
  }
  TEST_FOLDER folder_;
  MESSAGES_MODE_SCOPE interactive_{MESSAGES_INTERACTIVE};
};

// The errors-file dialog the command shows next: checked, then given the path (OK) or cancelled.
void answer_errors_dialog(const std::string& path) {
  QTimer::singleShot(0, [path] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CFileBrowse*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      EXPECT_EQ(dialog->windowTitle(), "DRC Errors File");
      EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles) << "several files may be chosen";
      if (path.empty()) return dialog->reject();
      const QFileInfo file(QString::fromStdString(path));
      dialog->setDirectory(file.absolutePath());
      type_file_name(dialog, file.fileName());
      return static_cast<QDialog*>(dialog)->accept();  // public there
    }
  });
}

CDRCViolation existing() {
  CDRCViolation v;
  v.code = 2, v.board_layer = 1, v.distance = 3000, v.x1 = 10, v.y1 = 20, v.x2 = 30, v.y2 = 40;
  return v;
}

}  // namespace

// A file that fails part way keeps the records read before the fault: added after the list, or, when
// loaded, in place of it; the error names the file and no review opens. A valid file opens the review.
TEST_F(DrcCommandsTest, ErrorsFilesKeepTheRecordsReadBeforeAFault) {
  layer_attrs[1].cfg.state |= LAYER_VISIBLE, layer_attrs[1].cfg.bnum = 1;
  drc_violations.records = {existing()};
  const std::vector<CDRCViolation> before = drc_violations.records;

  const std::string bad = errors_file("bad.txt", "1) 1, 1, 4, 1, 2, 3, 4\n2) 1, 1, 4, 1, 2\n");
  answer_errors_dialog(bad);
  frame->route().run(ID_TOOLS_DRC_ADD_ERRORS);
  ASSERT_EQ(drc_violations.records.size(), 2u) << "the record before the fault is added";
  EXPECT_EQ(drc_violations.records[0], existing());
  EXPECT_EQ(drc_violations.records[1].code, 1);
  EXPECT_EQ(drc_violations.records[1].x1, 1000) << "mils";
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().back().text, bad + " is not a valid DRC errors file");
  EXPECT_EQ(drc_review_window(), nullptr);

  drc_violations.records = before;
  answer_errors_dialog("");
  frame->route().run(ID_TOOLS_DRC_ADD_ERRORS);
  EXPECT_EQ(drc_violations.records, before) << "Cancel";

  const std::string good = errors_file("good.txt", "1) 1, 1, 4, 1, 2, 3, 4\n2) 13, 1, 0, 5, 6, 5, 6\n<End>\n");
  answer_errors_dialog(good);
  frame->route().run(ID_TOOLS_DRC_ADD_ERRORS);
  ASSERT_EQ(drc_violations.records.size(), 3u);
  EXPECT_EQ(drc_violations.records[0], existing()) << "added after the records already there";
  EXPECT_EQ(drc_violations.records[1].code, 1);
  EXPECT_EQ(drc_violations.records[2].code, 13);
  ASSERT_NE(drc_review_window(), nullptr) << "the review opens on the violations";
  EXPECT_EQ(nav_state.mode, NAV_DRC_VIOLATIONS);
  EXPECT_EQ(drc_review_window()->windowTitle().toStdString(), "DRC Error: #1/3");

  answer_errors_dialog(bad);
  frame->route().run(ID_TOOLS_DRC_LOAD_ERRORS);
  ASSERT_EQ(drc_violations.records.size(), 1u) << "a load replaces the list with what read";
  EXPECT_EQ(drc_violations.records[0].code, 1);
  EXPECT_EQ(drc_review_window(), nullptr) << "the load closed the review and opened none";
}

// The review is a floating tool window of the frame: the busy guard disables it with the main window,
// Ctrl+Page Up in it gives the keys to the view, and Ctrl+Page Up in the view gives them back.
TEST_F(DrcCommandsTest, TheReviewFloatsAndCtrlPageUpTogglesTheFocus) {
  frame->OnCreate();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  layer_attrs[1].cfg.state |= LAYER_VISIBLE, layer_attrs[1].cfg.bnum = 1;
  answer_errors_dialog(errors_file("good.txt", "1) 1, 1, 4, 1, 2, 3, 4\n2) 13, 1, 0, 5, 6, 5, 6\n<End>\n"));
  frame->route().run(ID_TOOLS_DRC_ADD_ERRORS);
  CDRCErrorsDisplay* review = drc_review_window();
  ASSERT_NE(review, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(review));
  EXPECT_EQ(review->parentWidget(), frame.get());
  EXPECT_TRUE(review->windowFlags().testFlag(Qt::Tool));
  EXPECT_FALSE(review->isModal());
  EXPECT_TRUE(is_floating_window(review));

  install_busy_guard_hooks();
  {
    BUSY_SCOPE busy(2);
    EXPECT_FALSE(review->isEnabled()) << "disabled with the main window";
  }
  EXPECT_TRUE(review->isEnabled());
  hooks::reset_all();

  // The window manager's part: the click on the review makes it the active window.
  QApplication::setActiveWindow(review);
  review->next->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), review->next);
  QTest::keyClick(review->next, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == frame.get(); }, 2000));
  EXPECT_EQ(QApplication::focusWidget(), frame->view());
  EXPECT_EQ(review->windowTitle().toStdString(), "DRC Error: #1/2") << "the key did not step the review";

  QTest::keyClick(frame->view(), Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([review] { return QApplication::activeWindow() == review; }, 2000));
}

TEST_F(DrcCommandsTest, CancellingTheCheckSheetKeepsTheLayerMarks) {
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(0, 2, 1, d10, 0, 0);
  add_pad(0, 4, 1, d10, 0, 0);
  update_highest_layers(0x3);
  layer_attrs[4].cfg.state |= LAYER_MARKED;
  bool shown = false;
  QTimer::singleShot(0, [&shown] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* sheet = dynamic_cast<CDRCSetupSheet*>(w);
      if (!sheet || !sheet->isVisible()) continue;
      shown = true;
      EXPECT_EQ(sheet->layers_page->chosen_layers().contains(2), true) << "the page offers layer 2";
      return sheet->reject();
    }
  });
  frame->route().run(ID_TOOLS_DRC_RUN);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(is_marked(2)) << "Cancel marks nothing";
  EXPECT_TRUE(is_marked(4)) << "and unmarks nothing";
  layer_attrs[4].cfg.state &= ~LAYER_MARKED;
}

// A rule length that does not read as a length is refused with the text as typed, not as the 0 it
// would read as; the sheet stays open.
TEST_F(DrcCommandsTest, ARuleLengthThatIsNoNumberIsNamedAsTyped) {
  bool refused = false;
  QTimer::singleShot(0, [&refused] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* sheet = dynamic_cast<CDRCSetupSheet*>(w);
      if (!sheet || !sheet->isVisible()) continue;
      sheet->rule_edits[0].second->setText("abc");
      sheet->accept();
      refused = sheet->isVisible();
      return sheet->reject();
    }
  });
  frame->route().run(ID_TOOLS_DRC_RUN);
  EXPECT_TRUE(refused);
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  const std::string text = platform::headless_ui().boxes().back().text;
  EXPECT_EQ(text.rfind("'abc' is not a valid dimension.\nEnter a value between 0 and ", 0), 0u) << text;
  platform::headless_ui().reset();
}

// A poured area 4 mil from a pad: the check measures it, so the run neither asks whether to go on
// without polygons nor can be stopped by that question; with an error limit of one the count line
// says the limit stopped the check.
TEST_F(DrcCommandsTest, TheCheckMeasuresPolygonsWithoutAskingAndTellsWhenTheLimitStoppedIt) {
  constexpr int32_t MIL = 1000;
  layer_attrs[1].cfg.state |= LAYER_VISIBLE | LAYER_MARKED;
  layer_attrs[1].cfg.bnum = 1;
  add_pad(0, 1, 1, round_aperture(10, 40 * MIL), 0, 0);
  add_pad(0, 1, 1, round_aperture(10, 40 * MIL), 0, 100 * MIL);
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* pour = box_group(24 * MIL, -50 * MIL, 200 * MIL, 150 * MIL);
  add_polygon_record(pour);
  update_highest_layers(0x3);
  auto word = [](int w) -> int32_t& { return settings_block.word(uint16_t(SB_DRC_RULES + 4 * w)); };
  word(DRC_W_OPTIONS) = DRC_TRACE_PAD | DRC_PAD_PAD;
  struct CASE {
    int32_t limit;
    const char* count_line;
  } cases[] = {{0, "2 errors found"}, {1, "One error found: the error limit (1) was reached and the check stopped"}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.limit);
    word(DRC_W_MAX_ERRORS) = c.limit;
    platform::headless_ui().reset();
    when_shown<CDRCSetupSheet>([](CDRCSetupSheet* sheet) { sheet->accept(); });
    frame->route().run(ID_TOOLS_DRC_RUN);
    std::vector<std::string> texts;
    for (const auto& box : platform::headless_ui().boxes()) texts.push_back(box.text);
    for (const std::string& text : texts) EXPECT_EQ(text.find("not supported"), std::string::npos) << text;
    EXPECT_EQ(drc_violations.records.size(), c.limit == 0 ? 2u : 1u);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), c.count_line);
  }
  layer_attrs[1].cfg.state &= ~LAYER_MARKED;
  settings_block.reset_defaults();
  drc_from_vector_check = false;
}

// A checker that does not measure polygons still asks whether to go on without them: No refuses the
// run, and the status line does not keep the run's "Working..." as if it went on.
TEST_F(DrcCommandsTest, RefusingToGoOnWithoutPolygonsLeavesNoWorkingText) {
  layer_attrs[1].cfg.state |= LAYER_VISIBLE | LAYER_MARKED;
  layer_attrs[1].cfg.bnum = 1;
  add_pad(0, 1, 1, round_aperture(10, 40000), 0, 0);
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* pour = box_group(100000, 0, 200000, 100000);
  add_polygon_record(pour);
  update_highest_layers(0x3);
  const PELLWORTH_PORT installed = pellworth_port();
  PELLWORTH_PORT without_polygons = installed;
  without_polygons.measures_polygons = false;
  install_pellworth_port(without_polygons);
  platform::headless_ui().reset();
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  when_shown<CDRCSetupSheet>([](CDRCSetupSheet* sheet) { sheet->accept(); });
  frame->route().run(ID_TOOLS_DRC_RUN);
  install_pellworth_port(installed);
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_NE(platform::headless_ui().boxes()[0].text.find("Polygons are not supported"), std::string::npos)
      << platform::headless_ui().boxes()[0].text;
  EXPECT_TRUE(drc_violations.records.empty());
  EXPECT_EQ(status_line_text.find("Working"), std::string::npos) << status_line_text;
  layer_attrs[1].cfg.state &= ~LAYER_MARKED;
  settings_block.reset_defaults();
  drc_from_vector_check = false;
}

namespace {

constexpr int32_t MIL = 1000;

// Two traces 4 mil apart, two crossing traces and a 0.050" pad on a 0.040" plated hole on copper, a
// soldermask opening 1 mil wider than the pad and silkscreen across it; without the drill layer when
// asked. Saved as a job file, the path returned; the job is left empty.
std::string save_drc_board(const std::string& path, bool with_holes) {
  clear_database(true, false);
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, 0};
  const uint32_t trace = round_aperture(10, 10 * MIL);
  add_trace(0, 1, 1, trace, 0, 0, 100 * MIL, 0);
  add_trace(0, 1, 1, trace, 0, 14 * MIL, 100 * MIL, 14 * MIL);
  add_trace(0, 1, 1, trace, 500 * MIL, 0, 600 * MIL, 100 * MIL);
  add_trace(0, 1, 1, trace, 500 * MIL, 100 * MIL, 600 * MIL, 0);
  add_pad(0, 1, 1, round_aperture(11, 50 * MIL), 300 * MIL, 300 * MIL);
  layer_attrs[4].cfg = {LAYER_VISIBLE, 4, 9};
  add_pad(0, 4, 1, round_aperture(13, 52 * MIL), 300 * MIL, 300 * MIL);
  layer_attrs[5].cfg = {LAYER_VISIBLE, 5, 7};
  add_trace(0, 5, 1, round_aperture(14, 5 * MIL), 250 * MIL, 320 * MIL, 350 * MIL, 320 * MIL);
  if (with_holes) {
    layer_attrs[3].cfg = {LAYER_VISIBLE, 3, 2};
    nc_tool_table.size[1] = 40 * MIL;
    nc_tool_table.type[1] = TOOL_PLATED;
    APERTURE_SHAPE tool(SHAPE_NC_TOOL, 40 * MIL);
    tool.second_size = 1;
    set_dcode_shape(20, tool);
    add_pad(0, 3, 1, dcode_index(20), 300 * MIL, 300 * MIL);
  }
  update_highest_layers(0x3);
  EXPECT_TRUE(save_job_file(path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  nc_tool_table = NC_TOOL_TABLE();
  return path;
}

std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

std::string violation_lines(const std::vector<CDRCViolation>& records) {
  std::string lines;
  for (const CDRCViolation& v : records)
    lines += str_printf("%d, %d, %d, %d, %d, %d, %d\n", v.code, v.board_layer, v.distance, v.x1, v.y1, v.x2, v.y2);
  return lines;
}

}  // namespace

// Run DRC... in the window and camtool drc on the same job give the same answer (violations and
// count) or the same refusal: each check of the rules page turned on alone, and each rule at both
// ends of its range and just past them, typed into the sheet or, for the rules the sheet does not
// show, held in the settings.
TEST_F(DrcCommandsTest, TheWindowAndCamtoolGiveTheSameAnswerOrTheSameRefusal) {
  const std::string board = save_drc_board(folder_ / "board.bin", true);
  const std::string copper = save_drc_board(folder_ / "copper.bin", false);
  struct CASE {
    std::string job;
    uint32_t options;    // the checks of the rules page that are on
    int word = -1;       // the rule set, or none
    std::string typed;   // the rule as typed into the sheet
    int32_t value = 0;   // and in database units
    std::string report;  // a text report asked for under this name
  };
  const uint32_t page_checks[] = {DRC_TRACE_TRACE,  DRC_TRACE_PAD,    DRC_PAD_PAD,     DRC_SOLDERMASK,
                                  DRC_ANNULAR_RING, DRC_OUTLINE,      DRC_PAD_CONTACT, DRC_CENTERLINE,
                                  DRC_UNTERMINATED, DRC_INTERSECTIONS};
  std::vector<CASE> cases = {{copper, DRC_ANNULAR_RING}, {copper, DRC_TRACE_TRACE | DRC_ANNULAR_RING}};
  for (uint32_t bit : page_checks) cases.push_back({board, bit});
  const uint32_t gaps = DRC_TRACE_TRACE | DRC_TRACE_PAD | DRC_PAD_PAD | DRC_ANNULAR_RING | DRC_SOLDERMASK;
  for (int word : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 15}) {
    cases.push_back({board, gaps, word, "0", 0});
    cases.push_back({board, gaps, word, "1000", 1000000000});
    cases.push_back({board, gaps, word, "-0.000001", -1});
    cases.push_back({board, gaps, word, "1000.000001", 1000000001});
  }
  for (const auto& [typed, value] :
       {std::pair<const char*, int32_t>{"0", 0}, {"100000", 100000}, {"-1", -1}, {"100001", 100001}})
    cases.push_back({board, gaps, DRC_W_MAX_ERRORS, typed, value});
  // The check stopped by its error limit, and a text report that cannot be written (the answer, and
  // error 25 with it).
  cases.push_back({board, gaps, DRC_W_MAX_ERRORS, "1", 1});
  cases.push_back({board, gaps, -1, "", 0, folder_ / "gone/report.txt"});

  for (const CASE& c : cases) {
    SCOPED_TRACE(str_printf("options 0x%04x, rule %d = %s", c.options, c.word, c.typed.c_str()));
    // camtool: the rules of the case over the settings' defaults.
    settings_block.reset_defaults();
    const uint32_t report_bit = c.report.empty() ? 0u : uint32_t(DRC_TEXT_REPORT);
    camtool::ARGS args = {"drc",   c.job,       "--layers",
                          "1,3-5", "--options", str_printf("0x%x", c.options | report_bit | DRC_SHOW_HISTOGRAM)};
    if (c.word >= 0) args.insert(args.end(), {"--rule", str_printf("%d=%d", c.word, c.value)});
    if (!c.report.empty()) args.insert(args.end(), {"--report", c.report});
    std::ostringstream out, err;
    const int status = camtool::run(args, out, err);

    // The window: the job opened, the sheet's checks set to the case, the rule typed (or stored).
    settings_block.reset_defaults();
    ASSERT_TRUE(load_job_file(c.job, false));
    platform::headless_ui().reset();
    drc_violations = DRC_VIOLATION_ARRAY{};
    QLineEdit* typed_into = nullptr;
    bool sheet_refused = false;
    if (c.word >= 0) drc_settings_word(c.word) = c.value;
    drc_settings_word(DRC_W_OPTIONS) |= int32_t(report_bit);
    set_report_name(c.report.c_str());
    when_shown<CDRCSetupSheet>([&](CDRCSetupSheet* sheet) {
      for (auto& [bit, check] : sheet->rule_checks) check->setChecked((c.options & bit) != 0);
      for (auto& [word, edit] : sheet->rule_edits)
        if (word == c.word) typed_into = edit;
      if (c.word == DRC_W_MAX_ERRORS) typed_into = sheet->max_errors;
      if (typed_into) typed_into->setText(QString::fromStdString(c.typed));
      sheet->accept();
      sheet_refused = sheet->result() != QDialog::Accepted;
      if (sheet_refused) sheet->reject();
    });
    frame->route().run(ID_TOOLS_DRC_RUN);
    ASSERT_FALSE(platform::headless_ui().boxes().empty());
    const std::string last_box = one_line(platform::headless_ui().boxes().back().text);
    if (status == 0 || !c.report.empty()) {
      EXPECT_FALSE(sheet_refused) << last_box;
      EXPECT_EQ(out.str(), violation_lines(drc_violations.records) + last_box + "\n");
      // The errors the window showed on the way, camtool printed, and it failed for them.
      const auto& boxes = platform::headless_ui().boxes();
      EXPECT_EQ(status, boxes.size() > 1 ? 1 : 0) << err.str();
      for (size_t k = 0; k + 1 < boxes.size(); ++k)
        EXPECT_NE(one_line(err.str()).find(one_line(boxes[k].text)), std::string::npos) << err.str();
    } else {
      EXPECT_EQ(out.str(), "") << "camtool answered for a check it refused";
      EXPECT_TRUE(drc_violations.records.empty()) << "the window answered for a check it refused";
      EXPECT_NE(one_line(err.str()).find(last_box), std::string::npos) << err.str() << " | " << last_box;
    }
    clear_database(true, false);
    drc_review_hooks::close_review();
  }
  settings_block.reset_defaults();
  set_report_name("");
  drc_from_vector_check = false;
}
