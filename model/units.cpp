/*
 * Moves a job between the inch and the metric system and keeps the unit globals and length texts
 * in step with it. A switch runs through set_units, which scales trial copies of the apertures,
 * has convert_database check the extent and convert settings and globals, and then scales
 * apertures, tools and elements in that order. The steps share conversion_factor: convert_database
 * sets it, the setting and bucket conversions read it, and set_units puts it back to 1 at the end.
 * Single element records take an explicit factor through ELEMENT_SCALING instead, so other callers
 * can scale them outside a switch. Settings have a second way back, a snapshot that restores the
 * exact values instead of converting them again.
 */
#include "model/units.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geometry/transform.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/job_changes.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/settings_block.h"
#include "model/stroke_text.h"
#include "model/text_block.h"
#include "model/walks.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

// A mil is 0.0254 mm, so at 100,000 units per millimetre a metric job has 2540 units per mil.
double units_per_mil = 1000.0;
// convert_database leaves its factor here when it returns, since rescale_bucket_list still needs
// it; set_units resets it to 1 on success and on failure.
double conversion_factor = 1.0;

namespace {

// How many units switches have converted the settings block's lengths in this process.
uint32_t settings_conversions = 0;
const bool conversions_registered = register_reset_state("settings conversions", [] { settings_conversions = 0; });

// The value is a bare address that is not owned: it must stay valid until it is unregistered. The
// kind alone decides how many bytes are read and written there and as which type, so it must match
// the variable.
struct LENGTH_SETTING {
  LENGTH_KIND kind;
  void* value;
  bool with_data;
};
// The list is a function static, so it is constructed on first use and can take registrations made
// by static initialisers of other source files.
std::vector<LENGTH_SETTING>& length_settings() {
  static std::vector<LENGTH_SETTING> list;
  return list;
}
std::vector<void (*)(double)>& length_lists() {
  static std::vector<void (*)(double)> list;
  return list;
}

// The unit system itself is registered with the text helpers.
bool units_are_default() { return units_per_mil == (job_metric ? 2540.0 : 1000.0) && conversion_factor == 1.0; }
// Both values follow from job_metric as it stands, which is not changed here.
void reset_units() {
  units_per_mil = job_metric ? 2540.0 : 1000.0;
  conversion_factor = 1.0;
}
const bool units_registered = register_process_state("units switch", units_are_default, reset_units);

// Halves round to even under the default rounding mode. The product must fit in 32 bits, as the
// cast does not check it.
int32_t round_scaled(int64_t v) { return static_cast<int32_t>(std::rint(static_cast<double>(v) * conversion_factor)); }

// Every kind except the feed uses conversion_factor, so that must be set before the call; the feed
// has a constant of its own and takes only the direction from to_metric.
void convert_setting(const LENGTH_SETTING& s, bool to_metric) {
  switch (s.kind) {
    case LENGTH_KIND::CORRECTED_INT: scale_with_correction(*static_cast<int32_t*>(s.value)); break;
    case LENGTH_KIND::ROUNDED_INT: {
      auto* v = static_cast<int32_t*>(s.value);
      *v = round_scaled(*v);
      break;
    }
    case LENGTH_KIND::SCALED_DOUBLE: *static_cast<double*>(s.value) *= conversion_factor; break;
    case LENGTH_KIND::DIVIDED_DOUBLE: *static_cast<double*>(s.value) /= conversion_factor; break;
    case LENGTH_KIND::FEED_DOUBLE: {
      auto* v = static_cast<double*>(s.value);
      if (to_metric) *v *= 0.4233333333333333;
      else *v /= 0.4233333333333333;
      break;
    }
    case LENGTH_KIND::POINT: {
      auto* p = static_cast<int32_t*>(s.value);
      p[0] = round_scaled(p[0]);
      p[1] = round_scaled(p[1]);
      break;
    }
    case LENGTH_KIND::RECT: {
      auto* r = static_cast<int32_t*>(s.value);
      for (int i = 0; i < 4; ++i) r[i] = round_scaled(r[i]);
      // Corners stored in reverse order come out ordered, with the smaller x and y first.
      if (r[0] > r[2]) std::swap(r[0], r[2]);
      if (r[1] > r[3]) std::swap(r[1], r[3]);
      break;
    }
  }
}

// Guards of the units switch: busy state and hidden overlays for its duration.
class SWITCH_SCOPE {
 public:
  SWITCH_SCOPE() {
    model_hooks::begin_busy(1);
    model_hooks::hide_overlays();
  }
  ~SWITCH_SCOPE() {
    model_hooks::show_overlays();
    model_hooks::end_busy();
  }
  SWITCH_SCOPE(const SWITCH_SCOPE&) = delete;
  SWITCH_SCOPE& operator=(const SWITCH_SCOPE&) = delete;
};

// Both coordinates are tested after scaling by conversion_factor. A value exactly at COORD_LIMIT
// passes here, while scale_in_range refuses it.
bool point_scales_in_range(int32_t x, int32_t y) {
  double sx = x * conversion_factor, sy = y * conversion_factor;
  return std::fabs(sx) <= COORD_LIMIT && std::fabs(sy) <= COORD_LIMIT;
}

}  // namespace

