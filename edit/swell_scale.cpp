/*
 * Changes the selected elements by a distance or by factors, together with the apertures they use.
 * A DCODE_REMAP first marks who uses each aperture; its remap() then plans and stores the new
 * definitions, which scaling asks for only when its option is on. The walk over the selection has
 * to come after that, because the bucket visitor asks the remap which aperture the records get and
 * hands the answer to the record visitor in a WALK. Amount, factors and centre reach the visitors
 * through global variables, so they must be set before the walk and stay unchanged during it.
 */
#include "edit/swell_scale.h"

#include <cmath>

#include "edit/edit_engine.h"
#include "geometry/polygon_group.h"
#include "geometry/transform.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

SWELL_SCALE_SETTINGS swell_scale_settings;

namespace {

// The first function tells whether the settings still hold their defaults, the second puts them
// back. A new field of SWELL_SCALE_SETTINGS must be added to the comparison by hand, while the
// reset covers it by itself.
const bool settings_registered = register_process_state(
    "swell and scale settings",
    [] {
      const SWELL_SCALE_SETTINGS d;
      const SWELL_SCALE_SETTINGS& s = swell_scale_settings;
      return s.swell_amount == d.swell_amount && s.factor_x == d.factor_x && s.factor_y == d.factor_y &&
             s.range.first == d.range.first && s.range.last == d.range.last && s.scale_location == d.scale_location;
    },
    [] { swell_scale_settings = {}; });

// The old definitions of the apertures about to change, recorded for undo with a flag of their own.
constexpr uint32_t APF_RECORD_FOR_UNDO = 0x400;

// Shape letters F and ? (polygon pseudo-apertures and undefined ones) are never changed.
bool is_fixed_shape(const APERTURE& a) { return a.shape.type == SHAPE_POLYGON || a.shape.type == SHAPE_UNDEFINED; }

const char* verb_word(bool swell) { return swell ? "swell" : "scale"; }

struct MARKING {
  // Refers to the marks_ of the DCODE_REMAP being constructed, so a MARKING must not outlive it.
  std::vector<uint16_t>& marks;
  bool transcode_all;
};

// Adds the marks of one bucket list, going down into blocks and groups. Marks are ORed, so the
// order of the buckets does not matter: a visible selected pad of D10 gives 0x80, and one
// unselected pad of D10 makes it 0xA0, which sends D10 to a new D code instead of changing it in
// place.
void mark_bucket_list(const BUCKET_HEAD* list, MARKING& m, int db, bool layer_visible, bool in_block) {
  for (const EL_BUCKET* b = list ? list->first : nullptr; b; b = b->next) {
    if (b->type == EL_SR_BLOCK || b->type == EL_GROUP) {
      mark_bucket_list(b->block, m, db, layer_visible, in_block || b->type == EL_SR_BLOCK);
      continue;
    }
    // A fixed shape stays at mark 0, so remap() passes over it.
    if (b->type > EL_ARC || b->aperture >= m.marks.size() || is_fixed_shape(apertures[b->aperture])) continue;
    uint16_t& mark = m.marks[b->aperture];
    // Elements inside a step-and-repeat block count as staying behind even when selected, because
    // remap_bucket_visitor skips such blocks. Changing their aperture in place would alter images
    // that the command leaves alone.
    if (in_block || db == 0 || !layer_visible || !b->is_visible()) mark |= DCODE_SHARED;
    else mark |= m.transcode_all ? DCODE_CHANGED | DCODE_SHARED : DCODE_CHANGED;
  }
}

}  // namespace

bool swell_transcode_all() { return settings_block.bit(SB_SWELL_OPTIONS, 0x01); }
void set_swell_transcode_all(bool on) { settings_block.set_bit(SB_SWELL_OPTIONS, 0x01, on); }
bool swell_avoid_rounded_corners() { return settings_block.bit(SB_SWELL_OPTIONS, 0x02); }
void set_swell_avoid_rounded_corners(bool on) { settings_block.set_bit(SB_SWELL_OPTIONS, 0x02, on); }
bool scale_dcodes_too() { return settings_block.bit(SB_TRANSFORM_OPTIONS, 0x02); }
void set_scale_dcodes_too(bool on) { settings_block.set_bit(SB_TRANSFORM_OPTIONS, 0x02, on); }

