// The DFM console of the window as the user types into it: the analyses open their progress window
// over the console, the netlist commands give the nets camtool gives, and Display Results offers the
// markers of the running session only.

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/drc_violations.h"
#include "analysis/element_commands.h"
#include "analysis/quote_module.h"
#include "analysis/window_commands.h"
#include "app/tenderix_dialog.h"
#include "app/tests/app_test_support.h"
#include "dialogs/drc_dialogs.h"
#include "dialogs/generic_dialogs.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"
#include "tools/camtool.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/qt/progress_dialog_qt.h"
#include "utility/testing/test_files.h"
#include "view/point_navigation.h"
#include "view/qt/point_navigation.h"

namespace {

class DfmConsoleTest : public FrameTest {
 protected:
  void TearDown() override {
    end_quote_session();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    reset_window_commands();
    quote_wp = QUOTE_PLACEMENT();
    nc_tool_table.type[1] = TOOL_UNDEFINED, nc_tool_table.size[1] = 0;
    FrameTest::TearDown();
  }
  CTenderixDlg* open_console() {
    EXPECT_TRUE(start_quote_module(""));
    return tenderix_dialog();
  }
  // Types the line into the console and presses Return; the history of this line comes back.
  static std::string type_line(CTenderixDlg* console, const std::string& line) {
    console->history->clear();
    console->input->setText(QString::fromStdString(line));
    QTest::keyClick(console->input, Qt::Key_Return);
    return console->history->toPlainText().toStdString() + "\n";
  }
  TEST_FOLDER folder_;
};

// ---- Analyses under their progress window --------------------------------------------------------

// The program's progress dialog, noting where each one opened.
class WATCHED_PROGRESS final : public QT_PROGRESS_DIALOG {
 public:
  void open(const std::string& title, platform::WINDOW* owner) override {
    QT_PROGRESS_DIALOG::open(title, owner);
    centres.push_back(dialog()->geometry().center());
  }
  // Presses Cancel as the chosen text shows.
  void set_text(const std::string& text) override {
    QT_PROGRESS_DIALOG::set_text(text);
    if (++texts == cancel_at_text && dialog()) dialog()->cancel_button()->click();
  }
  std::vector<QPoint> centres;
  size_t texts = 0;
  size_t cancel_at_text = 0;
};

// Over 5000 elements on layer 1, so that every analysis offers Cancel in its progress window: a grid
// of pads 10 mil apart and a row of thin traces, an outline on layer 2, holes on layer 3.
void build_large_board() {
  const uint32_t pad = round_aperture(10, 40000);
  const uint32_t thin = round_aperture(11, 6000);
  const uint32_t edge = round_aperture(12, 10000);
  for (int32_t row = 0; row < 70; ++row)
    for (int32_t col = 0; col < 75; ++col) add_pad(0, 1, 1, pad, 100000 + col * 50000, 100000 + row * 50000);
  for (int32_t i = 0; i < 20; ++i) add_trace(0, 1, 1, thin, 100000 + i * 150000, 40000, 200000 + i * 150000, 40000);
  const lPOINT corners[] = {{0, 0}, {3900000, 0}, {3900000, 3650000}, {0, 3650000}, {0, 0}};
  for (int i = 0; i < 4; ++i) add_trace(0, 2, 1, edge, corners[i].x, corners[i].y, corners[i + 1].x, corners[i + 1].y);
  nc_tool_table.size[1] = 20000;
  nc_tool_table.type[1] = TOOL_PLATED;
  APERTURE_SHAPE tool(SHAPE_NC_TOOL, 20000);
  tool.second_size = 1;
  set_dcode_shape(20, tool);
  for (int32_t col = 0; col < 75; ++col) add_pad(0, 3, 1, dcode_index(20), 100000 + col * 50000, 100000);
  layer_attrs[3].cfg.type = LAYER_TYPE_DRI;
  update_highest_layers(0x3);
}

// Every analysis typed into the console answers, and the ones that offer Cancel open their progress
// window over the console (its owner) rather than over a wrong object taken for a window.
TEST_F(DfmConsoleTest, AnalysesOpenTheirProgressWindowOverTheConsole) {
  build_large_board();
  const std::string pads_file = folder_ / "pads.txt";
  write_test_file(pads_file, "Pad, False, 0.04, X0.1, Y0.1\n");
  struct CASE {
    std::string line;
    bool offers_cancel;
  };
  const CASE cases[] = {
      {"MinimumSpacing, 0.004, 0.005, 1", true},
      {"GetMinimumSpacing, 1", true},
      {"MinimumTraceWidth, 0.004, 0.007, 1", true},
      {"GetMinimumTraceWidth, 0, 1", true},
      {"MinimumDrillRegions, 3, 0.006, 0.005, 1", true},
      {"GetMinimumDrillRegions, 3, 1", true},
      {"MinimumEdgeClearance, 2, 0.05, 1", true},
      {"GetMinimumEdgeClearance, 2, 1", true},
      {"GetDimensions, 1, All, All, False", true},
      {"ValidateSwollenPads, 1, 0.002, " + pads_file, true},
      {"HoleSpacing, 3, 0.05, 0.06", false},
      {"GetHoleSpacing, 3", false},
      {"IntersectingHoles, 3", false},
      {"MakeRoutPCBView, 4, 2, 1", true},
      {"RemoveRedundantElements, 1", true},
  };
  WATCHED_PROGRESS progress;
  platform::set_progress_dialog_port(&progress);
  struct PORT_RESET {
    ~PORT_RESET() { platform::set_progress_dialog_port(nullptr); }
  } port_reset;
  frame->show();
  CTenderixDlg* console = open_console();
  ASSERT_NE(console, nullptr);
  console->move(900, 500);
  const QPoint console_centre = console->frameGeometry().center();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t opened = progress.centres.size();
    const std::string history = type_line(console, c.line);
    EXPECT_NE(history.find("\n= Yes\n"), std::string::npos) << history;
    ASSERT_EQ(progress.centres.size(), opened + (c.offers_cancel ? 1 : 0));
    if (c.offers_cancel) {
      EXPECT_LE((progress.centres.back() - console_centre).manhattanLength(), 10);
    }
    EXPECT_EQ(progress.dialog(), nullptr) << "closed with the command";
    EXPECT_TRUE(QTest::qWaitFor([&] { return console->input->hasFocus(); }, 200)) << "the next line goes here";
  }
  // Cancel in that window ends the command with 7; the next command runs.
  progress.texts = 0;
  progress.cancel_at_text = 1;
  type_line(console, "NewQuote");
  EXPECT_EQ(type_line(console, "MinimumSpacing, 0.004, 0.005, 1"),
            "> MinimumSpacing, 0.004, 0.005, 1\n= 7\n! Aborted\n");
  progress.cancel_at_text = 0;
  EXPECT_NE(type_line(console, "GetMinimumTraceWidth, 0, 1").find("= Yes\n| 1, "), std::string::npos);
}

