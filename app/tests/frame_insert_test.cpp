// The frame-sized insertions and Draw-to-Flash on a real board, through the main frame's commands:
// what each command does to the job, and that undo gives the job back.

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/document/document.h"
#include "app/frame_document.h"
#include "app/k4170_app.h"
#include "app/main_frame.h"
#include "dialogs/dcode_choice.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/settings_store.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "view/overlays.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/qt/view_input.h"
#include "view/view_options.h"

namespace {

// The job's elements, one dump line each, in the dump's order.
std::vector<std::string> element_lines() {
  std::vector<std::string> lines;
  // Each call dumps the whole job afresh, so two results are separate snapshots, one from before a
  // command and one from after it.
  std::istringstream dump(dump_job());
  // The search may match only at position 0, so this is a prefix test: a line that has "EL "
  // further in is not taken.
  for (std::string line; std::getline(dump, line);)
    if (line.rfind("EL ", 0) == 0) lines.push_back(line);
  return lines;
}

// The lines of a not in b (both sorted).
std::vector<std::string> lines_not_in(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // The difference counts duplicates: a line that a holds twice and b once comes out once, so a
  // new element whose dump line equals an existing one still shows up. Unsorted input would make
  // the result meaningless.
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// The text after the element kind of a dump line ("TRACE D10 0 0 5 5 net=-64" -> "D10 0 0 5 5 net=-64").
std::string after_kind(const std::string& line, const char* kind) {
  // The first match decides, and the result starts right behind it. An unknown kind gives an empty
  // string, from which the callers' sscanf reads no number, so their check of the number of fields
  // read fails.
  const size_t at = line.find(kind);
  return at == std::string::npos ? std::string() : line.substr(at + std::string(kind).size());
}

// Gives each test a real document and a visible main frame over the global job. The smart pointers
// own the objects, while g_document only points at what document owns, so it has to be set and
// cleared along with it.
class FrameInsertTest : public JobTest {
 protected:
  void SetUp() override {
    // The job, the settings and the hooks are global, so they are put in a known state before the
    // objects that use them are built.
    reset_app_state();
    platform::clear_default_settings_store();
    install_document_hooks();
    // As the application installs it: new elements go to the filter's layers.
    install_selection_filter();
    // The order follows the pointers: the commands need the document, and the frame is given the
    // commands as its route target before OnCreate runs.
    document = std::make_unique<CK4170Doc>(&host);
    g_document = document.get();
    document_commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
    frame = std::make_unique<CMainFrame>();
    frame->set_route_targets(document_commands.get(), nullptr);
    frame->OnCreate();
    frame->resize(1200, 800);
    frame->show();
    // Lets Qt deliver the resize and show events before the file is opened.
    QCoreApplication::processEvents();
    // A fatal failure here makes the test framework skip the test body, while TearDown still runs.
    ASSERT_TRUE(document->open_document_file(std::string(APP_TEST_DATA) + "/2-13-2_Polarities_and_Apertures.gbr"));
    // Idle passes run until no path is parked any more, so the tests start after the opening has
    // got that far. The limit of ten keeps a path that stays parked from hanging the run.
    for (int pass = 0; pass < 10 && !document->parked_path().empty(); ++pass) idle_pass(0);
  }
  void TearDown() override {
    // Puts back, by name, the three process-wide states that commands run here could leave changed
    // for the next test.
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "selection filter" || state.name == "view options" || state.name == "edit tool") state.reset();
    pick_mode.cancel(true);
    // The frame goes first because it was handed a raw pointer to the document's commands. The
    // global pointer is then cleared before the document it points at is deleted.
    frame.reset();
    g_document = nullptr;
    document.reset();
    settings_block.reset_defaults();
    undo_clear();
    model_hooks::reset_all();
    reset_app_state();
    platform::clear_default_settings_store();
    JobTest::TearDown();
  }

  const COMMAND_ROUTE& route() const { return frame->route(); }

  // The document holds a pointer to the host. Members are destroyed in reverse order of
  // declaration, so declaring the host first keeps it alive longer than the document.
  FRAME_DOC_HOST host;
  std::unique_ptr<CK4170Doc> document;
  std::unique_ptr<DOCUMENT_COMMANDS> document_commands;
  std::unique_ptr<CMainFrame> frame;
};

// The D-code choice of Frame Pad answers with the code once the command's modal loop runs.
void choose_dcode_when_asked(int32_t dcode) {
  // Call this before running the command. The command does not return while its dialog is open, so
  // the answer has to be queued already; the zero timer then fires inside the dialog's own event
  // loop. If no such dialog is visible at that moment, nothing is answered.
  QTimer::singleShot(0, [dcode] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<CDcodeChoice*>(w); dialog && dialog->isVisible()) {
        dialog->field()->setText(QString::number(dcode));
        dialog->accept();
        return;
      }
  });
}

