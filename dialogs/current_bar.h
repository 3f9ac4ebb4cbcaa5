#pragma once
// The current-values bar: the filter's current layer, D code and net, each with its "Only" button
// that limits selection to it. An "Only" button is shown pressed while its all-flag is 0.

#include <cstdint>

#include "dialogs/init_dialog_bar.h"
#include "utility/command_ids.h"

class CLayersCombo;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The frame's commands the bar's buttons run.
enum : int {
  ID_SETUP_LAYERS = 32784,
  ID_DCODE_SHAPE = 1604,
};

class CCurrentBar : public CInitDialogBar {
  Q_OBJECT

 public:
  explicit CCurrentBar(QWidget* parent = nullptr);

  // Selects the entry holding the net's name, or puts the name into the box's edit field.
  void show_net(int32_t net_word);
  // Refills the net box with the nets the element databases use.
  void fill_net_combo();
  // The typed or chosen net becomes the filter's net.
  void OnNetKillFocus();
  // The number typed becomes the filter's D code (its message when rejected).
  void on_dcode_kill_focus();
  void OnUpdateCmdUI() override;

  QToolButton* only_layer_button = nullptr;  // 1251
  CLayersCombo* layer_combo = nullptr;       // 1248
  QToolButton* layers_button = nullptr;      // 32784
  QToolButton* only_dcode_button = nullptr;  // 1252
  QToolButton* shape_button = nullptr;       // 1604
  QLineEdit* dcode_edit = nullptr;           // 1249
  QLabel* shape_text = nullptr;              // 1302
  QToolButton* dcodes_button = nullptr;      // 32782
  QToolButton* only_net_button = nullptr;    // 1253
  QComboBox* net_combo = nullptr;            // 1250

 protected:
  void create_controls() override;
  bool OnInitDialogBar() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool taking_dcode_ = false;  // a message box of the D-code check takes the focus away again
  bool net_edited_ = false;    // the net box was typed in or chosen from since it showed the filter's net
};

// The main frame's current-values bar: its net box follows the filter's net and is refilled after
// net names change. Null detaches it.
void set_main_current_bar(CCurrentBar* bar);
// Refills the main frame's net box, when there is one.
void refresh_net_combo();