// Debug with 8 opens the log window; every command line typed after it stands on a line of its own.
TEST_F(DfmConsoleTest, TheLogWindowShowsEachCommandOnItsOwnLine) {
  frame->show();
  CTenderixDlg* console = open_console();
  ASSERT_NE(console, nullptr);
  const std::string log_file = folder_ / "debug.txt";
  type_line(console, "Debug, 8, " + log_file);
  for (const char* line : {"GetUnits", "GetScreen", "GetUnits"}) type_line(console, line);
  CShowTextDialog* log = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* shown = dynamic_cast<CShowTextDialog*>(w); shown && shown->windowTitle() == "Zorvik DFM log") log = shown;
  ASSERT_NE(log, nullptr);
  const std::string text = log->text();
  EXPECT_NE(text.find("GetUnits\nGetScreen\nGetUnits\n"), std::string::npos) << text;
  type_line(console, "Debug, 0");
}

// ---- One extraction road -------------------------------------------------------------------------

std::string camtool_out(const camtool::ARGS& args, int expected_status = 0) {
  std::ostringstream out, err;
  EXPECT_EQ(camtool::run(args, out, err), expected_status) << err.str() << out.str();
  return out.str();
}

// The listing lines of the copper layers' elements (1 and 2), each with its net word.
std::vector<std::string> copper_lines(const std::string& listing) {
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("EL db=", 0) == 0 &&
        (line.find(" layer=1 ") != std::string::npos || line.find(" layer=2 ") != std::string::npos))
      lines.push_back(line);
  return lines;
}

