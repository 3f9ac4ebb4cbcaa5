/*
 * Runs the D code table as a modal dialog, both as a full editor and, when given a title, as a
 * reduced picker with a Cancel button. The grid holds the rows; menu bar, context menu and double
 * clicks turn into command ids that end in run_command, which handles insert and print itself and
 * hands other ids to the shared table commands. Menu states are worked out from the grid just
 * before a popup opens, so nothing has to update them when the selection moves. The chosen D code
 * travels through a caller-owned pointer that is written only on OK.
 */
#include "dialogs/dcode_table_dialog.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "dialogs/dcode_pick_dialogs.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/units.h"
#include "platform/qt/qt_cancel.h"
#include "utility/messages.h"
#include "utility/qt/controls.h"

// Replaceable question for the number of a new D code. The argument carries the proposal in and
// the answer out; false means the insertion is dropped.
std::function<bool(int32_t& dcode, QWidget* parent)> ask_insert_dcode = [](int32_t& dcode, QWidget* parent) {
  CChooseDCode dialog(&dcode, nullptr, false, "", parent);
  return dialog.exec() == QDialog::Accepted;
};

namespace {
// The label part of an item path ("&Edit>&Select>&All" gives "&All").
QString label_of(const char* path) {
  const QString text = QString::fromLatin1(path);
  // Without a '>' lastIndexOf gives -1, so mid(0) returns the whole text; commands placed directly
  // on the menu bar rely on this.
  return text.mid(text.lastIndexOf('>') + 1);
}

// The id is kept in the action's data, where update_popup and the check marks read it back. The
// key is only text after a tab, shown in the shortcut column; no shortcut is registered here. The
// hover handler keeps the prompt pointer, not a copy, so the string must outlive the action.
QAction* add_item(QMenu* menu, int id, const QString& label, const char* prompt, const char* key, QObject* owner,
                  const std::function<void(int)>& run) {
  QAction* action = menu->addAction(key && *key ? label + '\t' + QString::fromLatin1(key) : label);
  action->setData(id);
  action->setStatusTip(QString::fromLatin1(prompt));
  QObject::connect(action, &QAction::triggered, owner, [run, id] { run(id); });
  QObject::connect(action, &QAction::hovered, owner, [prompt] { set_status_pane_text(prompt); });
  return action;
}
}  // namespace

