#pragma once
// The design-rules check's windows: the set-up sheet (layers to check, rules or the histogram's air
// gap, options), the modeless review that steps through the violations and moves the crosshair to
// each, and the Error Types sheet that chooses the kinds shown.

#include <QDialog>
#include <memory>
#include <vector>

#include "analysis/drc_violations.h"
#include "view/qt/floating_windows.h"

class CToolLayers;
class REPORT_NAME_CONTROL;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class CDRCSetupSheet : public QDialog {
  Q_OBJECT
 public:
  CDRCSetupSheet(QWidget* parent, bool histogram);
  ~CDRCSetupSheet() override;
  // Every length must be a dimension (0 .. 1,000,000,000 database units) and the error limit an
  // integer 0 .. 100000; a refused field shows its message, takes the focus and stores nothing.
  void accept() override;

  QTabWidget* tabs = nullptr;
  CToolLayers* layers_page = nullptr;  // mode 5: "&Layers To Check:"
  // Rules page (check) or the air gap (histogram); checks by option bit, edits by rules word.
  std::vector<std::pair<uint32_t, QCheckBox*>> rule_checks;
  std::vector<std::pair<int, QLineEdit*>> rule_edits;
  QCheckBox* text_report = nullptr;
  QLineEdit* report_name = nullptr;
  QPushButton* report_browse = nullptr;  // "&Browse...": the report file browser into report_name
  QCheckBox* frame_only = nullptr;
  QLineEdit* max_errors = nullptr;
  QCheckBox* same_net = nullptr;

 private:
  bool histogram_;
  std::unique_ptr<REPORT_NAME_CONTROL> report_control_;
};

// The sheet; true when it closed with OK. What its OK starts is start_design_rules_check.
bool drc_setup_sheet(QWidget* parent, int mode, bool histogram);

// A floating tool window of the frame: Ctrl+Page Up gives the keys to the view and back, and a busy
// state disables it with the main window.
class CDRCErrorsDisplay : public CFloatingDialog {
  Q_OBJECT
 public:
  explicit CDRCErrorsDisplay(QWidget* parent);
  void navigate(DRC_NAV how);
  void show_error_types();

  QPushButton* first = nullptr;
  QPushButton* next = nullptr;
  QPushButton* previous = nullptr;
  QPushButton* closest = nullptr;
  QPushButton* error_types = nullptr;
  QCheckBox* x_marker = nullptr;
  QPushButton* zoom_in = nullptr;
  QPushButton* zoom_out = nullptr;
  QLabel* status = nullptr;
};

class CDRCErrorTypesSheet : public QDialog {
  Q_OBJECT
 public:
  explicit CDRCErrorTypesSheet(QWidget* parent);
  void accept() override;
  // The colour dialog on the colour of the index; its OK takes the colour into the sheet's copy and
  // repaints the swatches of that colour.
  void pick_colour(int colour_index);

  QCheckBox* kind_checks[DRC_KIND_COUNT] = {};
  QLabel* kind_counts[DRC_KIND_COUNT] = {};
  // The colour button and swatch of a kind; null for the ring kinds after the first, which share its.
  QPushButton* colour_buttons[DRC_KIND_COUNT] = {};
  QLabel* swatches[DRC_KIND_COUNT] = {};
  uint32_t colours[DRC_COLOUR_COUNT] = {};  // the sheet's copy, stored on OK

 private:
  void paint_swatches();
};

// The review window of the frame (one at a time); opened and closed through the review hooks.
void install_drc_review_window(QWidget* owner);
CDRCErrorsDisplay* drc_review_window();