// The settings block members the units switch converts (the offset 1432 holds a unit value, a
// double with its own unit, and is left alone).
const SETTINGS_LENGTH_MEMBER settings_length_members[] = {
    {32, LENGTH_KIND::CORRECTED_INT},   {40, LENGTH_KIND::CORRECTED_INT},   {44, LENGTH_KIND::CORRECTED_INT},
    {64, LENGTH_KIND::CORRECTED_INT},   {72, LENGTH_KIND::CORRECTED_INT},   {76, LENGTH_KIND::CORRECTED_INT},
    {96, LENGTH_KIND::CORRECTED_INT},   {108, LENGTH_KIND::CORRECTED_INT},  {184, LENGTH_KIND::CORRECTED_INT},
    {212, LENGTH_KIND::CORRECTED_INT},  {216, LENGTH_KIND::CORRECTED_INT},  {240, LENGTH_KIND::CORRECTED_INT},
    {532, LENGTH_KIND::CORRECTED_INT},  {536, LENGTH_KIND::CORRECTED_INT},  {540, LENGTH_KIND::CORRECTED_INT},
    {544, LENGTH_KIND::CORRECTED_INT},  {548, LENGTH_KIND::CORRECTED_INT},  {588, LENGTH_KIND::CORRECTED_INT},
    {620, LENGTH_KIND::CORRECTED_INT},  {768, LENGTH_KIND::CORRECTED_INT},  {772, LENGTH_KIND::CORRECTED_INT},
    {780, LENGTH_KIND::CORRECTED_INT},  {800, LENGTH_KIND::CORRECTED_INT},  {804, LENGTH_KIND::CORRECTED_INT},
    {840, LENGTH_KIND::CORRECTED_INT},  {1112, LENGTH_KIND::CORRECTED_INT}, {1132, LENGTH_KIND::CORRECTED_INT},
    {1140, LENGTH_KIND::CORRECTED_INT}, {1144, LENGTH_KIND::CORRECTED_INT}, {1148, LENGTH_KIND::CORRECTED_INT},
    {1156, LENGTH_KIND::CORRECTED_INT}, {1160, LENGTH_KIND::CORRECTED_INT}, {1192, LENGTH_KIND::CORRECTED_INT},
    {1196, LENGTH_KIND::CORRECTED_INT}, {1216, LENGTH_KIND::CORRECTED_INT}, {1228, LENGTH_KIND::CORRECTED_INT},
    {1240, LENGTH_KIND::CORRECTED_INT}, {1248, LENGTH_KIND::CORRECTED_INT}, {1252, LENGTH_KIND::CORRECTED_INT},
    {132, LENGTH_KIND::CORRECTED_INT},  {136, LENGTH_KIND::CORRECTED_INT},  {140, LENGTH_KIND::CORRECTED_INT},
    {144, LENGTH_KIND::CORRECTED_INT},  {148, LENGTH_KIND::CORRECTED_INT},  {152, LENGTH_KIND::CORRECTED_INT},
    {156, LENGTH_KIND::CORRECTED_INT},  {160, LENGTH_KIND::CORRECTED_INT},  {164, LENGTH_KIND::CORRECTED_INT},
    {168, LENGTH_KIND::CORRECTED_INT},  {636, LENGTH_KIND::CORRECTED_INT},  {640, LENGTH_KIND::CORRECTED_INT},
    {644, LENGTH_KIND::CORRECTED_INT},  {648, LENGTH_KIND::CORRECTED_INT},  {652, LENGTH_KIND::CORRECTED_INT},
    {372, LENGTH_KIND::SCALED_DOUBLE},  {380, LENGTH_KIND::SCALED_DOUBLE},  {88, LENGTH_KIND::POINT},
    {204, LENGTH_KIND::POINT},          {576, LENGTH_KIND::POINT},          {288, LENGTH_KIND::RECT},
    {444, LENGTH_KIND::RECT},
};
const int settings_length_member_count = sizeof settings_length_members / sizeof settings_length_members[0];