CSetupDCodes::CSetupDCodes(const char* title, int32_t* dcode, QWidget* parent)
    : QDialog(dialog_parent(parent)), grid_(std::make_unique<DC_GRID>(this)), dcode_(dcode) {
  setWindowTitle(title ? QString::fromUtf8(title) : QStringLiteral("D Code Table"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  menu_bar_ = new QMenuBar(this);
  layout->setMenuBar(menu_bar_);
  layout->addWidget(grid_->view(), 1);
  auto* bottom = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(ok);
  if (title) {
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
  }
  bottom->addStretch(1);
  preview_ = new DCODE_IMAGE(grid_.get(), this);
  preview_->setFixedSize(58, 58);
  bottom->addWidget(preview_);
  layout->addLayout(bottom);
  // Set only after preview_ exists, because the callback dereferences it, and before the grid is
  // filled and positioned below.
  grid_->on_preview = [this] { preview_->update(); };
  build_menus(title != nullptr);

  grid_->view()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_->view(), &QWidget::customContextMenuRequested, this, &CSetupDCodes::on_context_menu);
  connect(grid_->view(), &QAbstractItemView::doubleClicked, this, &CSetupDCodes::on_double_click);

  grid_->set_header();
  grid_->fill_all();
  // The rows come in D-code order; the header must say so, or the first refresh sorts them the
  // header's default way round (descending).
  grid_->view()->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  grid_->go_to_dcode(dcode_ ? *dcode_ : 0);
  // Wide enough for every column without a horizontal scroll bar.
  QTableView* view = grid_->view();
  const QMargins margins = layout->contentsMargins();
  const int columns_width = view->horizontalHeader()->length() + 2 * view->frameWidth() +
                            view->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right();
  resize(std::max(520, columns_width), 440);
  // Open tables form a chain: each remembers the one it covers, and the destructor puts that one
  // back.
  previous_table_ = open_dcode_table;
  open_dcode_table = this;
}

CSetupDCodes::~CSetupDCodes() {
  // Restores the covered table only while this one is still the registered table, so a later
  // registration is not overwritten.
  if (open_dcode_table == this) open_dcode_table = previous_table_;
}

// Null for a position out of range and for a popup that was left out, so callers must test the
// result.
QMenu* CSetupDCodes::popup(int position) const {
  return position >= 0 && position < static_cast<int>(popups_.size()) ? popups_[static_cast<size_t>(position)]
                                                                      : nullptr;
}

void CSetupDCodes::build_menus(bool picker) {
  const auto run = [this](int id) { run_command(id); };
  const std::vector<std::string>& names = dcode_table_popups();
  // Left-out popups stay null instead of being removed, so that the DCT_MENU_ constants remain
  // valid indexes in both forms of the dialog. A picker has no Operations popup to insert plain
  // commands before and uses position 5 instead, which must then hold a popup.
  popups_.assign(names.size(), nullptr);
  for (size_t position = 0; position < names.size(); ++position) {
    if (picker && (position == DCT_MENU_OPERATIONS || position == DCT_MENU_CUSTOM)) continue;
    if (position == DCT_MENU_SHAPE) {
      QMenu* shape = build_shape_popup(false, false);
      shape->setTitle(QStringLiteral("&Shape"));
      menu_bar_->addMenu(shape);
      popups_[position] = shape;
      continue;
    }
    if (names[position].empty()) continue;
    QMenu* menu = menu_bar_->addMenu(QString::fromStdString(names[position]));
    popups_[position] = menu;
    const int pos = static_cast<int>(position);
    connect(menu, &QMenu::aboutToShow, this, [this, pos] { update_popup(pos); });
  }
  // Items in menu order; plain commands on the bar between the popups keep their places.
  QAction* before_operations =
      popups_[DCT_MENU_OPERATIONS] ? popups_[DCT_MENU_OPERATIONS]->menuAction() : popups_[5]->menuAction();
  // Keyed by the path so far, so equal submenu names under different popups stay apart. For
  // "&Edit>&Select>&All" the key grows from "&Edit" to "&Edit>&Select", the submenu is made on
  // first use, and "&All" is added to it.
  std::map<std::string, QMenu*> submenus;
  for (const DCODE_TABLE_ITEM& item : dcode_table_items()) {
    const std::string path = item.path;
    const size_t first = path.find('>');
    if (first == std::string::npos) {
      QAction* action = new QAction(label_of(item.path), menu_bar_);
      action->setData(item.id);
      action->setStatusTip(QString::fromLatin1(item.prompt));
      connect(action, &QAction::triggered, this, [this, id = item.id] { run_command(id); });
      menu_bar_->insertAction(before_operations, action);
      continue;
    }
    QMenu* menu = nullptr;
    for (size_t position = 0; position < names.size(); ++position)
      if (names[position] == path.substr(0, first)) menu = popups_[position];
    // Items whose popup was left out, as in a picker, are dropped here.
    if (!menu) continue;
    // Submenus below the popup ("&Select", "By Si&ze").
    size_t start = first + 1;
    std::string key = path.substr(0, first);
    for (size_t next = path.find('>', start); next != std::string::npos; next = path.find('>', start)) {
      key += '>' + path.substr(start, next - start);
      QMenu*& sub = submenus[key];
      if (!sub) sub = menu->addMenu(QString::fromStdString(path.substr(start, next - start)));
      menu = sub;
      start = next + 1;
    }
    if (item.id == 0) menu->addSeparator();
    else add_item(menu, item.id, label_of(item.path), item.prompt, item.key, this, run);
  }
  if (QMenu* custom = popups_[DCT_MENU_CUSTOM])
    for (QAction* action : custom->actions())
      if (action->data().toInt() == ID_DCT_ROUNDED_ENDS_OK) action->setCheckable(true);
}

// The menu bar's copy lives as long as the dialog; a copy shown at the pointer is built anew each
// time and deletes itself.
QMenu* CSetupDCodes::build_shape_popup(bool with_dimensions, bool deletes_itself) {
  auto* menu = new QMenu(this);
  // A popup that deletes itself on close runs its commands once it is done with the click: a
  // command's cancel poll could delete it while it still handles the click.
  const auto run = [this, deletes_itself](int id) {
    if (deletes_itself) post_command(id);
    else run_command(id);
  };
  for (const SHAPE_ITEM& item : shape_items()) {
    QAction* action = add_item(menu, item.id, QString::fromLatin1(item.label), item.prompt, "", this, run);
    action->setCheckable(true);
  }
  if (with_dimensions) {
    menu->addSeparator();
    add_item(menu, ID_DCT_DIMENSIONS, QStringLiteral("D&imensions..."), "Change dimensions of selected D Codes", "",
             this, run);
  }
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    // With no shape item for the shared type the lookup gives null and every shape is unchecked.
    // Dimensions is not checkable and is passed over.
    const uint8_t shared = dcode_menu_state(*grid_).shared_type;
    for (QAction* action : menu->actions()) {
      const SHAPE_ITEM* item = shape_item_of_type(shared);
      if (action->isCheckable()) action->setChecked(item && item->id == action->data().toInt());
    }
  });
  return menu;
}

