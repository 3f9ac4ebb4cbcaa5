// The typed width of Shave Pad: its labelled prompt, the prefill, and what OK accepts.

#include "dialogs/shave_width_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

#include "dialogs/edit_dialog_fields.h"

namespace {

TEST(ShaveWidthDialog, AsksWithALabelAndThePrefilledLength) {
  const CShaveWidthDialog dialog(12345);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Enter shave width");
  const auto* label = dialog.findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Enter shave width");
  EXPECT_EQ(label->buddy(), dialog.width_edit);
  EXPECT_EQ(dialog.width_edit->text(), length_field_text(12345));
  EXPECT_EQ(dialog.width(), std::optional<int32_t>(12345));
}

// Types the text into the shown prompt and presses OK, then Cancel when OK kept it open.
void answer_width(const std::string& text) {
  QTimer::singleShot(0, [text] {
    auto* dialog = qobject_cast<CShaveWidthDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->width_edit->setText(QString::fromStdString(text));
    dialog->accept();
    if (dialog->isVisible()) dialog->reject();
  });
}

TEST(ShaveWidthDialog, OkTakesOnlyAPositiveLength) {
  struct CASE {
    const char* text;
    std::optional<int32_t> width;
  } cases[] = {
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"wide", std::nullopt},
  };
  for (const CASE& c : cases) {
    answer_width(c.text);
    EXPECT_EQ(ask_shave_width_value(nullptr, 500), c.width) << c.text;
  }
  answer_width(length_field_text(250).toStdString());
  EXPECT_EQ(ask_shave_width_value(nullptr, 500), std::optional<int32_t>(250));
}

}  // namespace
