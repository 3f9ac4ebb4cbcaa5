/*
 * Keeps the state an import run shares and supplies the default answers to a reader that is about
 * to add elements. A reader passes an element type and a polarity through the import_start hook;
 * the default behind it turns the polarity into a level parity on import_layer_current and leaves
 * a matching bucket ready. That parity is remembered between calls along with its layer, so a
 * change of layer or a reset starts it again at -1.
 */
#include "formats/import_options.h"

#include "model/el_handle.h"
#include "model/layers.h"
#include "utility/process_state.h"

IMPORT_OPTIONS import_options;
IMPORT_FILE current_import_file;
int32_t import_kind = IMPORT_GERBER;
int32_t import_layer = 0;
int32_t import_polarity = 0;
int32_t import_layer_current = 1;
lPOINT import_start_point;
std::string pending_layer_name;

// Odd stands for dark and even for clear, so a scratch layer swaps them: -1 becomes -2 and -2
// becomes -1.
int32_t polarity_level_on_layer(int layer, int32_t polarity) {
  if (polarity == 0 || layer < 1 || layer > MAX_LAYER || !(layer_attrs[layer].cfg.state & LAYER_SCRATCH))
    return polarity;
  return (polarity & 1) == 0 ? -1 : -2;
}

namespace {

// The level parity of the import layer's current bucket: -1 odd, -2 even.
int32_t polarity_word = -1;
int32_t polarity_layer = 0;

// Everything on the import layer, in the top level of the requested polarity.
bool start_on_import_layer(int element_type, int32_t requested) {
  EL_HANDLE& h = current_el_handle;
  h.type = static_cast<uint8_t>(element_type);
  // A new layer, or one that holds nothing yet, starts on its first level.
  if (polarity_layer != import_layer_current || (requested == 0 && !layer_has_elements(import_layer_current))) {
    polarity_layer = import_layer_current;
    polarity_word = -1;
  }
  requested = polarity_level_on_layer(import_layer_current, requested);
  const bool even = requested != 0 && (requested & 1) == 0;
  const bool current_even = polarity_word != 0 && (polarity_word & 1) == 0;
  // Only parity counts: with the level at -1, a resolved request of -2 switches it and drops the
  // cursor bucket, which would otherwise take elements of the wrong polarity.
  if (requested != 0 && even != current_even) {
    polarity_word = requested;
    current_element.bucket = nullptr;
  }
  const EL_BUCKET* b = current_element.bucket;
  // A matching cursor bucket is reused; polygons match on type alone, whatever the aperture.
  if (b && b->type == element_type && (element_type == EL_POLYGON || b->aperture == h.aperture)) return true;
  drop_current_bucket_if_empty();
  if (!check_layer_number(import_layer_current)) return false;
  h.layer = import_layer_current;
  h.database = target_database;
  h.ordinal = polarity_word;
  return h.target_bucket() != nullptr;
}

// The current layer serves when it holds nothing yet; otherwise the next one.
bool next_layer_if_used() {
  if (!layer_has_elements(import_layer_current)) return true;
  if (import_layer_current >= MAX_LAYER) return false;
  // The new layer starts dark, and the cursor must let go of the old layer's bucket.
  ++import_layer_current;
  polarity_word = -1;
  current_element.bucket = nullptr;
  return true;
}

int current_layer() { return import_layer_current; }

void reset_context() {
  import_options = IMPORT_OPTIONS();
  current_import_file = IMPORT_FILE();
  import_kind = IMPORT_GERBER;
  import_layer = 0;
  import_polarity = 0;
  import_layer_current = 1;
  import_start_point = {};
  pending_layer_name.clear();
  polarity_word = -1;
  polarity_layer = 0;
  import_hooks::reset_all();
}

const bool registered = register_reset_state("import options and context", reset_context);

}  // namespace

namespace import_hooks {

bool (*import_start)(int, int32_t) = start_on_import_layer;
bool (*prepare_next_layer)() = next_layer_if_used;
int (*next_import_layer)() = current_layer;

void reset_all() {
  import_start = start_on_import_layer;
  prepare_next_layer = next_layer_if_used;
  next_import_layer = current_layer;
}

}  // namespace import_hooks