// A second registration of the same address is ignored as a whole, so its kind and with_data flag
// do not replace the first ones.
void register_length_setting(LENGTH_KIND kind, void* value, bool with_data) {
  for (const auto& s : length_settings())
    if (s.value == value) return;  // each value is converted once per switch
  length_settings().push_back({kind, value, with_data});
}

// Entries are matched by address alone; an address that was not registered leaves the list
// unchanged.
void unregister_length_setting(void* value) {
  auto& list = length_settings();
  list.erase(std::remove_if(list.begin(), list.end(), [value](const LENGTH_SETTING& s) { return s.value == value; }),
             list.end());
}

void register_length_list(void (*rescale)(double factor)) {
  if (std::find(length_lists().begin(), length_lists().end(), rescale) == length_lists().end())
    length_lists().push_back(rescale);
}

// ---------------------------------------------------------------------------------------------
// Unit state and texts

const char* display_unit_name() {
  return display_unit >= 0 && display_unit <= 3 ? display_unit_names[display_unit] : "";
}

// Both texts describe the same number of database units: 1000 inches at 1,000,000 per inch and
// 10,000 mm at 100,000 per mm are each 1,000,000,000.
const char* max_extent_text() { return job_metric ? "10.0 meters" : "1000.0 inches"; }

int unit_decimals(int unit) { return unit == UNIT_MIL ? 3 : unit == UNIT_MM ? 5 : 6; }

// Units 0 and 1 belong to the inch system, 2 and 3 to the metric one. job_metric is set first
// because the value after it depends on it. display_unit is not touched here; set_units sets it
// separately.
void set_unit_globals(int unit) {
  job_metric = unit >= 2;
  units_per_mil = job_metric ? 2540.0 : 1000.0;
  display_factor = db_units_per(unit);
  display_decimals = unit_decimals(unit);
}

// The first argument is ignored: the factor depends on job_metric and the target only. It must
// therefore be asked for before set_unit_globals changes job_metric, after which the same call
// gives 1. Towards metric, an inch goes from 1,000,000 units to 2,540,000, hence 2.54.
double db_unit_factor(bool, bool target_metric) {
  if (target_metric == job_metric) return 1.0;
  return target_metric ? 2.54 : 0.39370078740157477;
}

// The results are unrounded: in an inch job shown in mils, 2500 units give 2.5.
void to_display_units(double out[2], int32_t x, int32_t y) {
  out[0] = x / display_factor;
  out[1] = y / display_factor;
}

std::string length_text(int64_t value) {
  std::string out;
  return format_length(out, value);
}

