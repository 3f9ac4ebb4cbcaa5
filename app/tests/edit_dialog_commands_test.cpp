// The editing commands of the main frame that ask for their values first: enabled only when there
// is something to edit, a Cancel runs nothing, and OK runs the edit with the values just stored.

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/main_frame.h"
#include "app/tests/app_test_support.h"
#include "dialogs/swell_dialog.h"
#include "dialogs/to_chords_dialog.h"
#include "edit/arcs_to_chords.h"
#include "edit/swell_scale.h"
#include "model/tests/model_test_support.h"
#include "utility/command_ids.h"
#include "utility/messages.h"

namespace {

class EditDialogCommandsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    app_stage = 2;
    frame = std::make_unique<CMainFrame>();
    status_line_text.clear();
  }
  void TearDown() override {
    frame.reset();
    swell_scale_settings = {};
    chord_parameters = {};
    clear_database(true, false);
    ShellTest::TearDown();
  }

  bool enabled(int id) const { return frame->route().update(id).enabled; }

  std::unique_ptr<CMainFrame> frame;
};

// The next visible dialog of that class gets the answer once the command's modal loop runs.
template <class DIALOG>
void answer_next(std::function<void(DIALOG&)> answer) {
  QTimer::singleShot(0, [answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<DIALOG*>(w); dialog && dialog->isVisible()) return answer(*dialog);
  });
}

}  // namespace

TEST_F(EditDialogCommandsTest, DialogFirstThenTheEditWithTheStoredValues) {
  EXPECT_FALSE(enabled(ID_TOOLS_CONVERT_ARCS));
  EXPECT_FALSE(enabled(ID_EDIT_SELECTION_SWELL));
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 1, 1, d10, 0, 0);
  EXPECT_TRUE(enabled(ID_TOOLS_CONVERT_ARCS));
  EXPECT_FALSE(enabled(ID_EDIT_ARCS_TO_CHORDS)) << "nothing selected";

  answer_next<CToChordsDlg>([](CToChordsDlg& d) {
    d.angle_edit->setText("45");
    d.accept();
  });
  frame->route().run(ID_TOOLS_CONVERT_ARCS);
  EXPECT_EQ(chord_parameters.angle, 45);
  EXPECT_EQ(status_line_text, "No arcs converted");

  add_pad(1, 1, 1, d10, 5000, 0);
  element_dbs[1].highest = 1;
  ASSERT_TRUE(enabled(ID_EDIT_SELECTION_SWELL));
  answer_next<CSwellDlg>([](CSwellDlg& d) {
    d.amount_edit->setText("0.001");
    d.reject();
  });
  frame->route().run(ID_EDIT_SELECTION_SWELL);
  EXPECT_EQ(swell_scale_settings.swell_amount, 0) << "Cancel stores nothing";
  EXPECT_EQ(apertures[d10].shape.first_size, 1000);

  answer_next<CSwellDlg>([](CSwellDlg& d) {
    d.amount_edit->setText("0.001");
    d.accept();
  });
  frame->route().run(ID_EDIT_SELECTION_SWELL);
  EXPECT_EQ(swell_scale_settings.swell_amount, 1000);
  EXPECT_NE(status_line_text.find("swelled"), std::string::npos) << status_line_text;
}
