#pragma once
// The file and folder dialogs of the desktop program over QFileDialog. The filters are the system's
// filter strings (build_filter_string), turned into Qt's name filters.

#include <QFileDialog>

#include <functional>
#include <string>

#include "platform/qt/qt_file_names.h"

class QLineEdit;

// The flag words the dialogs' callers pass, with the values the system stores.
enum : unsigned {
  FILE_DIALOG_OVERWRITE_PROMPT = 0x2,
  FILE_DIALOG_HIDE_READONLY = 0x4,
  FILE_DIALOG_ALLOW_MULTI_SELECT = 0x200,
  FILE_DIALOG_PATH_MUST_EXIST = 0x800,
  FILE_DIALOG_FILE_MUST_EXIST = 0x1000,
};

// The base of the import, export and save-with-options dialogs: an optional panel of their own below
// the standard controls, an OK caption of their own, and the folder the user ended in.
class CCustomFileDialog : public QFileDialog {
 public:
  // open: an open dialog, else a save dialog. A missing initial file opens the dialog in *folder (the
  // current folder when null) with an empty name. The native dialog is asked for only with
  // modern_style and neither a panel nor an OK caption.
  CCustomFileDialog(QWidget* panel, bool open, QWidget* parent, const char* default_extension,
                    const std::string& initial_file, const std::string& filter, unsigned flags, const char* ok_caption,
                    const char* title, std::string* folder, bool modern_style);

  // The folder the user was last in: into the caller's folder text when one was given, else made the
  // current directory.
  void chosen_folder(std::string& out);

  const char* ok_caption;
  std::string initial_folder;
  std::string last_folder;
  std::string* folder_out;

 protected:
  // Once, when the dialog first shows: the two handlers below.
  virtual void on_init_dialog();
  // The selected file changed: the OK caption is put back.
  virtual void on_file_name_change();
  // The dialog entered a folder.
  virtual void on_folder_change(const QString& folder);
  void showEvent(QShowEvent* event) override;

 private:
  bool initialised_ = false;
};

// The plain "Browse Files" dialog.
class CFileBrowse : public QFileDialog {
 public:
  CFileBrowse(const char* title, const char* default_extension, const std::string& initial_path,
              const std::string& filter, bool multi_select, bool open);

  std::string initial_folder;
  bool multi_select;
};

// A text file chosen from path on; true and the chosen file in path on OK.
bool browse_text_file(std::string& path, const char* title, bool open);

// Shows the dialog; false unless OK. With fn, calls it under a wait cursor for every chosen path in
// order until one call returns false (then false). With restore_folder the current directory is put
// back as soon as the dialog closes.
bool run_file_dialog(QFileDialog* dialog, const std::function<bool(const std::string& path)>& fn, bool restore_folder);

// The folder picker: the folder list, an edit box where a folder can be typed, and "Select". A folder
// that does not pass check_folder_text keeps the dialog open with its message.
class CSelectFolderDialog : public QFileDialog {
 public:
  CSelectFolderDialog(const char* initial_folder, unsigned flags, QWidget* parent);

  void set_title(const std::string& text);
  // The chosen folder, ending in a separator.
  std::string selected_folder() const { return folder; }
  void accept() override;

  std::string folder;
  QLineEdit* folder_edit;
  std::string title = "Select folder";
};

// A folder chosen from folder on; true and the folder (ending in a separator) on OK.
bool choose_folder(std::string& folder, const char* title);
