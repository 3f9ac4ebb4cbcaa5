/*
 * Builds the static command table from the id macros, and walks an ordered list of targets to run
 * a command or ask for its state. Targets fill their handler maps through on_command; the route
 * then asks its targets in turn and stops at the first that answers true. Running, state queries
 * and the test for a handler walk the same list in the same order, so by default the target that
 * sets an item's state is also the one that runs it.
 */
#include "app/command_route.h"

#include <new>
#include <utility>

#include "model/element_db.h"
#include "utility/command_ids.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

// A built-in array: deducing a std::array from this many rows exceeds some compilers' limits.
constexpr COMMAND_ENTRY command_rows[] = {
#define LUMORA_COMMAND_ROW(name, id, path, label) COMMAND_ENTRY{id, path, label},
    LUMORA_COMMANDS(LUMORA_COMMAND_ROW) LUMORA_LAYER_MOVE_COMMANDS(LUMORA_COMMAND_ROW)
        LUMORA_SHELL_LIST_COMMANDS(LUMORA_COMMAND_ROW) LUMORA_VIEW_NAVIGATION_COMMANDS(LUMORA_COMMAND_ROW)
            LUMORA_DOCUMENT_COMMANDS(LUMORA_COMMAND_ROW) LUMORA_DRAW_EDIT_COMMANDS(LUMORA_COMMAND_ROW)
                LUMORA_MODE_ROW_COMMANDS(LUMORA_COMMAND_ROW)
#undef LUMORA_COMMAND_ROW
};

}  // namespace

std::span<const COMMAND_ENTRY> command_table() { return command_rows; }

std::span<const COMMAND_ENTRY> command_second_places() {
  static constexpr COMMAND_ENTRY rows[] = {
      {ID_PAINT_OPTIMIZE_SELECTION, "&Edit>Edit Selection>Paint And Scratch", "Optimize"},
      {ID_VIEW_BLANK_DCODES, "Set&up", "&Blank D Codes..."},
  };
  // The rows are static because the span only points at them and outlives the call.
  return rows;
}

// Sources are tried from the most specific to the most general: the program's own prompts, the
// help texts of the message modes, then the row's label. An id without a table row gives an empty
// string.
std::string command_prompt(int id) {
  struct PROMPT {
    int id;
    const char* text;
  };
  static constexpr PROMPT prompts[] = {
      {32807, "Blank or unblank groups of D Codes"},
      {33820, "Specify D Code to use for inserting elements"},
      {32835, "Transcode selection to a new D Code"},
      {33433, "Replace all pads of shape M with the constituent primitives"},
      {32783, "Tool Codes Setup Table"},
      {33267, "Set Drill import options"},
  };
  for (const PROMPT& prompt : prompts)
    if (prompt.id == id) return prompt.text;
  for (const auto& [mode_id, mode] : {std::pair{ID_SETUP_MESSAGES_BACKGROUND, MESSAGES_BACKGROUND},
                                      {ID_SETUP_MESSAGES_BATCH, MESSAGES_BATCH},
                                      {ID_SETUP_MESSAGES_INTERACTIVE, MESSAGES_INTERACTIVE},
                                      {ID_SETUP_MESSAGES_DETAILED, MESSAGES_DETAILED}})
    if (mode_id == id) return messages_mode_help_text(mode);
  const COMMAND_ENTRY* entry = find_command(id);
  if (!entry) return {};
  std::string text;
  // Copying stops at the tab before the key. A single '&' is dropped and a doubled one yields one
  // '&', so "&Blank D Codes...\tF2" ends as "Blank D Codes" once the dots below are cut.
  for (const char* c = entry->label; *c && *c != '\t'; ++c) {
    if (*c == '&' && c[1] != '&') continue;
    if (*c == '&') ++c;
    text += *c;
  }
  while (text.size() > 3 && text.ends_with("...")) text.resize(text.size() - 3);
  return text;
}

// Searches the main table but not the second places. The first row with the id wins, and the
// pointer stays valid because the table is static.
const COMMAND_ENTRY* find_command(int id) {
  for (const COMMAND_ENTRY& entry : command_rows)
    if (entry.id == id) return &entry;
  return nullptr;
}

// Registering an id again replaces its earlier entry. The handler must hold a callable, since
// run_command calls it unchecked; an empty update rule is fine.
void COMMAND_TARGET::on_command(int id, HANDLER handler, UPDATE_RULE update) {
  handlers_[id] = ENTRY{std::move(handler), std::move(update)};
}

bool COMMAND_TARGET::run_command(int id) const {
  const auto it = handlers_.find(id);
  if (it == handlers_.end()) return false;
  it->second.handler();
  return true;
}

bool COMMAND_TARGET::update_command(int id, CMD_UI& ui) const {
  const auto it = handlers_.find(id);
  if (it == handlers_.end()) return false;
  // Enabled is set before the rule runs, so a rule has to act only when it wants the item greyed
  // or checked.
  ui.enabled = true;
  if (it->second.update) it->second.update(ui);
  return true;
}

bool COMMAND_ROUTE::run(int id) const {
  // A command runs from the event loop, which no exception may cross: one that its own code left
  // uncaught is told here, so a cancel or an error deep in some step never ends the program and
  // takes the unsaved job with it.
  try {
    for (COMMAND_TARGET* target : targets_)
      if (target && target->run_command(id)) return true;
  } catch (const USER_CANCEL_EXCEPTION& e) {
    last_error_number = -1;
    show_error_text(e.message().c_str());
    return true;
  } catch (const QTR_EXCEPTION& e) {
    report_exception(e);
    return true;
  } catch (const std::bad_alloc&) {
    report_database_exception();
    return true;
  }
  return false;
}

// Asks through update_command with a scratch CMD_UI, so the update rule does run here and its
// result is thrown away.
bool COMMAND_ROUTE::handles(int id) const {
  CMD_UI ui;
  for (COMMAND_TARGET* target : targets_)
    if (target && target->update_command(id, ui)) return true;
  return false;
}

// When no target answers, the default CMD_UI comes back with enabled false, which greys the item.
CMD_UI COMMAND_ROUTE::update(int id) const {
  CMD_UI ui;
  for (COMMAND_TARGET* target : targets_)
    if (target && target->update_command(id, ui)) break;
  return ui;
}