// Runs the three frame-sized insertions on the same board and compares sorted element lines before
// the command, after it and after undo. The lambdas say what each command may add; the loop at the
// end checks that nothing else changed.
TEST_F(FrameInsertTest, FrameSizedInsertionsNeedTheFrameShownAndUndoGivesTheLayerBack) {
  const lRECT f = job_display.frame;
  // A frame without width or height would make corners coincide, and the corner checks below would
  // no longer tell a right result from a wrong one.
  ASSERT_LT(f.xmin, f.xmax);
  ASSERT_LT(f.ymin, f.ymax);
  const int frame_ids[] = {ID_INSERT_FRAME_CONTOUR, ID_INSERT_FRAME_PAD, ID_INSERT_FRAME_POLYGON};
  ASSERT_TRUE(frame_shown()) << "a new session shows the frame";
  // The command is a toggle, so the first run hides the frame and the second shows it again. That
  // works only from the shown state asserted above.
  route().run(ID_SETUP_FRAME_VISIBLE);
  for (int id : frame_ids) EXPECT_FALSE(route().update(id).enabled) << id << " with the frame hidden";
  route().run(ID_SETUP_FRAME_VISIBLE);
  for (int id : frame_ids) EXPECT_TRUE(route().update(id).enabled) << id << " with the frame shown";

  // Four sides have eight ends, so each corner has to occur exactly twice. Together with the test
  // that every side is horizontal or vertical this describes the rectangle without fixing the
  // order or the direction of the traces.
  const auto corner_traces = [&](const std::vector<std::string>& added) {
    ASSERT_EQ(added.size(), 4u);
    std::vector<std::pair<int32_t, int32_t>> ends;
    for (const std::string& line : added) {
      int32_t dcode = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      ASSERT_EQ(std::sscanf(after_kind(line, "TRACE ").c_str(), "D%d %d %d %d %d", &dcode, &x1, &y1, &x2, &y2), 5)
          << line;
      EXPECT_TRUE(x1 == x2 || y1 == y2) << "a side of the frame: " << line;
      ends.push_back({x1, y1});
      ends.push_back({x2, y2});
    }
    // Pairs sort by x and then by y, the order in which the expected corners are listed.
    std::sort(ends.begin(), ends.end());
    const std::vector<std::pair<int32_t, int32_t>> corners = {{f.xmin, f.ymin}, {f.xmin, f.ymin}, {f.xmin, f.ymax},
                                                              {f.xmin, f.ymax}, {f.xmax, f.ymin}, {f.xmax, f.ymin},
                                                              {f.xmax, f.ymax}, {f.xmax, f.ymax}};
    EXPECT_EQ(ends, corners) << "each corner joins two sides";
  };
  const auto centre_pad = [&](const std::vector<std::string>& added) {
    ASSERT_EQ(added.size(), 1u);
    int32_t dcode = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(after_kind(added[0], "PAD ").c_str(), "D%d %d %d", &dcode, &x, &y), 3) << added[0];
    // The sum is formed in 64 bits because two large 32-bit coordinates could overflow. Division
    // truncates toward zero, so -3 and 0 give -1.
    EXPECT_EQ(x, static_cast<int32_t>((int64_t{f.xmin} + f.xmax) / 2));
    EXPECT_EQ(y, static_cast<int32_t>((int64_t{f.ymin} + f.ymax) / 2));
    // The code is read from the new pad itself and not assumed to be the one typed into the
    // dialog; what counts is that its aperture is a rectangle of the frame's size.
    const APERTURE* aperture = aperture_by_dcode(dcode);
    ASSERT_NE(aperture, nullptr);
    EXPECT_EQ(aperture->shape.type, SHAPE_RECT);
    EXPECT_EQ(aperture->shape.first_size, f.xmax - f.xmin);
    EXPECT_EQ(aperture->shape.second_size, f.ymax - f.ymin);
  };
  const auto frame_polygon = [&](const std::vector<std::string>& added) {
    ASSERT_EQ(added.size(), 1u);
    // The kind is given without a trailing space, so the outline keeps the space before its first
    // point and each corner can be looked for as " x,y". The leading space stops 5,0 from matching
    // inside 15,0. Any starting corner and either direction pass.
    const std::string outline = after_kind(added[0], "POLY closed");
    ASSERT_FALSE(outline.empty()) << added[0];
    EXPECT_EQ(outline.find('|'), std::string::npos) << "one outline, no holes";
    for (const lPOINT& corner :
         {lPOINT{f.xmin, f.ymin}, lPOINT{f.xmax, f.ymin}, lPOINT{f.xmax, f.ymax}, lPOINT{f.xmin, f.ymax}})
      EXPECT_NE(outline.find(" " + std::to_string(corner.x) + "," + std::to_string(corner.y)), std::string::npos)
          << "corner " << corner.x << "," << corner.y << " in " << outline;
  };
  // One command with its preparation and its check. arrange runs just before the command, which
  // lets the pad case queue the answer to its dialog.
  struct CASE {
    int command;
    std::function<void()> arrange;
    std::function<void(const std::vector<std::string>&)> check_added;
  };
  const CASE cases[] = {
      {ID_INSERT_FRAME_CONTOUR, [] {}, corner_traces},
      {ID_INSERT_FRAME_PAD, [] { choose_dcode_when_asked(70); }, centre_pad},
      {ID_INSERT_FRAME_POLYGON, [] {}, frame_polygon},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> before = element_lines();
    c.arrange();
    ASSERT_TRUE(route().run(c.command));
    std::vector<std::string> after = element_lines();
    // The dump order may differ after a command, and lines_not_in needs sorted input, so both
    // snapshots are sorted first.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_TRUE(lines_not_in(before, after).empty()) << "nothing else changes";
    c.check_added(lines_not_in(after, before));
    ASSERT_TRUE(route().update(ID_EDIT_UNDO).enabled);
    // A single undo has to take back the whole command, all four traces of the contour included.
    // It also gives the next case the same job to start from. Only element lines are compared, so
    // the D-code table is not covered.
    ASSERT_TRUE(route().run(ID_EDIT_UNDO));
    after = element_lines();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "undo gives the layer back";
  }
}