std::vector<std::string> copper_lines_of_job(const std::string& job) {
  return copper_lines(camtool_out({"load", job, "--dump"}));
}

// The first line where the listings part (a whole board is too long for a failure message).
std::string first_difference(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
  for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
    if (got[i] != expected[i]) return "got " + got[i] + "\nexpected " + expected[i];
  return got.size() == expected.size()
             ? ""
             : "listings of " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) + " lines";
}

// The two-layer badge with both solder masks (types set as a CAM engineer sets them), and a copy with
// a trace on the top copper between two pads of different top-only nets (net 204 and 227).
struct BADGE {
  std::string job, shorted, short_file;
};

BADGE make_badge(const TEST_FOLDER& folder) {
  BADGE b{folder / "badge.bin", folder / "shorted.bin", folder / "short.txt"};
  const std::string data = APP_TEST_DATA;
  const std::string imported = folder / "imported.bin";
  camtool_out({"import", data + "/haskell-badge-copper-top.gbr", data + "/haskell-badge-copper-bottom.gbr",
               data + "/haskell-badge-solder-mask-top.gbr", data + "/haskell-badge-solder-mask-bottom.gbr", "--save",
               imported});
  write_test_file(b.short_file, "Straight, False, 0.008, X10.03937, Y5.484252, X10.11811, Y5.484252, 1\n");
  const std::string script = folder / "types.txt";
  write_test_file(script,
                  "SetLayerType, CPU, 1\nSetLayerType, CPL, 2\nSetLayerType, MSU, 3\nSetLayerType, MSL, 4\n"
                  "SaveBinFile, " +
                      b.job + ", All, False, 1-4\nInsertElements, " + b.short_file + "\nSaveBinFile, " + b.shorted +
                      ", All, False, 1-4\n");
  camtool_out({"run", "--job", imported, script});
  return b;
}

