#pragma once
// The hosted quote and DFM dialog ("Zorvik DFM"): a modeless window around the automation console, the
// stand-in for the outside control. Typed lines and script lines go to the interpreter through the
// control's event; the history shows each exchange as camtool run prints it.

#include <QDialog>

#include <string>

#include "analysis/automation_console.h"
#include "analysis/quote_module.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CTenderixDlg : public QDialog {
 public:
  CTenderixDlg(QWidget* parent, const std::string& argument);

  // Sends the input line and empties it.
  void run_typed_line();
  // Runs the script file line by line, its folder taking the place of the control's temp folder;
  // false when it cannot be read.
  bool run_script_file(const std::string& path);
  // "Run script...": the script chosen in the file dialog.
  void choose_and_run_script();
  // The placement the profile keeps: the normal rectangle and the show state.
  QUOTE_PLACEMENT placement() const;

  AUTOMATION_CONSOLE console;
  QPlainTextEdit* history;
  QLineEdit* input;
  QPushButton* run_script_button;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void append_line(const std::string& line);
  void apply_saved_placement();
};

// The open dialog, or null.
CTenderixDlg* tenderix_dialog();
// Installs the dialog's hooks and the window host of the automation commands, loads the saved
// placement; the dialog's parent is the main window.
void install_quote_dialog(QWidget* main_window);
// Removes them again when that main window installed them (it is going).
void uninstall_quote_dialog(const QObject* main_window);
