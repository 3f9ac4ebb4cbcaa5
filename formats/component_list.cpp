// The component list import.

#include "formats/component_list.h"

#include <cmath>
#include <fstream>
#include <list>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include "formats/import_commands.h"
#include "geometry/picker_tree.h"
#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/element_outlines.h"
#include "model/layers.h"
#include "model/walks.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/text_units.h"

namespace {

constexpr uint8_t LAYER_TYPE_OTH = 33;
constexpr int COMPONENT_LAYER_COLOUR = 8;
constexpr int32_t POLYGON_DCODE_HINT = 2000;

struct COMPONENT_REC {
  std::string name;
  std::string type;
  int32_t x = 0, y = 0;
  double rotation = 0;
  lRECT box = lRECT::empty();
  std::string rotation_text;
};

struct COMPONENT_PIN {
  int32_t x = 0, y = 0;
  const COMPONENT_REC* owner = nullptr;
  std::string name;
};

// Both sides: components in file order (a list keeps their addresses for the pins) and their pins.
struct COMPONENT_SIDES {
  std::list<COMPONENT_REC> components[2];
  std::vector<COMPONENT_PIN> pins[2];
};

bool has_type(const COMPONENT_REC& c) { return !c.type.empty() && c.type != "?"; }

// Decimal inches to database units of the job.
bool parse_inches(const std::string& text, int32_t& out) {
  char* end = nullptr;
  const double inches = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(inches)) return false;
  const double db = std::nearbyint(inches * (job_metric ? 2540000.0 : 1000000.0));
  if (std::fabs(db) > 2.0e9) return false;
  out = static_cast<int32_t>(db);
  return true;
}

// The body box's corners turned by the rotation, mirrored for the bottom, at the position.
void body_corners(const COMPONENT_REC& c, bool bottom, dPOINT out[4]) {
  const double a = c.rotation * M_PI / 180.0;
  const double cs = std::cos(a), sn = std::sin(a);
  const double corners[4][2] = {{static_cast<double>(c.box.xmin), static_cast<double>(c.box.ymin)},
                                {static_cast<double>(c.box.xmax), static_cast<double>(c.box.ymin)},
                                {static_cast<double>(c.box.xmax), static_cast<double>(c.box.ymax)},
                                {static_cast<double>(c.box.xmin), static_cast<double>(c.box.ymax)}};
  for (int k = 0; k < 4; ++k) {
    double x = corners[k][0] * cs - corners[k][1] * sn;
    const double y = corners[k][0] * sn + corners[k][1] * cs;
    if (bottom) x = -x;
    out[k] = {std::nearbyint(x + c.x), std::nearbyint(y + c.y)};
  }
}

// The component, its body included, lies within the coordinate range: what lies past it the job
// could not keep through a save and load.
bool component_in_range(const COMPONENT_REC& c, bool bottom) {
  if (!lPOINT{c.x, c.y}.is_in_range()) return false;
  if (!c.box.is_ordered()) return true;
  dPOINT corners[4];
  body_corners(c, bottom, corners);
  for (const dPOINT& p : corners)
    if (!(std::fabs(p.x) <= COORD_LIMIT && std::fabs(p.y) <= COORD_LIMIT)) return false;
  return true;
}

// CMP <skip> TOP|BOT <name> <skip> x y rotation <skip> type [x1 y1 x2 y2]; -1 when the line is
// passed over, else the side.
int parse_component(const std::vector<std::string>& t, COMPONENT_REC& c) {
  if (t.size() < 10) return -1;
  const int side = t[2] == "TOP" ? 0 : t[2] == "BOT" ? 1 : -1;
  if (side < 0) return -1;
  c.name = t[3];
  char* end = nullptr;
  c.rotation = std::strtod(t[7].c_str(), &end);
  if (!parse_inches(t[5], c.x) || !parse_inches(t[6], c.y) || *end != '\0' || !std::isfinite(c.rotation)) return -1;
  c.rotation_text = t[7];
  c.type = t[9];
  if (has_type(c) && t.size() >= 14) {
    int32_t x1, y1, x2, y2;
    if (parse_inches(t[10], x1) && parse_inches(t[11], y1) && parse_inches(t[12], x2) && parse_inches(t[13], y2)) {
      c.box = lRECT::empty();
      c.box.extend(x1, y1);
      c.box.extend(x2, y2);
    }
  }
  return component_in_range(c, side == 1) ? side : -1;
}

