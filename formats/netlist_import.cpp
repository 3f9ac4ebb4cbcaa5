// The reference-netlist import.

#include "formats/netlist_import.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <tuple>

#include "formats/ipc_netinfo.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/units.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"

int32_t import_first_layer = 1;
uint8_t netlist_import_flags = NETLIST_ADD_FEATURE;

namespace {

constexpr int32_t FIRST_NETLIST_DCODE = 10;

// Apertures found or made once per shape for the whole import.
class NETLIST_APERTURES {
 public:
  // The aperture of a feature: round when it has no height, else a rectangle with its rotation;
  // NO_APERTURE for a feature without size.
  uint32_t feature(const IPC_NET_ITEM& item) {
    if (item.width <= 0) return NO_APERTURE;
    if (item.height <= 0) return shaped({SHAPE_ROUND, item.width, 0, 0.0});
    return shaped({SHAPE_RECT, item.width, item.height, item.rotation});
  }
  uint32_t trace(int32_t width) { return width > 0 ? shaped({SHAPE_ROUND, width, 0, 0.0}) : NO_APERTURE; }
  // The NC-tool aperture of a hole size; the tool table takes a tool of that size.
  uint32_t hole(int32_t size, bool plated) {
    const auto key = std::make_tuple(SHAPE_NC_TOOL, size, plated ? 1 : 0, 0.0);
    if (auto it = found_.find(key); it != found_.end()) return it->second;
    NC_TOOL tool{0, size, plated ? TOOL_PLATED : TOOL_NON_PLATED};
    uint32_t index = NO_APERTURE;
    if (tool.find_tool_for_size() && nc_tool_table.set(tool)) {
      APERTURE_SHAPE shape;
      tool.to_shape(shape);
      index = find_or_make_dcode(shape, 3, FIRST_NETLIST_DCODE, 0, 0, false);
    }
    return found_[key] = index;
  }

 private:
  struct SHAPE_KEY {
    uint8_t type;
    int32_t first;
    int32_t second;
    double rotation;
  };
  uint32_t shaped(SHAPE_KEY k) {
    if (k.type == SHAPE_RECT) {
      // A rectangle turned by a multiple of 90 degrees is the unturned one with its sides swapped
      // or kept: the form the CAD data of the board under test has.
      k.rotation = std::fmod(k.rotation, 180.0);
      if (k.rotation < 0) k.rotation += 180.0;
      if (k.rotation == 90.0) {
        std::swap(k.first, k.second);
        k.rotation = 0.0;
      }
    }
    const auto key = std::make_tuple(k.type, k.first, k.second, k.rotation);
    if (auto it = found_.find(key); it != found_.end()) return it->second;
    APERTURE_SHAPE shape(k.type, k.first);
    shape.second_size = k.second;
    shape.rotation = k.rotation;
    return found_[key] = dcode_of_turned_shape(shape);
  }
  // The D code search compares shapes without their rotation; a pad must keep its own, so a shape
  // found turned otherwise gets a D code of its own.
  static uint32_t dcode_of_turned_shape(const APERTURE_SHAPE& shape) {
    for (DCODE_ITER it; it.next();)
      if (!it.record->equivalence && it.record->shape.rotation == shape.rotation &&
          shapes_equal(it.record->shape, shape, 0.01))
        return it.record->index();
    const int32_t dcode = next_free_dcode(FIRST_NETLIST_DCODE);
    if (dcode == 0 || !set_dcode_shape(dcode, shape)) {
      report_shape_failure("generate", shape);
      return NO_APERTURE;
    }
    return dcode_index(dcode);
  }
  std::map<std::tuple<uint8_t, int32_t, int32_t, double>, uint32_t> found_;
};

struct NETLIST_BUILD {
  uint8_t flags = 0;
  int job_layer[256] = {};  // by access layer; 0 for an access layer not met
  NETLIST_APERTURES apertures;
  int nc_count = 0;
  int added = 0;
};

int32_t net_word_of_item(NETLIST_BUILD& build, const IPC_NET_ITEM& item) {
  bool no_connect = false;
  std::string name = item.net_name;
  if (name.empty()) return NO_NET;
  int32_t net = ipc_net_number(name, no_connect);
  if (no_connect && (build.flags & NETLIST_RENAME_NC)) {
    // Each unconnected pin is a net of its own: the comparison must not join them.
    net = parse_net("N/C-" + std::to_string(++build.nc_count));
  }
  int32_t bits = 0;
  if (item.kind == IPC_ITEM_KIND::FEATURE && !item.midpoint) bits |= NET_FLAG_END_POINT;
  if ((no_connect && !item.midpoint) || net == 0) bits |= NET_FLAG_NO_CONNECTION;
  return net_word_of(net, bits);
}

void tag_current_element(const IPC_NET_ITEM& item, int32_t net_word) {
  *element_net_field(current_element.bucket->type, static_cast<EL_REC*>(current_element.record)) = net_word;
  if (!item.component.empty()) set_component_properties(current_element, item.component, item.pin);
}

void add_flash(NETLIST_BUILD& build, int layer, uint32_t aperture, const IPC_NET_ITEM& item, int32_t net_word) {
  if (aperture == NO_APERTURE || layer == 0) return;
  find_or_create_bucket({2, layer, 1}, EL_PAD, aperture);
  add_pad_record(item.x1, item.y1);
  tag_current_element(item, net_word);
  ++build.added;
}

void add_item(NETLIST_BUILD& build, const IPC_NET_ITEM& item) {
  const int32_t net_word = net_word_of_item(build, item);
  const int layer = build.job_layer[item.layer];
  if (item.kind == IPC_ITEM_KIND::CONDUCTOR) {
    const uint32_t aperture = build.apertures.trace(item.width);
    if (aperture == NO_APERTURE || layer == 0) return;
    find_or_create_bucket({2, layer, 1}, EL_TRACE, aperture);
    if (!add_trace_record(item.x1, item.y1, item.x2, item.y2)) return;
    tag_current_element(item, net_word);
    ++build.added;
    return;
  }
  if (item.through && item.hole > 0) {
    add_flash(build, build.job_layer[0], build.apertures.hole(item.hole, item.plated), item, net_word);
    if (build.flags & NETLIST_ADD_FEATURE)
      add_flash(build, build.job_layer[0], build.apertures.feature(item), item, net_word);
    return;
  }
  add_flash(build, layer, build.apertures.feature(item), item, net_word);
}

// The type of the layer of an access layer: the comparison uses outer layers (and the drill layer)
// only when they are typed as such. Access 1 is the primary side; the highest access layer of a
// surface feature (else of any feature) above 1 is the secondary side; the others are inner layers.
uint8_t access_layer_type(int access, int secondary) {
  if (access == 0) return LAYER_TYPE_DRI;
  if (access == 1) return LAYER_TYPE_CPU;
  return access == secondary ? LAYER_TYPE_CPL : LAYER_TYPE_SIG;
}

// One job layer per access layer met, ascending from first_layer; the access-0 layer also when a
// hole is there. False after error 158 when the layers would pass 255.
bool assign_layers(NETLIST_BUILD& build, const IPC_NET_FILE& file, int first_layer, const std::string& path) {
  bool met[256] = {};
  int secondary_surface = 0, secondary_feature = 0;
  for (const IPC_NET_ITEM& item : file.items) {
    met[item.layer] = true;
    if (item.through && item.hole > 0) met[0] = true;
    if (item.kind != IPC_ITEM_KIND::FEATURE || item.layer <= 1) continue;
    secondary_feature = std::max<int>(secondary_feature, item.layer);
    if (!item.through) secondary_surface = std::max<int>(secondary_surface, item.layer);
  }
  const int secondary = secondary_surface ? secondary_surface : secondary_feature;
  int layer = first_layer;
  for (int access = 0; access <= 255; ++access) {
    if (!met[access]) continue;
    if (layer < 1 || layer > MAX_LAYER) {
      show_error_number(158, layer);
      return false;
    }
    build.job_layer[access] = layer++;
  }
  for (int access = 0; access <= 255; ++access) {
    const int l = build.job_layer[access];
    if (l == 0 || layer_has_elements(l)) continue;
    LAYER_ATTR& attr = layer_attrs[l];
    attr.name = std::string(file_name_part(path.c_str())) + " A" + (access < 10 ? "0" : "") + std::to_string(access);
    attr.cfg.bnum = static_cast<uint8_t>(access);
    attr.cfg.type = access_layer_type(access, secondary);
  }
  return true;
}

void reset_netlist_import_values() {
  import_first_layer = 1;
  netlist_import_flags = NETLIST_ADD_FEATURE;
}

const bool registered = register_reset_state("netlist import values", reset_netlist_import_values);

// The import and its status line: how many elements arrived from which layer on.
bool import_netlist_and_report(const std::string& path, int first_layer, uint8_t flags) {
  int added = 0;
  if (!import_reference_netlist(path, first_layer, flags, &added)) return false;
  show_info("%d netlist elements imported from layer %d", added, first_layer);
  return true;
}

}  // namespace

