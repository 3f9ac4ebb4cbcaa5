/*
 * Keeps a size and a type for each drill or rout tool 1 to 255, and links each tool to the
 * aperture shapes that use it. register_shape brings a shape and its table entry into agreement
 * and lists the shape; set_size later carries a new size to all listed shapes. The searches pick a
 * tool by size or by lack of use, where use is counted from path_counts and the listed apertures.
 * NC_TOOL carries number, size and type between shapes and table. The table's methods work on the
 * global lists, so they suit the one global table only.
 */
#include "model/nc_tools.h"

#include <strings.h>
#include <cmath>

#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/units.h"
#include "utility/layer_set.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"

NC_TOOL_TABLE nc_tool_table;
// Heads of lists chained through tool_next, indexed by tool number. The lists do not own the
// shapes, so a shape has to be unlinked before its storage goes away.
APERTURE_SHAPE* tool_aperture_lists[256];

namespace {

// The index is the type code, so the order must not change.
const char* const tool_type_names[] = {"Plated", "Non-plated", "Tooling", "Via", "?", "Rout"};

// The default size follows job_metric at the time of the call: a table filled with 40000 no longer
// counts as default once the job is metric.
bool table_is_default() {
  int32_t d = default_tool_size();
  for (int t = 1; t <= 255; ++t)
    if (nc_tool_table.size[t] != static_cast<uint32_t>(d) || nc_tool_table.type[t] != TOOL_UNDEFINED ||
        tool_aperture_lists[t])
      return false;
  return nc_tool_table.size[0] == 0 && nc_tool_table.changed == 0 && !tool_aperture_lists[0];
}

void reset_table() {
  nc_tool_table.reset();
  clear_tool_aperture_lists();
}

// Returns a value only so that a namespace constant can run it at start-up; the list heads are
// zero by then, so the first clearing walks nothing.
bool init_table() {
  reset_table();
  return true;
}
const bool table_ready = init_table();
const bool table_registered = register_process_state("NC tool table", table_is_default, reset_table);

bool valid_tool(int t) { return t >= 1 && t <= 255; }

}  // namespace

int32_t default_tool_size() { return job_metric ? 120000 : 40000; }
int32_t default_rout_tool_size() { return job_metric ? 250000 : 93750; }

const char* tool_type_name(int code) { return code >= 0 && code <= 5 ? tool_type_names[code] : "?"; }

// Case is ignored. Null and unknown names give TOOL_UNDEFINED, so a caller cannot tell a bad name
// from an undefined type.
int tool_type_from_name(const char* name) {
  if (!name) return TOOL_UNDEFINED;
  for (int c = 0; c <= 5; ++c)
    if (c != TOOL_UNDEFINED && strcasecmp(name, tool_type_names[c]) == 0) return c;
  if (strcasecmp(name, "Non_plated") == 0 || strcasecmp(name, "Unplated") == 0) return TOOL_NON_PLATED;
  return TOOL_UNDEFINED;
}

// Touches the table only; reset_table also empties the shape lists.
void NC_TOOL_TABLE::reset() {
  uint32_t d = static_cast<uint32_t>(default_tool_size());
  for (int t = 1; t <= 255; ++t) {
    size[t] = d;
    type[t] = TOOL_UNDEFINED;
  }
  size[0] = 0;
  type[0] = TOOL_UNDEFINED;
  changed = 0;
}

void clear_tool_aperture_lists() {
  for (auto& head : tool_aperture_lists) {
    // Shapes still registered keep no dangling link into a list that is gone.
    for (APERTURE_SHAPE* s = head; s;) {
      APERTURE_SHAPE* next = s->tool_next;
      s->tool_next = nullptr;
      s = next;
    }
    head = nullptr;
  }
}

bool check_tool_number(int n) {
  if (valid_tool(n)) return true;
  show_error_number(157, n);
  return false;
}

// The size comes in as 64 bits so that negative and oversized values are refused before narrowing;
// a refusal changes nothing.
bool NC_TOOL_TABLE::set_size(int tool, int64_t new_size) {
  if (!valid_tool(tool) || new_size < 0 || new_size > DIMENSION_LIMIT) return false;
  if (size[tool] != static_cast<uint32_t>(new_size)) {
    size[tool] = static_cast<uint32_t>(new_size);
    // Only a tool with a path count raises the flag; use by aperture shapes alone does not.
    if (path_counts[tool] != 0) changed = 1;
  }
  // Runs even when the table's size was already right, because a listed shape may still hold
  // another one.
  for (APERTURE_SHAPE* s = tool_aperture_lists[tool]; s; s = s->tool_next) {
    s->first_size = static_cast<int32_t>(new_size);
    s->second_size = tool;
  }
  return true;
}

