#include "model/selection_filter.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "geometry/intersection_tests.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/routing_path.h"
#include "model/text_block.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

// Test ids of the element-type rows.
namespace {
enum : uint8_t {
  ID_ANY = 0,
  ID_PADS = 1,
  ID_TRACES = 2,
  ID_ARCS = 3,
  ID_POLYGONS = 4,
  ID_ORTHOGONALS = 5,
  ID_VERTICALS = 6,
  ID_HORIZONTALS = 7,
  ID_45_DEGREE = 8,
  ID_NON_ORTHOGONALS = 9,
  ID_SHAPE_FIRST = 10,
  ID_SHAPE_LAST = 22,
  ID_INVALID_POLYGONS = 24,
  ID_TEXT = 25,
  ID_PATHS = 26,
  ID_OPEN_PATHS = 27,
  ID_CLOSED_PATHS = 28,
  ID_NO_LEAD_IN = 29,
  ID_NET_MIDPOINTS = 30,
  ID_NET_ENDPOINTS = 31,
  ID_SCRATCH = 32,
  ID_PAINT = 33,
  ID_PLATED = 34,
  ID_NON_PLATED = 35,
  ID_VIA_HOLES = 36,
};

// The aperture shape type each "Shape" row tests, by id - ID_SHAPE_FIRST.
constexpr uint8_t shape_row_types[] = {SHAPE_ROUND,   SHAPE_SQUARE,  SHAPE_RECT,     SHAPE_OBROUND, SHAPE_ROUNDED_RECT,
                                       SHAPE_DIAMOND, SHAPE_THERMAL, SHAPE_TARGET,   SHAPE_OCTAGON, SHAPE_NC_TOOL,
                                       SHAPE_CUSTOM,  SHAPE_POLYGON, SHAPE_UNDEFINED};
}  // namespace

const ELEMENT_TYPE_ROW element_type_table[ELEMENT_TYPE_ROWS + 1] = {
    {"Any", ID_ANY},
    {"Pads", ID_PADS},
    {"Traces", ID_TRACES},
    {"Arcs", ID_ARCS},
    {"Polygons", ID_POLYGONS},
    {"Text", ID_TEXT},
    {"Routing Paths", ID_PATHS},
    {"Invalid Polygons", ID_INVALID_POLYGONS},
    {"Paint Elements", ID_PAINT},
    {"Scratch Elements", ID_SCRATCH},
    {"Orthogonals", ID_ORTHOGONALS},
    {"Verticals", ID_VERTICALS},
    {"Horizontals", ID_HORIZONTALS},
    {"45-Degree", ID_45_DEGREE},
    {"Non-Orthogonals", ID_NON_ORTHOGONALS},
    {"Shape C", 10},
    {"Shape S", 11},
    {"Shape R", 12},
    {"Shape O", 13},
    {"Shape Q", 14},
    {"Shape D", 15},
    {"Shape H", 16},
    {"Shape T", 17},
    {"Shape E", 18},
    {"Shape N", 19},
    {"Shape M", 20},
    {"Shape F", 21},
    {"Shape ?", 22},
    {"Open Paths", ID_OPEN_PATHS},
    {"Closed Paths", ID_CLOSED_PATHS},
    {"No Lead-In", ID_NO_LEAD_IN},
    {"Net Midpoints", ID_NET_MIDPOINTS},
    {"Net Endpoints", ID_NET_ENDPOINTS},
    {"Plated N", ID_PLATED},
    {"Non-plated N", ID_NON_PLATED},
    {"Via Holes", ID_VIA_HOLES},
    {nullptr, 0},
};

SELECTION_FILTER selection_filter;
TEXT_BLOCK* walk_current_group = nullptr;
lPOINT found_fault_position{NO_POINT_X, 0};
uint16_t shown_point_kinds = 0xFFFF;
INSERTION_TARGETS insertion_targets;