// The option to transcode everything counts for a swell only; a scale changes an aperture in place
// wherever no staying element shares it.
DCODE_REMAP::DCODE_REMAP(int mode)
    : transcode_all(mode == REMAP_SWELL && swell_transcode_all()),
      swell(mode == REMAP_SWELL),
      uniform(mode != REMAP_SCALE),
      marks_(APERTURE_COUNT + 1, 0) {
  MARKING m{marks_, transcode_all};
  for (int db = 0; db <= 1; ++db)
    for (int layer = 1; layer <= element_dbs[db].highest; ++layer)
      for (const SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
        mark_bucket_list(s, m, db, layer_is_visible(layer), false);
  for (uint32_t index = 0; index < APERTURE_COUNT; ++index) {
    const APERTURE_SHAPE& shape = apertures[index].shape;
    // For an NC tool shape second_size is the tool number. The marks of the D codes naming one
    // tool are merged: if D10 (0x80) and D11 (0x20) both name tool 5, tool 5 gets 0xA0 and
    // plan_tools refuses it.
    if (marks_[index] && shape.type == SHAPE_NC_TOOL && shape.second_size >= 1 && shape.second_size <= 255)
      tool_marks_[shape.second_size] |= marks_[index];
  }
}

// Only fills the list, so a tool refused late in the loop leaves the earlier ones at their old
// sizes.
bool DCODE_REMAP::plan_tools(std::vector<std::pair<int, int64_t>>& sizes) const {
  const SWELL_SCALE_SETTINGS& s = swell_scale_settings;
  for (int tool = 1; tool <= 255; ++tool) {
    const uint16_t m = tool_marks_[tool];
    if (!(m & DCODE_CHANGED)) continue;
    // With transcode_all set a changing tool carries the shared mark as well, so it is refused
    // here too.
    if (m & DCODE_SHARED) {
      show_error_number(108, verb_word(swell), tool, " (T cannot be transcoded)");
      return false;
    }
    const int64_t old_size = nc_tool_table.size[tool];
    // Worked out in 64 bits so that the test below sees the true sum: size 1000 with amount -1200
    // gives -200 and is refused, while a factor of 1.25 gives 1250. A size of exactly 0 passes.
    const int64_t size = swell ? old_size + s.swell_amount : static_cast<int64_t>(std::rint(old_size * s.factor_x));
    if (size < 0 || size > DIMENSION_LIMIT) {
      show_error_number(108, verb_word(swell), tool, "");
      return false;
    }
    sizes.emplace_back(tool, size);
  }
  return true;
}

uint32_t DCODE_REMAP::target_of(uint32_t aperture_index) const {
  // Tests for equality, not for the bit: DCODE_CHANGED alone means the definition changed in
  // place, so the records keep their index. Other marks are looked up by the old D code, and a
  // miss, as for an NC tool, keeps the index too.
  if (aperture_index > APERTURE_COUNT || mark(aperture_index) == DCODE_CHANGED) return aperture_index;
  const auto it = map.find(apertures[aperture_index].dcode);
  return it == map.end() ? aperture_index : it->second;
}

bool DCODE_REMAP::apply(APERTURE& aperture, int32_t dcode) {
  // Works on a copy, so a refused change leaves the aperture as it was.
  APERTURE_SHAPE shape = aperture.shape;
  if (!changed_shape(shape, dcode)) return false;
  aperture.set_shape(shape);
  return true;
}

bool DCODE_REMAP::changed_shape(APERTURE_SHAPE& shape, int32_t dcode) const {
  const SWELL_SCALE_SETTINGS& s = swell_scale_settings;
  const bool done = swell ? swell_aperture(shape, false, s.swell_amount, s.swell_amount, swell_avoid_rounded_corners())
                          : shape.scale(s.factor_x, false);
  if (!done) show_error_number(107, verb_word(swell), dcode);
  return done;
}

bool DCODE_REMAP::remap(int32_t first, int32_t last) {
  // Everything is planned and checked before any definition changes.
  std::vector<uint32_t> in_place;
  std::vector<std::pair<uint32_t, int32_t>> transcoded;  // old index, new D code
  int32_t candidate = first;
  for (uint32_t index = 0; index < APERTURE_COUNT; ++index) {
    const uint16_t m = marks_[index];
    if (!(m & DCODE_CHANGED)) continue;
    APERTURE& a = apertures[index];
    // A tool changes in the tool table, which every D code naming it follows (below).
    if (a.shape.type == SHAPE_NC_TOOL) continue;
    if (!(m & DCODE_SHARED)) {
      in_place.push_back(index);
      continue;
    }
    // The candidate only moves up, so two apertures cannot get the same D code, and new codes
    // follow the order of the aperture table. With the range 200 to 250 and D200 in use, the first
    // shared aperture gets D201 and the next D202, if both are free.
    for (;; ++candidate) {
      if (candidate < first || candidate > last || candidate > DCODE_END_MARKER - 1) {
        show_error_number(63, first, last, a.dcode);
        return false;
      }
      if (candidate == a.dcode) continue;
      // A candidate that already has a record is still free when the record is neither used nor
      // marked; the new shape then replaces its definition.
      if (const APERTURE* existing = aperture_by_dcode(candidate))
        if (existing->used() || marks_[existing->index()] != 0) continue;
      if (!is_valid_dcode(candidate)) continue;
      transcoded.emplace_back(index, candidate);
      break;
    }
    ++candidate;
  }
  std::vector<std::pair<int, int64_t>> tool_sizes;
  if (!plan_tools(tool_sizes)) return false;
  // Every new definition is made before any is stored, so that a refusal changes none.
  std::vector<APERTURE_SHAPE> transcoded_shapes, in_place_shapes;
  for (const auto& [from, to] : transcoded) {
    transcoded_shapes.push_back(apertures[from].shape);
    if (!changed_shape(transcoded_shapes.back(), apertures[from].dcode)) return false;
  }
  for (uint32_t index : in_place) {
    in_place_shapes.push_back(apertures[index].shape);
    if (!changed_shape(in_place_shapes.back(), apertures[index].dcode)) return false;
  }
  // Only now are the new D codes defined.
  std::vector<std::pair<uint32_t, APERTURE_SHAPE>> new_shapes;
  for (size_t i = 0; i < transcoded.size(); ++i) {
    APERTURE* target = aperture_by_dcode_checked(transcoded[i].second);
    if (!target) return false;
    // The new shape goes to the target's index. The old aperture keeps its definition for the
    // elements that stay with it, and the map leads from its D code to the target.
    new_shapes.emplace_back(target->index(), transcoded_shapes[i]);
    map[apertures[transcoded[i].first].dcode] = target->index();
  }
  for (size_t i = 0; i < in_place.size(); ++i) new_shapes.emplace_back(in_place[i], in_place_shapes[i]);
  // The old definitions of whatever changes, reused definitions included, for undo.
  // The D codes of a tool that changes are recorded too: undo puts the tool back with them.
  for (const auto& [index, shape] : new_shapes) apertures[index].flags |= APF_RECORD_FOR_UNDO;
  for (const auto& [tool, size] : tool_sizes)
    for (uint32_t index = 0; index < APERTURE_COUNT; ++index)
      if (apertures[index].shape.type == SHAPE_NC_TOOL && apertures[index].shape.second_size == tool)
        apertures[index].flags |= APF_RECORD_FOR_UNDO;
  // Has to happen before the shapes and sizes are stored below, or the undo record would hold the
  // new definitions.
  if (!new_shapes.empty() || !tool_sizes.empty()) {
    const uint32_t mask = APF_RECORD_FOR_UNDO;
    undo_record_change(6, &mask);
  }
  clear_aperture_flags(APF_RECORD_FOR_UNDO);
  changed = !new_shapes.empty() || !tool_sizes.empty();
  for (const auto& [index, shape] : new_shapes) apertures[index].set_shape(shape);
  for (const auto& [tool, size] : tool_sizes) nc_tool_table.set({tool, static_cast<int32_t>(size), TOOL_KEEP_TYPE});
  return true;
}

namespace {

uint32_t records_in_bucket(const EL_BUCKET* b) {
  uint32_t n = 0;
  for (const EL_REC* r = b->first; r; r = r->next) ++n;
  return n;
}

struct WALK {
  // Null when a scale leaves the apertures alone; the records then keep the aperture of their
  // bucket.
  DCODE_REMAP* remap = nullptr;
  uint32_t aperture = NO_APERTURE;  // the aperture the records of the bucket get
};

// Swell and scale: which buckets are walked and which aperture their records get.
int remap_bucket_visitor(void* arg) {
  auto* w = static_cast<WALK*>(arg);
  const EL_BUCKET* b = engine_state.cursor_bucket;
  if (b->type == EL_SR_BLOCK) return BUCKET_SKIP;
  if (b->type == EL_GROUP) {
    // A text whose aperture changes in place is drawn changed as it is (counted once); any other text
    // has its strokes changed as elements, which ungroups it, so that the image is right.
    if (w->remap && w->remap->swell && w->remap->mark(b->aperture) == DCODE_CHANGED) {
      ++engine_state.processed_count;
      return BUCKET_SKIP;
    }
    return BUCKET_ENTER_GROUP;
  }
  // Holds for types beyond EL_ARC and for a walk without a remap; the last step replaces it for
  // the rest.
  w->aperture = b->aperture;
  if (b->type > EL_ARC) return BUCKET_WALK_RECORDS;
  if (!w->remap) return BUCKET_WALK_RECORDS;
  if (w->remap->swell && is_fixed_shape(apertures[b->aperture])) return BUCKET_SKIP;
  // Only a swell may stop here: a scale still has to move the coordinates, even when the aperture
  // changed in place. The records are counted by hand because the walk does not visit them and
  // swell_report reads processed_count.
  if (w->remap->mark(b->aperture) == DCODE_CHANGED && w->remap->swell) {
    // The definition changed in place: the records need nothing more.
    engine_state.processed_count += records_in_bucket(b);
    return BUCKET_SKIP;
  }
  w->aperture = w->remap->target_of(b->aperture);
  return BUCKET_WALK_RECORDS;
}

// The current polygon's outlines replaced by the groups of the list, as new elements with its net.
void stage_polygons(POLYGROUP_LIST& list, const POLY_REC* polygon) {
  // One polygon may become several. An empty list stages nothing, and the caller's EDIT_DELETE
  // then removes the polygon without a successor.
  while (lPOLYGROUP* g = list.pop_front()) {
    g->net = polygon->group.net;
    add_polygon_element(g, polygon->props);
  }
}

int swell_record_visitor(void* arg) {
  const auto* w = static_cast<const WALK*>(arg);
  const uint8_t type = current_el_handle.type;
  // Left before the undo record is made, since nothing in the element changes.
  if (type == EL_PATH) return EDIT_KEEP;
  undo_record_current(1);
  if (type != EL_POLYGON) {
    current_el_handle.aperture = w->aperture;
    return EDIT_REFILE;
  }
  const auto* polygon = static_cast<const POLY_REC*>(current_element.record);
  POLYGROUP_LIST list;
  // The offset is done on a copy; the record keeps its old outlines until EDIT_DELETE takes it
  // away.
  list.init_from_group_copy(polygon->group);
  list.make_well_formed(true, false, false);
  list.offset(swell_scale_settings.swell_amount, swell_avoid_rounded_corners(), nullptr, true);
  {
    EL_SNAPSHOT saved;
    stage_polygons(list, polygon);
  }
  return EDIT_DELETE;
}

// A point transform is given nothing but the point, so the centre is kept here. scale_selection
// sets it before scaled_box_in_range or the walk uses scale_point.
lPOINT scale_centre;
void scale_point(dPOINT* p) {
  // The centre itself stays put: with centre 1000 and factor 2, x = 1500 becomes (1500 - 1000) * 2
  // + 1000 = 2000.
  p->x = (p->x - scale_centre.x) * swell_scale_settings.factor_x + scale_centre.x;
  p->y = (p->y - scale_centre.y) * swell_scale_settings.factor_y + scale_centre.y;
}

// The point transform of the command, put back when it ends.
class POINT_TRANSFORM_SCOPE {
 public:
  explicit POINT_TRANSFORM_SCOPE(POINT_FN fn) : saved_(current_point_transform()) { set_point_transform(fn); }
  // Being a destructor, it also runs when the remap is refused or the walk fails.
  ~POINT_TRANSFORM_SCOPE() { set_point_transform(saved_); }
  // A copy would put the saved transform back a second time, perhaps over one installed since.
  POINT_TRANSFORM_SCOPE(const POINT_TRANSFORM_SCOPE&) = delete;
  POINT_TRANSFORM_SCOPE& operator=(const POINT_TRANSFORM_SCOPE&) = delete;

 private:
  POINT_FN saved_;
};

int scale_record_visitor(void* arg) {
  const auto* w = static_cast<const WALK*>(arg);
  const uint8_t type = current_el_handle.type;
  EL_REC* rec = static_cast<EL_REC*>(current_element.record);
  // Must stay ahead of the switch, whose cases change the record in place: undo needs the old
  // coordinates.
  undo_record_current(1);
  switch (type) {
    case EL_TRACE: {
      transform_record(type, rec);
      const auto* t = static_cast<const TRACE_REC*>(rec);
      // At a small factor both ends can land on one point; such a trace is dropped, not kept
      // without length.
      if (t->x1 == t->x2 && t->y1 == t->y2) return EDIT_DELETE;
      break;
    }
    case EL_ARC: {
      ARC_WORDS& words = static_cast<ARC_REC*>(rec)->arc;
      lSEG seg = arc_segment(words);
      // An arc must stay what it was: a part arc that turns into a full circle, or the reverse, is
      // deleted below, as is one whose radius falls to 0.
      const bool was_full = seg.is_full_circle();
      seg.transform();
      if (!seg.is_full_circle()) {
        seg.normalize_arc(false);
        // QUAD_REVERSED comes from the stored words, which still hold the old arc until
        // set_arc_words; the other bits come from the normalized segment.
        seg.quadrants = static_cast<uint8_t>((seg.quadrants & ~QUAD_REVERSED) | (words.quadrants & QUAD_REVERSED));
      }
      if (seg.is_full_circle() != was_full || seg.r <= 0) return EDIT_DELETE;
      set_arc_words(words, seg);
      break;
    }
    case EL_POLYGON: {
      auto* polygon = static_cast<POLY_REC*>(rec);
      polygon->group.apply_transform(true);
      // Tested before the repair, so a polygon scaled down to nothing goes without staging
      // anything.
      if (polygon->group.is_degenerate()) return EDIT_DELETE;
      if (swell_scale_settings.factor_x != swell_scale_settings.factor_y) {
        // Different factors can make outlines cross: the polygon is repaired into new ones.
        POLYGROUP_LIST list;
        list.init_from_group_copy(polygon->group);
        list.make_well_formed(true, false, false);
        EL_SNAPSHOT saved;
        stage_polygons(list, polygon);
        return EDIT_DELETE;
      }
      break;
    }
    default: transform_record(type, rec); break;
  }
  if (type <= EL_ARC) current_el_handle.aperture = w->aperture;
  return EDIT_REFILE;
}

// The selection's box through the transform stays within the coordinate range.
bool scaled_box_in_range(const lRECT& box) {
  // Without a box there is nothing that could leave the range.
  if (!box.is_ordered()) return true;
  // The factors are positive and each axis scales by itself, so when the four corners stay in
  // range, the whole box does.
  for (const int32_t x : {box.xmin, box.xmax})
    for (const int32_t y : {box.ymin, box.ymax}) {
      dPOINT p{static_cast<double>(x), static_cast<double>(y)};
      scale_point(&p);
      // Written as a negated comparison so that a NaN is refused too.
      if (!(std::fabs(p.x) <= COORD_LIMIT && std::fabs(p.y) <= COORD_LIMIT)) return false;
    }
  return true;
}

// What both commands do at their end: merge what is staged, with undo, and refresh.
void merge_and_refresh(const DCODE_REMAP& remap) {
  commit_new_elements_quiet(true, false);
  update_highest_layers(0xF);
  // After a refused remap the flag is still false, because remap() sets it only once nothing can
  // fail any more.
  if (remap.changed) model_hooks::job_changed(false, true);
  model_hooks::redraw_if_needed();
}

std::string amount_text(int32_t amount) {
  std::string out;
  return format_length(out, amount);
}

}  // namespace

void swell_report(const DCODE_REMAP& remap, std::string& out, const std::string& amount) {
  const SWELL_SCALE_SETTINGS& s = swell_scale_settings;
  std::string verb;
  // The amount text is read for a swell only; a scale takes its factors from the settings. Factors
  // 2 and 0.5 give "scaled by (2, 0.5)", and 1.5 for both gives "scaled by 1.5".
  if (remap.swell) verb = str_printf("swelled by %s", amount.c_str());
  else if (s.factor_x != s.factor_y)
    verb = str_printf("scaled by %s", str_printf("(%g, %g)", s.factor_x, s.factor_y).c_str());
  else verb = str_printf("scaled by %s", str_printf("%.10g", s.factor_x).c_str());
  std::string text = count_found_text(static_cast<int>(engine_state.processed_count), "element", verb.c_str());
  if (remap.map.empty()) {
    out = text;
    return;
  }
  text += ". " + count_found_text(static_cast<int>(remap.map.size()), "D Code", "transcoded");
  const std::string title = "Transcoded for " + verb;
  model_hooks::open_report(title.c_str(), false, nullptr);
  // Without an open report the D codes are not listed, but the caller still gets the summary.
  if (!model_hooks::report_is_open()) {
    out = text;
    return;
  }
  for (const auto& [old_dcode, index] : remap.map)
    model_hooks::report_renumber_line(false, old_dcode, apertures[index].dcode);
  model_hooks::close_report(out, text.c_str());
}

bool swell_selection(int32_t first, int32_t last) {
  clear_edit_status();
  // An amount of 0 counts as success and returns before the user is asked anything.
  if (swell_scale_settings.swell_amount == 0) return true;
  if (!confirm_ignore_step_repeat()) return false;
  LONG_EDIT_PROGRESS progress("Swell");
  EDIT_SCOPE scope;
  DCODE_REMAP remap(REMAP_SWELL);
  if (!remap.remap(first, last)) {
    merge_and_refresh(remap);
    return false;
  }
  keep_staged_on_failure();
  WALK walk{&remap};
  const bool walked = run_on_selection(remap_bucket_visitor, swell_record_visitor, &walk);
  if (walked) {
    std::string text;
    swell_report(remap, text, amount_text(swell_scale_settings.swell_amount));
    show_info_text(text.c_str());
  }
  merge_and_refresh(remap);
  return walked;
}

bool scale_selection(int32_t first, int32_t last) {
  const SWELL_SCALE_SETTINGS& s = swell_scale_settings;
  if (!confirm_ignore_step_repeat()) return false;
  if (s.factor_x == s.factor_y && s.factor_x == 1.0) {
    show_info_text("Scale by 1.0 is a null operation");
    return true;
  }
  // Written as !(x > 0) so that a NaN is refused along with 0 and negative factors. The message
  // names the Y factor only when X is good.
  if (!(s.factor_x > 0) || !(s.factor_y > 0)) {
    show_error("%g is not a valid scale factor", s.factor_x > 0 ? s.factor_y : s.factor_x);
    return false;
  }
  lRECT box = lRECT::empty();
  element_dbs[1].bbox(box, false, true, true, nullptr);
  switch (s.scale_location) {
    case 0:
      // Added in 64 bits because the sum of two int32 values may not fit: 1500000000 + 1700000000
      // is past 2147483647, yet the middle, 1600000000, fits. Without a box the crosshair serves
      // as centre.
      scale_centre = box.is_ordered() ? lPOINT{static_cast<int32_t>((int64_t{box.xmin} + box.xmax) / 2),
                                               static_cast<int32_t>((int64_t{box.ymin} + box.ymax) / 2)}
                                      : model_hooks::cursor_position();
      break;
    case 1: scale_centre = model_hooks::cursor_position(); break;
    default: scale_centre = {0, 0}; break;
  }
  // Needs scale_centre, and comes before the edit scope and the point transform, so a refusal has
  // nothing to take back.
  if (!scaled_box_in_range(box)) {
    show_error_number(60, str_printf("%d", COORD_LIMIT).c_str());
    return false;
  }
  LONG_EDIT_PROGRESS progress("Scale");
  EDIT_SCOPE scope;
  POINT_TRANSFORM_SCOPE transform(scale_point);
  // Built even when the apertures do not scale: its map then stays empty, so swell_report leaves
  // the D codes out.
  DCODE_REMAP remap(s.factor_x == s.factor_y ? REMAP_UNIFORM_SCALE : REMAP_SCALE);
  const bool scale_dcodes = scale_dcodes_too();
  if (scale_dcodes && !remap.remap(first, last)) {
    merge_and_refresh(remap);
    return false;
  }
  keep_staged_on_failure();
  WALK walk{scale_dcodes ? &remap : nullptr};
  const bool walked = run_on_selection(remap_bucket_visitor, scale_record_visitor, &walk);
  if (walked) {
    std::string text;
    swell_report(remap, text, std::string());
    show_info_text(text.c_str());
  }
  merge_and_refresh(remap);
  return walked;
}
