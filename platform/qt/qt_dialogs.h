#pragma once
// The dialog port of the desktop program: QFileDialog for the file dialogs and the combo-box
// choice dialog for a choice among a few items.

#include <QDialog>

#include <string>
#include <vector>

#include "platform/dialog_port.h"

class QLineEdit;
class QListWidget;
class QPushButton;

// A choice among items: an edit field above an always-open list, as a simple combo box shows them.
// OK stores the index of the item whose text equals the edit field (blanks trimmed, case ignored);
// a text that is no item leaves *index as it was and OK still closes the dialog.
class CComboBoxDlg : public QDialog {
  Q_OBJECT

 public:
  // Item *index is selected at the start. Without a help text the Help button is disabled.
  CComboBoxDlg(const std::string& title, const std::vector<std::string>& items, int* index, const char* help,
               QWidget* parent);

  // The text form: the item whose text starts with *text (case ignored; the search starts after the
  // first item and wraps round) is selected; OK stores the edit field, trimmed, whatever it holds.
  CComboBoxDlg(const std::string& title, const std::vector<std::string>& items, const char* help, std::string* text,
               QWidget* parent);

  void accept() override;

  QLineEdit* edit = nullptr;
  QListWidget* list = nullptr;
  QPushButton* help_button = nullptr;

 private:
  void build(const std::string& title, const std::vector<std::string>& items);
  int* index_ = nullptr;
  std::string* text_ = nullptr;
  std::string help_;
};

namespace platform {

class QT_DIALOGS : public DIALOG_PORT {
 public:
  std::vector<std::string> choose_files(const FILE_DIALOG_REQUEST& request) override;
  int choose_item(const CHOICE_REQUEST& request) override;
};

// Installs the Qt dialogs as the dialog port for the scope's life and puts the previous port back.
class QT_DIALOGS_SCOPE {
 public:
  QT_DIALOGS_SCOPE() : previous_(set_dialog_port(&dialogs_)) {}
  ~QT_DIALOGS_SCOPE() { set_dialog_port(previous_); }
  QT_DIALOGS_SCOPE(const QT_DIALOGS_SCOPE&) = delete;
  QT_DIALOGS_SCOPE& operator=(const QT_DIALOGS_SCOPE&) = delete;

 private:
  QT_DIALOGS dialogs_;
  DIALOG_PORT* previous_;
};

}  // namespace platform
