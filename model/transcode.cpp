#include "model/transcode.h"

#include <algorithm>
#include <memory>

#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

TRANSCODE_COUNTS transcode_counts;

namespace {

// Shapes count as the same aperture within this percentage.
constexpr double EQUIVALENT_PERCENT = 0.1;
// New D codes of transcoded apertures are taken from here upward.
constexpr int32_t FIRST_TRANSCODED_DCODE = 100;

std::vector<EQUIV_GROUP*> open_groups;
std::string log_name;
std::string report_name;
// The log opened a report section that the summary closes.
bool log_report_open = false;

void free_groups() {
  for (EQUIV_GROUP* g : open_groups) {
    for (APERTURE* m : g->members) m->equivalence = nullptr;
    delete g;
  }
  open_groups.clear();
}

// The running totals of the last import stay behind by design; open groups or an open log would not.
bool state_is_default() {
  return open_groups.empty() && log_name.empty() && report_name.empty() && !log_report_open &&
         transcode_counts.dcodes == 0 && transcode_counts.tools == 0;
}

void reset_state() {
  free_groups();
  log_name.clear();
  report_name.clear();
  log_report_open = false;
  transcode_counts = TRANSCODE_COUNTS{};
}

const bool registered = register_process_state("transcoding", state_is_default, reset_state);
const bool totals_registered = register_reset_state(
    "transcoding totals", [] { transcode_counts.total_dcodes = transcode_counts.total_tools = 0; });

// A new job forgets the groups (the D-code table has already dropped the records' links).
bool hook_clear() {
  register_clear_callback([] {
    for (EQUIV_GROUP* g : open_groups) delete g;
    open_groups.clear();
  });
  return true;
}
const bool clear_hooked = hook_clear();

void make_master(APERTURE* member) {
  EQUIV_GROUP* g = member->equivalence;
  if (!g) return;
  auto it = std::find(g->members.begin(), g->members.end(), member);
  if (it == g->members.end()) return;
  g->members.erase(it);
  g->members.push_back(member);
}

// The record gives up its D code and shape; it must be unused.
void discard_record(APERTURE* record) {
  leave_equivalence_group(record);
  remove_aperture(record);
}

bool tool_free_for_retarget(int tool) {
  if (!tool_unused(tool)) return false;
  for (const EQUIV_GROUP* g : open_groups)
    for (const APERTURE* m : g->members)
      if (m->used() && m->shape.type == SHAPE_NC_TOOL && m->shape.second_size == tool) return false;
  return true;
}

// The record becomes an aperture of the tool, taking its size from the table.
void retarget_to_tool(APERTURE* record, int tool) {
  APERTURE_SHAPE& s = record->shape;
  s.free_data(SHAPE_NC_TOOL);
  s.first_word = 0;
  s.first_size = 0;
  s.second_size = tool;
  s.rotation = 0;
  nc_tool_table.register_shape(&s, TOOL_PLATED_IF_UNDEFINED);
}

// An NC-tool shape that carries its own size and type, linked to no tool's list: the table is not
// touched until the record is settled.
void set_detached_tool_shape(APERTURE* record, const NC_TOOL& tool) {
  APERTURE_SHAPE& s = record->shape;
  s.free_data(SHAPE_NC_TOOL);
  s.first_size = tool.size;
  s.second_size = tool.tool;
  s.rotation = 0;
  s.set_explicit_tool_type(static_cast<int>(tool.type));
}

}  // namespace

APERTURE* MasterDCode(APERTURE* record) {
  if (!record || !record->equivalence || record->equivalence->members.empty()) return record;
  return record->equivalence->master();
}

const std::vector<EQUIV_GROUP*>& open_equivalence_groups() { return open_groups; }

// ---------------------------------------------------------------------------------------------
// The log

void transcode_begin(const char* name) {
  log_name = name ? name : "";
  transcode_counts = TRANSCODE_COUNTS{};
}

const std::string& transcode_name() { return log_name; }

void transcode_set_report_name(const char* name) {
  if (report_name.empty() && name) report_name = name;
}

void transcode_clear_report_name() { report_name.clear(); }

const std::string& transcode_report_name() { return report_name; }

void transcode_log(int kind, int from, int to) {
  if (from == to) return;
  if (kind == 1) ++transcode_counts.tools;
  else ++transcode_counts.dcodes;
  if (log_name.empty()) return;
  if (!model_hooks::report_is_open()) {
    const std::string title = str_printf("Transcoding '%s'", log_name.c_str());
    model_hooks::open_report(title.c_str(), false, report_name.empty() ? nullptr : report_name.c_str());
    if (!model_hooks::report_is_open()) {
      // No report to be had: stop trying for the rest of the import; the counters still count.
      log_name.clear();
      return;
    }
    log_report_open = true;
  }
  model_hooks::report_renumber_line(kind == 1, from, to);
}

