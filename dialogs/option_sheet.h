#pragma once
// The option sheets and dialogs of import and export: tab pages of radio groups, check boxes and
// edit boxes bound to values. Each control's store runs only when the sheet is confirmed; a failed
// check shows its message and keeps the sheet open, and Cancel stores nothing.

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "utility/qt/dialog_exchange.h"

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

class COptionSheet : public QDialog {
 public:
  // With tabbed, the pages are tabs of one sheet; otherwise the dialog is a single page.
  COptionSheet(const char* title, bool tabbed, QWidget* parent);

  // A new page (a tab, or the dialog's one page) and its column of controls.
  QBoxLayout* add_page(const char* title);
  // A group box of radio buttons in the column; the store gets the checked index.
  QButtonGroup* radios(QBoxLayout* column, const char* group_title, std::initializer_list<const char*> texts,
                       int checked, std::function<void(int)> store);
  QCheckBox* check(QBoxLayout* column, const char* text, bool checked, std::function<void(bool)> store);
  // An edit box after a label; the store reads the text and may fail the exchange with its message.
  QLineEdit* edit(QBoxLayout* column, const char* label, const std::string& text,
                  std::function<void(DATA_EXCHANGE&, QLineEdit*, const std::string&)> store,
                  QLabel** label_out = nullptr);
  // A list of "0".."6" after a label.
  QComboBox* digits(QBoxLayout* column, const char* label, int value, std::function<void(int)> store,
                    QLabel** label_out = nullptr);
  // Runs after every store succeeded, before the sheet closes.
  void on_confirmed(std::function<void()> fn) { confirmed_.push_back(std::move(fn)); }
  // A store of its own (for controls built by the caller).
  void on_store(std::function<void(DATA_EXCHANGE&)> fn) { stores_.push_back(std::move(fn)); }

  QTabWidget* tabs = nullptr;
  void accept() override;

 private:
  QBoxLayout* single_page_ = nullptr;
  std::vector<std::function<void(DATA_EXCHANGE&)>> stores_;
  std::vector<std::function<void()>> confirmed_;
};

// The framework's range checks: the message and the failed exchange unless lo <= value <= hi.
void ddv_int_range(DATA_EXCHANGE& dx, QWidget* control, const std::string& text, int lo, int hi, int& out);
void ddv_double_range(DATA_EXCHANGE& dx, QWidget* control, const std::string& text, double lo, double hi, double& out);