// The same job through the automation command (camtool run), the window's DFM console and camtool
// netlist: the same net word on every copper element, every dark one in a net; and a short on the
// top copper is found by NetCompare on both command roads and by camtool netlist compare.
TEST_F(DfmConsoleTest, EveryExtractionRoadGivesOneNetlistAndFindsATopShort) {
  const BADGE badge = make_badge(folder_);

  const std::vector<std::string> by_camtool = copper_lines(camtool_out({"netlist", "extract", badge.job, "--dump"}));
  ASSERT_GT(by_camtool.size(), 800u);
  for (const std::string& line : by_camtool) {
    const bool dark = line.find(" level=1 ") != std::string::npos || line.find(" level=3 ") != std::string::npos;
    if (dark) {
      EXPECT_EQ(line.find("net=-"), std::string::npos) << line;
    }
  }

  const std::string reference = folder_ / "reference.bin";
  const std::string script = folder_ / "extract.txt";
  write_test_file(script, "ExtractNetlist, False, " + reference + "\n");
  camtool_out({"run", "--job", badge.job, script});
  EXPECT_EQ(first_difference(copper_lines_of_job(reference), by_camtool), "") << "the automation command";

  const std::string short_lines =
      "InsertElements, " + badge.short_file + "\nExtractNetlist, False\nNetCompare, " + reference + "\n";
  const std::string short_script = folder_ / "short.txt.run";
  write_test_file(short_script, short_lines);
  const std::string expected_answer = "| 1 errors; REF: 6-7; 0, Short, 200, 227, 201\n";
  EXPECT_NE(camtool_out({"run", "--job", badge.job, short_script}).find(expected_answer), std::string::npos);

  const std::string nut = folder_ / "nut.bin";
  camtool_out({"netlist", "extract", badge.shorted, "--save", nut});
  EXPECT_EQ(camtool_out({"netlist", "compare", nut, reference}), "1 errors\nREF: 6-7\n0, Short, 200, 227, 201\n");

  CTenderixDlg* console = open_console();
  ASSERT_NE(console, nullptr);
  const std::string by_window = folder_ / "window.bin";
  EXPECT_NE(type_line(console, "LoadBinFile, " + badge.job).find("= Yes"), std::string::npos);
  EXPECT_NE(type_line(console, "ExtractNetlist, False, " + by_window).find("= Yes"), std::string::npos);
  EXPECT_NE(type_line(console, "NetCompare, " + reference).find("| 0 errors\n"), std::string::npos);
  type_line(console, "InsertElements, " + badge.short_file);
  type_line(console, "ExtractNetlist, False");
  const std::string answers = type_line(console, "NetCompare, " + reference);
  EXPECT_NE(answers.find(expected_answer), std::string::npos) << answers;
  EXPECT_EQ(first_difference(copper_lines_of_job(by_window), by_camtool), "") << "the window's console";
}

// The badge imported as it comes with its vias drilled (the drill file on board layer 3), the copper
// typed, one bottom trace to a connector pad lifted, its nets extracted; the intact board's own
// IPC-D-356 netlist (our export, imported back) as the reference.
struct CUT_BADGE {
  std::string nets, reference;
};

CUT_BADGE make_cut_badge(const TEST_FOLDER& folder) {
  const std::string data = APP_TEST_DATA;
  auto typed = [&](const std::string& bottom, const std::string& name) {
    const std::string imported = folder / (name + "-imported.bin");
    camtool_out({"import", data + "/haskell-badge-copper-top.gbr", bottom, data + "/haskell-badge-vias.drl", "--save",
                 imported});
    const std::string job = folder / (name + ".bin");
    const std::string script = folder / (name + "-types.txt");
    write_test_file(script, "SetLayerType, CPU, 1\nSetLayerType, CPL, 2\nSaveBinFile, " + job + ", All, False, 1-3\n");
    camtool_out({"run", "--job", imported, script});
    return job;
  };
  CUT_BADGE b{folder / "cut-nets.bin", folder / "reference.bin"};
  camtool_out({"netlist", "export", typed(data + "/haskell-badge-copper-bottom.gbr", "intact"), "--macro",
               "IPC356A=True", "--base", folder / "badge"});
  camtool_out({"import", "--kind", "netlist", folder / "badge.ipc", "--first-layer", "1", "--save", b.reference});
  std::string bottom = read_test_file(data + "/haskell-badge-copper-bottom.gbr");
  const std::string trace = "X2182750D02*\r\nY1750242D01*\r\n";
  const size_t at = bottom.find(trace);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) bottom.replace(at, trace.size(), "X2182750D02*\r\nY1750242D02*\r\n");
  write_test_file(folder / "cut-bottom.gbr", bottom);
  camtool_out({"netlist", "extract", typed(folder / "cut-bottom.gbr", "cut"), "--save", b.nets});
  return b;
}