// 0x7FFFFFFF also stands for a result outside the 32-bit range, so a caller cannot tell that from
// a missing unit.
int32_t unit_value_to_db(const UNIT_VALUE& v) {
  if (v.unit == -1) return 0x7FFFFFFF;
  double d = std::rint(v.value * db_units_per(v.unit));
  // Written as a negated test so that a NaN, for which both comparisons are false, is refused as
  // well.
  if (!(d >= INT32_MIN && d <= INT32_MAX)) return 0x7FFFFFFF;
  return static_cast<int32_t>(d);
}

// ---------------------------------------------------------------------------------------------
// Conversion

void scale_point_by_factor(double& x, double& y) {
  x *= conversion_factor;
  y *= conversion_factor;
}

// Rounds the magnitude and then moves a last digit of 9 or 1 to the neighbouring multiple of ten,
// which hides the rounding noise of a round length. A metric 5000 gives 1968.5, rounds to 1969 and
// becomes 1970. Results up to 100 keep their rounded value, because one unit would be too large a
// share of them. The sign is put back last, so a length and its negative convert alike.
void scale_with_correction(int32_t& value) {
  // Widened before negating, since the magnitude of INT32_MIN does not fit in 32 bits.
  int64_t mag = value < 0 ? -static_cast<int64_t>(value) : value;
  auto v = static_cast<int64_t>(std::rint(static_cast<double>(mag) * conversion_factor));
  if (v > 100) {
    if (v % 10 == 9) ++v;
    else if (v % 10 == 1) --v;
  }
  value = static_cast<int32_t>(value < 0 ? -v : v);
}

void scale_with_correction(int32_t* values, int count) {
  for (int i = 0; i < count; ++i) scale_with_correction(values[i]);
}

// For 196850 and 2.54 the nearest value is 499999. Of the candidates 499997 to 500001, 499998,
// 499999 and 500000 divide back to 196850, and 500000 wins with five trailing zeros.
double convert_size(int64_t size, double factor) {
  const double exact = static_cast<double>(size) * factor, nearest = std::rint(exact);
  // Shrinking, only the nearest value can come back to the size.
  if (factor <= 1.0) return nearest;
  // When growing, the nearest value passes the way-back test itself, as its error of at most a
  // half shrinks on division, so there is a valid result even if no rounder number qualifies.
  double best = nearest;
  int best_score = -1;
  for (double c = nearest - 2; c <= nearest + 2; ++c) {
    if (std::rint(c / factor) != static_cast<double>(size)) continue;
    // Trailing zeros, one more for the exact product: 0.35 mil stays 889, not 890.
    int score = c == exact ? 1 : 0;
    // Zero would count trailing zeros without end, so the loop stops at v equal to 0; a size of 0
    // then stays 0 through the point for the exact product.
    for (auto v = static_cast<int64_t>(std::fabs(c)); v != 0 && v % 10 == 0 && score < 19; v /= 10) ++score;
    // Equal scores go to the candidate closer to the exact product, so the order of the loop does
    // not decide.
    if (score > best_score || (score == best_score && std::fabs(c - exact) < std::fabs(best - exact))) {
      best = c;
      best_score = score;
    }
  }
  return best;
}

bool scale_in_range(int64_t value) { return std::fabs(static_cast<double>(value) * conversion_factor) < COORD_LIMIT; }