// Two type codes are instructions, not types, and must be handled before the cast below stores
// them. A size of -1, as from_tool gives for a bad number, fails in set_size and leaves the type
// alone too.
bool NC_TOOL_TABLE::set(const NC_TOOL& t) {
  if (!valid_tool(t.tool)) return false;
  if (!set_size(t.tool, t.size)) return false;
  if (t.type == TOOL_KEEP_TYPE) return true;
  if (t.type == TOOL_PLATED_IF_UNDEFINED) {
    if (type[t.tool] == TOOL_UNDEFINED) type[t.tool] = TOOL_PLATED;
    return true;
  }
  type[t.tool] = static_cast<uint8_t>(t.type);
  return true;
}

// Without round_size, halves go to the even number in the usual rounding mode: 5 * 0.5 gives 2, 3
// * 0.5 also gives 2.
void NC_TOOL_TABLE::scale(double factor, double (*round_size)(int64_t size, double factor)) {
  for (int t = 1; t <= 255; ++t)
    size[t] = static_cast<uint32_t>(round_size ? round_size(size[t], factor) : std::rint(size[t] * factor));
  changed = 1;
}

// Types are ignored, so in a fresh non-metric table 40000 finds tool 1 although it is undefined.
int NC_TOOL_TABLE::find_by_size(int64_t wanted) const {
  for (int t = 1; t <= 255; ++t)
    if (size[t] == wanted) return t;
  return 0;
}

// Two paths plus a listed aperture with 5 pads and 1 trace give 8. A listed aperture that draws
// nothing adds 0, so an unused tool can still have a list.
uint32_t tool_usage_count(int tool) {
  if (!valid_tool(tool)) return 0;
  uint32_t n = path_counts[tool];
  for (const APERTURE_SHAPE* s = tool_aperture_lists[tool]; s; s = s->tool_next) {
    // The shape is the `shape` member of its aperture record.
    const APERTURE* a = aperture_of_shape(s);
    if (a) n += a->pad_count + a->trace_count + a->arc_count;
  }
  return n;
}

bool tool_unused(int tool) { return tool_usage_count(tool) == 0; }

bool NC_TOOL_TABLE::is_free(int tool) const {
  return valid_tool(tool) && type[tool] == TOOL_UNDEFINED && tool_unused(tool);
}

int first_unused_tool(int from) {
  for (int t = from < 1 ? 1 : from; t <= 255; ++t)
    if (tool_unused(t)) return t;
  return 0;
}

int first_free_tool(int from) {
  for (int t = from < 1 ? 1 : from; t <= 255; ++t)
    if (nc_tool_table.is_free(t)) return t;
  return 0;
}

// Prefers a defined tool of exactly this size, then a free one, then any without listed shapes,
// whose size and type may differ. Nothing is stored.
int NC_TOOL_TABLE::find_or_free_tool(int64_t wanted) const {
  for (int t = 1; t <= 255; ++t)
    if (type[t] != TOOL_UNDEFINED && size[t] == wanted) return t;
  if (int t = first_free_tool(1)) return t;
  for (int t = 1; t <= 255; ++t)
    if (!tool_aperture_lists[t]) return t;
  return 0;
}

// A size of 0 becomes the default rout size. force_new reverses the order: an unused tool first,
// an equal size only when none is left. Failure is -1 here, not 0 as in the other searches.
int NC_TOOL_TABLE::tool_for_size(int64_t wanted, bool force_new) {
  if (wanted == 0) wanted = default_rout_tool_size();
  if (!force_new)
    if (int t = find_by_size(wanted)) return t;
  if (int t = first_unused_tool(1)) {
    set({t, static_cast<int32_t>(wanted), TOOL_ROUT});
    return t;
  }
  if (force_new)
    if (int t = find_by_size(wanted)) return t;
  return -1;
}

// An undefined table entry accepts anything; a size of -1 or a type code from TOOL_UNDEFINED up in
// t skips that test.
bool NC_TOOL_TABLE::matches(const NC_TOOL& t) const {
  if (!valid_tool(t.tool)) return false;
  if (type[t.tool] == TOOL_UNDEFINED) return true;
  if (t.size != -1 && !nearly_equal_pct(0.1, size[t.tool], t.size)) return false;
  return t.type >= TOOL_UNDEFINED || t.type == type[t.tool];
}

const char* NC_TOOL_TABLE::type_name(int tool) const {
  return valid_tool(tool) || tool == 0 ? tool_type_name(type[tool]) : "?";
}