TEST_F(FrameInsertTest, DrawToFlashMakesTheRegionPickedOneFlashAndUndoBringsItBack) {
  // The board's rectangle region: its left side at x 196850, from y 787402 to 1476378.
  const std::vector<std::string> before = element_lines();
  // The region is recognised by the start of its outline in the dump, so the test depends on this
  // board file and on the order in which its points are dumped.
  const auto region = std::find_if(before.begin(), before.end(), [](const std::string& line) {
    return line.find("level=1 POLY closed 196850,787402 196850,1476378 1476378,1476378 1476378,787402") !=
           std::string::npos;
  });
  ASSERT_NE(region, before.end());
  // The command itself changes no element yet: it starts a pick mode, and the click below does the
  // conversion.
  ASSERT_TRUE(route().run(ID_EDIT_DRAW_TO_FLASH));
  EXPECT_EQ(pick_mode.id, static_cast<uint32_t>(ID_EDIT_DRAW_TO_FLASH));
  // The point lies 100 units inside the left side, and y 1000000 is between the region's lower and
  // upper edges.
  set_crosshair_world(196850 + 100, 1000000);
  pick_click();
  QCoreApplication::processEvents();
  EXPECT_EQ(pick_mode.id, static_cast<uint32_t>(ID_EDIT_DRAW_TO_FLASH)) << "the mode stays for the next pad";

  // The sorting is done on a copy, because region is an iterator into before and must go on
  // pointing at the same line.
  std::vector<std::string> sorted_before = before, after = element_lines();
  std::sort(sorted_before.begin(), sorted_before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(lines_not_in(sorted_before, after), std::vector<std::string>{*region}) << "only the region goes";
  const std::vector<std::string> added = lines_not_in(after, sorted_before);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_NE(added[0].find("layer=1 level=1 PAD"), std::string::npos) << "same layer and level: " << added[0];
  int32_t dcode = 0, x = 0, y = 0;
  ASSERT_EQ(std::sscanf(after_kind(added[0], "PAD ").c_str(), "D%d %d %d", &dcode, &x, &y), 3) << added[0];
  // The flash sits in the middle of the former region: (196850 + 1476378) / 2 = 836614, and in y
  // (787402 + 1476378) / 2 = 1131890.
  EXPECT_EQ(x, (196850 + 1476378) / 2);
  EXPECT_EQ(y, (787402 + 1476378) / 2);
  const APERTURE* aperture = aperture_by_dcode(dcode);
  ASSERT_NE(aperture, nullptr);
  EXPECT_EQ(aperture->shape.type, SHAPE_RECT);
  // The aperture takes the region's extent, 1279528 wide and 688976 high.
  EXPECT_EQ(aperture->shape.first_size, 1476378 - 196850);
  EXPECT_EQ(aperture->shape.second_size, 1476378 - 787402);

  // The mode is still active after the pick, so it is ended before undo is run.
  pick_mode.cancel(true);
  ASSERT_TRUE(route().run(ID_EDIT_UNDO));
  after = element_lines();
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, sorted_before);
}

}  // namespace