namespace {

// The job values outside the settings block that the switch converts: the distance the job carries
// from file to file when data is converted; always the job frame, the grid step, the marked position
// and the view record a save writes (its crosshair only when one is recorded).
void convert_job_values(bool with_data) {
  // One switch with data calls this twice, with true and then with false, so the carried distance
  // must not be converted in the second part as well.
  if (with_data) {
    convert_setting({LENGTH_KIND::ROUNDED_INT, &job_carried_words[0], true}, false);
    return;
  }
  convert_setting({LENGTH_KIND::RECT, &job_display.frame, false}, false);
  convert_setting({LENGTH_KIND::POINT, &job_display.grid_step, false}, false);
  // A metric step of 1 unit scales to 0.39 and rounds to 0; the lower bound of 1 keeps the step
  // from vanishing.
  job_display.grid_step = {std::max(job_display.grid_step.x, 1), std::max(job_display.grid_step.y, 1)};
  convert_setting({LENGTH_KIND::POINT, &job_display.marked_position, false}, false);
  VIEW_WINDOW_RECORD& view = job_display.view;
  // The point kind converts two words, so this covers centre_x and the integer stored directly
  // after it; the same holds for the crosshair.
  convert_setting({LENGTH_KIND::POINT, &view.centre_x, false}, false);
  constexpr int32_t NO_CROSSHAIR = 0x7FFFFFFF;  // the record holds no crosshair
  // Scaling the marker would turn "no crosshair" into an ordinary coordinate.
  if (view.crosshair_x != NO_CROSSHAIR) convert_setting({LENGTH_KIND::POINT, &view.crosshair_x, false}, false);
}

// The settings block's lengths, by the block's table of length members.
void convert_settings_block(bool to_metric) {
  // Snapshots compare this count to find out whether the block was converted after they were
  // taken.
  ++settings_conversions;
  for (int i = 0; i < settings_length_member_count; ++i) {
    const SETTINGS_LENGTH_MEMBER& m = settings_length_members[i];
    const bool real = m.kind == LENGTH_KIND::SCALED_DOUBLE || m.kind == LENGTH_KIND::DIVIDED_DOUBLE ||
                      m.kind == LENGTH_KIND::FEED_DOUBLE;
    void* value =
        real ? static_cast<void*>(&settings_block.real(m.offset)) : static_cast<void*>(&settings_block.word(m.offset));
    convert_setting({m.kind, value, true}, to_metric);
  }
}

}  // namespace

// A null data_box converts only what changes on every switch and leaves the settings block and the
// values registered with_data alone. False comes back before any stored value has changed, but
// conversion_factor already holds the new factor then, and the caller has to reset it. Within one
// unit system only the unit globals are refreshed.
bool convert_database(int unit, const lRECT* data_box) {
  bool to_metric = unit >= 2;
  conversion_factor = db_unit_factor(true, to_metric);
  if (conversion_factor != 1.0) {
    if (data_box) {
      if (!point_scales_in_range(data_box->xmin, data_box->ymin) || !scale_in_range(data_box->xmax) ||
          !scale_in_range(data_box->ymax))
        return false;
      convert_settings_block(to_metric);
      convert_job_values(true);
      for (const auto& s : length_settings())
        if (s.with_data) convert_setting(s, to_metric);
      for (auto rescale : length_lists()) rescale(conversion_factor);
    }
    convert_job_values(false);
    for (const auto& s : length_settings())
      if (!s.with_data) convert_setting(s, to_metric);
    model_hooks::rescale_view_values(conversion_factor);
  }
  // Last, because the factor above was derived from the old job_metric.
  set_unit_globals(unit);
  return true;
}

