#include "app/window_hooks.h"

#include "formats/import_commands.h"
#include "model/model_hooks.h"
#include "utility/hooks.h"
#include "view/qt/view_input.h"
#include "view/transform.h"

void install_window_hooks() {
  // Tool apertures take their D codes from the drill options page, not only once an import has run.
  model_hooks::nc_first_new_dcode = drill_first_new_dcode;
  // With Drag Cursor With Mouse on, the move that a closing menu leaves behind must not carry the
  // crosshair to where the menu was.
  hooks::popup_menu_opening = [] {
    if (view_hooks::drag_cursor_with_mouse()) view_input().ignore_next_move();
  };
}