void CSetupDCodes::update_popup(int position) {
  QMenu* menu = popup(position);
  if (!menu) return;
  const DCODE_MENU_STATE state = dcode_menu_state(*grid_);
  const bool metric = display_unit == UNIT_MM;
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    for (QAction* action : m->actions()) {
      if (action->menu()) {
        walk(action->menu());
        continue;
      }
      const int id = action->data().toInt();
      // Separators carry no data, which reads as 0.
      if (id == 0) continue;
      if (position == DCT_MENU_OPERATIONS) {
        if (id == ID_DCT_ROUND_MIL || id == ID_DCT_ROUND_TENTH) {
          action->setText(QString::fromStdString(round_item_text(id, metric)));
          action->setEnabled(state.round_enabled);
        } else if (id == ID_DCT_PRINT) {
          action->setEnabled(true);
        } else {
          action->setEnabled(state.rows_selected);
        }
      } else if (position == DCT_MENU_CUSTOM) {
        const bool single = id == ID_DCT_DIMENSIONS || id == ID_DCT_CUSTOM_VIEW_PRIMITIVES;
        action->setEnabled(single ? state.custom_single_enabled : state.custom_enabled);
        if (id == ID_DCT_ROUNDED_ENDS_OK) action->setChecked(rounded_ends_ok);
      }
      // Operations that live elsewhere stay greyed until they are registered.
      const bool owned_here = id == ID_DCT_PRINT || id == ID_DCT_ROUNDED_ENDS_OK || id == ID_DCT_DIMENSIONS ||
                              id == ID_DCT_CUSTOM_SUBFIGURES;
      // Runs after the state rules above, so it can only grey an item further, never enable it. An
      // unset has_operation hook counts as no operation registered.
      if ((position == DCT_MENU_OPERATIONS || position == DCT_MENU_CUSTOM) && !owned_here &&
          !(dcode_table_hooks.has_operation && dcode_table_hooks.has_operation(id)))
        action->setEnabled(false);
    }
  };
  walk(menu);
}

void CSetupDCodes::post_command(int id) {
  platform::post_outside_operations(this, [this, id] { run_command(id); });
}

void CSetupDCodes::show_shape_popup(bool with_dimensions) {
  QMenu* menu = build_shape_popup(with_dimensions, true);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // popup() returns at once, so the menu must outlive this call and is deleted on closing. A
  // popup_position of (0, 0) counts as null and means the mouse pointer.
  menu->popup(popup_position.isNull() ? QCursor::pos() : popup_position);
}

void CSetupDCodes::run_command(int id) {
  switch (id) {
    case ID_DCT_INSERT: insert_dcode(); return;
    case ID_DCT_PRINT: grid_->print(); return;
    // The command may have changed the shape on show, so the preview is repainted.
    default: run_dcode_table_command(*grid_, id); preview_->update();
  }
}

void CSetupDCodes::insert_dcode() {
  int32_t dcode = insert_proposal(grid_->dcode_at(grid_->caret_row()));
  // A proposal of 0 ends the insertion before anything is asked.
  if (dcode == 0 || !ask_insert_dcode(dcode, this)) return;
  // The "::" is needed: inside the class the plain name means this method. After a successful
  // insertion the shape is asked for at once.
  if (::insert_dcode(*grid_, dcode)) show_shape_popup(false);
}

void CSetupDCodes::on_double_click(const QModelIndex& index) {
  if (!index.isValid()) return;
  // Column 0 has no double-click action; column 1 offers the shapes, and the columns from 2 on
  // open the dimensions.
  if (index.column() == 1) show_shape_popup(false);
  else if (index.column() >= 2) post_command(ID_DCT_DIMENSIONS);
}

void CSetupDCodes::on_context_menu(const QPoint& point) {
  // Select first: the popup takes its check marks from the grid's state as it opens.
  grid_->select_at_point(point);
  show_shape_popup(true);
}

void CSetupDCodes::accept() {
  // Cancel and Escape go through reject and leave the caller's value untouched.
  if (dcode_) *dcode_ = grid_->dcode_at(grid_->caret_row());
  QDialog::accept();
}

void OnSetupDCodes(QWidget* parent) {
  int32_t dcode = selection_filter.dcode;
  {
    // The inner block destroys the dialog, and so restores open_dcode_table, before the filter is
    // set. If the dialog is closed without OK, the filter is given the D code read at the start.
    CSetupDCodes table(nullptr, &dcode, parent);
    table.exec();
  }
  selection_filter.set_dcode(dcode);
}

// The title must not be null, since it is what selects the picker form. On false, dcode keeps its
// value.
bool pick_dcode(const char* title, int32_t& dcode, QWidget* parent) {
  CSetupDCodes table(title, &dcode, parent);
  return table.exec() == QDialog::Accepted;
}
