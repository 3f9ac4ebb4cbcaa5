#pragma once
// The custom properties of the selection: the list of what all and what some selected elements carry
// (CSelCustomPropDlg), the entry of one name = value pair (CCustPropDlg) and the pick list of names or
// values behind its "<" buttons (CPropNameDlg). Nothing reaches the elements before the selection
// dialog's OK.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/generic_dialogs.h"
#include "edit/custom_property_edit.h"

class QLineEdit;
class QListWidget;
class QPushButton;

enum : int { CUSTPROP_NAME_FIXED = 0x01, PROPNAME_DELETE_UNUSED = 0x02, PROPNAME_EMPTY_FIRST = 0x04 };

class CPropNameDlg : public CListBoxDlg {
 public:
  // The choices come from the function, again after "Delete Unused" removed a name.
  CPropNameDlg(const char* title, std::function<std::vector<std::string>()> choices, int flags, QWidget* parent);
  // Removes the names nothing uses and says how many; refills the list when any went.
  void delete_unused();

  QAction* delete_unused_action = nullptr;  // null without the flag

 private:
  void refill();
  std::function<std::vector<std::string>()> choices_;
};

class CCustPropDlg : public QDialog {
 public:
  // The text (a name, or name=value) fills the two edits and *result is emptied; after OK it holds
  // the property's text (empty for an empty name).
  CCustPropDlg(std::string* result, int flags, QWidget* parent = nullptr);
  void accept() override;
  void pick_name();
  void pick_value();

  QLineEdit* name_edit;
  QLineEdit* value_edit;
  QPushButton* name_button;
  QPushButton* value_button;

 private:
  std::string* result_;
  int flags_;
};

class CSelCustomPropDlg : public QDialog {
 public:
  explicit CSelCustomPropDlg(QWidget* parent = nullptr);

  void add_property();
  void edit_property();
  void remove_properties();
  void remove_all_properties();
  // A text the one-property dialog confirmed.
  void take_in(const std::string& text);

  SELECTION_PROPERTIES properties;
  QListWidget* common_list;
  QListWidget* some_list;
  QPushButton* edit_button;
  QPushButton* add_button;
  QPushButton* remove_button;
  QPushButton* remove_all_button;

 private:
  void rebuild_common();
  void update_buttons();
};

// Select > Custom Properties...: the dialog, then the changes written into every selected element.
void edit_selection_properties();
