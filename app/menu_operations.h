#pragma once
// Finding, copying, trimming and enabling menu items by their labels. A clean label is the item's
// text up to a tab, with trailing points and every '&' removed: "&Open...\tCtrl+O" gives "Open".

#include <QString>

#include <initializer_list>

class QAction;
class QMenu;

QString menu_item_label(const QString& text);
// The clean label of the item at the position, or of the command; empty when there is none.
QString menu_item_label_at(const QMenu* menu, int position);
QString menu_item_label_of(const QMenu* menu, int command_id);
// The position of the last item whose clean label begins with label (case ignored); -1 when none.
int find_menu_item(const QMenu* menu, const QString& label);
// Follows each label found into its sub-menu; a label not found leaves the menu where it was.
QMenu* find_submenu(QMenu* menu, std::initializer_list<const char*> labels);
// Walks the path's parts (split at the separator) down from menu: the command id of the item the
// path ends on, 0 with menu set to the sub-menu when it ends on a pop-up, -1 when a part is missing.
int menu_path_lookup(QMenu*& menu, const QString& path, QChar separator);
// Appends copies of every item of source: separators, commands (same id, '&' removed unless kept)
// and sub-menus with their labels.
void copy_menu_items(QMenu* destination, const QMenu* source, bool keep_ampersands);
// Appends (position < 1) or inserts a pop-up holding a copy of source's sub-menu at index, labelled
// label or the item's own text; with index < 0 copies source's items into destination instead.
void copy_submenu(QMenu* destination, int position, const QMenu* source, int index, const QString* label);
void delete_menu_items(QMenu* menu, std::initializer_list<int> command_ids);
void delete_menu_items_by_label(QMenu* menu, std::initializer_list<const char*> labels);
void enable_menu_items(QMenu* menu, bool enable, std::initializer_list<int> command_ids);
// Every command item; separators and sub-menus are left alone.
void enable_all_menu_items(QMenu* menu, bool enable);
QMenu* tools_menu(QMenu* menu);