namespace {
bool filter_at_defaults() {
  const SELECTION_FILTER& f = selection_filter;
  return f.layer == 1 && f.dcode == 0 && f.net == -64 && !f.criterion.name && f.criterion.value == 0 &&
         !f.element_props && f.type_row == 0 && f.last_type_row == 0 && f.all_layers == 0 && f.all_nets == 1 &&
         f.all_properties == 1 && f.all_dcodes == 1 && !walk_current_group && shown_point_kinds == 0xFFFF &&
         insertion_targets.with_dcode == 0 && insertion_targets.into_listed_layers == 0 &&
         insertion_targets.dcode == 0 && found_fault_position.x == NO_POINT_X;
}
void reset_filter_state() {
  selection_filter.restore_defaults();
  walk_current_group = nullptr;
  shown_point_kinds = 0xFFFF;
  insertion_targets = INSERTION_TARGETS{};
  found_fault_position = {NO_POINT_X, 0};
}
const bool registered = register_process_state("selection filter", filter_at_defaults, reset_filter_state);
}  // namespace

// ---------------------------------------------------------------------------------------------
// Filter state

void SELECTION_FILTER::reset() {
  criterion.clear();
  free_property_list(element_props);
  element_props = nullptr;
  layer = 1;
  last_type_row = 0;
}

void SELECTION_FILTER::restore_defaults() {
  reset();
  dcode = 0;
  aperture_cache = 0;
  net = -64;
  type_row = 0;
  all_layers = 0;
  all_nets = 1;
  all_properties = 1;
  all_dcodes = 1;
}

bool SELECTION_FILTER::set_layer(int new_layer, bool show) {
  if (new_layer == 0 || new_layer == layer) return false;
  layer = new_layer;
  model_hooks::sync_layer_controls(true);
  if (show) show_layer_status(new_layer);
  return true;
}

void SELECTION_FILTER::set_all_layers(bool flag) {
  if ((all_layers != 0) == flag) return;
  all_layers = flag ? 1 : 0;
  model_hooks::sync_layer_controls(false);
}

void SELECTION_FILTER::set_dcode(int32_t d) {
  if (d == dcode) return;
  dcode = d;
  aperture_cache = dcode_index(d);
  model_hooks::refresh_edit_tool();
}

uint32_t SELECTION_FILTER::aperture_index() {
  if (aperture_cache < NO_APERTURE && aperture_at(aperture_cache).dcode == dcode) return aperture_cache;
  aperture_cache = dcode_index(dcode);
  if (aperture_cache == NO_APERTURE && dcode_count > 0) {
    dcode = lowest_dcode();
    aperture_cache = dcode_index(dcode);
  }
  return aperture_cache;
}

void SELECTION_FILTER::set_net(const int32_t& net_word, bool show_in_bar) {
  net = net_word;
  if (show_in_bar) model_hooks::show_current_net(net_word);
}

void SELECTION_FILTER::set_element_type(int row, bool remember) {
  if (row < 0 || row >= ELEMENT_TYPE_ROWS || row == type_row) return;
  type_row = static_cast<uint8_t>(row);
  if (remember && row != 0) last_type_row = static_cast<uint8_t>(row);
}

void SELECTION_FILTER::set_element_type_id(int id, bool remember) {
  for (int row = 0; element_type_table[row].name; ++row) {
    if (element_type_table[row].id == id) {
      set_element_type(row, remember);
      return;
    }
  }
}

bool SELECTION_FILTER::set_element_type_named(const std::string& text, bool remember) {
  for (int row = 0; element_type_table[row].name; ++row) {
    if (is_prefix_nocase(text.c_str(), element_type_table[row].name)) {
      set_element_type(row, remember);
      return true;
    }
  }
  return false;
}

void SELECTION_FILTER::take_properties(const CUST_PROP* list) {
  free_property_list(element_props);
  element_props = copy_property_list(list);
  if (!list) {
    criterion.clear();
    return;
  }
  if (criterion.has_value())
    for (const CUST_PROP* p = list; p; p = p->next)
      if (p->matches(criterion)) return;
  criterion.name = list->name;
  criterion.value = list->value;
}

void SELECTION_FILTER::take_from_element(const EL_HANDLE& h) {
  if (h.type <= EL_ARC || h.type == EL_GROUP) set_dcode(h.dcode());
  set_net(h.net, true);
  set_layer(h.layer, false);
  take_properties(h.props);
}