// NetCompare typed into the console finds the cut as one open, and gives that answer again when
// repeated, with every element selected, with layers hidden, and after the job was saved and loaded
// again.
TEST_F(DfmConsoleTest, NetCompareGivesOneAnswerWhateverTheWindowHolds) {
  const CUT_BADGE badge = make_cut_badge(folder_);
  frame->show();
  CTenderixDlg* console = open_console();
  ASSERT_NE(console, nullptr);
  ASSERT_NE(type_line(console, "LoadBinFile, " + badge.nets).find("= Yes"), std::string::npos);
  const std::string compare = "NetCompare, " + badge.reference;
  const std::string first = type_line(console, compare);
  ASSERT_TRUE(std::regex_search(first, std::regex("\n\\| 1 errors; REF: 5-7; 0, Open, \\d+, \\d+, \\d+\n"))) << first;
  const std::string saved = folder_ / "saved.bin";
  struct STEP {
    const char* what;
    std::function<void()> prepare;
  };
  const STEP steps[] = {
      {"again", [] {}},
      {"every element selected",
       [&] {
         frame->route().run(ID_SELECT_ALL);
         EXPECT_GT(element_dbs[SELECTED_DATABASE].highest, 0);
       }},
      {"the bottom hidden", [&] { type_line(console, "SetLayerVisibility, Off, 2"); }},
      {"only the reference shown", [&] { type_line(console, "SetLayerVisibility, Only, 5-7"); }},
      {"saved and loaded",
       [&] {
         EXPECT_NE(type_line(console, "SaveBinFile, " + saved + ", All, False, 1-255").find("= Yes"),
                   std::string::npos);
         EXPECT_NE(type_line(console, "LoadBinFile, " + saved).find("= Yes"), std::string::npos);
       }},
  };
  for (const STEP& step : steps) {
    SCOPED_TRACE(step.what);
    step.prepare();
    EXPECT_EQ(type_line(console, compare), first);
  }
}