namespace {

// The factor of the element conversion running (scale_element_record and the blocks').
double element_factor = 1.0;
// The callback that ELEMENT_SCALING hands to XFORM_SCOPE. It receives only the point, so the
// factor has to come from element_factor.
void scale_by_element_factor(dPOINT* p) {
  p->x *= element_factor;
  p->y *= element_factor;
}

// The record through the current point transform, which scales by the factor; false when it
// degenerated and must go.
bool scale_record(uint8_t type, EL_REC* r, double factor) {
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<PAD_REC*>(r);
      lPOINT q{p->x, p->y};
      q.transform();
      p->x = q.x, p->y = q.y;
      return true;
    }
    case EL_TRACE: {
      auto* t = static_cast<TRACE_REC*>(r);
      lPOINT a{t->x1, t->y1}, b{t->x2, t->y2};
      a.transform();
      b.transform();
      t->x1 = a.x, t->y1 = a.y, t->x2 = b.x, t->y2 = b.y;
      // A trace whose ends fall on the same point after rounding has no length left and is
      // reported for removal.
      return a != b;
    }
    case EL_ARC: {
      // w is a reference into the record and keeps the old words until set_arc_words, so the
      // direction flag and the radius below are still read from the unscaled arc.
      ARC_WORDS& w = static_cast<ARC_REC*>(r)->arc;
      lSEG s = arc_segment(w);
      s.transform();
      if (!arc_in_range(s)) return false;
      if (!s.is_full_circle()) {
        // Scaling keeps the direction of travel.
        s.normalize_arc(false);
        s.quadrants |= static_cast<uint8_t>(w.quadrants & QUAD_REVERSED);
      } else {
        // A full circle does not go through normalize_arc; its radius is scaled directly from the
        // stored one.
        s.r = round_i32(w.radius * factor);
      }
      set_arc_words(w, s);
      return true;
    }
    case EL_POLYGON: return scale_polygon_group(static_cast<POLY_REC*>(r)->group, factor);
    case EL_PATH: {
      // The line, its cached outline, the lead and the entry point: the tool table holds the new
      // sizes already, so the lead is anchored on the outline the tool cuts in the new units.
      auto* p = static_cast<pkPOLY_D*>(r);
      if (!p->line) return false;
      p->transform(true);
      return p->line->count >= 2;
    }
    default: return true;
  }
}

// Scales by the factor for the scope's life.
class ELEMENT_SCALING {
 public:
  // The previous factor is saved so that scopes can nest: a polygon record in a bucket opens a
  // second one through scale_polygon_group, and the outer factor must be back for the next record.
  explicit ELEMENT_SCALING(double factor) : saved_(element_factor), scope_(scale_by_element_factor) {
    element_factor = factor;
  }
  ~ELEMENT_SCALING() { element_factor = saved_; }
  ELEMENT_SCALING(const ELEMENT_SCALING&) = delete;
  ELEMENT_SCALING& operator=(const ELEMENT_SCALING&) = delete;

 private:
  double saved_;
  XFORM_SCOPE scope_;
};

int32_t scaled_length(int32_t v, double factor) { return round_i32(v * factor); }

}  // namespace

bool scale_element_record(uint8_t type, EL_REC* r, double factor) {
  ELEMENT_SCALING scaling(factor);
  return scale_record(type, r, factor);
}

// The outlines are all scaled before the degenerate ones are removed. False means that the group
// as a whole is degenerate and its record must go.
bool scale_polygon_group(lPOLYGROUP& group, double factor) {
  ELEMENT_SCALING scaling(factor);
  // Each outline keeps every vertex that stays apart from its neighbours: simplifying here took
  // near-collinear vertices out, so that a switch and back did not give the job back.
  for (lPOLY* p = group.polygons; p; p = p->next) p->apply_transform(true);
  group.remove_degenerate();
  return !group.is_degenerate();
}

// Only the distances between the copies are lengths here; the block's contents are scaled
// separately by rescale_bucket_list.
void scale_block_step(SR_PARAMS& p, double factor) {
  p.step_x = scaled_length(p.step_x, factor);
  p.step_y = scaled_length(p.step_y, factor);
}

// A width above INT32_MAX is left as it is, since it could not pass through the signed scaling;
// other widths are kept from going below 0.
void scale_text_spec(TEXT_SPEC& s, double factor) {
  // The character width scales with the height, or a restroke would draw the text at another ratio.
  if (s.width <= static_cast<uint32_t>(INT32_MAX))
    s.width = static_cast<uint32_t>(std::max(scaled_length(static_cast<int32_t>(s.width), factor), 0));
  s.height = scaled_length(s.height, factor);
  s.spacing_x = scaled_length(s.spacing_x, factor);
  s.spacing_y = scaled_length(s.spacing_y, factor);
  s.origin_x = scaled_length(s.origin_x, factor);
  s.origin_y = scaled_length(s.origin_y, factor);
}

