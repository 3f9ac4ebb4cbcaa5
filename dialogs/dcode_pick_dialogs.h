#pragma once
// Small modal dialogs through which the program asks for one D code or a list of D codes: pick one
// from a list with a preview, type one with a browse button, type a list with a browse button, the
// D code for inserted elements and for a selection transcode, blank and unblank D codes, the range
// transcode's parameters, and the D codes of the selected elements by size.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/dcode_table.h"

class CLayersCombo;
class DC_LIST;
class DCODE_IMAGE;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTreeWidget;

// The list of D codes with its preview, shared by the pick dialog and its page form.
class DcodePickList : public QWidget {
  Q_OBJECT
 public:
  DcodePickList(bool several, QWidget* parent);
  ~DcodePickList() override;
  DC_LIST& list() { return *list_; }
  QTreeWidget* tree() const { return tree_; }
  DCODE_IMAGE* preview() const { return preview_; }
  int32_t caret_dcode() const;

 signals:
  // A double click: the dialog closes with OK.
  void chosen();

 private:
  QTreeWidget* tree_;
  std::unique_ptr<DC_LIST> list_;
  DCODE_IMAGE* preview_ = nullptr;
};

// "Pick a D Code": OK or a double click stores the caret row's D code.
class CBrowseDCode : public QDialog {
  Q_OBJECT
 public:
  explicit CBrowseDCode(int32_t* dcode, QWidget* parent = nullptr);
  void accept() override;
  DcodePickList* picker() const { return picker_; }

 private:
  DcodePickList* picker_;
  int32_t* dcode_;
};

// The picker as a page of a tab dialog; store() is the page's OK.
class CDCodeTab : public QWidget {
  Q_OBJECT
 public:
  CDCodeTab(int32_t* dcode, const char* title, QWidget* parent = nullptr);
  void store();
  DcodePickList* picker() const { return picker_; }
  QString title() const { return title_; }

 private:
  DcodePickList* picker_;
  int32_t* dcode_;
  QString title_;
};

// CBrowseDCode on the edit's number; on OK the chosen D code is written into the edit.
bool browse_dcode_into(QWidget* parent, QLineEdit* edit);

// "Choose D Codes": several rows; OK stores their ranges ("" when none is selected).
class CBrowseDCodes : public QDialog {
  Q_OBJECT
 public:
  explicit CBrowseDCodes(std::string* text, QWidget* parent = nullptr);
  void accept() override;
  DcodePickList* picker() const { return picker_; }

 private:
  DcodePickList* picker_;
  std::string* text_;
};

// A D-code list typed as text ("15-17, 200"); "<" browses the rows.
class CDCodesChooseDlg : public QDialog {
  Q_OBJECT
 public:
  CDCodesChooseDlg(const char* title, DCODES_LIST* list, QWidget* parent = nullptr);
  void accept() override;
  QLineEdit* edit = nullptr;

 private:
  DCODES_LIST* list_;
};

// One D code 10..9999 typed, with an optional Browse that accepts what it picks.
class CChooseDCode : public QDialog {
  Q_OBJECT
 public:
  CChooseDCode(int32_t* dcode, const char* title, bool show_browse, const char* label, QWidget* parent = nullptr);
  void accept() override;
  QLineEdit* edit = nullptr;
  QWidget* browse = nullptr;

 private:
  int32_t* dcode_;
};
// CChooseDCode with Browse; the number must be a D code that is defined or can be made (index out).
bool ask_dcode(int32_t initial, const char* title, const char* label, uint32_t& index, QWidget* parent = nullptr);

// "Transcode Selection to D Code": the first unmapped or the current D code; OK gives the target
// aperture index (defined when missing) and remembers the choice.
class CTranscodeDCDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CTranscodeDCDlg(QWidget* parent = nullptr);
  void accept() override;
  uint32_t target_index = NO_APERTURE;
  QRadioButton* first_unmapped = nullptr;
  QRadioButton* current = nullptr;
  QLineEdit* edit = nullptr;
  QWidget* browse = nullptr;
};
// Edit > Edit Selection > Transcode: the dialog, then the selection's elements get the target.
void OnTranscodeSelection(QWidget* parent);

// "Insert With D Code...": new elements take the current D code or a specified one.
class CDCodesForInsertDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CDCodesForInsertDialog(QWidget* parent = nullptr);
  void accept() override;
  QRadioButton* current = nullptr;
  QRadioButton* specified = nullptr;
  QLineEdit* edit = nullptr;
};

// "Blank D Codes": the used D codes in a visible and a blank list; OK applies the lists.
class BlankDCodes : public QDialog {
  Q_OBJECT
 public:
  explicit BlankDCodes(QWidget* parent = nullptr);
  void accept() override;
  // Moves the selected items of one list to the other; a beep when none is selected.
  void move_selected(bool to_blank);
  QListWidget* visible = nullptr;
  QListWidget* blank = nullptr;
};

// "Transcode": the D-code table's range transcode parameters.
class CTranscodeDlg : public QDialog {
  Q_OBJECT
 public:
  CTranscodeDlg(DC_RANGE* range, int32_t* swell, QWidget* parent = nullptr);
  void accept() override;
  QLineEdit* range_edit = nullptr;
  QLineEdit* swell_edit = nullptr;
  QCheckBox* only = nullptr;
  QRadioButton* frame[3] = {};
  CLayersCombo* layers = nullptr;

 private:
  DC_RANGE* range_;
  int32_t* swell_;
};

// "D Codes Sorted By Size": OK with a row makes its D code current.
class CSelDCodesDlg : public QDialog {
  Q_OBJECT
 public:
  CSelDCodesDlg(const std::vector<int32_t>& dcodes, QWidget* parent = nullptr);
  void accept() override;
  QListWidget* list = nullptr;
};
// View > Selection > D Codes (33143) or NC Tools (33144).
void OnSelectionDCodes(int id, QWidget* parent);
