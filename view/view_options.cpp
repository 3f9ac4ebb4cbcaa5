#include "view/view_options.h"

#include "utility/process_state.h"

VIEW_OPTIONS view_options;

namespace {
bool is_default() {
  const VIEW_OPTIONS fresh;
  return view_options.selection_display_mode == fresh.selection_display_mode &&
         view_options.draw_layer_colors_with_xor == fresh.draw_layer_colors_with_xor &&
         view_options.option_byte == fresh.option_byte;
}
const bool registered = register_process_state("view options", is_default, reset_view_options);
}  // namespace

void reset_view_options() { view_options = VIEW_OPTIONS{}; }
