#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "platform/headless/headless_ui.h"
#include "utility/qt/dialog_exchange.h"

namespace {

// Two coordinate fields checked on OK, as the coordinate dialogs do.
class CoordinateDialog : public QDialog {
 public:
  CoordinateDialog() {
    x_edit = new QLineEdit(this);
    y_edit = new QLineEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(x_edit);
    layout->addWidget(y_edit);
  }
  void accept() override {
    if (update_data(this, true, [&](DATA_EXCHANGE& dx) {
          ddx_text(dx, x_edit, x);
          ddx_check_coordinate(dx, x);
          ddx_text(dx, y_edit, y);
          ddx_check_coordinate(dx, y);
        }))
      QDialog::accept();
  }
  QLineEdit* x_edit;
  QLineEdit* y_edit;
  std::string x, y;
};

}  // namespace

TEST(DataExchangeQt, FailedCheckKeepsTheDialogOpenAndFocusesTheField) {
  CoordinateDialog dialog;
  dialog.show();
  dialog.x_edit->setText("12");
  dialog.y_edit->setText("1500");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  const auto& boxes = platform::headless_ui().boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "1500 is not a valid coordinate.\nEnter a value between -1000 and 1000");
  EXPECT_EQ(boxes[0].flags, platform::BOX_OK | platform::BOX_ICON_STOP);
  EXPECT_EQ(dialog.focusWidget(), dialog.y_edit);
  EXPECT_EQ(dialog.y_edit->selectedText(), "1500");

  // A text that is no number is named as it was typed, not by the number its first digits make.
  for (const char* typed : {"10x", "x10", "1.5.2"}) {
    SCOPED_TRACE(typed);
    platform::headless_ui().reset();
    dialog.y_edit->setText(QString::fromLatin1(typed));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    EXPECT_EQ(platform::headless_ui().boxes()[0].text,
              std::string(typed) + " is not a valid coordinate.\nEnter a value between -1000 and 1000");
    EXPECT_EQ(dialog.focusWidget(), dialog.y_edit);
  }

  dialog.y_edit->setText("-999.5");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.y, "-999.5");
}

TEST(DataExchangeQt, LayerComboTakesTheSelectedItemOrATypedNumber) {
  QComboBox combo;
  combo.setEditable(true);
  combo.addItems({"  1) (SIG) top", "  2) (SIG) bottom"});
  combo.setCurrentIndex(1);
  int layer = 0;
  const auto read = [&] {
    return update_data(nullptr, true, [&](DATA_EXCHANGE& dx) { layer = ddx_layer_combo(dx, &combo); });
  };
  EXPECT_TRUE(read());
  EXPECT_EQ(layer, 2);
  combo.setEditText("1 2");
  EXPECT_TRUE(read());
  EXPECT_EQ(layer, 12);
  combo.setEditText("256");
  EXPECT_FALSE(read());
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().back().text, "256  is not a valid layer number");
}