int transcode_summary(bool force, std::string& out) {
  const int count = transcode_counts.dcodes + transcode_counts.tools;
  if (!log_name.empty() || log_report_open) {
    if (!force && (last_error_number != 0 || count == 0)) {
      std::string ignored;
      if (log_report_open) model_hooks::close_report(ignored, nullptr);
    } else {
      std::string text;
      if (transcode_counts.dcodes) text = count_noun_text(transcode_counts.dcodes, "D Code", true);
      if (transcode_counts.tools) {
        if (!text.empty()) text += ", ";
        text += count_noun_text(transcode_counts.tools, "Tool", text.empty());
      }
      if (text.empty()) text = "Nothing";
      text += " transcoded";
      if (log_report_open) model_hooks::close_report(out, text.c_str());
      else out = text;
    }
  }
  log_report_open = false;
  transcode_counts.total_dcodes += transcode_counts.dcodes;
  transcode_counts.total_tools += transcode_counts.tools;
  transcode_counts.dcodes = transcode_counts.tools = 0;
  return count;
}

// ---------------------------------------------------------------------------------------------
// Defining apertures

bool define_current_aperture(const APERTURE_SHAPE& shape, bool allow_equivalents) {
  APERTURE* record = aperture_by_dcode_checked(current_aperture.dcode);
  if (!record) return false;
  APERTURE_SHAPE s(shape);
  s.simplify();
  if (!validate_shape_or_report(s, current_aperture.dcode)) return false;
  APERTURE* use = record;
  if (allow_equivalents) {
    use = equivalent_for_shape(s, record);
    if (!use) return false;
  } else {
    record->set_shape(s);
  }
  current_aperture.index = use->index();
  return true;
}

APERTURE* equivalent_for_shape(const APERTURE_SHAPE& shape, APERTURE* record) {
  if (shape.type == SHAPE_UNDEFINED) return record;
  if (shape.type == SHAPE_NC_TOOL) return find_equivalent_tool_aperture(record, NC_TOOL::from_shape(shape));
  return find_equivalent_aperture(record, shape);
}

APERTURE* find_equivalent_aperture(APERTURE* record, const APERTURE_SHAPE& shape) {
  if (record->shape.type == SHAPE_UNDEFINED) {
    record->set_shape(shape);
    make_master(record);
    return record;
  }
  if (shapes_equal(record->shape, shape, EQUIVALENT_PERCENT)) {
    make_master(record);
    return record;
  }
  if (record->used()) {
    if (EQUIV_GROUP* g = record->equivalence) {
      for (APERTURE* m : g->members) {
        if (m != record && shapes_equal(m->shape, shape, EQUIVALENT_PERCENT)) {
          make_master(m);
          return m;
        }
      }
    }
    APERTURE* member = new_equivalent_record(record);
    if (!member) return nullptr;
    member->set_shape(shape);
    return member;
  }
  // An unused record simply takes the shape; in a group it must also become what new elements use.
  record->set_shape(shape);
  make_master(record);
  return record;
}

APERTURE* find_equivalent_tool_aperture(APERTURE* record, const NC_TOOL& tool) {
  const bool table_agrees = nc_tool_table.matches(tool);
  bool tool_free = false;
  if (!table_agrees) {
    if (EQUIV_GROUP* g = record->equivalence) {
      for (APERTURE* m : g->members) {
        if (m->shape.matches_tool(tool)) {
          make_master(m);
          return m;
        }
      }
    }
    if (!record->used())
      tool_free = (tool.tool >= 1 && tool.tool <= 255 && nc_tool_table.type[tool.tool] == TOOL_UNDEFINED) ||
                  tool_free_for_retarget(tool.tool);
  } else if (!record->shape.matches_tool(tool)) {
    APERTURE_SHAPE s;
    tool.to_shape(s);
    return find_equivalent_aperture(record, s);
  }
  if (table_agrees || tool_free) {
    APERTURE* target = MasterDCode(record);
    nc_tool_table.set(tool);
    retarget_to_tool(target, tool.tool);
    return target;
  }
  APERTURE* use = record;
  if (record->used() || aperture_by_dcode(record->dcode) == record) {
    use = new_equivalent_record(record);
    if (!use) return nullptr;
  }
  set_detached_tool_shape(use, tool);
  make_master(use);
  return use;
}

