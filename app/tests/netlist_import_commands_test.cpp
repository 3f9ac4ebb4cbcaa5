// File > Import > Netlist and Net Info in the frame: each opens its own dialog (title, filter, the
// Options button for Netlist only); OK imports the chosen file, Cancel imports nothing.

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>

#include "app/netlist_import_commands.h"
#include "app/tests/app_test_support.h"
#include "dialogs/layers_combo.h"
#include "dialogs/swap_layers_dialog.h"
#include "formats/netlist_import.h"
#include "model/layers.h"
#include "model/nets.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"
#include "utility/command_ids.h"
#include "utility/files.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "utility/testing/test_files.h"
#include "view/qt/main_view.h"

namespace {

// Two surface pads of net GND and VCC on access layer 1 and a through hole of GND.
const char* const NETLIST =
    "P  UNITS CUST 0\n"
    "327GND              R1    -1          A01X+001000Y+001000X0200Y0000R000 S1\n"
    "327VCC              R1    -2          A01X+003000Y+001000X0200Y0000R000 S1\n"
    "317GND              J1    -1    D0100PA00X+005000Y+001000X0600Y0000R000 S0\n"
    "999\n";

class NetlistImportCommandsTest : public FrameTest {
 protected:
  void TearDown() override {
    selection_filter.restore_defaults();
    FrameTest::TearDown();
  }
  std::string netlist_file() {
    const std::string path = folder_ / "board.ipc";
    write_test_file(path, NETLIST);
    return path;
  }
  TEST_FOLDER folder_;
};

// The file dialog the command shows next: checked, then given the path (OK) or cancelled.
void answer_file_dialog(std::function<void(CCustomFileDialog&)> check, const std::string& path) {
  QTimer::singleShot(0, [check, path] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CCustomFileDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      check(*dialog);
      if (path.empty()) return static_cast<QDialog*>(dialog)->reject();
      const QFileInfo file(QString::fromStdString(path));
      dialog->setDirectory(file.absolutePath());
      type_file_name(dialog, file.fileName());
      return static_cast<QDialog*>(dialog)->accept();  // public there
    }
  });
}

QPushButton* options_button(CCustomFileDialog& dialog) {
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->property("control_id").toInt() == 1123) return b;
  return nullptr;
}

TEST_F(NetlistImportCommandsTest, NetlistDialogThenLayersFromTheFreeLayer) {
  const std::string path = netlist_file();
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  selection_filter.layer = 1;  // holds data: the import leaves layer 2 empty
  answer_file_dialog(
      [](CCustomFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Import Net File");
        EXPECT_EQ(d.nameFilters().front(), "All Files (*.*)");
        EXPECT_EQ(d.nameFilters().at(1), "Net Files (*.f0* *.ipc *.net)");
        QPushButton* options = options_button(d);
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->text(), "O&ptions");
        EXPECT_EQ(import_first_layer, 3);
      },
      "");
  frame->route().run(ID_FILE_IMPORT_NETLIST);
  EXPECT_FALSE(layer_has_elements(3)) << "Cancel imports nothing";

  import_first_layer = 9;  // the command presets the free layer again
  answer_file_dialog([](CCustomFileDialog&) {}, path);
  frame->route().run(ID_FILE_IMPORT_NETLIST);
  EXPECT_TRUE(layer_has_elements(3));  // the hole's layer, then access layer 1
  EXPECT_TRUE(layer_has_elements(4));
  EXPECT_EQ(layer_attrs[4].name, "board.ipc A01");
}

// After the import, Shift+J in the view (Swap Two Layers) offers the first layer after the imported
// data as its destination, not layer 1.
TEST_F(NetlistImportCommandsTest, ShiftJAfterTheImportOffersTheLayerAboveTheImportedOnes) {
  frame->OnCreate();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  add_pad(0, 1, 1, round_aperture(10, 1000), 0, 0);
  selection_filter.layer = 1;
  answer_file_dialog([](CCustomFileDialog&) {}, netlist_file());
  frame->route().run(ID_FILE_IMPORT_NETLIST);
  ASSERT_EQ(highest_used_layer(), 4);
  int offered = 0;
  when_shown<CDialogSwapLayers>([&offered](CDialogSwapLayers* dialog) {
    offered = dialog->destination_combo->currentIndex() + 1;
    dialog->reject();
  });
  frame->view()->setFocus();
  QTest::keyClick(frame->view(), Qt::Key_J, Qt::ShiftModifier);
  QTRY_VERIFY_WITH_TIMEOUT(offered != 0, 5000);
  EXPECT_EQ(offered, 5);
  destination_layer = 1;
}

TEST_F(NetlistImportCommandsTest, NetInfoDialogThenNetsOnTheLoadedPads) {
  const std::string path = netlist_file();
  layer_attrs[1].cfg.type = 5;
  layer_attrs[1].cfg.bnum = 1;
  const uint32_t d10 = round_aperture(10, 20000);
  add_pad(0, 1, 1, d10, 100000, 100000);
  add_pad(0, 1, 1, d10, 300000, 100000);
  answer_file_dialog(
      [](CCustomFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Import Net Info From File");
        EXPECT_EQ(options_button(d), nullptr);
      },
      path);
  frame->route().run(ID_FILE_IMPORT_NET_INFO);
  std::vector<std::string> nets;
  walk_layer_set_records(
      LAYER_SET(true),
      [](void* arg) {
        std::string name;
        net_name(name, net_of_word(static_cast<PAD_REC*>(current_element.record)->net));
        static_cast<std::vector<std::string>*>(arg)->push_back(name);
        return true;
      },
      &nets);
  std::sort(nets.begin(), nets.end());
  EXPECT_EQ(nets, (std::vector<std::string>{"GND", "VCC"}));
  EXPECT_EQ(highest_used_layer(), 1);
}

}  // namespace
