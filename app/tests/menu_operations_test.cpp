/*
 * Builds a small menu tree in memory and checks the menu functions against it: label clean-up,
 * lookup by name, by position and by path, copying, enabling and deleting. Each test makes its own
 * tree, so changes in one do not reach another. Command numbers travel in the data of the actions.
 */
#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include "app/menu_operations.h"

namespace {

QAction* add_command(QMenu* menu, const char* text, int id) {
  QAction* action = menu->addAction(text);
  action->setData(id);
  return action;
}

// File (Open, Save As), Tools (Macro > Run, Options), a second "Help" and the real "&Help".
struct MENU_FIXTURE {
  // Positions in bar: "&File" 0, "&Tools" 1, "Helpers" 2, "&Help" 3. The expected positions below
  // depend on this order.
  QMenu bar;
  QMenu* tools = nullptr;
  QMenu* macro = nullptr;
  MENU_FIXTURE() {
    QMenu* file = bar.addMenu("&File");
    add_command(file, "&Open...\tCtrl+O", 57601);
    add_command(file, "Save &As...", 57604);
    tools = bar.addMenu("&Tools");
    macro = tools->addMenu("&Macro");
    add_command(macro, "&Run", 501);
    tools->addSeparator();
    add_command(tools, "&Options...", 502);
    add_command(&bar, "Helpers", 503);
    bar.addMenu("&Help");
  }
};

TEST(MenuOperations, CleanLabelDropsShortcutTrailingPointsAndAmpersands) {
  const std::pair<const char*, const char*> cases[] = {
      {"&Open...\tCtrl+O", "Open"}, {"Save &As...", "Save As"}, {"&&Both", "Both"}, {"Plain", "Plain"}, {"", ""}};
  for (const auto& [text, label] : cases) EXPECT_EQ(menu_item_label(text).toStdString(), label) << text;
}

TEST(MenuOperations, FindMenuItemIgnoresCaseAndAmpersandsAndTheLowerMatchWins) {
  MENU_FIXTURE menus;
  // "Help" begins both "Helpers" (position 2) and "&Help" (position 3): the lower one is found.
  EXPECT_EQ(find_menu_item(&menus.bar, "Help"), 3);
  EXPECT_EQ(find_menu_item(&menus.bar, "help"), 3);
  EXPECT_EQ(find_menu_item(&menus.bar, "Helpe"), 2);
  EXPECT_EQ(find_menu_item(&menus.bar, "Window"), -1);
  EXPECT_EQ(menu_item_label_of(menus.bar.actions()[0]->menu(), 57604), "Save As");
  // Position 7 is past the four rows: the answer is an empty label.
  EXPECT_EQ(menu_item_label_at(&menus.bar, 7), "");
}

TEST(MenuOperations, PathLookupGivesCommandPopupOrMissing) {
  MENU_FIXTURE menus;
  struct CASE {
    const char* path;
    int id;
    QMenu* menu_after;
  };
  const CASE cases[] = {
      {"File/Open", 57601, &menus.bar},  {"Tools/Macro/Run", 501, &menus.bar}, {"Tools/Macro", 0, menus.macro},
      {"Tools/Missing", -1, &menus.bar}, {"File/Open/Deeper", -1, &menus.bar},
  };
  for (const CASE& c : cases) {
    // Set back for each case, because the lookup moves the pointer when the path ends at a popup:
    // "Tools/Macro" gives 0 and leaves menu at the Macro menu.
    QMenu* menu = &menus.bar;
    EXPECT_EQ(menu_path_lookup(menu, c.path, '/'), c.id) << c.path;
    EXPECT_EQ(menu, c.menu_after) << c.path;
  }
  // "Nowhere" matches no row and is passed over: the search goes on from Tools and still finds
  // Macro.
  EXPECT_EQ(find_submenu(&menus.bar, {"Tools", "Nowhere", "Macro"}), menus.macro);
  EXPECT_EQ(tools_menu(&menus.bar), menus.tools);
}

TEST(MenuOperations, CopyKeepsStructureAndIdsAndDeleteAndEnableWorkByIdOrLabel) {
  MENU_FIXTURE menus;
  QMenu copy;
  copy_menu_items(&copy, menus.tools, false);
  ASSERT_EQ(copy.actions().size(), 3);
  ASSERT_NE(copy.actions()[0]->menu(), nullptr);
  EXPECT_EQ(copy.actions()[0]->menu()->actions()[0]->data().toInt(), 501);
  EXPECT_TRUE(copy.actions()[1]->isSeparator());
  // The copied text has lost its ampersand but keeps its points.
  EXPECT_EQ(copy.actions()[2]->text(), "Options...");
  EXPECT_EQ(copy.actions()[2]->data().toInt(), 502);

  enable_all_menu_items(&copy, false);
  EXPECT_FALSE(copy.actions()[2]->isEnabled());
  EXPECT_TRUE(copy.actions()[0]->isEnabled()) << "sub-menus are left alone";
  enable_menu_items(&copy, true, {502});
  EXPECT_TRUE(copy.actions()[2]->isEnabled());

  // 999 and "Absent" match nothing and do no harm; what remains is the separator.
  delete_menu_items(&copy, {502, 999});
  delete_menu_items_by_label(&copy, {"Macro", "Absent"});
  ASSERT_EQ(copy.actions().size(), 1);
  EXPECT_TRUE(copy.actions()[0]->isSeparator());
}

}  // namespace
