/*
 * Works on QMenu trees through two keys: the command id kept in each action's data and the cleaned
 * label of its text. The id searches go through action_of, which takes the first match among the
 * command rows of one menu, while the label searches go through find_menu_item, which takes the
 * last match and also sees sub-menus. The path, copy and delete functions build on these two.
 * Copying recurses between copy_menu_items and copy_submenu until the whole tree is done.
 */
#include "app/menu_operations.h"

#include <QAction>
#include <QMenu>

namespace {

// 0 means that the row carries no id, so 0 is no use as an id to search for.
int command_of(const QAction* action) {
  bool ok = false;
  const int id = action->data().toInt(&ok);
  return ok ? id : 0;
}

// Looks at this one level only; commands inside sub-menus are not found.
QAction* action_of(const QMenu* menu, int command_id) {
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && !action->menu() && command_of(action) == command_id) return action;
  return nullptr;
}

// Takes the text by value because QString::remove changes the string in place.
QString without_ampersands(QString text) { return text.remove('&'); }

}  // namespace

// The tab part must go first, since the trailing points stand before it: "Save &As...\tF12"
// becomes "Save &As...", then "Save &As", then "Save As". Points inside the label stay.
QString menu_item_label(const QString& text) {
  QString label = text.section('\t', 0, 0);
  while (label.endsWith('.')) label.chop(1);
  return without_ampersands(label);
}

QString menu_item_label_at(const QMenu* menu, int position) {
  const QList<QAction*> actions = menu->actions();
  if (position < 0 || position >= actions.size()) return {};
  return menu_item_label(actions[position]->text());
}

QString menu_item_label_of(const QMenu* menu, int command_id) {
  const QAction* action = action_of(menu, command_id);
  return action ? menu_item_label(action->text()) : QString();
}

// The match is by prefix: with "Save" at position 2 and "Save As..." at 3, the label "Save" gives
// 3. The label itself is not cleaned, so one that contains '&' finds nothing. A null menu gives
// -1, which lets callers pass on a failed lookup.
int find_menu_item(const QMenu* menu, const QString& label) {
  if (!menu) return -1;
  const QList<QAction*> actions = menu->actions();
  // From the bottom up: the last of several matching items is the one wanted.
  for (int position = static_cast<int>(actions.size()) - 1; position >= 0; --position)
    if (menu_item_label(actions[position]->text()).startsWith(label, Qt::CaseInsensitive)) return position;
  return -1;
}

QMenu* find_submenu(QMenu* menu, std::initializer_list<const char*> labels) {
  for (const char* label : labels) {
    const int position = find_menu_item(menu, QString::fromUtf8(label));
    if (position < 0) continue;
    // A label that names a command, not a pop-up, is skipped just like a missing one, and the next
    // label is searched in the same menu.
    if (QMenu* sub = menu->actions()[position]->menu()) menu = sub;
  }
  return menu;
}

// The walk uses a local pointer and writes menu only when the whole path ends on a pop-up, so the
// caller's menu is unchanged after -1 or a command id. Empty parts are dropped: with '/' as
// separator, "File//Open/" is walked as File, then Open. An empty path returns 0 with the menu it
// was given.
int menu_path_lookup(QMenu*& menu, const QString& path, QChar separator) {
  QMenu* current = menu;
  const QStringList parts = path.split(separator, Qt::SkipEmptyParts);
  for (int index = 0; index < parts.size(); ++index) {
    const int position = find_menu_item(current, parts[index]);
    if (position < 0) return -1;
    QAction* action = current->actions()[position];
    if (QMenu* sub = action->menu()) {
      current = sub;
      continue;
    }
    // A command ends the path; parts after it name nothing.
    return index + 1 == parts.size() ? command_of(action) : -1;
  }
  menu = current;
  return 0;
}

// Dropping the ampersands applies to the commands of this level only; the contents of sub-menus
// are copied with theirs kept.
void copy_menu_items(QMenu* destination, const QMenu* source, bool keep_ampersands) {
  const QList<QAction*> actions = source->actions();
  for (int index = 0; index < actions.size(); ++index) {
    const QAction* action = actions[index];
    if (action->isSeparator()) destination->addSeparator();
    else if (action->menu()) copy_submenu(destination, 0, source, index, nullptr);
    else {
      QAction* copy = destination->addAction(keep_ampersands ? action->text() : without_ampersands(action->text()));
      // Text and id are all that a copied command takes over. Enabled and check states are not
      // copied, and nothing is connected to its trigger.
      copy->setData(action->data());
    }
  }
}

void copy_submenu(QMenu* destination, int position, const QMenu* source, int index, const QString* label) {
  if (index < 0) {
    copy_menu_items(destination, source, true);
    return;
  }
  const QList<QAction*> actions = source->actions();
  if (index >= actions.size() || !actions[index]->menu()) return;
  // The destination becomes the pop-up's parent, so the copy is destroyed with it.
  auto* popup = new QMenu(label ? *label : actions[index]->text(), destination);
  copy_menu_items(popup, actions[index]->menu(), true);
  const QList<QAction*> existing = destination->actions();
  // The pop-up goes in front of the item now at position: with four items, 1 to 3 insert and 0 or
  // 4 append. No value places it before the first item.
  if (position < 1 || position >= existing.size()) destination->addMenu(popup);
  else destination->insertMenu(existing[position], popup);
}

void delete_menu_items(QMenu* menu, std::initializer_list<int> command_ids) {
  for (int id : command_ids)
    if (QAction* action = action_of(menu, id)) {
      menu->removeAction(action);
      // An action is deleted only when this menu owns it; one that belongs to another object is
      // merely taken out of the menu. Removal comes first, so the menu does not hold the action
      // while it is destroyed.
      if (action->parent() == menu) delete action;
    }
}

// Each label removes one item, the last match, and is searched in the menu as the earlier removals
// left it. For a sub-menu the row goes but the QMenu stays, because its action belongs to the
// sub-menu itself.
void delete_menu_items_by_label(QMenu* menu, std::initializer_list<const char*> labels) {
  for (const char* label : labels) {
    const int position = find_menu_item(menu, QString::fromUtf8(label));
    if (position < 0) continue;
    QAction* action = menu->actions()[position];
    menu->removeAction(action);
    if (action->parent() == menu) delete action;
  }
}

void enable_menu_items(QMenu* menu, bool enable, std::initializer_list<int> command_ids) {
  for (int id : command_ids)
    if (QAction* action = action_of(menu, id)) action->setEnabled(enable);
}

void enable_all_menu_items(QMenu* menu, bool enable) {
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && !action->menu()) action->setEnabled(enable);
}

QMenu* tools_menu(QMenu* menu) { return find_submenu(menu, {"Tools"}); }
