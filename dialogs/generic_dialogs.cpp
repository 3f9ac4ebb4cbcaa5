/*
 * Implements small modal question dialogs and a text window that can also run modeless. A dialog
 * is filled in its constructor, and its accept() override moves the answer to the caller's pointer
 * or to a public member before it calls QDialog::accept(). The number dialogs share
 * accept_checked(), which captures the field's text and runs the dialog's own check inside
 * update_data(), closing only on success. Pointers handed to the constructors are kept, not
 * copied, so their targets must live as long as the dialog.
 */
#include "dialogs/generic_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/qt/qt_file_names.h"
#include "platform/qt/qt_window.h"
#include "utility/dialog_values.h"
#include "utility/files.h"
#include "utility/qt/controls.h"
#include "utility/qt/dialog_exchange.h"
#include "utility/qt/file_dialogs_qt.h"
#include "utility/qt/small_dialogs.h"
#include "utility/str_printf.h"
#include "utility/tokenizer.h"

// QDialog::accept is virtual, so the connection reaches the derived dialog's override and OK
// always passes through its checks and stores.
QDialogButtonBox* ok_cancel_buttons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

namespace {

// A null text becomes an empty string, so titles may be null.
QString qtext(const char* text) { return QString::fromUtf8(text ? text : ""); }

// The integer a field holds: optional blanks, a sign and digits, nothing else.
bool parse_int_text(const std::string& text, int& out) {
  const size_t first = text.find_first_not_of(" \t");
  // An empty or blank field is refused here.
  if (first == std::string::npos) return false;
  // Cuts the blanks at both ends. For two blanks, \"12\" and one blank, first is 2 and the last
  // digit is at 3, which gives a length of 3 + 1 - 2 = 2.
  const std::string t = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  const long value = std::strtol(t.c_str(), &end, 10);
  // *end is non-zero when something follows the digits, as in \"12x\", or when there are no
  // digits, as in \"-\". The INT32 bounds matter where long has 64 bits; where it has 32, ERANGE
  // reports the overflow.
  if (*end || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int>(value);
  return true;
}

// A coordinate field's check: the typed length must pass the validator (default: within the
// coordinate range); the message shows the number as typed.
void check_coordinate_text(DATA_EXCHANGE& dx, QLineEdit* edit, const std::string& text, bool (*validator)(int),
                           const char* message) {
  dx.last_control = edit;
  int64_t value = 0;
  // The length is read into 64 bits and bounded before the cast below, so an oversized number
  // cannot wrap round into a value the validator would accept.
  const bool typed = typed_length(text, value) && value >= INT32_MIN && value <= INT32_MAX;
  // A validator replaces the coordinate range test rather than adding to it.
  const bool valid = typed && (validator ? validator(static_cast<int>(value)) : is_valid_coordinate(value));
  if (valid) return;
  // An empty message counts as none, because CDialogCoord passes its message_ string, which is
  // empty when the caller gave null.
  if (message && *message) {
    ddx_value_error(dx, edit, parse_double(text), false, message, nullptr);
  } else {
    std::string format;
    coordinate_range_message(format);
    ddx_value_error(dx, edit, parse_double(text), false, format.c_str(), nullptr);
  }
}

}  // namespace

std::vector<std::string> dialog_items(const char* items) {
  std::vector<std::string> out;
  FIELD_TOKENIZER tokens(", ", items ? items : "");
  std::string item;
  // Each next() takes one item off the front of tokens.text, which is what ends the loop. Null
  // items are treated as an empty string.
  while (!tokens.text.empty()) {
    tokens.next(item);
    out.push_back(item);
  }
  return out;
}

bool ask_text_changed(const char* title, std::string& text) {
  // ask_text edits the string in place, so the old text has to be saved before the call. OK on an
  // unchanged text returns false, just as Cancel does.
  const std::string before = text;
  return ask_text(title, text) && text != before;
}

bool ask_text_copy(const char* title, const char* text) {
  std::string copy = text ? text : "";
  return ask_text(title, copy);
}

// ---- Lists ------------------------------------------------------------------------------------------

CListBoxDlg::CListBoxDlg(const char* title, const char* items, int* index, QWidget* parent)
    : QDialog(dialog_parent(parent)), index_(index) {
  build(title);
  for (const std::string& item : dialog_items(items)) list->addItem(QString::fromStdString(item));
  // An index outside the list, such as -1 or the item count, leaves no row selected.
  if (index_ && *index_ >= 0 && *index_ < list->count()) list->setCurrentRow(*index_);
}

// index_ stays null in this form, and that is how accept() knows to return the item's text: with
// sorting on, a row number would mean nothing to the caller.
CListBoxDlg::CListBoxDlg(const char* title, LIST_FILL fill, int argument, QWidget* parent)
    : QDialog(dialog_parent(parent)) {
  build(title);
  // Sorting is switched on before the fill, so items take their sorted place as they are added. A
  // fill function that wants to select an item should hold on to the item, not its row, which
  // later additions can shift.
  list->setSortingEnabled(true);
  if (fill) fill(list, argument);
}

void CListBoxDlg::build(const char* title) {
  setWindowTitle(qtext(title));
  setSizeGripEnabled(true);
  list = new QListWidget(this);
  // A double click takes the same path as OK, through the virtual accept().
  connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list, 1);
  layout->addWidget(ok_cancel_buttons(this));
}