// Size flows either way: a non-zero shape size overwrites the table's and reaches the shapes
// already listed, a zero one is filled from the table. With zero, type_code is not used.
void NC_TOOL_TABLE::register_shape(APERTURE_SHAPE* shape, int type_code) {
  int tool = shape->second_size;
  if (!valid_tool(tool)) return;
  if (shape->first_size != 0) set({tool, shape->first_size, static_cast<uint32_t>(type_code)});
  else shape->first_size = static_cast<int32_t>(size[tool]);
  shape->first_word = 0;
  // Only the shapes stored in the aperture table are listed: their addresses live as long as the
  // job. A copy made for editing would leave its dead address in the list.
  if (!aperture_of_shape(shape)) return;
  // Linking the head a second time would point it at itself, and every walk of the list would then
  // run forever.
  for (APERTURE_SHAPE* s = tool_aperture_lists[tool]; s; s = s->tool_next)
    if (s == shape) return;
  shape->tool_next = tool_aperture_lists[tool];
  tool_aperture_lists[tool] = shape;
}

// Searches the list of the shape's present second_size, so call it before giving the shape another
// tool number.
bool NC_TOOL_TABLE::unlink_shape(APERTURE_SHAPE* shape) {
  if (shape->has_own_tool_type() || !aperture_of_shape(shape)) return false;
  int tool = shape->second_size;
  if (!valid_tool(tool)) return false;
  for (APERTURE_SHAPE** link = &tool_aperture_lists[tool]; *link; link = &(*link)->tool_next) {
    if (*link == shape) {
      *link = shape->tool_next;
      shape->tool_next = nullptr;
      return true;
    }
  }
  return false;
}

bool tool_type_compatible(int tool, int t) {
  if (tool == 0 || t >= TOOL_UNDEFINED) return true;
  if (!valid_tool(tool) || nc_tool_table.type[tool] >= TOOL_UNDEFINED) return true;
  return nc_tool_table.type[tool] == t;
}

NC_TOOL NC_TOOL::from_tool(int tool) {
  if (!valid_tool(tool)) return {tool, -1, TOOL_UNDEFINED};
  return {tool, static_cast<int32_t>(nc_tool_table.size[tool]), nc_tool_table.type[tool]};
}

// A shape without its own type takes its size from the table, not from its first_size.
NC_TOOL NC_TOOL::from_shape(const APERTURE_SHAPE& shape) {
  NC_TOOL t;
  t.tool = shape.second_size;
  if (shape.has_own_tool_type()) {
    t.size = shape.first_size;
    t.type = static_cast<uint32_t>(shape.own_tool_type());
  } else if (valid_tool(t.tool)) {
    t.size = static_cast<int32_t>(nc_tool_table.size[t.tool]);
    t.type = nc_tool_table.type[t.tool];
  }
  return t;
}

// Keeps the requested tool when it is undefined or already has this size. If tool 3 is defined
// with 500 and 800 is asked, tool_for_size picks another, and 255 stands in when it finds none.
void NC_TOOL::for_rout(NC_TOOL& out, int tool, int32_t size, bool force_new) {
  out.size = size;
  out.type = TOOL_ROUT;
  out.tool = tool;
  if (valid_tool(tool) && nc_tool_table.type[tool] != TOOL_UNDEFINED &&
      nc_tool_table.size[tool] != static_cast<uint32_t>(size)) {
    int t = nc_tool_table.tool_for_size(size, force_new);
    out.tool = t == -1 ? 255 : t;
  }
}

void NC_TOOL::to_shape(APERTURE_SHAPE& out) const {
  // Replaces the whole shape, so the type word and tool number have to be written afterwards.
  out = APERTURE_SHAPE(SHAPE_NC_TOOL, size);
  out.first_word = type | 0x80;
  out.second_size = tool;
}

// Tool 0, size -1 and type codes from TOOL_UNDEFINED up match anything, so two tools that match a
// third need not match each other.
bool NC_TOOL::matches(const NC_TOOL& o) const {
  if (tool != 0 && o.tool != 0 && tool != o.tool) return false;
  if (size != -1 && o.size != -1 && !nearly_equal_pct(0.1, size, o.size)) return false;
  return type >= TOOL_UNDEFINED || o.type >= TOOL_UNDEFINED || type == o.type;
}

// On failure tool is left at 0, the earlier number lost.
bool NC_TOOL::find_tool_for_size() {
  tool = nc_tool_table.find_or_free_tool(size);
  return tool != 0;
}