bool SELECTION_FILTER::is_unrestricted() const {
  return all_layers && all_dcodes && all_nets && all_properties && type_row == 0;
}

void SELECTION_FILTER::property_text(std::string& out, bool always) const {
  if (criterion.name || always) {
    criterion.value_text(out, false);
  } else if (element_props) {
    element_props->value_text(out, false);
  } else {
    out.assign(1, '?');
  }
}

void SELECTION_FILTER::description(std::string& out) const {
  out.clear();
  auto field = [&out](const std::string& text) {
    if (!out.empty()) out += ", ";
    out += text;
  };
  if (!all_layers) field(str_printf("Only L%d", layer));
  if (!all_dcodes) field(str_printf("Only D%d", dcode));
  if (!all_nets) {
    std::string text;
    net_word_label(text, net, false);
    field(str_printf("Only net %s", text.c_str()));
  }
  if (type_row != 0) field(str_printf("Only %s", element_type_name()));
  if (!all_properties) {
    std::string text;
    property_text(text, true);
    field(str_printf("Only %s", text.c_str()));
  }
}

// ---------------------------------------------------------------------------------------------
// Element and bucket tests

namespace {

bool property_passes(const CUST_PROP& criterion, const CUST_PROP* list) {
  if (criterion.name) {
    if (criterion.is_false_boolean()) {
      for (const CUST_PROP* p = list; p; p = p->next)
        if (p->name == criterion.name) return false;
      return true;
    }
    for (const CUST_PROP* p = list; p; p = p->next)
      if (p->matches(criterion)) return true;
    return false;
  }
  const NAME* wanted = criterion.value_name();
  if (!wanted || wanted->kind == PROP_BOOLEAN) return true;
  for (const CUST_PROP* p = list; p; p = p->next)
    if (p->name == wanted) return true;
  return false;
}

bool trace_is_vertical(const EL_HANDLE& h) { return h.x1 == h.x2; }
bool trace_is_horizontal(const EL_HANDLE& h) { return h.y1 == h.y2; }
bool trace_is_diagonal(const EL_HANDLE& h) {
  return std::llabs(static_cast<int64_t>(h.x2) - h.x1) == std::llabs(static_cast<int64_t>(h.y2) - h.y1);
}
bool trace_is_orthogonal(const EL_HANDLE& h) {
  return trace_is_vertical(h) || trace_is_horizontal(h) || trace_is_diagonal(h);
}

// Whether the handle's aperture is an NC tool, and of which type.
int nc_tool_type_of(const EL_HANDLE& h) {
  if (h.type > EL_ARC) return -1;
  const APERTURE_SHAPE& s = aperture_at(h.aperture).shape;
  return s.type == SHAPE_NC_TOOL ? s.effective_tool_type() : -1;
}

bool polygon_is_invalid(const EL_HANDLE& h) {
  if (h.type != EL_POLYGON || !h.polygon) return false;
  if (!is_self_intersecting(*h.polygon, false)) return false;
  if (!last_intersection_point.is_none()) found_fault_position = last_intersection_point;
  return true;
}

bool type_row_passes(uint8_t id, const EL_HANDLE& h) {
  const bool trace = h.type == EL_TRACE;
  switch (id) {
    case ID_ANY: return true;
    case ID_PADS: return h.type == EL_PAD;
    case ID_TRACES: return trace || h.type == EL_ARC;
    case ID_ARCS: return h.type == EL_ARC;
    case ID_POLYGONS: return h.type == EL_POLYGON;
    case ID_TEXT: return walk_current_group != nullptr;
    case ID_PATHS: return h.type == EL_PATH;
    case ID_INVALID_POLYGONS: return polygon_is_invalid(h);
    // Parity alone: a scratch layer's attribute does not enter.
    case ID_PAINT: return h.ordinal == 0 || (h.ordinal & 1) != 0;
    case ID_SCRATCH: return h.ordinal != 0 && (h.ordinal & 1) == 0;
    case ID_ORTHOGONALS: return trace && trace_is_orthogonal(h);
    case ID_VERTICALS: return trace && trace_is_vertical(h);
    case ID_HORIZONTALS: return trace && trace_is_horizontal(h);
    case ID_45_DEGREE: return trace && trace_is_diagonal(h);
    case ID_NON_ORTHOGONALS: return trace && !trace_is_orthogonal(h);
    case ID_OPEN_PATHS: return h.type == EL_PATH && h.path && h.path->is_open();
    case ID_CLOSED_PATHS: return h.type == EL_PATH && h.path && !h.path->is_open();
    case ID_NO_LEAD_IN: return h.type == EL_PATH && h.path && !h.path->is_open() && h.path->lead.kind == LEAD_NONE;
    case ID_NET_MIDPOINTS: return h.type == EL_PAD && net_of_word(h.net) != NET_NONE && !(h.net & NET_FLAG_END_POINT);
    case ID_NET_ENDPOINTS: return h.type == EL_PAD && net_of_word(h.net) != NET_NONE && (h.net & NET_FLAG_END_POINT);
    case ID_PLATED: {
      int t = nc_tool_type_of(h);
      return t == TOOL_PLATED || t == TOOL_VIA;
    }
    case ID_NON_PLATED: return nc_tool_type_of(h) == TOOL_NON_PLATED;
    case ID_VIA_HOLES: return h.type == EL_PAD && nc_tool_type_of(h) == TOOL_VIA;
    default:
      if (id >= ID_SHAPE_FIRST && id <= ID_SHAPE_LAST)
        return h.type <= EL_ARC && aperture_at(h.aperture).shape.type == shape_row_types[id - ID_SHAPE_FIRST];
      return false;
  }
}

}  // namespace

