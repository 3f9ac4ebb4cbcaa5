#include "formats/import_options.h"

IMPORT_OPTIONS import_options;
IMPORT_FILE current_import_file;
int32_t import_kind = IMPORT_GERBER;
int32_t import_layer = 0;
int32_t import_polarity = 0;
int32_t import_layer_current = 1;
lPOINT import_start_point;
std::string pending_layer_name;

namespace import_hooks {
namespace {
bool no_start(int, int32_t) { return false; }
bool no_layer() { return false; }
int current_layer() { return import_layer_current; }
}  // namespace
bool (*import_start)(int, int32_t) = no_start;
bool (*prepare_next_layer)() = no_layer;
int (*next_import_layer)() = current_layer;
void reset_all() {
  import_start = no_start;
  prepare_next_layer = no_layer;
  next_import_layer = current_layer;
}
}  // namespace import_hooks