// Scales what a sublayer, block or text group holds by conversion_factor and calls itself for
// nested contents. Records that degenerate are freed, and record buckets and blocks left empty are
// deleted, whereas a group bucket stays even when its contents are gone.
void rescale_bucket_list(BUCKET_HEAD* head) {
  ELEMENT_SCALING scaling(conversion_factor);
  for (EL_BUCKET* b = head->first; b;) {
    // Taken before the work, since the bucket may be deleted below.
    EL_BUCKET* next = b->next;
    if (b->type <= EL_PATH) {
      set_usage(b);
      // link points at the pointer that leads to the current record, so the first record and a
      // later one are unlinked in the same way. It advances only when the record stays.
      for (EL_REC** link = &b->first; *link;) {
        EL_REC* r = *link;
        if (scale_record(b->type, r, conversion_factor)) {
          link = &r->next;
        } else {
          *link = r->next;
          // The count goes to the usage that set_usage selected for this bucket above, so the two
          // calls belong together.
          count_usage(-1);
          r->next = nullptr;
          free_record(b->type, r);
        }
      }
      if (b->first) b->recompute_bbox();
      else unlink_and_delete_bucket(b);
    } else if (b->type == EL_SR_BLOCK) {
      SR_BLOCK* blk = b->sr_block();
      if (blk) {
        // The contents are processed with the block's parameters on the stack, still with the old
        // steps; the steps are scaled only afterwards, and only if the block survives.
        insert_sr_stack.push(blk->params);
        rescale_bucket_list(blk);
        insert_sr_stack.pop();
      }
      if (!blk || !blk->first) unlink_and_delete_bucket(b);
      else scale_block_step(blk->params, conversion_factor);
    } else if (b->type == EL_GROUP) {
      if (TEXT_BLOCK* t = b->text_block()) {
        scale_text_spec(t->spec, conversion_factor);
        // Text is stroked anew from its scaled specification. When the group is not text or the
        // restroke fails, the existing strokes are scaled like other elements, so the contents are
        // converted once either way.
        if (!(text_block_is_text(t) && restroke_text(t))) rescale_bucket_list(t);
      }
    }
    b = next;
  }
}

// Covers the four element tables. target_database is pointed at the table being worked on and put
// back at the end.
void rescale_all_elements() {
  int8_t saved = target_database;
  for (int k = 0; k < 4; ++k) {
    target_database = static_cast<int8_t>(k);
    ELEMENT_DB& db = element_dbs[k];
    for (int l = 1; l <= db.highest; ++l)
      for (SUBLAYER* s = db.layers[l].first; s;) {
        // Read ahead so that the walk does not depend on the sublayer after its buckets were
        // changed.
        SUBLAYER* next = s->next;
        rescale_bucket_list(s);
        s = next;
      }
    // Removed elements may have emptied the top layers, so the highest layer is found again once
    // the loop that uses it as its bound has ended.
    db.update_highest();
  }
  target_database = saved;
}