bool SELECTION_FILTER::accepts(const EL_HANDLE& h) const {
  if (!all_nets) {
    if (net_of_word(net) == NET_SEVERAL) {
      const int32_t flags = net & 0x3F;
      if ((h.net & flags) != flags) return false;
    } else if (net_of_word(h.net) != net_of_word(net)) {
      return false;
    }
  }
  if (!all_properties && criterion.has_value()) {
    const CUST_PROP* list = walk_current_group ? walk_current_group->props : h.props;
    if (!property_passes(criterion, list)) return false;
  }
  return type_row_passes(element_type_table[type_row].id, h);
}

bool SELECTION_FILTER::bucket_passes(uint8_t bucket_type, uint32_t aperture) const {
  if (all_dcodes) return true;
  const bool has_aperture = bucket_type <= EL_ARC || bucket_type == EL_GROUP;
  return has_aperture && aperture == aperture_cache;
}

bool point_kind_shown(int kind) { return kind >= 0 && kind < 16 && (shown_point_kinds >> kind) & 1; }

// ---------------------------------------------------------------------------------------------
// Layer sets and insertion targets

bool layer_is_visible(int layer) {
  return layer >= 1 && layer <= MAX_LAYER && (layer_attrs[layer].cfg.state & LAYER_VISIBLE);
}

LAYER_SET filter_layer_set() {
  if (!selection_filter.all_layers) {
    LAYER_SET set;
    set.set(selection_filter.layer, true);
    return set;
  }
  return LAYER_SET([](int layer) { return layer_visible_with_elements(layer); });
}

LAYER_SET operation_layer_set() {
  if (!selection_filter.all_layers) {
    LAYER_SET set;
    if (layer_is_visible(selection_filter.layer)) set.set(selection_filter.layer, true);
    return set;
  }
  const int top = std::max({selection_filter.layer, element_dbs[0].highest, element_dbs[1].highest});
  return LAYER_SET([top](int layer) { return layer <= top && layer_is_visible(layer); });
}

LAYER_SET insert_layer_set() {
  if (!insertion_targets.into_listed_layers) return operation_layer_set();
  const LAYER_SET listed = insertion_targets.layers;
  return LAYER_SET([&listed](int layer) { return listed.contains(layer) && layer_is_visible(layer); });
}

uint32_t insert_aperture_index() {
  if (!insertion_targets.with_dcode) return selection_filter.aperture_index();
  uint32_t index = dcode_index(insertion_targets.dcode);
  if (index == NO_APERTURE && dcode_count > 0) index = dcode_index(lowest_dcode());
  return index;
}

