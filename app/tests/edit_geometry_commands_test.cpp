// Edit > Trim Selected Traces from the main frame: enabled only with a selection, Cancel trims
// nothing, OK trims with the values just stored.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/main_frame.h"
#include "app/tests/app_test_support.h"
#include "dialogs/trim_dialog.h"
#include "edit/tests/edit_test_support.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "utility/command_ids.h"
#include "utility/messages.h"

namespace {

// Checks the trim command on two crossing traces by running it twice, first cancelled and then
// accepted, with the dialog's answer queued on a timer before each run. The undo list shows
// whether an edit took place. The settings are put back to their defaults after each test, since
// an accepted dialog stores its values there.
class EditGeometryCommandsTest : public FrameTest {
 protected:
  void TearDown() override {
    frame.reset();
    settings_block.reset_defaults();
    FrameTest::TearDown();
  }
};

void answer_trim_dialog(std::function<void(CTrimTracesDlg&)> answer) {
  QTimer::singleShot(0, [answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<CTrimTracesDlg*>(w); dialog && dialog->isVisible()) return answer(*dialog);
  });
}

}  // namespace

TEST_F(EditGeometryCommandsTest, TrimSelectedTracesRunsWithTheDialogsValues) {
  EXPECT_FALSE(frame->route().update(ID_EDIT_TRIM_SELECTED_TRACES).enabled);
  const uint32_t d10 = round_aperture(10, 100);
  add_trace(1, 1, 1, d10, 0, 0, 2000000, 0);
  // Crosses the first trace at (1000000, 0) and ends 1000 below it. The first trace runs on for
  // 1000000 to either side of the crossing, so only this one has a short end to trim.
  add_trace(1, 1, 1, d10, 1000000, -1000, 1000000, 1000000);  // overshoots by 1 mil
  element_dbs[1].highest = 1;
  ASSERT_TRUE(frame->route().update(ID_EDIT_TRIM_SELECTED_TRACES).enabled);

  answer_trim_dialog([](CTrimTracesDlg& d) { d.reject(); });
  frame->route().run(ID_EDIT_TRIM_SELECTED_TRACES);
  // Also proves that adding the traces left nothing to undo, so the entry found after OK comes
  // from the trim.
  EXPECT_FALSE(undo_available()) << "Cancel trims nothing";

  answer_trim_dialog([](CTrimTracesDlg& d) {
    d.connect_check->setChecked(false);
    d.percentage_edit->setText("10");
    d.accept();
  });
  frame->route().run(ID_EDIT_TRIM_SELECTED_TRACES);
  EXPECT_EQ(status_line_text, "One trace changed");
  EXPECT_TRUE(undo_available());
}