void CListBoxDlg::accept() {
  const QList<QListWidgetItem*> chosen = list->selectedItems();
  if (!chosen.isEmpty()) {
    if (index_) *index_ = list->row(chosen.front());
    else result = chosen.front()->text().toStdString();
  }
  // The dialog closes as Accepted even with nothing selected, so a caller can see success together
  // with an unchanged index or an empty result.
  QDialog::accept();
}

bool pick_from_list(const char* title, const char* items, int* index) {
  CListBoxDlg dialog(title, items, index, nullptr);
  return dialog.exec() == QDialog::Accepted;
}

// ---- Text windows -----------------------------------------------------------------------------------

CShowTextDialog::CShowTextDialog(const char* title, const std::string& text, QWidget* parent)
    : QDialog(dialog_parent(parent)) {
  setWindowTitle(qtext(title));
  setSizeGripEnabled(true);
  edit = new QPlainTextEdit(this);
  edit->setReadOnly(true);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(9);
  edit->setFont(font);
  edit->setMinimumSize(480, 300);
  copy_button = new QPushButton("&Copy To Clipboard", this);
  connect(copy_button, &QPushButton::clicked, this, &CShowTextDialog::copy_to_clipboard);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(copy_button);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit, 1);
  layout->addLayout(buttons);
  // Comes last because set_text() writes to the edit created above.
  set_text(text);
}

// Builds the window through the modal constructor, then turns it into a modeless one and shows it
// at once. The owner's slot must stay valid until the window is gone, because the destructor
// writes to it.
CShowTextDialog::CShowTextDialog(const char* title, const std::string& text, CShowTextDialog** owner_slot,
                                 QWidget* parent)
    : CShowTextDialog(title, text, parent) {
  owner_slot_ = owner_slot;
  // Closing the window, also by its OK button, now deletes the object. It must therefore come from
  // new; an instance on the stack would be destroyed twice.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  if (owner_slot_) *owner_slot_ = this;
  show();
}

CShowTextDialog::~CShowTextDialog() {
  // The slot is cleared only while it still points to this window. If the owner has meanwhile
  // stored a newer window there, closing the older one leaves that pointer alone.
  if (owner_slot_ && *owner_slot_ == this) *owner_slot_ = nullptr;
}

// The edit shows line feeds; the CR LF of text read from files is folded so no stray CR shows.
void CShowTextDialog::set_text(const std::string& text) {
  QString shown = QString::fromUtf8(text.c_str());
  shown.replace("\r\n", "\n");
  edit->setPlainText(shown);
}

void CShowTextDialog::append_text(const std::string& text) {
  QString shown = QString::fromUtf8(text.c_str());
  shown.replace("\r\n", "\n");
  // insertPlainText() works at the cursor and replaces a selection. Without this move, a click in
  // the text would put the addition in the middle, and the selection left by copy_to_clipboard()
  // would be overwritten by it. No line break is added, so the new text continues the last line.
  edit->moveCursor(QTextCursor::End);
  edit->insertPlainText(shown);
  edit->ensureCursorVisible();
}

// Returns the text as shown, with single line feeds where the source had CR LF.
std::string CShowTextDialog::text() const { return edit->toPlainText().toStdString(); }

