#pragma once
// The small dialogs the program opens whenever it needs one answer: a choice from a list, a number
// (integer, real, coordinate, dimension or a pair), a file name, a command of the main menu, or a
// read-only text in a window. They know nothing of their callers: the answer goes back through the
// caller's pointer, or a member read after exec() returned Accepted.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "utility/text_units.h"

struct DATA_EXCHANGE;
class QDialogButtonBox;
class QListWidget;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// OK and Cancel buttons that accept and reject the dialog.
QDialogButtonBox* ok_cancel_buttons(QDialog* dialog);

// The items of a dialog list string: cut at ", ", each trimmed ("2, 3, 4" gives "2", "3" and "4").
std::vector<std::string> dialog_items(const char* items);

// Text of ask_text's dialog; true only on OK with a text that differs (case-sensitive) from before.
bool ask_text_changed(const char* title, std::string& text);
// The text dialog on a copy of text, for reading or copying it; nothing is stored. True on OK.
bool ask_text_copy(const char* title, const char* text);

// ---- Lists ------------------------------------------------------------------------------------------

using LIST_FILL = void (*)(QListWidget* list, int argument);

// A list box. In the items form the items keep their order and OK stores the selected row in *index;
// with a fill function the list is sorted, the function adds the items (and may select one), and OK
// puts the selected item's text in result. Nothing selected on OK leaves the answer as it was.
class CListBoxDlg : public QDialog {
 public:
  CListBoxDlg(const char* title, const char* items, int* index, QWidget* parent);
  CListBoxDlg(const char* title, LIST_FILL fill, int argument, QWidget* parent);
  void accept() override;

  QListWidget* list;
  std::string result;

 private:
  void build(const char* title);
  int* index_ = nullptr;
};
// The list in the given order with item *index selected; true on OK with *index the chosen row.
bool pick_from_list(const char* title, const char* items, int* index);

// ---- Text windows -----------------------------------------------------------------------------------

// A read-only text of several lines in a fixed-pitch font, with "Copy To Clipboard". The modeless form
// is made with new, shows itself, owns itself and, when its window closes, clears the owner's pointer
// slot before it deletes itself, so the owner can tell whether it is still open and append to it.
class CShowTextDialog : public QDialog {
 public:
  CShowTextDialog(const char* title, const std::string& text, QWidget* parent);
  CShowTextDialog(const char* title, const std::string& text, CShowTextDialog** owner_slot, QWidget* parent);
  ~CShowTextDialog() override;

  void set_text(const std::string& text);
  void append_text(const std::string& text);
  std::string text() const;
  void copy_to_clipboard();

  QPlainTextEdit* edit;
  QPushButton* copy_button;

 private:
  CShowTextDialog** owner_slot_ = nullptr;
};
void show_text(const char* title, const std::string& text, QWidget* parent);
// The file's whole text, titled with the path, or "Error while reading: " and the path.
void show_text_file(const char* path);

// ---- File name ----------------------------------------------------------------------------------------

// A file name with "Browse" (the file dialog over filter, from the typed path) and, when allowed,
// "Edit" (opens the named file as a text file). Accepts a dropped file. OK stores the text with
// trailing blanks removed.
class CBrowseEdit : public QDialog {
 public:
  CBrowseEdit(const char* title, std::string* path, const char* filter, bool edit_allowed, QWidget* parent);
  void accept() override;

  QLineEdit* edit;
  QPushButton* browse_button;
  QPushButton* edit_button = nullptr;  // null when editing is not allowed

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void browse();
  std::string* path_;
  std::string filter_;
};

// ---- Menu commands ----------------------------------------------------------------------------------

// A menu text as the picker shows it: everything from the first tab removed, then trailing dots,
// then every '&'.
std::string menu_item_text(const QString& text);

// A tree of the menu bar's items; OK joins the selected item's path with " c " into picked.
class CMenuPicker : public QDialog {
 public:
  CMenuPicker(QMenuBar* menu_bar, char separator, QWidget* parent);
  void accept() override;

  QTreeWidget* tree;
  std::string picked;

 private:
  std::string separator_;
};
// The path of the main window's menu command the user picks; empty on Cancel or with nothing picked.
std::string pick_menu_command(char separator);

// ---- Numbers ----------------------------------------------------------------------------------------

// One edit field for a number.
class CDialogNumberTemplate : public QDialog {
 public:
  CDialogNumberTemplate(const char* title, QWidget* parent);
  QLineEdit* edit;
  std::string text;

 protected:
  // Runs the check on the field's text; OK closes only when it passed.
  void accept_checked(const std::function<void(DATA_EXCHANGE&)>& check);
};

// An integer. With min != max the value must lie in min..max; otherwise the validator (when given)
// decides, its failure shown with the message formatted with the value.
class CDialogInt : public CDialogNumberTemplate {
 public:
  CDialogInt(const char* title, int* value, bool (*validator)(int), const char* message, QWidget* parent = nullptr);
  CDialogInt(const char* title, int* value, int min, int max, QWidget* parent = nullptr);
  void accept() override;

 private:
  int* value_;
  bool (*validator_)(int) = nullptr;
  std::string message_;
  int min_ = 0, max_ = 0;
};

// A real number, shown "%.10g"; a failed validator adds ".\nEnter a value " and the hint.
class CDialogDouble : public CDialogNumberTemplate {
 public:
  CDialogDouble(const char* title, double* value, bool (*validator)(double), const char* hint,
                QWidget* parent = nullptr);
  void accept() override;

 private:
  double* value_;
  bool (*validator_)(double);
  std::string hint_;
};

// A coordinate in the display unit, stored in database units. Without a validator it must lie within
// +-1,000,000,000 database units.
class CDialogCoord : public CDialogNumberTemplate {
 public:
  CDialogCoord(const char* title, int* value, bool (*validator)(int) = nullptr, const char* message = nullptr,
               QWidget* parent = nullptr);
  void accept() override;

 private:
  int* value_;
  bool (*validator_)(int);
  std::string message_;
};

// A dimension (0..1,000,000,000 database units) into database units or into a number with its unit.
class CDialogDim : public CDialogNumberTemplate {
 public:
  CDialogDim(const char* title, int* value, QWidget* parent = nullptr);
  CDialogDim(const char* title, UNIT_VALUE* value, QWidget* parent = nullptr);
  void accept() override;

 private:
  int* value_ = nullptr;
  UNIT_VALUE* unit_value_ = nullptr;
};
// The number and unit the user enters; true on OK.
bool ask_dimension(UNIT_VALUE* value, const char* title);

// A pair x, y. Flag bit 0 (bit 1) makes x (y) a coordinate in the display unit, checked by the
// validator (default: within +-1,000,000,000); otherwise a plain number rounded to the nearest integer.
class CDialogXY : public QDialog {
 public:
  enum : int { X_COORDINATE = 1, Y_COORDINATE = 2 };
  CDialogXY(const char* title, int xy[2], int flags, bool (*validator)(int) = nullptr,
            void (*init)(CDialogXY*) = nullptr, QWidget* parent = nullptr);
  void accept() override;

  QLineEdit* x_edit;
  QLineEdit* y_edit;
  std::string x_text, y_text;

 private:
  int* xy_;
  int flags_;
  bool (*validator_)(int);
};
