#pragma once
// The NC tool table: every tool with its type, diameter and use; editing one tool or several,
// renumbering tools and the drill report. In the map mode the same table picks the tool to which a
// D code is mapped when its shape becomes a tool.

#include <QDialog>

#include <memory>
#include <vector>

#include "model/nc_tools.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct APERTURE;
class REPORT_NAME_CONTROL;

// One tool's diameter and type, or those of several selected tools.
class CToolSettings : public QDialog {
 public:
  CToolSettings(int tool, bool several, QWidget* parent);
  // OK: the diameter must be a dimension; the tool takes it and the type whose name equals the
  // combo's text (undefined when none does).
  void accept() override;

  QComboBox* type_combo;
  QLineEdit* diameter_edit;
  std::string diameter;
  int tool;
  bool several;
};

class CSetupToolcodes : public QDialog {
 public:
  // With a D code: the map mode, which starts on the D code's tool (defining a free one for its
  // size when needed). Without: the tool-codes mode, starting on tool (0: the current routing path's
  // tool or the filter's NC-tool D code).
  CSetupToolcodes(APERTURE* dcode, int tool, QWidget* parent = nullptr);
  ~CSetupToolcodes() override;

  void accept() override;
  bool map_mode() const { return dcode_ != nullptr; }

  // The buttons' work, callable from tests as the buttons call it.
  void on_type_and_diameter();
  void on_type_only();
  void on_generate_report();
  void on_transcode_by_size();
  void on_transcode_selected();
  void on_row_clicked(QTreeWidgetItem* item);
  void sort_by_column(int column);

  std::vector<int> selected_tools() const;
  QTreeWidgetItem* row_of(int tool) const;
  void rewrite_row(int tool);
  void rewrite_rows();

  QTreeWidget* list;
  QLineEdit* tool_edit = nullptr;         // map mode
  QLineEdit* report_name_edit = nullptr;  // tool-codes mode
  QPushButton* type_diameter_button;
  QPushButton* type_only_button = nullptr;
  QPushButton* generate_button = nullptr;
  QPushButton* browse_button = nullptr;
  QPushButton* by_size_button = nullptr;
  QPushButton* selected_button = nullptr;

  int tool = 0;
  NC_TOOL descriptor;
  bool changed = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void select_only(int tool);
  APERTURE* dcode_;
  std::unique_ptr<REPORT_NAME_CONTROL> report_control_;
};

// Setup > Tool Codes...: the table in the tool-codes mode.
void on_setup_tool_codes();