void CShowTextDialog::copy_to_clipboard() {
  // The selection only shows the user what was copied; the clipboard text is taken from the whole
  // edit.
  edit->selectAll();
  edit->ensureCursorVisible();
  QApplication::clipboard()->setText(edit->toPlainText());
}

void show_text(const char* title, const std::string& text, QWidget* parent) {
  CShowTextDialog dialog(title, text, parent);
  dialog.exec();
}

void show_text_file(const char* path) {
  std::string text;
  // A failed read puts the error text in place of the content, so a window opens either way. The
  // path must not be null, since it is appended to a string here.
  if (!read_text_file(path, text, -1)) text = std::string("Error while reading: ") + path;
  show_text(path, text, nullptr);
}

// ---- File name ----------------------------------------------------------------------------------------

CBrowseEdit::CBrowseEdit(const char* title, std::string* path, const char* filter, bool edit_allowed, QWidget* parent)
    : QDialog(dialog_parent(parent)), path_(path), filter_(filter ? filter : "") {
  setWindowTitle(title ? qtext(title) : QString("File"));
  setAcceptDrops(true);
  // A null path pointer gives an empty field, and accept() then has nowhere to store the answer.
  edit = new QLineEdit(QString::fromStdString(path_ ? *path_ : std::string()), this);
  edit->setMinimumWidth(360);
  browse_button = new QPushButton("&Browse", this);
  connect(browse_button, &QPushButton::clicked, this, &CBrowseEdit::browse);
  auto* row = new QHBoxLayout;
  row->addWidget(edit, 1);
  row->addWidget(browse_button);
  if (edit_allowed) {
    edit_button = new QPushButton("&Edit", this);
    connect(edit_button, &QPushButton::clicked, this, [this] {
      // Opens the file named in the field at the moment of the click, which may differ from the
      // caller's path until OK stores it.
      const std::string file = edit->text().toStdString();
      shell_open_by_class("TXTFILE", file.c_str(), nullptr);
    });
    row->addWidget(edit_button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(ok_cancel_buttons(this));
}

// Starts from the text in the field and puts the chosen name back there. The caller's string
// changes only on OK.
void CBrowseEdit::browse() {
  CFileBrowse dialog("Browse Files", nullptr, edit->text().toStdString(), filter_, false, true);
  run_file_dialog(
      &dialog,
      [this](const std::string& chosen) {
        edit->setText(QString::fromStdString(chosen));
        return true;
      },
      false);
}

void CBrowseEdit::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers the drop only if the drag was accepted on entry. Whether a URL is a local file is
  // tested later, in dropEvent().
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CBrowseEdit::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    // The first local file wins: URLs that are not local files are passed over and further files
    // are ignored.
    if (!url.isLocalFile()) continue;
    edit->setText(url.toLocalFile());
    event->acceptProposedAction();
    return;
  }
}

void CBrowseEdit::accept() {
  std::string text = edit->text().toStdString();
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  // Only trailing blanks have been cut; leading ones are stored as typed.
  if (path_) *path_ = text;
  QDialog::accept();
}

// ---- Menu commands ----------------------------------------------------------------------------------

std::string menu_item_text(const QString& text) {
  // The tab part goes first because the dots stand before it: \"Save &As...\" followed by a tab
  // and \"Ctrl+S\" becomes \"Save &As...\", then \"Save &As\", then \"Save As\". Without a tab the
  // whole text is kept.
  QString t = text.left(text.indexOf('\t') < 0 ? text.size() : text.indexOf('\t'));
  while (t.endsWith('.')) t.chop(1);
  t.remove('&');
  return t.toStdString();
}

namespace {

// Copies the actions into the tree depth first, calling itself for each submenu with the new item
// as parent. An action with an empty text is skipped together with its submenu.
void add_menu_items(QTreeWidget* tree, QTreeWidgetItem* parent, const QList<QAction*>& actions) {
  for (QAction* action : actions) {
    if (action->isSeparator()) continue;
    const std::string text = menu_item_text(action->text());
    if (text.empty()) continue;
    // Top-level items have no parent item and must be given the tree itself, or they would belong
    // to no tree.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, QString::fromStdString(text));
    if (QMenu* submenu = action->menu()) add_menu_items(tree, item, submenu->actions());
  }
}

}  // namespace