// A comparison that finds the cut leaves its reference (layers 5-7, a drill layer among them) in the
// job for review; ExtractNetlist typed next takes the design's own layers only, with the reference
// shown or hidden, and gives the nets it gave before.
TEST_F(DfmConsoleTest, ExtractNetlistAfterACompareTakesTheDesignsLayersOnly) {
  const CUT_BADGE badge = make_cut_badge(folder_);
  // camtool runs in this process: its listing is taken before the window's job is loaded.
  const std::vector<std::string> before = copper_lines_of_job(badge.nets);
  CTenderixDlg* console = open_console();
  ASSERT_NE(console, nullptr);
  ASSERT_NE(type_line(console, "LoadBinFile, " + badge.nets).find("= Yes"), std::string::npos);
  const std::string compared = type_line(console, "NetCompare, " + badge.reference);
  ASSERT_NE(compared.find("| 1 errors; REF: 5-7; "), std::string::npos) << compared;
  std::vector<std::string> saved;
  for (const char* visibility : {"On", "Off"}) {
    SCOPED_TRACE(visibility);
    type_line(console, std::string("SetLayerVisibility, ") + visibility + ", 5-7");
    const std::string again = folder_ / (std::string("again-") + visibility + ".bin");
    const std::string answer = type_line(console, "ExtractNetlist, False, " + again);
    EXPECT_NE(answer.find("= Yes"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Error 184"), std::string::npos) << answer;
    saved.push_back(again);
  }
  end_quote_session();
  for (const std::string& again : saved) EXPECT_EQ(first_difference(copper_lines_of_job(again), before), "") << again;
}

// DFMCancel closes the console and puts back the job it was opened on, even after DeleteData emptied
// it: the console keeps a copy of the job as it stood when the session began.
TEST_F(DfmConsoleTest, DFMCancelRestoresTheJobDeleteDataEmptied) {
  const uint32_t d10 = round_aperture(10, 10000);
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 2, 1, d10, 20000, 0);
  update_highest_layers(0x3);
  layer_attrs[1].set_name("top");
  const std::string before = dump_job();
  CTenderixDlg* console = open_console();
  ASSERT_NE(console, nullptr);
  QTest::qWait(20);  // the control is initialised once the window is up
  EXPECT_NE(type_line(console, "DeleteData, 1-255").find("= Yes"), std::string::npos);
  ASSERT_FALSE(layer_has_elements(1));
  type_line(console, "DFMCancel");
  QTest::qWait(50);
  EXPECT_EQ(tenderix_dialog(), nullptr);
  EXPECT_EQ(dump_job(), before);
}

// SelectElementsDelimitedBy typed into the console counts what it selected in the status line.
TEST_F(DfmConsoleTest, SelectElementsDelimitedByCountsTheElementsItSelected) {
  const uint32_t d10 = round_aperture(10, 100);
  for (int32_t x : {0, 1000, 2000}) add_pad(0, 1, 1, d10, x, 0);
  update_highest_layers(0x3);
  CTenderixDlg* console = open_console();
  ASSERT_NE(console, nullptr);
  const std::string answer = type_line(console, "SelectElementsDelimitedBy, All, Yes, Any, No, 1");
  EXPECT_EQ(status_line_text, "3 elements selected") << answer;
}

// ---- Display Results -----------------------------------------------------------------------------

bool display_results_enabled(CMainFrame& frame) { return frame.route().update(ID_DFM_DISPLAY_RESULTS).enabled; }

// DFM > Display Results offers the markers of this session's last ShowErrors: not once the console
// has closed, nor after a design rules check has run since. Either frees the markers, and the
// window stepping through them closes with them.
TEST_F(DfmConsoleTest, DisplayResultsOffersOnlyTheRunningSessionsMarkers) {
  MESSAGES_MODE_SCOPE interactive(MESSAGES_INTERACTIVE);
  add_pad(0, 1, 1, round_aperture(10, 10000), 0, 0);
  update_highest_layers(0x3);
  const std::string markers = folder_ / "markers.txt";
  write_test_file(markers, "Clearance\n1, Position, 0.1, 0.1, Pad, too close\n");

  CTenderixDlg* console = open_console();
  ASSERT_NE(console, nullptr);
  ASSERT_NE(type_line(console, "ShowErrors, True, " + markers).find("= Yes"), std::string::npos);
  ASSERT_TRUE(display_results_enabled(*frame));
  ASSERT_NE(navigation_window(), nullptr) << "the markers window";
  console->close();
  QTest::qWait(20);
  ASSERT_EQ(tenderix_dialog(), nullptr);
  EXPECT_FALSE(display_results_enabled(*frame)) << "the console closed";
  EXPECT_EQ(navigation_window(), nullptr) << "no window on the freed markers";
  EXPECT_EQ(nav_state.mode, NAV_NONE);

  console = open_console();
  ASSERT_NE(console, nullptr);
  ASSERT_NE(type_line(console, "ShowErrors, True, " + markers).find("= Yes"), std::string::npos);
  ASSERT_TRUE(display_results_enabled(*frame));
  ASSERT_NE(navigation_window(), nullptr);
  layer_attrs[1].cfg.state |= LAYER_MARKED;
  bool checked = false;
  QTimer::singleShot(0, [&checked] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* sheet = dynamic_cast<CDRCSetupSheet*>(w); sheet && sheet->isVisible()) {
        checked = true;
        return sheet->accept();
      }
  });
  frame->route().run(ID_TOOLS_DRC_RUN);
  ASSERT_TRUE(checked);
  EXPECT_FALSE(display_results_enabled(*frame)) << "a check ran since";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(navigation_window(), nullptr) << "no window on the freed markers";
  EXPECT_EQ(nav_state.mode, NAV_NONE);
  layer_attrs[1].cfg.state &= ~LAYER_MARKED;
  drc_review_hooks::close_review();
  close_navigation();
  marker_set.reset();
  drc_violations = DRC_VIOLATION_ARRAY{};
  drc_from_vector_check = false;
}

}  // namespace
