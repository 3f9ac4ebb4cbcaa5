/*
 * Checks the selection options dialog in both directions: what its controls show when it is built
 * from selection_filter and the options, and what accept() writes back. The fixture puts recorders
 * into three model hooks, and they append to the shared list "stored" as the filter's setters run.
 * Tests empty that list just before accept(), so the entries compared afterwards come from the OK
 * path alone.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/cor_width_combo_box.h"
#include "dialogs/layers_combo.h"
#include "dialogs/select_dialog.h"
#include "dialogs/selection_options.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "model/settings_block.h"
#include "view/pick_modes.h"

namespace {

// Which of the filter's setters ran, in order, seen through the refreshes each of them asks for.
std::vector<std::string> stored;

// The hooks, the filter and the list are globals that outlive the fixture, so SetUp gives each
// test the same start.
class SelectDialog : public DialogsTest {
 protected:
  void SetUp() override {
    make_job();
    // The D code every test starts from: the first test expects "10" in the edit, the refusal test
    // expects it to survive.
    selection_filter.set_dcode(10);
    stored.clear();
    // One hook serves two setters, and its argument tells them apart: true is recorded as "layer",
    // false as "all layers".
    model_hooks::sync_layer_controls = [](bool layer_changed) {
      stored.push_back(layer_changed ? "layer" : "all layers");
    };
    model_hooks::refresh_edit_tool = [] { stored.push_back("D code"); };
    model_hooks::show_current_net = [](int32_t) { stored.push_back("net"); };
    install_selection_options();
  }
  void TearDown() override {
    // The tests change options kept outside the fixture, which would otherwise carry over to the
    // next test.
    settings_block.reset_defaults();
    DialogsTest::TearDown();
  }
};

TEST_F(SelectDialog, ShowsTheFilterAndTheOptions) {
  // The flags are the opposite of the boxes: all_layers 1 leaves "layer only" unchecked, all_nets
  // 0 checks "net only".
  selection_filter.all_layers = 1;
  selection_filter.all_nets = 0;
  // The net word packs a number and a flag, and the edit spells out both: 12 with the
  // no-connection flag reads "12 N/C".
  selection_filter.set_net(net_word_of(12, NET_FLAG_NO_CONNECTION), false);
  selection_filter.set_element_type(4, false);
  selection_options.frame_select_inside = 0;
  set_crossing_windows(false);
  set_align_to_endpoints_only(true);
  CSelectDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Selection and Alignment Options");
  EXPECT_TRUE(dialog.outside_radio->isChecked());
  EXPECT_FALSE(dialog.crossing_check->isChecked());
  EXPECT_TRUE(dialog.endpoints_check->isChecked());
  EXPECT_FALSE(dialog.layer_only_check->isChecked());
  EXPECT_EQ(dialog.layer_combo->currentIndex(), 0);
  EXPECT_FALSE(dialog.dcode_only_check->isChecked());
  EXPECT_EQ(dialog.dcode_edit->text(), "10");
  EXPECT_TRUE(dialog.net_only_check->isChecked());
  EXPECT_EQ(dialog.net_edit->text(), "12 N/C");
  EXPECT_EQ(dialog.type_combo->currentIndex(), 4);
  EXPECT_EQ(dialog.type_combo->count(), ELEMENT_TYPE_ROWS);
}

TEST_F(SelectDialog, OkStoresEveryValueInItsOrder) {
  CSelectDialog dialog;
  dialog.show();
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
  // next line emits it by hand. Index 3 is layer 4.
  dialog.layer_combo->setCurrentIndex(3);
  emit dialog.layer_combo->activated(3);  // as the user's choice of layer 4
  dialog.dcode_edit->setText("11");
  dialog.type_combo->setCurrentIndex(3);
  dialog.layer_only_check->setChecked(false);
  dialog.dcode_only_check->setChecked(true);
  dialog.outside_radio->setChecked(true);
  dialog.crossing_check->setChecked(true);
  dialog.endpoints_check->setChecked(false);
  dialog.net_edit->setText("12 N/C");
  dialog.net_only_check->setChecked(true);
  // Drops what the choices above recorded; only the calls made by accept() are to be compared.
  stored.clear();

  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The exact sequence matters: layer, D code, the all-layers flag, net. A D code that is refused
  // therefore stops the later ones.
  EXPECT_EQ(stored, (std::vector<std::string>{"layer", "D code", "all layers", "net"}));
  EXPECT_EQ(selection_filter.layer, 4);
  EXPECT_EQ(selection_filter.dcode, 11);
  EXPECT_EQ(selection_filter.type_row, 3);
  EXPECT_EQ(selection_filter.last_type_row, 3);
  EXPECT_EQ(selection_filter.all_layers, 1);
  EXPECT_EQ(selection_filter.all_dcodes, 0);
  EXPECT_EQ(selection_filter.net, net_word_of(12, NET_FLAG_NO_CONNECTION));
  EXPECT_EQ(selection_filter.all_nets, 0);
  EXPECT_EQ(selection_options.frame_select_inside, 0);
  EXPECT_TRUE(crossing_windows()) << "the same Crossing as the selection bar's";
  EXPECT_FALSE(align_to_endpoints_only());
  EXPECT_FALSE(model_hooks::align_to_endpoints_only()) << "picking follows the preference";
  EXPECT_FALSE(model_hooks::frame_selects_inside()) << "frame selection follows the option";
}

TEST_F(SelectDialog, RefusedDCodeKeepsTheDialogOpenOnTheEdit) {
  CSelectDialog dialog;
  dialog.show();
  emit dialog.layer_combo->activated(2);
  dialog.dcode_edit->setText("3");
  // This and the following fields are given values unlike the stored ones, so a value written
  // after the refusal would show up below.
  dialog.type_combo->setCurrentIndex(5);
  dialog.dcode_only_check->setChecked(true);
  dialog.crossing_check->setChecked(true);
  dialog.net_edit->setText("9");
  stored.clear();

  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.focusWidget(), dialog.dcode_edit);
  EXPECT_NE(last_message().find('3'), std::string::npos) << last_message();
  // The layer comes before the D code and is stored; nothing after it is.
  EXPECT_EQ(stored, std::vector<std::string>{"layer"});
  EXPECT_EQ(selection_filter.dcode, 10);
  EXPECT_EQ(selection_filter.type_row, 0);
  // Still 1 although the "D code only" box was checked, so the flag is not written ahead of the
  // number's check.
  EXPECT_EQ(selection_filter.all_dcodes, 1);
  EXPECT_EQ(selection_filter.net, -64);
  EXPECT_FALSE(crossing_windows());
  platform::headless_ui().reset();

  dialog.reject();
}

}  // namespace