// The separator is stored with a blank on each side, so '>' joins names as \" > \". A null menu
// bar leaves the tree empty.
CMenuPicker::CMenuPicker(QMenuBar* menu_bar, char separator, QWidget* parent)
    : QDialog(dialog_parent(parent)), separator_(std::string(" ") + separator + " ") {
  setWindowTitle("Pick a menu item");
  tree = new QTreeWidget(this);
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(true);
  if (menu_bar) add_menu_items(tree, nullptr, menu_bar->actions());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree, 1);
  layout->addWidget(ok_cancel_buttons(this));
}

// Builds the path from the selected item upwards, putting each parent in front: \"DXF\", then
// \"Export > DXF\", then \"File > Export > DXF\". picked is cleared first, so OK without a current
// item gives an empty path. An item that has a submenu can be picked too.
void CMenuPicker::accept() {
  picked.clear();
  if (QTreeWidgetItem* item = tree->currentItem()) {
    std::string path = item->text(0).toStdString();
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
      path = up->text(0).toStdString() + separator_ + path;
    picked = path;
  }
  QDialog::accept();
}

std::string pick_menu_command(char separator) {
  // The cast gives null when the main window is not a QMainWindow; the picker then opens with an
  // empty tree and no frame as parent.
  auto* frame = qobject_cast<QMainWindow*>(platform::main_window());
  CMenuPicker dialog(frame ? frame->menuBar() : nullptr, separator, frame);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.picked;
}

// ---- Numbers ----------------------------------------------------------------------------------------

CDialogNumberTemplate::CDialogNumberTemplate(const char* title, QWidget* parent) : QDialog(dialog_parent(parent)) {
  setWindowTitle(qtext(title));
  edit = new QLineEdit(this);
  // Wide enough for the whole title beside the title bar's icon and buttons: the one field alone
  // would make a dialog that cuts a long title ("Minutes To Repeat AutoSave").
  edit->setMinimumWidth(std::max(200, title_bar_width(this)));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit);
  layout->addWidget(ok_cancel_buttons(this));
}

void CDialogNumberTemplate::accept_checked(const std::function<void(DATA_EXCHANGE&)>& check) {
  // The text is captured before the check runs because the checks in the derived dialogs read this
  // member, not the edit.
  text = edit->text().toStdString();
  if (update_data(this, true, [&](DATA_EXCHANGE& dx) {
        // Records the field before the check, since ddx_check_dimension() is handed dx and the
        // text but no edit.
        dx.last_control = edit;
        check(dx);
      }))
    QDialog::accept();
}

// Leaves min_ and max_ both 0, which accept() takes as no range, so the validator decides. The
// value pointer must not be null, as its number fills the field.
CDialogInt::CDialogInt(const char* title, int* value, bool (*validator)(int), const char* message, QWidget* parent)
    : CDialogNumberTemplate(title, parent), value_(value), validator_(validator), message_(message ? message : "") {
  edit->setText(QString::number(*value_));
}

CDialogInt::CDialogInt(const char* title, int* value, int min, int max, QWidget* parent)
    : CDialogNumberTemplate(title, parent), value_(value), min_(min), max_(max) {
  edit->setText(QString::number(*value_));
}

void CDialogInt::accept() {
  accept_checked([this](DATA_EXCHANGE& dx) {
    int value = 0;
    if (!parse_int_text(text, value)) ddx_fail_message(dx, edit, "Please enter an integer.");
    // Different bounds select the range test, both ends included: with 1 and 10, the value 10
    // passes and 11 is refused. Equal bounds mean that no range was set.
    if (min_ != max_) {
      if (value < min_ || value > max_)
        ddx_fail_message(dx, edit, "Please enter an integer between %d and %d.", min_, max_);
    } else if (validator_) {
      ddx_value_error(dx, edit, value, validator_(value), message_.empty() ? nullptr : message_.c_str(), nullptr);
    }
    *value_ = value;
  });
}

CDialogDouble::CDialogDouble(const char* title, double* value, bool (*validator)(double), const char* hint,
                             QWidget* parent)
    : CDialogNumberTemplate(title, parent), value_(value), validator_(validator), hint_(hint ? hint : "") {
  // Ten significant digits keep a value such as 0.1 short. OK stores what the text says, so one
  // third comes back as 0.3333333333 even if the field was not touched.
  edit->setText(QString::fromStdString(str_printf("%.10g", *value_)));
}