void set_insert_layers(const char* list) {
  if (!list) {
    insertion_targets.into_listed_layers = 0;
    return;
  }
  insertion_targets.into_listed_layers = 1;
  layer_set_from_text(insertion_targets.layers, list);
  int layer = 0;
  while (insertion_targets.layers.next(layer))
    if (layer >= 1) set_layer_state_bits(layer, true, LAYER_VISIBLE);
  model_hooks::job_changed(true, true);
}

void set_insert_dcode(int32_t d) {
  insertion_targets.with_dcode = d != 0 ? 1 : 0;
  if (d != 0) insertion_targets.dcode = d;
}

std::function<bool(int)> filter_layer_predicate(bool all) {
  if (all) return layer_is_visible;
  const int current = selection_filter.layer;
  return [current](int layer) { return layer == current && layer_is_visible(layer); };
}

// ---------------------------------------------------------------------------------------------
// Typed values

bool select_current_dcode(int32_t d) {
  uint32_t index;
  if (!check_dcode(index, d)) return false;
  selection_filter.set_dcode(d);
  return true;
}

void set_current_net_text(bool parse, std::string& text, bool show_in_bar) {
  if (parse) {
    int32_t number = NET_NONE;
    bool number_given = false;
    int32_t flags = 0;
    std::istringstream tokens(text);
    std::string token;
    while (tokens >> token) {
      // Net numbers stop at 2^25; a longer run of digits is a net name.
      if (is_all_digits(token) && token.size() <= 8 && std::atol(token.c_str()) < 33554432) {
        number = static_cast<int32_t>(std::atol(token.c_str()));
        number_given = true;
      } else if (token == "N/C") {
        flags |= NET_FLAG_NO_CONNECTION;
      } else if (token == "S/C") {
        flags |= NET_FLAG_SHORT;
      } else if (int32_t named; find_net_name(token, named)) {
        number = named;
        number_given = true;
      } else {
        beep_warning();
        show_info(R"(Net '%s' does not exist)", token.c_str());
      }
    }
    const int32_t word = net_word_of(number_given || !flags ? number : NET_SEVERAL, flags);
    selection_filter.set_net(word, show_in_bar);
  }
  net_word_label(text, selection_filter.net, false);
}

void install_selection_filter() {
  model_hooks::bucket_passes_filter = [](uint8_t type, uint32_t aperture) {
    return selection_filter.bucket_passes(type, aperture);
  };
  model_hooks::reset_selection_filter = [] { selection_filter.reset(); };
  model_hooks::set_filter_dcode = [](int32_t d) { selection_filter.set_dcode(d); };
  model_hooks::filter_all_layers = [] { return selection_filter.all_layers != 0; };
  model_hooks::filter_layer = [] { return static_cast<int>(selection_filter.layer); };
  model_hooks::set_filter_layer = [](int layer, bool all) {
    selection_filter.set_layer(layer, false);
    selection_filter.set_all_layers(all);
  };
  model_hooks::filter_accepts = [](const EL_HANDLE& h) { return selection_filter.accepts(h); };
  model_hooks::insertion_layers = [](LAYER_SET& out) { out = insert_layer_set(); };
}

SELECTION_FILTER_OPEN_SCOPE::SELECTION_FILTER_OPEN_SCOPE()
    : all_layers_(selection_filter.all_layers),
      all_dcodes_(selection_filter.all_dcodes),
      all_nets_(selection_filter.all_nets),
      all_properties_(selection_filter.all_properties),
      type_row_(selection_filter.type_row) {
  selection_filter.all_layers = selection_filter.all_dcodes = 1;
  selection_filter.all_nets = selection_filter.all_properties = 1;
  selection_filter.type_row = 0;
}

SELECTION_FILTER_OPEN_SCOPE::~SELECTION_FILTER_OPEN_SCOPE() {
  selection_filter.all_layers = all_layers_;
  selection_filter.all_dcodes = all_dcodes_;
  selection_filter.all_nets = all_nets_;
  selection_filter.all_properties = all_properties_;
  selection_filter.type_row = type_row_;
}