// A CMP or PIN line that could not be read, by its line number in the file.
struct BAD_LINE {
  int line = 0;
  const char* reason = "";
};

// The number of components read and the file's text (lines ended by line feeds); false when the
// file cannot be opened.
bool read_component_file(const std::string& path, COMPONENT_SIDES& sides, int& components,
                         std::vector<BAD_LINE>& bad_lines, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  int line_number = 0;
  int pin_side = -1;  // the side of the component whose PIN lines may follow
  components = 0;
  while (std::getline(in, line)) {
    ++line_number;
    text.append(line, 0, line.ends_with('\r') ? line.size() - 1 : line.size()).push_back('\n');
    std::istringstream words(line);
    std::vector<std::string> t;
    for (std::string w; words >> w;) t.push_back(w);
    if (t.empty()) continue;
    if (t[0] == "CMP") {
      COMPONENT_REC c;
      pin_side = parse_component(t, c);
      if (pin_side >= 0) {
        sides.components[pin_side].push_back(std::move(c));
        ++components;
      } else if (t.size() < 10 || (t[2] == "TOP" || t[2] == "BOT")) {
        // Another side is passed over as the converter means it; a line cut short or a number
        // that is not one is damage.
        bad_lines.push_back({line_number, "Bad component line"});
      }
    } else if (t[0] == "PIN" && pin_side >= 0) {
      COMPONENT_PIN p;
      if (t.size() < 5 || !parse_inches(t[3], p.x) || !parse_inches(t[4], p.y)) {
        bad_lines.push_back({line_number, "Bad pin line"});
        continue;
      }
      p.owner = &sides.components[pin_side].back();
      p.name = t[2];
      sides.pins[pin_side].push_back(std::move(p));
    } else {
      pin_side = -1;
    }
  }
  return true;
}

// One message for the lines passed over, each with its number; a damaged file may have many.
void report_bad_lines(const std::string& path, const std::vector<BAD_LINE>& bad_lines) {
  if (bad_lines.empty()) return;
  constexpr size_t SHOWN_BAD_LINES = 10;
  std::string text = "Lines of '" + std::string(file_name_part(path.c_str())) + "' passed over:";
  for (size_t i = 0; i < bad_lines.size() && i < SHOWN_BAD_LINES; ++i)
    text += "\nLine " + std::to_string(bad_lines[i].line) + ": " + bad_lines[i].reason;
  if (bad_lines.size() > SHOWN_BAD_LINES)
    text += "\nand " + std::to_string(bad_lines.size() - SHOWN_BAD_LINES) + " more";
  show_message("%s", text.c_str());
}

struct PIN_MARKING {
  QUAD_TREE<const COMPONENT_PIN*>* pins;
};

bool mark_element(void* arg) {
  const uint8_t type = current_element.bucket->type;
  if (type != EL_PAD && type != EL_POLYGON) return true;
  auto& marking = *static_cast<PIN_MARKING*>(arg);
  const DBP dbp = current_element;
  POLYGROUP_PTR outline(dbp_outline(dbp));
  if (!outline) return true;
  lRECT box;
  bbox_of_polygroups(box, outline.get());
  const COMPONENT_PIN* found = nullptr;
  marking.pins->query(
      marking.pins->root,
      [&](QUAD_TREE<const COMPONENT_PIN*>& t) {
        const COMPONENT_PIN* p = t.current->item.item;
        if (!outline->contains_point(p->x, p->y)) return false;
        found = p;
        return true;
      },
      box);
  current_element = dbp;
  if (!found) return true;
  set_component_properties(dbp, found->owner->name, found->name);
  if (has_type(*found->owner)) set_text_property(dbp, name_table.component_type_id(), found->owner->type);
  return true;
}

void mark_pins(const std::vector<COMPONENT_PIN>& pins, const LAYER_SET& layers) {
  if (pins.empty() || layers.count() == 0) return;
  lRECT bounds = lRECT::empty();
  for (const COMPONENT_PIN& p : pins) bounds.extend(p.x, p.y);
  QUAD_TREE<const COMPONENT_PIN*> tree;
  tree.init(bounds, static_cast<int32_t>(pins.size()));
  for (const COMPONENT_PIN& p : pins) tree.insert_entry({&p, lRECT{p.x, p.y, p.x, p.y}});
  PIN_MARKING marking{&tree};
  walk_layer_set_records(layers, mark_element, &marking);
}

