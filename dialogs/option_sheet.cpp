/*
 * Builds dialogs out of captioned controls that are each tied to a value by a closure. The caller
 * gets a column from add_page and passes it to radios, check, edit or digits; each of these
 * appends its control and pushes one store onto stores_, so the stores run in the order the
 * controls were added. accept() runs them inside one update_data exchange, then the confirmed_
 * callbacks, and closes last. The two ddv_ functions at the end are range checks for use inside an
 * edit store.
 */
#include "dialogs/option_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "utility/qt/controls.h"

COptionSheet::COptionSheet(const char* title, bool tabbed, QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle(QString::fromUtf8(title));
  auto* column = new QVBoxLayout(this);
  if (tabbed) {
    tabs = new QTabWidget(this);
    column->addWidget(tabs);
  } else {
    single_page_ = new QVBoxLayout;
    column->addLayout(single_page_);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &COptionSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &COptionSheet::reject);
  column->addWidget(buttons);
}

// In the single-page form the title is unused and repeated calls return the same column, so their
// controls simply follow one another.
QBoxLayout* COptionSheet::add_page(const char* title) {
  if (!tabs) return single_page_;
  auto* page = new QWidget(tabs);
  auto* column = new QVBoxLayout(page);
  column->setAlignment(Qt::AlignTop);
  // A page's title is a caption, as the pages' own captions are: an '&' in it is shown, not taken
  // as a shortcut mark.
  tabs->addTab(page, QString::fromUtf8(title).replace('&', "&&"));
  return column;
}

QButtonGroup* COptionSheet::radios(QBoxLayout* column, const char* group_title,
                                   std::initializer_list<const char*> texts, int checked,
                                   std::function<void(int)> store) {
  auto* box = new QGroupBox(QString::fromUtf8(group_title));
  // Short choices sit side by side so that a page of several groups fits on the screen.
  size_t letters = 0;
  for (const char* text : texts) letters += std::strlen(text);
  // The limit counts UTF-8 bytes over all the texts: three texts of 16 bytes make 48 and stay in a
  // row, one byte more stacks them.
  QBoxLayout* inner = letters <= 48 ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  int index = 0;
  for (const char* text : texts) {
    auto* radio = new QRadioButton(QString::fromUtf8(text), box);
    // The id is the position in texts, so checkedId() gives the store an index directly. With
    // checked outside the list no button is set, and the store gets -1 until the user picks one.
    group->addButton(radio, index);
    radio->setChecked(index == checked);
    inner->addWidget(radio);
    ++index;
  }
  box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  column->addWidget(box);
  stores_.push_back([group, store = std::move(store)](DATA_EXCHANGE&) { store(group->checkedId()); });
  return group;
}

QCheckBox* COptionSheet::check(QBoxLayout* column, const char* text, bool checked, std::function<void(bool)> store) {
  auto* box = new QCheckBox(QString::fromUtf8(text));
  box->setChecked(checked);
  column->addWidget(box);
  stores_.push_back([box, store = std::move(store)](DATA_EXCHANGE&) { store(box->isChecked()); });
  return box;
}

QLineEdit* COptionSheet::edit(QBoxLayout* column, const char* label, const std::string& text,
                              std::function<void(DATA_EXCHANGE&, QLineEdit*, const std::string&)> store,
                              QLabel** label_out) {
  auto* row = new QHBoxLayout;
  auto* caption = new QLabel(QString::fromUtf8(label));
  auto* line = new QLineEdit(QString::fromUtf8(text));
  caption->setBuddy(line);
  row->addWidget(caption);
  row->addWidget(line);
  column->addLayout(row);
  if (label_out) *label_out = caption;
  stores_.push_back([line, store = std::move(store)](DATA_EXCHANGE& dx) {
    // Set before the store runs, so that a check failing inside it finds this box already recorded
    // as the last control.
    dx.last_control = line;
    store(dx, line, line->text().toStdString());
  });
  return line;
}

QComboBox* COptionSheet::digits(QBoxLayout* column, const char* label, int value, std::function<void(int)> store,
                                QLabel** label_out) {
  auto* row = new QHBoxLayout;
  auto* caption = new QLabel(QString::fromUtf8(label));
  auto* combo = new QComboBox;
  for (int d = 0; d <= 6; ++d) combo->addItem(QString::number(d));
  // Entry d sits at index d, which lets the store pass on currentIndex() as the digit. A value
  // outside 0 to 6 shows as 0, so a 7 becomes 0 once the sheet is confirmed.
  combo->setCurrentIndex(value >= 0 && value <= 6 ? value : 0);
  caption->setBuddy(combo);
  row->addWidget(caption);
  row->addWidget(combo);
  row->addStretch();
  column->addLayout(row);
  if (label_out) *label_out = caption;
  stores_.push_back([combo, store = std::move(store)](DATA_EXCHANGE&) { store(combo->currentIndex()); });
  return combo;
}

void COptionSheet::accept() {
  const bool stored = update_data(this, true, [this](DATA_EXCHANGE& dx) {
    for (const auto& store : stores_) store(dx);
  });
  if (!stored) return;
  // These run after the exchange has succeeded as a whole, so a callback can rely on every
  // control's value having been stored.
  for (const auto& fn : confirmed_) fn();
  QDialog::accept();
}

void ddv_int_range(DATA_EXCHANGE& dx, QWidget* control, const std::string& text, int lo, int hi, int& out) {
  char* end = nullptr;
  // strtol sets errno on overflow but doesn't clear it on success, so an old error would otherwise
  // reject a good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Empty text leaves end at the start, and "12a" leaves it at the 'a'; both are refused. Leading
  // blanks pass because strtol skips them, trailing ones don't.
  const bool read = end != text.c_str() && *end == '\0' && errno == 0;
  if (!read || value < lo || value > hi)
    ddx_fail_message(dx, control, "Please enter an integer between %d and %d.", lo, hi);
  out = static_cast<int>(value);
}

void ddv_double_range(DATA_EXCHANGE& dx, QWidget* control, const std::string& text, double lo, double hi, double& out) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod also reads "nan" and "inf", and turns 1e999 into infinity. The finite test matters most
  // for NaN, which would slip through the range test because both of its comparisons are false.
  const bool read = end != text.c_str() && *end == '\0' && std::isfinite(value);
  if (!read || value < lo || value > hi)
    ddx_fail_message(dx, control, "Please enter a number between %g and %g.", lo, hi);
  out = value;
}
