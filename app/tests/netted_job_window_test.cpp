// A job whose elements carry nets and property lists, in the window: the badge with its nets
// extracted, edited through the view's keys and mouse with the view drawing between the steps,
// compared in the DFM console and dropped by File > Open. The property lists of the stored elements
// must stay whole through all of it (the sanitizer build runs these tests too), and the comparison's
// change must bring the save question before the job goes.

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <memory>
#include <sstream>
#include <string>

#include "analysis/quote_module.h"
#include "analysis/window_commands.h"
#include "app/document/document.h"
#include "app/document/document_commands.h"
#include "app/frame_document.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "app/tenderix_dialog.h"
#include "app/tests/app_test_support.h"
#include "edit/copy_move.h"
#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dump.h"
#include "model/el_handle.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/routing_path.h"
#include "platform/headless/headless_ui.h"
#include "tools/camtool.h"
#include "utility/command_ids.h"
#include "utility/layer_set.h"
#include "utility/process_state.h"
#include "utility/testing/test_files.h"
#include "view/pick_modes.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

std::string camtool_out(const camtool::ARGS& args) {
  std::ostringstream out, err;
  EXPECT_EQ(camtool::run(args, out, err), 0) << err.str() << out.str();
  return out.str();
}

// The two copper layers of the badge typed as top and bottom copper, their nets extracted and the
// job saved with them.
std::string netted_badge(const TEST_FOLDER& folder) {
  const std::string data = APP_TEST_DATA;
  const std::string imported = folder / "imported.bin", netted = folder / "netted.bin";
  camtool_out({"import", data + "/haskell-badge-copper-top.gbr", data + "/haskell-badge-copper-bottom.gbr", "--save",
               imported});
  const std::string script = folder / "extract.txt";
  write_test_file(script, "SetLayerType, CPU, 1\nSetLayerType, CPL, 2\nExtractNetlist, False, " + netted + "\n");
  camtool_out({"run", "--job", imported, script});
  return netted;
}

// Every element of the copper gets a property (the pads a component name, as a component list gives
// them), and a routing path with a property of its own joins the top copper in one of the nets: the
// lists the walks borrow while the view draws.
void give_elements_properties() {
  int elements = 0;
  int32_t a_net = NO_NET;
  for (int db = UNSELECTED_DATABASE; db <= SELECTED_DATABASE; ++db)
    for (int layer = 1; layer <= 2; ++layer)
      for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next)
          for (EL_REC* r = b->first; r; r = r->next) {
            CUST_PROP** list = element_properties_field(b->type, r);
            if (!list) continue;
            const std::string token = b->type == EL_PAD ? "Ref=U" + std::to_string(++elements) : "Copper=true";
            ASSERT_TRUE(set_property_from_token(*list, token, true));
            if (const int32_t* net = element_net_field(b->type, r); net && net_of_word(*net) > 0) a_net = *net;
          }
  ASSERT_GT(elements, 100);
  ASSERT_NE(a_net, NO_NET) << "the extraction numbered the nets";
  lRECT box = lRECT::empty();
  bucket_list_bbox(element_dbs[UNSELECTED_DATABASE].layers[1].first, box, false, true);
  nc_tool_table.set({5, 20000, TOOL_ROUT});
  find_or_create_bucket({UNSELECTED_DATABASE, 1, 1}, EL_PATH, 5);
  const int32_t x = box.xmin + 1000, y = box.ymin + 1000;
  auto* path = new pkPOLY_D(make_poly({{x, y}, {x + 50000, y}, {x + 50000, y + 50000}}, false), 5);
  path->net = a_net;
  add_path_record(path);
  ASSERT_TRUE(set_property_from_token(path->props, "Cut=true", true));
  update_highest_layers(0x3);
}

int property_lists() {
  int lists = 0;
  std::istringstream dump(dump_job());
  for (std::string line; std::getline(dump, line);) lists += line.find(" props=") != std::string::npos;
  return lists;
}

class NettedJobWindow : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    install_document_hooks();
    document = std::make_unique<CK4170Doc>(&host);
    commands = std::make_unique<DOCUMENT_COMMANDS>(*document);
    frame->set_route_targets(commands.get(), nullptr);
    frame->OnCreate();
    view = frame->view() ? frame->view() : frame->create_view();
    frame->resize(900, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->activateWindow();
    view->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    end_quote_session();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    reset_window_commands();
    quote_wp = QUOTE_PLACEMENT();
    set_pick_mode(0, 0);
    reset_pick_modes();
    reset_view_options();
    frame.reset();
    commands.reset();
    document.reset();
    g_document = nullptr;
    platform::headless_ui().reset();
    FrameTest::TearDown();
    // What the keys changed on the way: the filter's type, the edit tool, the last command.
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "selection filter" || state.name == "edit tool" ||
          state.name == "last command and popup context")
        state.reset();
  }
  // The netted badge opened as the document's job, with its property lists, fitted and drawn.
  void open_netted_badge() {
    netted_ = netted_badge(folder_);
    // camtool ran in this process, through the document's hooks: a new job first.
    document->OnNewDocument();
    platform::headless_ui().reset();
    ASSERT_TRUE(document->open_document_file(netted_));
    give_elements_properties();
    lRECT box = lRECT::empty();
    for (int layer = 1; layer <= 2; ++layer)
      bucket_list_bbox(element_dbs[UNSELECTED_DATABASE].layers[layer].first, box, false, true);
    board_ = box;
    // Opening the job put the view's transform back to its start: the window's size again.
    frame->resize(901, 700);
    QApplication::processEvents();
    view->render_if_invalid();
    view_window.update_pixel_scale();
    view_window.zoom_to_rect(board_, 1, true);
    draw();
  }
  void draw() {
    full_redraw = true;
    view->invalidate_view();
    view->render_if_invalid();
    QApplication::processEvents();
  }
  QPoint screen_of(int32_t x, int32_t y) {
    lPOINT screen;
    world_to_screen(screen, x, y);
    return {screen.x, screen.y};
  }
  QPoint at(double fx, double fy) {
    return screen_of(board_.xmin + static_cast<int32_t>((board_.xmax - board_.xmin) * fx),
                     board_.ymin + static_cast<int32_t>((board_.ymax - board_.ymin) * fy));
  }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(view, k, modifiers);
    QApplication::processEvents();
    draw();
  }
  void drag(QPoint from, QPoint to) {
    QTest::mouseMove(view, from);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step) {
      QTest::mouseMove(view, from + (to - from) * step / 4);
      draw();
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    QApplication::processEvents();
    draw();
  }
  void click(QPoint p) {
    QTest::mouseMove(view, p);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, p);
    QApplication::processEvents();
    draw();
  }

  TEST_FOLDER folder_;
  FRAME_DOC_HOST host;
  std::unique_ptr<CK4170Doc> document;
  std::unique_ptr<DOCUMENT_COMMANDS> commands;
  CK4170View* view = nullptr;
  std::string netted_;
  lRECT board_ = lRECT::empty();
};

}  // namespace

