// Netlist extraction from the quote and DFM window, with the program's own progress dialog and cancel
// port in force: the engine's dialog shows its progress bar, its Cancel button stops the run, and
// the status line does not keep the run's text once it is over.

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>

#include "analysis/quote_module.h"
#include "analysis/window_commands.h"
#include "app/tenderix_dialog.h"
#include "app/tests/app_test_support.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "platform/qt/qt_cancel.h"
#include "utility/messages.h"
#include "utility/qt/progress_dialog_qt.h"

namespace {

// Two nets on top, each two pads and a trace, the first plated through to a pad on the bottom.
void build_board() {
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
  layer_attrs[3].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_DRI};
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 6000));
  set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  nc_tool_table.size[1] = 3000;
  nc_tool_table.type[1] = TOOL_PLATED;
  APERTURE_SHAPE tool(SHAPE_NC_TOOL, 3000);
  tool.second_size = 1;
  set_dcode_shape(20, tool);
  auto pad = [](int layer, int32_t dcode, int32_t x, int32_t y) {
    find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
    add_pad_record(x, y);
  };
  for (int32_t y : {0, 50000}) {
    pad(1, 10, 0, y);
    pad(1, 10, 30000, y);
    find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(11));
    add_trace_record(0, y, 30000, y);
  }
  pad(2, 10, 0, 0);
  pad(3, 20, 0, 0);
  update_highest_layers(0x3);
}

// The net of the first pad of the layer, NET_NONE when it has none.
int32_t first_pad_net(int layer) {
  for (SUBLAYER* s = element_dbs[0].layers[layer].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == EL_PAD && b->first) return net_of_word(static_cast<const PAD_REC*>(b->first)->net);
  return NET_NONE;
}

class NetlistProgress : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    previous_cancel_ = platform::set_cancel_port(&cancel_);
    previous_progress_ = platform::set_progress_dialog_port(&progress_);
  }
  void TearDown() override {
    end_quote_session();
    reset_window_commands();
    QTest::qWait(20);
    platform::set_progress_dialog_port(previous_progress_);
    platform::set_cancel_port(previous_cancel_);
    nc_tool_table.type[1] = TOOL_UNDEFINED, nc_tool_table.size[1] = 0;
    for (int layer = 1; layer <= 3; ++layer) reset_layer_attr(layer);
    FrameTest::TearDown();
  }

  platform::QT_CANCEL cancel_;
  QT_PROGRESS_DIALOG progress_;
  platform::CANCEL_PORT* previous_cancel_ = nullptr;
  platform::PROGRESS_DIALOG_PORT* previous_progress_ = nullptr;
};

}  // namespace

TEST_F(NetlistProgress, TheDialogShowsItsBarAndItsCancelStopsTheRun) {
  // 0 runs to the end; 1 presses the dialog's Cancel, 2 the Escape key, 3 the Cancel while the
  // program (not the engine) numbers a board layer's regions.
  for (const int cancel_by : {0, 1, 2, 3}) {
    SCOPED_TRACE(cancel_by);
    const bool press_cancel = cancel_by != 0;
    clear_database(true, false);
    build_board();
    ASSERT_TRUE(start_quote_module(""));
    CTenderixDlg* dialog = tenderix_dialog();
    ASSERT_NE(dialog, nullptr);

    // Watches the run from inside its message pumps.
    int bar_maximum = -1;
    bool pressed = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      CProgressDialog* shown = progress_.dialog();
      if (!shown || !shown->isVisible() || !shown->progress_bar()->isVisible()) return;
      bar_maximum = std::max(bar_maximum, shown->progress_bar()->maximum());
      if (cancel_by == 3 && !shown->text_control()->text().contains("Computing net numbers")) return;
      if (press_cancel && !pressed) {
        pressed = true;
        if (cancel_by != 2) shown->cancel_button()->click();
        else QTest::keyClick(shown, Qt::Key_Escape);
      }
    });
    watch.start();
    dialog->input->setText("ExtractNetlist, False");
    dialog->run_typed_line();
    watch.stop();

    const std::string history = dialog->history->toPlainText().toStdString();
    EXPECT_GT(bar_maximum, 0) << "the extraction's dialog shows its progress bar";
    EXPECT_EQ(progress_.dialog(), nullptr) << "and closes it at the end";
    EXPECT_NE(status_line_text, "Extracting netlist...");
    if (press_cancel) {
      EXPECT_TRUE(pressed);
      EXPECT_EQ(first_pad_net(1), NET_NONE) << history;
      // Told once where it was taken; a cancel is no failure to report, and the command ends with 5.
      size_t aborted = 0;
      for (size_t at = history.find("Aborted"); at != std::string::npos; at = history.find("Aborted", at + 1))
        ++aborted;
      EXPECT_EQ(aborted, 1u) << history;
      EXPECT_EQ(history.find("Netlist extraction failed"), std::string::npos) << history;
      EXPECT_NE(history.find("\n= 5\n! Aborted"), std::string::npos) << history;
    } else {
      EXPECT_NE(first_pad_net(1), NET_NONE) << history;
      EXPECT_NE(history.find("= Yes"), std::string::npos) << history;
    }
    end_quote_session();
    QTest::qWait(20);
  }
}
