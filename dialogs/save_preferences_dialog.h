#pragma once
// "Save Jobfile Preferences": the job file version saves write (2 to 12) and whether step-and-repeat
// blocks are kept as blocks or expanded; "< Info" tells what each version added.

#include <QDialog>

#include <string>

class QComboBox;
class QPushButton;
class QRadioButton;

class CSavePreferencesDlg : public QDialog {
  Q_OBJECT

 public:
  // info: the text "< Info" shows.
  CSavePreferencesDlg(int version, bool keep_blocks, std::string info, QWidget* parent = nullptr);
  int version() const;
  bool keep_blocks() const;

  QComboBox* version_combo;
  QRadioButton* expanded;
  QRadioButton* blocked;
  QPushButton* info_button;

 private:
  std::string info_;
};

// The dialog over version and keep_blocks; on OK both take the choice and true is returned.
bool run_save_preferences_dialog(int& version, bool& keep_blocks, const std::string& info, QWidget* parent = nullptr);