// The inputs that broke the lists: a double-click on the board, F8, p, Ctrl+A, a drag across the
// board, the Insert menu's first row and two clicks, then Delete of the selection; the view draws
// between the steps. Every stored list is still there and whole afterwards, and clearing the job
// frees each once.
TEST_F(NettedJobWindow, EditingWithTheViewDrawingKeepsEveryPropertyListWhole) {
  open_netted_badge();
  const int lists = property_lists();
  ASSERT_GT(lists, 500);

  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at(0.5, 0.5));
  draw();
  key(Qt::Key_F8);
  key(Qt::Key_P);
  key(Qt::Key_A, Qt::ControlModifier);
  drag(at(0.1, 0.1), at(0.9, 0.9));
  key(Qt::Key_Escape);
  // Insert opens the Insert menu over the view: Linear Trace, and two clicks.
  QTimer::singleShot(0, [] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* row : menu->actions())
        if (row->data().toInt() == ID_INSERT_LINEAR_TRACE) row->trigger();
      menu->close();
    }
  });
  key(Qt::Key_Insert);
  click(at(0.3, 0.4));
  click(at(0.6, 0.4));
  key(Qt::Key_Escape);
  key(Qt::Key_U);  // every element type again
  EXPECT_EQ(property_lists(), lists) << "nothing so far copies or removes an element";

  // Copies of everything, moved, and a pad inserted like one of the board's: each copy has a list of
  // its own.
  key(Qt::Key_A, Qt::ControlModifier);
  move_delta = {5000, 5000};
  EXPECT_GT(copy_selection(COPY_MODE_COPY, 0), 0) << status_line_text;
  draw();
  move_delta = {-20000, 10000};
  EXPECT_GT(copy_selection(COPY_MODE_MOVE, 0), 0) << status_line_text;
  draw();
  EXPECT_EQ(property_lists(), 2 * lists);
  EL_HANDLE pad;
  for (SUBLAYER* s = element_dbs[UNSELECTED_DATABASE].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b && pad.type == EL_NONE; b = b->next)
      if (b->type == EL_PAD && b->first) pad.load({b, b->first}, true);
  ASSERT_EQ(pad.type, EL_PAD);
  pad.x1 += 3000;
  insert_element_command(pad, false);
  draw();

  key(Qt::Key_A, Qt::ControlModifier);
  ASSERT_FALSE(element_dbs[SELECTED_DATABASE].is_empty());
  key(Qt::Key_Delete);
  EXPECT_TRUE(element_dbs[SELECTED_DATABASE].is_empty()) << status_line_text;
  draw();
  clear_database(true, false);
}

// NetCompare in the console brings the reference in above the board: the job changed. File > Open
// while the console is open asks the save question first, and dropping the job after the view drew
// it frees nothing twice. Closing the console puts back the job it was opened on, unchanged.
TEST_F(NettedJobWindow, ACompareInTheConsoleIsAskedAboutBeforeFileOpenDropsTheJob) {
  open_netted_badge();
  const std::string other = folder_ / "other.bin";
  ASSERT_TRUE(save_job_file(other, JOB_FILE_VERSION, SAVE_NETS, LAYER_SET::from_range({1, 1}), 1));
  document->SetModifiedFlag(false);
  auto& ui = platform::headless_ui();

  ASSERT_TRUE(start_quote_module(""));
  CTenderixDlg* console = tenderix_dialog();
  ASSERT_NE(console, nullptr);
  console->history->clear();
  console->input->setText(QString::fromStdString("NetCompare, " + netted_));
  QTest::keyClick(console->input, Qt::Key_Return);
  const std::string answer = console->history->toPlainText().toStdString();
  EXPECT_NE(answer.find("= Yes"), std::string::npos) << answer;
  draw();

  ui.queue_answer(platform::BoxAnswer::cancel);
  EXPECT_FALSE(document->open_document_file(other)) << "Cancel keeps the job";
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Save changes to netted.bin?");
  EXPECT_TRUE(layer_has_elements(2));

  console->close();
  QTest::qWait(20);
  ASSERT_EQ(quote_session(), nullptr);
  EXPECT_FALSE(document->IsModified()) << "the job the console was opened on is back";
  draw();
  EXPECT_TRUE(document->open_document_file(other));
  EXPECT_EQ(ui.boxes().size(), 1u) << "nothing changed to ask about";
  EXPECT_FALSE(layer_has_elements(2)) << "the other job is open";
  EXPECT_TRUE(layer_has_elements(1));
}