// True only when a job with elements was converted. False covers a bad unit, a declined question
// and a refused conversion, but also two completed cases: a change of display unit within one
// system and a switch of a job without elements. A caller must not read false as "nothing
// changed".
bool set_units(int unit, bool ask) {
  if (unit < 0 || unit > 3) return false;
  bool to_metric = unit >= 2;
  if (to_metric == job_metric) {
    display_unit = static_cast<int8_t>(unit);
    set_unit_globals(unit);
    return false;
  }
  bool has_elements = highest_used_layer() > 0;
  if (ask && has_elements && !ask_question("Convert existing data")) return false;
  // Opened after the question has been answered; its destructor ends the busy state and shows the
  // overlays on every return below.
  SWITCH_SCOPE scope;
  lRECT box = lRECT::empty();
  all_elements_bbox(box, true, false, true, 0);
  // An empty job is given a box at the origin instead of none: it passes the range test, and a box
  // that is not null makes convert_database convert the settings too.
  if (!box.is_ordered() || !box.is_in_range()) box = lRECT{0, 0, 0, 0};
  // Every aperture must scale before anything changes: a switch is all or nothing.
  double factor = db_unit_factor(true, to_metric);
  for (int32_t pos = 0; pos < dcode_count; ++pos) {
    // Scaled on a copy that is thrown away, with the factor asked for directly because
    // conversion_factor is not set yet.
    APERTURE_SHAPE trial(apertures[dcode_entries[pos].index].shape);
    if (!trial.scale(factor, true, convert_size)) {
      show_error_number(126);
      return false;
    }
  }
  // Noted before the conversion, while the tool sizes and default_tool_size() are still both in
  // the old system. Tool 0 is not considered.
  bool at_default[256] = {};
  for (int t = 1; t <= 255; ++t)
    at_default[t] = nc_tool_table.is_free(t) && !tool_aperture_lists[t] &&
                    nc_tool_table.size[t] == static_cast<uint32_t>(default_tool_size());
  if (!convert_database(unit, &box)) {
    conversion_factor = 1.0;
    show_error_number(126);
    return false;
  }
  display_unit = static_cast<int8_t>(unit);
  // conversion_factor must be used here: job_metric has already changed, so db_unit_factor would
  // now give 1.
  for (int32_t pos = 0; pos < dcode_count; ++pos)
    apertures[dcode_entries[pos].index].shape.scale(conversion_factor, true, convert_size);
  nc_tool_table.scale(conversion_factor, convert_size);
  // A free tool at the default size was never given one: it takes the default of the new system.
  for (int t = 1; t <= 255; ++t)
    if (at_default[t]) nc_tool_table.size[t] = static_cast<uint32_t>(default_tool_size());
  nc_tool_table.changed = 0;
  // Comes after the tool table, whose new sizes the routing paths need, and before the factor is
  // reset, as each bucket list reads it.
  rescale_all_elements();
  conversion_factor = 1.0;
  // Whatever was derived from the job in the old units (the analyses' prepared polygons) is stale.
  note_job_change();
  model_hooks::update_pixel_scale();
  if (!has_elements) return false;
  model_hooks::set_job_modified();
  return true;
}

UNIT_SETTINGS_SNAPSHOT unit_settings_snapshot() { return {settings_block, job_metric, settings_conversions}; }

// Converting there and back is not exact for corrected lengths: a metric 5000 becomes 1970 in inch
// units and returns as 5004. The stored values are therefore copied instead. It refuses when no
// conversion happened since the snapshot, and when the job is in the other system, where the old
// numbers would mean other lengths.
bool restore_unit_settings(const UNIT_SETTINGS_SNAPSHOT& snapshot) {
  if (snapshot.conversions == settings_conversions || snapshot.metric != job_metric) return false;
  for (int i = 0; i < settings_length_member_count; ++i) {
    const SETTINGS_LENGTH_MEMBER& m = settings_length_members[i];
    switch (m.kind) {
      case LENGTH_KIND::SCALED_DOUBLE:
      case LENGTH_KIND::DIVIDED_DOUBLE:
      case LENGTH_KIND::FEED_DOUBLE: settings_block.real(m.offset) = snapshot.block.real(m.offset); break;
      default: {
        // A point is two words and a rectangle four, one after the other.
        const int words = m.kind == LENGTH_KIND::RECT ? 4 : m.kind == LENGTH_KIND::POINT ? 2 : 1;
        for (int w = 0; w < words; ++w) {
          // A rectangle at offset 288 is copied as the words at 288, 292, 296 and 300.
          const auto offset = static_cast<uint16_t>(m.offset + 4 * w);
          settings_block.word(offset) = snapshot.block.word(offset);
        }
      }
    }
  }
  return true;
}