APERTURE* new_equivalent_record(APERTURE* record) {
  APERTURE* member = new_aperture_record(record->dcode);
  if (!member) return nullptr;
  EQUIV_GROUP* g = record->equivalence;
  if (g) {
    if (aperture_by_dcode(record->dcode) != record) {
      if (g->master() == record) {
        // The master itself is redefined: the group is settled at once and a new one begins.
        if (!resolve_group(g)) {
          remove_aperture(member);
          return nullptr;
        }
      } else if (!resolve_equivalent(record)) {
        remove_aperture(member);
        return nullptr;
      }
      g = record->equivalence;
    }
  }
  if (!g) {
    g = new EQUIV_GROUP;
    g->dcode = record->dcode;
    g->members.push_back(record);
    record->equivalence = g;
    open_groups.push_back(g);
  }
  g->members.push_back(member);
  member->equivalence = g;
  return member;
}

// ---------------------------------------------------------------------------------------------
// Settling

void leave_equivalence_group(APERTURE* member) {
  EQUIV_GROUP* g = member->equivalence;
  if (!g) return;
  g->members.erase(std::remove(g->members.begin(), g->members.end(), member), g->members.end());
  member->equivalence = nullptr;
  if (g->members.empty()) {
    open_groups.erase(std::remove(open_groups.begin(), open_groups.end(), g), open_groups.end());
    delete g;
  }
}

bool resolve_equivalent(APERTURE* member) {
  EQUIV_GROUP* g = member->equivalence;
  if (!g) return true;
  const int32_t original = g->dcode;
  APERTURE* owner = aperture_by_dcode(original);
  if (owner == member) {
    leave_equivalence_group(member);
    return true;
  }
  if (!member->used()) {
    discard_record(member);
    return true;
  }
  const bool tool_change =
      member->shape.type == SHAPE_NC_TOOL && !nc_tool_table.matches(NC_TOOL::from_shape(member->shape));
  int32_t dcode = 0;
  if (owner && owner->used()) {
    DCODE_ITER it;
    while (it.next()) {
      APERTURE* r = it.record;
      if (r != member && !r->equivalence && !r->used() && shapes_equal(r->shape, member->shape, EQUIVALENT_PERCENT)) {
        dcode = r->dcode;
        remove_aperture(r);
        break;
      }
    }
  } else {
    if (owner) discard_record(owner);
    dcode = original;
  }
  if (dcode == 0) {
    dcode = free_or_reusable_dcode(tool_change ? model_hooks::nc_first_new_dcode() : FIRST_TRANSCODED_DCODE);
    if (dcode == 0) {
      show_error_number(7);
      return false;
    }
    // A reusable D code belongs to an unused record, which gives it up.
    if (APERTURE* old = aperture_by_dcode(dcode)) discard_record(old);
  }
  if (tool_change) {
    const int tool = first_unused_tool(1);
    if (tool == 0) {
      show_error_number(55);
      return false;
    }
    const NC_TOOL wanted = NC_TOOL::from_shape(member->shape);
    nc_tool_table.set({tool, wanted.size, wanted.type});
    retarget_to_tool(member, tool);
    insert_dcode_entry(dcode, member);
    transcode_log(1, wanted.tool, tool);
  } else {
    insert_dcode_entry(dcode, member);
    transcode_log(0, original, dcode);
  }
  leave_equivalence_group(member);
  return true;
}

bool resolve_group(EQUIV_GROUP* group) {
  // Each member leaves the group as it is resolved; the last one to leave deletes it.
  while (true) {
    auto it = std::find(open_groups.begin(), open_groups.end(), group);
    if (it == open_groups.end() || group->members.empty()) return true;
    if (!resolve_equivalent(group->members.front())) return false;
  }
}

int finish_equivalences() {
  bool failed = false;
  while (!open_groups.empty() && !failed) failed = !resolve_group(open_groups.front());
  if (failed) {
    // Without a D code of its own a member would be written with its group's D code, so one D code
    // would stand for two shapes: the file's elements go, and with them every member.
    drop_staging();
    while (!open_groups.empty()) {
      EQUIV_GROUP* g = open_groups.front();
      while (!g->members.empty()) {
        APERTURE* m = g->members.front();
        const bool owns_dcode = aperture_by_dcode(g->dcode) == m;
        if (owns_dcode || m->used()) {
          leave_equivalence_group(m);
        } else {
          discard_record(m);
        }
        if (std::find(open_groups.begin(), open_groups.end(), g) == open_groups.end()) break;
      }
    }
    std::string ignored;
    transcode_summary(false, ignored);
    return -1;
  }
  std::string message;
  const int count = transcode_summary(false, message);
  if (!message.empty()) show_info_text(message.c_str());
  return count;
}