struct PROPERTY_LIST_DELETER {
  void operator()(CUST_PROP* list) const { free_property_list(list); }
};
using PROPERTY_LIST = std::unique_ptr<CUST_PROP, PROPERTY_LIST_DELETER>;

PROPERTY_LIST component_properties(const COMPONENT_REC& c) {
  PROPERTY_LIST list;
  auto push = [&](const NAME* name, const std::string& value) {
    if (!name) return;
    auto* node = new CUST_PROP(name, value);
    node->next = list.release();
    list.reset(node);
  };
  if (has_type(c)) push(name_table.component_type_id(), c.type);
  push(name_table.rotation_id(), c.rotation_text);
  push(name_table.component_name_id(), c.name);
  return list;
}

// The body box turned by the rotation, mirrored for the bottom, at the position; null when the box
// is degenerate.
lPOLYGROUP* body_polygon(const COMPONENT_REC& c, bool bottom) {
  if (c.box.xmin >= c.box.xmax || c.box.ymin >= c.box.ymax) return nullptr;
  dPOINT corners[4];
  body_corners(c, bottom, corners);
  lPOINT points[4];
  for (int k = 0; k < 4; ++k) points[k] = lPOINT(corners[k].x, corners[k].y);
  // Mirroring turns the outline clockwise: walk it the other way round.
  if (bottom) std::swap(points[1], points[3]);
  lPOLY* outline = lPOLY::from_points(points, 4);
  if (!outline) return nullptr;
  return new lPOLYGROUP(outline);
}

// The components of one side on the layer; false when the layer cannot take them.
bool place_components(const std::list<COMPONENT_REC>& components, int layer, bool bottom, uint32_t& polygon_aperture) {
  if (layer > MAX_LAYER || layer_has_elements(layer)) return false;
  LAYER_ATTR& attr = layer_attrs[layer];
  attr.name = bottom ? "BOT_Components" : "TOP_Components";
  attr.cfg.type = LAYER_TYPE_OTH;
  attr.set_colour(COMPONENT_LAYER_COLOUR);
  for (const COMPONENT_REC& c : components) {
    const PROPERTY_LIST props = component_properties(c);
    if (!c.box.is_ordered()) {
      if (polygon_aperture == NO_APERTURE && polygon_dcode(POLYGON_DCODE_HINT, 0, 0))
        polygon_aperture = polygon_aperture_cache[0];
      if (polygon_aperture == NO_APERTURE) continue;
      find_or_create_bucket({2, layer, 1}, EL_PAD, polygon_aperture);
      add_pad_record(c.x, c.y);
    } else {
      lPOLYGROUP* body = body_polygon(c, bottom);
      if (!body) continue;
      find_or_create_bucket({2, layer, 1}, EL_POLYGON, NO_APERTURE);
      add_polygon_record(body);
    }
    *element_properties_field(current_element.bucket->type, static_cast<EL_REC*>(current_element.record)) =
        copy_property_list(props.get());
  }
  return true;
}

}  // namespace

bool import_component_list(const std::string& path, const LAYER_SET copper_layers[2], int last_layer) {
  if (path.empty()) return false;
  COMPONENT_SIDES sides;
  int components = 0;
  std::vector<BAD_LINE> bad_lines;
  std::string text;
  if (!read_component_file(path, sides, components, bad_lines, text)) return false;
  if (components == 0) {
    // Random bytes, a program or an empty file: nothing of it is a component list.
    show_error_number(33, path.c_str());
    return false;
  }
  show_progress("Importing component info");
  const DATABASE_BYTES saved = save_database_bytes();
  try {
    mark_pins(sides.pins[1], copper_layers[1]);
    mark_pins(sides.pins[0], copper_layers[0]);
    target_database = 2;
    uint32_t polygon_aperture = NO_APERTURE;
    int layer = last_layer;
    for (int side = 0; side < 2; ++side) {
      if (sides.components[side].empty()) continue;
      if (!place_components(sides.components[side], ++layer, side == 1, polygon_aperture)) break;
    }
    restore_database_bytes(saved);
    commit_staging_plain();
  } catch (const std::bad_alloc&) {
    restore_database_bytes(saved);
    report_database_exception();
    return false;
  }
  report_bad_lines(path, bad_lines);
  // The document keeps what was read for View > Info > Components Text.
  import_shell_hooks::keep_components_text(text);
  return true;
}