int netlist_first_layer(int current_layer) {
  if (current_layer >= 1 && current_layer <= MAX_LAYER && !layer_has_elements(current_layer)) return current_layer;
  const int highest = std::max(element_dbs[0].highest, element_dbs[1].highest);
  const int n = std::min(highest + 1, MAX_LAYER);
  return n == MAX_LAYER || layer_has_elements(n + 1) ? n : n + 1;
}

bool import_reference_netlist(const std::string& path, int first_layer, uint8_t flags, int* added) {
  MESSAGE_SCOPE scope;
  IPC_NET_FILE file;
  try {
    if (!read_ipc_net_records(path, file)) return false;
  } catch (const QTR_EXCEPTION& e) {
    if (!e.text.empty()) show_error("%s", e.text.c_str());
    return false;
  }
  // A flash or trace past the coordinate range would be lost by the next save and load: the file is
  // refused before anything changes.
  for (const IPC_NET_ITEM& item : file.items) {
    if (!lPOINT{item.x1, item.y1}.is_in_range() || !lPOINT{item.x2, item.y2}.is_in_range()) {
      show_error_number(60, max_extent_text());
      return false;
    }
  }
  NETLIST_BUILD build;
  build.flags = flags;
  if (!assign_layers(build, file, first_layer, path)) return false;
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = 2;
  try {
    for (const IPC_NET_ITEM& item : file.items) add_item(build, item);
  } catch (const std::bad_alloc&) {
    restore_database_bytes(saved);
    report_database_exception();
    return false;
  }
  restore_database_bytes(saved);
  commit_staging_plain();
  // Swap, Transfer and Replicate offer the first layer after the imported data.
  destination_layer = std::min(highest_used_layer() + 1, MAX_LAYER);
  if (build.added > 0) model_hooks::set_job_modified();
  if (added) *added = build.added;
  return true;
}

bool import_netlist_command(const std::string& path) {
  return import_netlist_and_report(path, import_first_layer, netlist_import_flags);
}

bool import_dropped_netlist(const std::string& path, int current_layer) {
  return import_netlist_and_report(path, netlist_first_layer(current_layer), NETLIST_ADD_FEATURE | NETLIST_RENAME_NC);
}
