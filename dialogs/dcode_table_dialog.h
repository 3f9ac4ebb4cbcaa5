#pragma once
// The D-code table: every D code of the job in a sortable grid with a preview of the selected shape
// and a menu bar whose commands act on the selected rows. Opened with a title it is a D-code picker:
// no Operations or Custom Apertures menus, and a Cancel button.

#include <QDialog>

#include <memory>

#include "dialogs/dcode_grid.h"
#include "edit/dcode_table.h"

class QMenu;
class QMenuBar;
class QPushButton;

class CSetupDCodes : public QDialog, public DCODE_TABLE_WINDOW {
  Q_OBJECT
 public:
  // title null: the setup table; dcode: in the D code shown first, out the caret row's on OK.
  CSetupDCodes(const char* title, int32_t* dcode, QWidget* parent = nullptr);
  ~CSetupDCodes() override;

  void post_command(int id) override;
  void show_shape_popup(bool with_dimensions) override;
  DC_LIST_BASE& list() override { return *grid_; }

  DC_GRID& grid() { return *grid_; }
  DCODE_IMAGE* preview() const { return preview_; }
  QMenuBar* menu_bar() const { return menu_bar_; }
  QMenu* popup(int position) const;
  // Runs a command of the table's menu now.
  void run_command(int id);
  // The menu the shape popup opens (tests look at it without tracking it).
  QMenu* build_shape_popup(bool with_dimensions, bool deletes_itself);
  // Where the next popup opens (the cursor by default).
  QPoint popup_position;

  void accept() override;

 private:
  void build_menus(bool picker);
  void update_popup(int position);
  void on_double_click(const QModelIndex& index);
  void on_context_menu(const QPoint& point);
  void insert_dcode();

  std::unique_ptr<DC_GRID> grid_;
  int32_t* dcode_;
  DCODE_IMAGE* preview_ = nullptr;
  QMenuBar* menu_bar_ = nullptr;
  std::vector<QMenu*> popups_;
  DCODE_TABLE_WINDOW* previous_table_ = nullptr;
};

// Setup > D Codes: the table on the current D code; afterwards the caret's D code becomes current.
void OnSetupDCodes(QWidget* parent);
// A D code picked in the table titled title; false on Cancel.
bool pick_dcode(const char* title, int32_t& dcode, QWidget* parent);
// Asks for the D code to insert (10..9999); false on Cancel.
extern std::function<bool(int32_t& dcode, QWidget* parent)> ask_insert_dcode;
