#pragma once
// The command route: a menu, tool-bar or posted command goes to the view, then the document, then
// the main frame, then the application; the first target that has a handler for the id runs it.
// Menus ask the same route for each item's state when they are about to show, the bars at idle; an
// id that no target handles is greyed.

#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct COMMAND_ENTRY {
  int id;
  const char* menu_path;  // pop-up labels separated by '>'; empty for posted-only commands
  const char* label;
};

// Every row of the command table, in menu order.
std::span<const COMMAND_ENTRY> command_table();
// Commands the menus offer in a second place as well, after the table's rows.
std::span<const COMMAND_ENTRY> command_second_places();
const COMMAND_ENTRY* find_command(int id);
// What the status bar's prompt pane shows while the command's menu row is highlighted: its own
// prompt where the program has one, otherwise the row's label without mnemonic and key.
std::string command_prompt(int id);

// What an update rule sets; a handled command starts enabled and unchecked.
struct CMD_UI {
  bool enabled = false;
  bool checkable = false;
  bool checked = false;
  std::string text;     // the item's new text; empty keeps it
  bool visible = true;  // false: a menu leaves the row out (an unused slot of a list)
  void set_check(bool on) {
    checkable = true;
    checked = on;
  }
};

// One target of the route: a table of handlers with their update rules. A target with handlers of
// its own (the document) overrides the two calls.
class COMMAND_TARGET {
 public:
  using HANDLER = std::function<void()>;
  using UPDATE_RULE = std::function<void(CMD_UI&)>;

  virtual ~COMMAND_TARGET() = default;

  // Runs the handler; false when the target has none for the id.
  virtual bool run_command(int id) const;
  // Fills ui by the id's update rule; false when the target has no handler for the id.
  virtual bool update_command(int id, CMD_UI& ui) const;

 protected:
  // A command without an update rule is always enabled.
  void on_command(int id, HANDLER handler, UPDATE_RULE update = {});

 private:
  struct ENTRY {
    HANDLER handler;
    UPDATE_RULE update;
  };
  std::unordered_map<int, ENTRY> handlers_;
};

class COMMAND_ROUTE {
 public:
  // Targets in routing order; null entries (a view not yet made) are skipped.
  void set_targets(std::vector<COMMAND_TARGET*> targets) { targets_ = std::move(targets); }
  // Runs the command through the route; false when no target handles it.
  bool run(int id) const;
  CMD_UI update(int id) const;
  // True when some target has a handler for the id (a greyed handled command counts).
  bool handles(int id) const;

 private:
  std::vector<COMMAND_TARGET*> targets_;
};