void CDialogDouble::accept() {
  accept_checked([this](DATA_EXCHANGE& dx) {
    const double value = parse_double(text);
    if (validator_)
      ddx_value_error(dx, edit, value, validator_(value), nullptr, hint_.empty() ? nullptr : hint_.c_str());
    *value_ = value;
  });
}

CDialogCoord::CDialogCoord(const char* title, int* value, bool (*validator)(int), const char* message, QWidget* parent)
    : CDialogNumberTemplate(title, parent), value_(value), validator_(validator), message_(message ? message : "") {
  std::string shown;
  edit->setText(QString::fromStdString(format_length(shown, *value_)));
}

void CDialogCoord::accept() {
  accept_checked([this](DATA_EXCHANGE& dx) {
    // The check comes before the store and reads the text into 64 bits itself; parse_length() then
    // reads the same text again for the value to keep.
    check_coordinate_text(dx, edit, text, validator_, message_.c_str());
    *value_ = parse_length(text);
  });
}

// This form sets value_ and leaves unit_value_ null, the other does the reverse, and accept()
// stores through whichever is set.
CDialogDim::CDialogDim(const char* title, int* value, QWidget* parent)
    : CDialogNumberTemplate(title, parent), value_(value) {
  std::string shown;
  edit->setText(QString::fromStdString(format_length(shown, *value_)));
}

CDialogDim::CDialogDim(const char* title, UNIT_VALUE* value, QWidget* parent)
    : CDialogNumberTemplate(title, parent), unit_value_(value) {
  std::string shown;
  unit_value_->text(shown);
  edit->setText(QString::fromStdString(shown));
}

void CDialogDim::accept() {
  accept_checked([this](DATA_EXCHANGE& dx) {
    ddx_check_dimension(dx, text);
    if (value_) *value_ = parse_length(text);
    // Builds the value from the typed text instead of a converted length, so the unit the user
    // entered is kept with the number.
    if (unit_value_) *unit_value_ = UNIT_VALUE(text);
  });
}

bool ask_dimension(UNIT_VALUE* value, const char* title) {
  CDialogDim dialog(title, value);
  return dialog.exec() == QDialog::Accepted;
}

CDialogXY::CDialogXY(const char* title, int xy[2], int flags, bool (*validator)(int), void (*init)(CDialogXY*),
                     QWidget* parent)
    : QDialog(dialog_parent(parent)), xy_(xy), flags_(flags), validator_(validator) {
  if (title) setWindowTitle(qtext(title));
  x_edit = new QLineEdit(this);
  y_edit = new QLineEdit(this);
  auto shown = [this](int value, int bit) {
    std::string text;
    // Each number is formatted by its own flag bit: flags of 1 show x as a length in the display
    // unit and y as a plain integer, while 3 shows both as lengths. accept() reads them back by
    // the same bits.
    if (flags_ & bit) format_length(text, value);
    else text = itoa(value);
    return QString::fromStdString(text);
  };
  x_edit->setText(shown(xy_[0], X_COORDINATE));
  y_edit->setText(shown(xy_[1], Y_COORDINATE));
  auto* form = new QFormLayout;
  form->addRow("&X:", x_edit);
  form->addRow("&Y:", y_edit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(ok_cancel_buttons(this));
  // Runs last, so the callback finds the edits and the layout complete and can adapt them.
  if (init) init(this);
}

void CDialogXY::accept() {
  x_text = x_edit->text().toStdString();
  y_text = y_edit->text().toStdString();
  // Both numbers are gathered here and copied to the caller's pair after the whole check has
  // passed, so a bad y does not leave a new x behind.
  int values[2] = {0, 0};
  const bool ok = update_data(this, true, [&](DATA_EXCHANGE& dx) {
    const struct {
      QLineEdit* edit;
      const std::string& text;
      int bit;
    } fields[] = {{x_edit, x_text, X_COORDINATE}, {y_edit, y_text, Y_COORDINATE}};
    for (int i = 0; i < 2; ++i) {
      if (flags_ & fields[i].bit) {
        check_coordinate_text(dx, fields[i].edit, fields[i].text, validator_, nullptr);
        values[i] = parse_length(fields[i].text);
      } else {
        // A plain number is not shown to the validator. In the default rounding mode ties go to
        // the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
        values[i] = static_cast<int>(std::nearbyint(parse_double(fields[i].text)));
      }
    }
  });
  if (!ok) return;
  xy_[0] = values[0];
  xy_[1] = values[1];
  QDialog::accept();
}
