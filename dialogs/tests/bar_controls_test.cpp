/*
 * Checks three display pieces of the dialogs: prompt strings split into status tip and tooltip,
 * the list of layers, and the about box. The layer list is tested in both directions against the
 * globals layer_attrs and selection_filter: a choice or key press in the widget must reach them,
 * and a change made in them must reach the rows through refresh_items. Because those globals
 * outlive a test, the list has a fixture that resets the layers. The tip and about box tests use
 * only widgets and texts of their own.
 */
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogs/about_dialog.h"
#include "dialogs/control_tips.h"
#include "dialogs/layer_list.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "model/layers.h"

namespace {

TEST(ControlTips, SplitPromptCutsTheTextAtTheFirstLineFeed) {
  struct CASE {
    const char* text;
    const char* prompt;
    const char* tip;
  };
  const CASE cases[] = {
      {"Make all layers visible\nAll Layers Visible (Ctrl+Zero)", "Make all layers visible",
       "All Layers Visible (Ctrl+Zero)"},
      {"No tip here", "No tip here", ""},
      {"Prompt\nTip\nmore", "Prompt", "Tip\nmore"},
      {"\nOnly a tip", "", "Only a tip"},
  };
  for (const CASE& c : cases) {
    std::string text = c.text;
    // The call returns the tip and shortens its argument to the prompt, so it has to run before
    // text is compared. "Prompt\nTip\nmore" gives "Prompt" and "Tip\nmore": later line feeds stay
    // in the tip.
    EXPECT_EQ(split_prompt(text), c.tip) << c.text;
    EXPECT_EQ(text, c.prompt) << c.text;
  }
}

TEST(ControlTips, TableFeedsStatusAndToolTipsAndLongTipsAreCutTo79) {
  QWidget zoom_box;
  set_control_tips(&zoom_box, 1739);
  EXPECT_EQ(zoom_box.statusTip(), "Set the zoom level");
  EXPECT_EQ(zoom_box.toolTip(), "Zoom Level (Ctrl+Shift+Z)");
  EXPECT_EQ(zoom_box.property("control_id").toInt(), 1739);
  EXPECT_EQ(control_tooltip_text(1261), "All Layers Visible (Ctrl+Zero)");
  EXPECT_TRUE(control_tooltip_text(4).isEmpty()) << "a control without a prompt string";

  const std::string long_tip(100, 'x');
  QWidget control;
  set_control_tips(&control, ("Prompt\n" + long_tip).c_str());
  EXPECT_EQ(control.toolTip().toStdString(), long_tip.substr(0, MAX_TOOLTIP_CHARS));
  // The same widget is used again, so this also shows that a text without a tip clears the tooltip
  // left by the previous call.
  set_control_tips(&control, "Only a prompt");
  EXPECT_TRUE(control.toolTip().isEmpty());
}

class LayerListTest : public DialogsTest {
 protected:
  // Names and visibility live in the global layer_attrs, so a layer left hidden or named here
  // would show up in later tests.
  void TearDown() override {
    for (int layer = 1; layer <= 255; ++layer) reset_layer_attr(layer);
    DialogsTest::TearDown();
  }
};

TEST_F(LayerListTest, RowsShowEveryLayerChoosingMakesItCurrentAndEnterTogglesVisibility) {
  layer_attrs[7].set_name("top.gbr");
  CLayersListBox list;
  ASSERT_EQ(list.count(), 255);
  EXPECT_EQ(list.item(0)->text(), "1");
  // Rows count from 0 and layers from 1, so row 6 is layer 7. A name follows the number after two
  // spaces.
  EXPECT_EQ(list.item(6)->text(), "7  top.gbr");
  EXPECT_EQ(list.item(254)->checkState(), Qt::Checked);

  int shown_changes = 0;
  // Counts only the changes made through the list: the two Return presses give 2, and the
  // refreshes below must leave it there.
  QObject::connect(&list, &CLayersListBox::layer_visibility_changed, [&shown_changes] { ++shown_changes; });
  list.setCurrentRow(6);
  EXPECT_EQ(selection_filter.layer, 7);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(layer_attrs[7].cfg.state & LAYER_VISIBLE, 0);
  EXPECT_EQ(list.item(6)->checkState(), Qt::Unchecked);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_NE(layer_attrs[7].cfg.state & LAYER_VISIBLE, 0);
  EXPECT_EQ(shown_changes, 2);

  // The program's own changes reach the rows at the next refresh, without counting as the user's.
  set_layer_state_bits(9, false, LAYER_VISIBLE);
  layer_attrs[9].set_name("bottom.gbr");
  list.refresh_items(true);
  EXPECT_EQ(list.item(8)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list.item(8)->text(), "9  bottom.gbr");
  EXPECT_EQ(shown_changes, 2);
  // The current layer set from outside moves the current row at the refresh: layer 3 is row 2.
  selection_filter.set_layer(3, false);
  list.refresh_items(true);
  EXPECT_EQ(list.currentRow(), 2);
}

TEST(AboutBox, TextsAndComponentLines) {
  ABOUT_TEXTS texts;
  texts.application_name = "LumoraDlx";
  texts.version = "9.4.2";
  texts.web_host = "www.example.com";
  texts.telephone = "555";
  texts.support_mail = "help@example.com";
  CAboutDlg dialog(texts);
  EXPECT_EQ(dialog.windowTitle(), "About LumoraDlx");
  // The picture shows something: more than one colour, at the control's size.
  const QImage picture = dialog.picture->bitmap().toImage();
  ASSERT_FALSE(picture.isNull()) << "the picture is blank";
  EXPECT_EQ(picture.size(), dialog.picture->size());
  EXPECT_NE(picture.pixel(0, 0), picture.pixel(picture.width() / 2, picture.height() / 2));
  EXPECT_EQ(dialog.product_text->text(), "LumoraDlx\nVersion 9.4.2\n");
  EXPECT_EQ(dialog.maker_text->text(), "-------- Quenterra, Inc. ---------");
  EXPECT_EQ(dialog.web_link->text(), "Web: www.example.com");
  EXPECT_EQ(dialog.web_link->link, "http://www.example.com");
  EXPECT_EQ(dialog.support_link->link, "mailto:help@example.com");
  EXPECT_EQ(components_text("/opt/lumoradlx", {{"Osmirad", "9.4.2", "/opt/libosmirad.so"}}),
            "/opt/lumoradlx\nComponents:\nOsmirad.......Version: 9.4.2\n   (/opt/libosmirad.so)\n");
}

}  // namespace
