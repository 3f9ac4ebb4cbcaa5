#pragma once
// The window of the "Trellick Netlist" sheet: the Extract and Export pages over the engine's
// Qt-free presenter. The host builds it and hands it to the engine through its ports; the engine
// itself stays free of Qt.

#include <QDialog>

#include "netlist_engine/options.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace platform {
class UI_PORT;
}

class TRELLICK_SHEET_DIALOG : public QDialog {
  Q_OBJECT

 public:
  TRELLICK_SHEET_DIALOG(TRELLICK_SHEET& sheet, platform::UI_PORT& ui, QWidget* parent = nullptr);

  // Keeps the values only when the Extract page's values are acceptable; else the Extract page
  // stays in front with the focus on the base filename.
  void accept() override;

  QTabWidget* pages = nullptr;
  // Extract page.
  QRadioButton* combine_radio = nullptr;       // 1020
  QRadioButton* individually_radio = nullptr;  // 1021
  QGroupBox* processing_box = nullptr;         // 1019
  QLineEdit* base_edit = nullptr;              // 1015
  QLineEdit* plane_size_edit = nullptr;        // 1022
  QButtonGroup* midpoint_group = nullptr;      // 1036, 1046, 1047
  QGroupBox* tester_box = nullptr;             // 1018
  QCheckBox* net_count_check = nullptr;        // 1004
  QCheckBox* phase_test_check = nullptr;       // 1010
  QCheckBox* adjacency_check = nullptr;        // 1011
  QLineEdit* separation_edit = nullptr;        // 1012
  QButtonGroup* shield_group = nullptr;        // 1043, 1041, 1042
  // Export page.
  QGroupBox* file_types_box = nullptr;  // 1024
  QCheckBox* format2_check = nullptr;   // 1002
  QCheckBox* format4_check = nullptr;   // 1003
  QCheckBox* ipc356a_check = nullptr;   // 1031
  QCheckBox* padstack_midpoint_check = nullptr;
  QCheckBox* padstack_round_check = nullptr;
  QButtonGroup* test_points_group = nullptr;  // 1005, 1006
  QCheckBox* n_numbers_check = nullptr;       // 1048
  QCheckBox* step_repeat_check = nullptr;     // 1028
  QButtonGroup* obround_group = nullptr;      // 1049 and the next

 private:
  QWidget* make_extract_page();
  QWidget* make_export_page();
  void show_sheet_values();
  void enable_extract_controls();
  // Copies the Extract page into the presenter and checks it; false after the "Invalid Entry" box.
  bool keep_extract_page();
  void store_export_page();
  void page_changing(int index);

  TRELLICK_SHEET& sheet_;
  platform::UI_PORT& ui_;
  QWidget* extract_page_ = nullptr;
  QWidget* separation_label_ = nullptr;
  QWidget* plane_size_label_ = nullptr;
  QWidget* separation_widgets_[4] = {};
  int current_page_ = 0;
};

// The program's sheet view: shows the dialog modally over the main window.
class QT_TRELLICK_SHEET_VIEW : public TRELLICK_SHEET_VIEW {
 public:
  explicit QT_TRELLICK_SHEET_VIEW(QWidget* owner = nullptr) : owner_(owner) {}
  bool run_modal(TRELLICK_SHEET& sheet) override;

 private:
  QWidget* owner_;
};
