/*
 * Edits, ungroups and builds stroke-drawn text in the selection, and places location and dimension
 * labels on the insertion layers. Change Text folds the selected blocks into one TEXT_CHANGE whose
 * editable bits start out set just where the blocks agree, hands it to the dialog hook, then
 * rebuilds the blocks from it. The dialog helpers turn defaults or a record into strings and back;
 * validation has to run before acceptance, which parses again without checking. Annotations take
 * their aperture sizes from the default text height and share text_defaults and settings_block
 * with the setup dialog.
 */
#include "model/text_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/settings_block.h"
#include "model/stroke_text.h"
#include "model/undo.h"
#include "model/units.h"
#include "model/walks.h"
#include "utility/busy_scope.h"
#include "utility/dialog_values.h"
#include "utility/messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

// Stands in until a real dialog is installed, so callers can call through the pointer without
// testing it; the answer counts as Cancel.
bool cancel_dialog(TEXT_CHANGE*) { return false; }

// The selected text blocks with a known font, top level, from the highest layer down.
template <typename FN>
void for_each_selected_text(FN&& fn) {
  ELEMENT_DB& selected = element_dbs[1];
  // The walk stops at layer 1, so layer 0 is not visited.
  for (int layer = selected.highest; layer >= 1; --layer)
    for (SUBLAYER* s = selected.layers[layer].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b;) {
        // Read before fn runs, so that fn may unlink and free the bucket it is given without
        // breaking the walk.
        EL_BUCKET* next = b->next;
        if (TEXT_BLOCK* t = b->text_block(); t && text_block_is_text(t)) fn(t, s);
        b = next;
      }
}

// The busy state, wait cursor and one undo group around an edit of the selection.
class TEXT_EDIT_SCOPE {
 public:
  // The undo group opens last and closes first, so everything done under it falls inside the busy
  // state. Being tied to the scope, all three also end on an early return.
  TEXT_EDIT_SCOPE() {
    model_hooks::begin_wait_cursor();
    model_hooks::begin_busy(1);
    undo_group(true);
  }
  ~TEXT_EDIT_SCOPE() {
    undo_group(false);
    model_hooks::end_busy();
    model_hooks::end_wait_cursor();
  }
  // A copy would run the destructor a second time and close the undo group and busy state twice.
  TEXT_EDIT_SCOPE(const TEXT_EDIT_SCOPE&) = delete;
  TEXT_EDIT_SCOPE& operator=(const TEXT_EDIT_SCOPE&) = delete;
};

// Callers record the bucket for undo and take what they still need out of it first, since its
// contents go with it. The generation count moves on because the bucket structure has changed.
void free_group_bucket(EL_BUCKET* bucket) {
  unlink_bucket(bucket);
  bucket->free_contents();
  delete bucket;
  ++structure_generation;
}

// The text description of a changed block: the old one with each field of the mask taken from the record.
TEXT_SPEC changed_spec(const TEXT_SPEC& old, const TEXT_CHANGE& record, uint32_t fields) {
  TEXT_SPEC spec = old;
  if (fields & TEXT_FIELD_TEXT) spec.text = record.spec.text;
  if (fields & TEXT_FIELD_FONT) spec.font = record.spec.font;
  if (fields & TEXT_FIELD_HEIGHT) spec.height = record.spec.height;
  if (fields & TEXT_FIELD_ANGLE) spec.angle = record.spec.angle;
  if (fields & TEXT_FIELD_MIRRORED) spec.mirrored = record.spec.mirrored;
  if (fields & TEXT_FIELD_SPACING) {
    spec.spacing_x = record.spec.spacing_x;
    spec.spacing_y = record.spec.spacing_y;
  }
  return spec;
}

// Replaces one selected block as the record says; false when the element fails.
enum class CHANGE_RESULT { CHANGED, UNCHANGED, FAILED };
// Builds the replacement completely before touching the old block, so a failure leaves the old
// block in place and nothing recorded for undo. The record's properties are not applied; the new
// block gets a copy of the old block's own.
CHANGE_RESULT change_text_block(TEXT_BLOCK* block, const TEXT_CHANGE& record) {
  const TEXT_CHANGE old = TEXT_CHANGE::from_block(*block);
  // A field is changed only when the edit may change it and this block's value differs. With
  // editable 0x05 and differences 0x06, only 0x04, the height, is taken.
  const uint32_t fields = record.editable & old.differing_fields(record);
  // With no field to change the block can stay, but only if it is to remain grouped; otherwise it
  // must still be rebuilt so that its strokes can be set free.
  if (fields == 0 && record.grouped) return CHANGE_RESULT::UNCHANGED;
  EL_BUCKET* old_bucket = block->owner;
  uint32_t aperture = old_bucket->aperture;
  if (fields & TEXT_FIELD_DCODE) {
    if (!check_dcode(aperture, record.dcode)) return CHANGE_RESULT::FAILED;
  }
  // The new group goes into the same sublayer as the old one, which keeps its layer and level. It
  // also means the sublayer's bucket list changes during the edit.
  TEXT_BLOCK* fresh = make_text_group(old_bucket->owner, aperture);
  fresh->spec = changed_spec(block->spec, record, fields);
  // A copy is needed because the old list is freed with its block further down.
  fresh->props = copy_property_list(block->props);
  if (!fresh->stroke()) {
    EL_BUCKET* bucket = fresh->owner;
    // The half-made group is taken out of the usage figures before it is freed, while its contents
    // can still be read.
    update_bucket_usage(bucket, true);
    free_group_bucket(bucket);
    return CHANGE_RESULT::FAILED;
  }
  // Recorded as removed while it is still intact; after free_group_bucket there would be nothing
  // left to record.
  undo_record_bucket(old_bucket, 1);
  update_bucket_usage(old_bucket, true);
  free_group_bucket(old_bucket);
  if (!record.grouped) {
    // The strokes are recorded one by one as added, and before the group is dissolved, because
    // this loop reaches them through fresh->first.
    for (const EL_BUCKET* s = fresh->first; s; s = s->next) undo_record_bucket(s, 0);
    dissolve_text_group(fresh);
  } else {
    undo_record_bucket(fresh->owner, 0);
  }
  return CHANGE_RESULT::CHANGED;
}

// Accepts a comma as the decimal point and blanks after the number: "12,5 " gives 12.5. Empty
// text, trailing letters, infinity and NaN set ok to false, and the returned value then has no
// meaning as input.
double typed_number(std::string text, bool& ok) {
  std::replace(text.begin(), text.end(), ',', '.');
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  ok = end && end != text.c_str() && *end == '\0' && std::isfinite(v);
  return v;
}

// Up to ten significant digits without trailing zeros, so a quotient of 2.5 is shown as "2.5" and
// not padded.
std::string length_entry(int64_t value) { return str_printf("%.10g", value / display_factor); }

// Temporarily sets what insert_text reads for a text it must place unturned.
class TEXT_DEFAULTS_SCOPE {
 public:
  // Saves the whole of text_defaults, not just the angle, so anything else changed inside the
  // scope is put back as well.
  explicit TEXT_DEFAULTS_SCOPE(double angle) : saved_(text_defaults) { text_defaults.angle = angle; }
  ~TEXT_DEFAULTS_SCOPE() { text_defaults = saved_; }
  TEXT_DEFAULTS_SCOPE(const TEXT_DEFAULTS_SCOPE&) = delete;
  TEXT_DEFAULTS_SCOPE& operator=(const TEXT_DEFAULTS_SCOPE&) = delete;

 private:
  TEXT_DEFAULTS saved_;
};

// Bit 0x01 keeps trailing zeros and bit 0x02 leaves the unit name off, so a word of zero means
// trimmed digits followed by the unit.
uint32_t annotation_number_flags() { return static_cast<uint32_t>(settings_block.word(SB_ANNOTATION_NUMBER)); }

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, so lines drawn symmetrically about a centre
// stay symmetric.
int32_t rounded(double v) { return static_cast<int32_t>(std::lround(v)); }

// Inserts a trace or a flash with the aperture on every insertion layer; the number of layers.
int insert_on_insertion_layers(uint8_t type, uint32_t aperture, const POINT_PAIR& points) {
  // A flash is passed with both points equal, as insert_location does.
  EL_HANDLE handle(type);
  handle.aperture = aperture;
  handle.ordinal = -1;
  handle.x1 = points.x1, handle.y1 = points.y1, handle.x2 = points.x2, handle.y2 = points.y2;
  LAYER_SET layers;
  model_hooks::insertion_layers(layers);
  return handle.insert_into_layers(layers, true);
}

}  // namespace

// Returning true means the record has been filled in; change_selected_text then acts on it without
// validating it again.
bool (*run_text_entry_dialog)(TEXT_CHANGE* record) = cancel_dialog;

// ---------------------------------------------------------------------------------------------
// The edit record

TEXT_CHANGE TEXT_CHANGE::from_block(const TEXT_BLOCK& block) {
  // Grouped starts at 1 because a block read from the model is a group by nature. A block without
  // an owning bucket has no aperture to ask and gets D code 0.
  TEXT_CHANGE r;
  r.spec = block.spec;
  r.props.reset(copy_property_list(block.props));
  r.dcode = block.owner ? bucket_dcode(block.owner) : 0;
  r.grouped = 1;
  return r;
}

// Values are compared exactly, without tolerance. Properties and the grouped flag have no bit
// here, so a change to them alone does not show.
uint32_t TEXT_CHANGE::differing_fields(const TEXT_CHANGE& other) const {
  uint32_t fields = 0;
  if (spec.text != other.spec.text) fields |= TEXT_FIELD_TEXT;
  if (spec.font != other.spec.font) fields |= TEXT_FIELD_FONT;
  if (spec.height != other.spec.height) fields |= TEXT_FIELD_HEIGHT;
  if (spec.angle != other.spec.angle) fields |= TEXT_FIELD_ANGLE;
  if (spec.mirrored != other.spec.mirrored) fields |= TEXT_FIELD_MIRRORED;
  if (spec.spacing_x != other.spec.spacing_x || spec.spacing_y != other.spec.spacing_y) fields |= TEXT_FIELD_SPACING;
  if (dcode != other.dcode) fields |= TEXT_FIELD_DCODE;
  return fields;
}

// ---------------------------------------------------------------------------------------------
// The text entry dialog's values

std::string font_combo_extra_entry(const TEXT_CHANGE& record) {
  // A clear font bit takes precedence over the record's own font, which is merely that of the
  // first block in a mixed selection.
  if (!(record.editable & TEXT_FIELD_FONT)) return SEVERAL_FONTS;
  return is_font_name(record.spec.font) ? std::string() : record.spec.font;
}

// The font box stays open even for mixed fonts, because picking a real font there is what sets the
// font bit again in accept_text_entry.
bool text_entry_field_enabled(const TEXT_CHANGE& record, uint32_t field) {
  return field == TEXT_FIELD_FONT || (record.editable & field) != 0;
}

// The text D code when it is defined; else the round stroke aperture of the default height (found
// or made), so that Add Text never starts from a code it would refuse or could not draw with.
namespace {
// If no stroke aperture can be found or made either, the stored code is offered after all, and the
// user has to correct it.
int32_t start_text_dcode() {
  if (text_defaults.text_dcode != 0 && dcode_index(text_defaults.text_dcode) != NO_APERTURE)
    return text_defaults.text_dcode;
  uint32_t index = NO_APERTURE;
  if (!text_stroke_dcode(index, default_text_height(), model_hooks::insert_dcode_hint()))
    return text_defaults.text_dcode;
  return apertures[index].dcode;
}
}  // namespace

TEXT_ENTRY_VALUES text_entry_start_values(const TEXT_CHANGE* record) {
  TEXT_ENTRY_VALUES v;
  if (!record) {
    v.text = text_defaults.last_text;
    // Shows the table's own name for the current font, so that it matches an entry of the font
    // list.
    v.font = font_table[current_text_font()].name;
    v.dcode = std::to_string(start_text_dcode());
    v.angle = str_printf("%g", text_defaults.angle);
    v.height = length_entry(default_text_height());
    v.char_spacing = length_entry(default_char_spacing());
    v.line_spacing = length_entry(default_line_spacing());
    v.mirrored = (text_defaults.option_bits & TEXT_OPT_MIRRORED) != 0;
    v.grouped = (text_defaults.option_bits & TEXT_OPT_GROUPED) != 0;
    return v;
  }
  v.text = record->spec.text;
  const std::string extra = font_combo_extra_entry(*record);
  // An empty extra entry means the record's font is a known name, so the table can be indexed with
  // it.
  v.font = extra.empty() ? font_table[font_index(record->spec.font)].name : extra;
  v.dcode = std::to_string(record->dcode);
  v.angle = str_printf("%g", record->spec.angle);
  v.height = length_entry(record->spec.height);
  v.char_spacing = length_entry(record->spec.spacing_x);
  v.line_spacing = length_entry(record->spec.spacing_y);
  v.mirrored = record->spec.mirrored != 0;
  v.grouped = record->grouped != 0;
  return v;
}

// The checks run in the order height, character spacing, line spacing, D code, angle, and the
// first failure is the one reported. Message and field are written only on failure.
bool validate_text_entry(const TEXT_ENTRY_VALUES& values, std::string& message, uint32_t& field, uint32_t fields) {
  int64_t length = 0;
  std::string format;
  auto fail = [&](uint32_t which, double value, void (*range_message)(std::string&)) {
    range_message(format);
    message = value_error_text(value, format.c_str(), nullptr);
    field = which;
    return false;
  };
  if ((fields & TEXT_FIELD_HEIGHT) && (!typed_length(values.height, length) || !is_valid_length(length)))
    return fail(TEXT_FIELD_HEIGHT, static_cast<double>(length) / display_factor, length_range_message);
  // Both spacings are checked under the one spacing bit but reported under different ones, so that
  // the dialog can point at the right box. Unlike the height, a spacing may be 0.
  const std::pair<const std::string*, uint32_t> spacings[] = {{&values.char_spacing, TEXT_FIELD_SPACING},
                                                              {&values.line_spacing, TEXT_ENTRY_LINE_SPACING}};
  for (const auto& [spacing, which] : spacings)
    if ((fields & TEXT_FIELD_SPACING) && (!typed_length(*spacing, length) || !is_valid_dimension(length)))
      return fail(which, static_cast<double>(length) / display_factor, dimension_message);
  bool ok = false;
  const double dcode = typed_number(values.dcode, ok);
  // The comparison with floor refuses fractions: "12,5" reads as 12.5, whose floor is 12. The
  // integer cast is reached only for a finite whole number.
  if ((fields & TEXT_FIELD_DCODE) &&
      (!ok || dcode != std::floor(dcode) || !is_valid_dcode(static_cast<int64_t>(dcode))))
    return fail(TEXT_FIELD_DCODE, dcode, dcode_range_message);
  typed_number(values.angle, ok);
  if ((fields & TEXT_FIELD_ANGLE) && !ok) {
    // The angle has no range to quote, so no format is passed; any finite number will do.
    message = value_error_text(0, nullptr, nullptr);
    field = TEXT_FIELD_ANGLE;
    return false;
  }
  return true;
}

// The parse results are ignored here, so the values must have passed validate_text_entry for the
// fields that are to be used.
void accept_text_entry(const TEXT_ENTRY_VALUES& values, TEXT_CHANGE* record) {
  int64_t height = 0, char_spacing = 0, line_spacing = 0;
  typed_length(values.height, height);
  typed_length(values.char_spacing, char_spacing);
  typed_length(values.line_spacing, line_spacing);
  bool ok = false;
  const double angle = typed_number(values.angle, ok);
  const auto dcode = static_cast<int32_t>(typed_number(values.dcode, ok));
  if (!record) {
    text_defaults.last_text = values.text;
    set_current_text_font(font_index(values.font));
    text_defaults.text_dcode = dcode;
    text_defaults.angle = angle;
    set_default_text_height(static_cast<int32_t>(height));
    set_default_spacings(static_cast<int32_t>(char_spacing), static_cast<int32_t>(line_spacing));
    // Only the two bits shown in the dialog are replaced; the dimension tool's options live in the
    // same byte and have to survive.
    uint8_t bits = text_defaults.option_bits & ~(TEXT_OPT_MIRRORED | TEXT_OPT_GROUPED);
    if (values.mirrored) bits |= TEXT_OPT_MIRRORED;
    if (values.grouped) bits |= TEXT_OPT_GROUPED;
    text_defaults.option_bits = bits;
    return;
  }
  record->spec.text = values.text;
  record->spec.set_font_name(values.font);
  if (is_font_name(values.font)) record->editable |= TEXT_FIELD_FONT;
  else record->editable &= ~TEXT_FIELD_FONT;
  // Fields whose editable bit is clear are written too, but change_text_block masks them out, so
  // each block keeps its own value there.
  record->spec.height = static_cast<int32_t>(height);
  record->spec.spacing_x = static_cast<int32_t>(char_spacing);
  record->spec.spacing_y = static_cast<int32_t>(line_spacing);
  record->spec.angle = angle;
  record->spec.mirrored = values.mirrored ? 1 : 0;
  record->dcode = dcode;
  record->grouped = values.grouped ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Commands

void insert_text_here(int32_t x, int32_t y) {
  // Places the text last accepted in Add mode, grouped or loose as the defaults say.
  insert_text_at(x, y, text_defaults.last_text, true, (text_defaults.option_bits & TEXT_OPT_GROUPED) != 0);
}

bool selection_has_text() {
  bool found = false;
  for_each_selected_text([&](TEXT_BLOCK*, SUBLAYER*) { found = true; });
  return found;
}

// The first block supplies the values shown, and each later block is compared with it. Heights 50,
// 50, 60 therefore show 50 with the height locked, and the blocks keep their own heights.
int change_selected_text() {
  TEXT_CHANGE record;
  bool first = true;
  for_each_selected_text([&](TEXT_BLOCK* t, SUBLAYER*) {
    if (first) {
      record = TEXT_CHANGE::from_block(*t);
      first = false;
    } else {
      record.compare(TEXT_CHANGE::from_block(*t));
    }
  });
  // With no text selected the dialog is not opened at all.
  if (first || !run_text_entry_dialog(&record)) return 0;
  // The dialog has written its values; a font that is no font name is none to change to.
  if (is_font_name(record.spec.font)) record.editable |= TEXT_FIELD_FONT;
  else record.editable &= ~TEXT_FIELD_FONT;
  // Tested before the edit scope opens, so an emptied text changes nothing and starts no undo
  // group.
  if (record.spec.text.empty()) return 0;
  int changed = 0;
  {
    TEXT_EDIT_SCOPE scope;
    std::vector<TEXT_BLOCK*> blocks;
    // The blocks are collected before any is changed, because each change puts a new group into
    // the list being walked, and a live walk could meet its own results. The pointers stay good,
    // since a change frees only the block it replaces.
    for_each_selected_text([&](TEXT_BLOCK* t, SUBLAYER*) { blocks.push_back(t); });
    for (TEXT_BLOCK* t : blocks)
      if (change_text_block(t, record) == CHANGE_RESULT::CHANGED) ++changed;
  }
  show_count_status(changed, "text block", "changed");
  model_hooks::job_changed(false, true);
  return changed;
}

// Moves the strokes themselves to element_dbs[3] instead of copying them, then commits them from
// there as new elements.
int ungroup_selected_text() {
  int blocks = 0;
  int strokes = 0;
  {
    TEXT_EDIT_SCOPE scope;
    std::vector<std::pair<TEXT_BLOCK*, SUBLAYER*>> found;
    for_each_selected_text([&](TEXT_BLOCK* t, SUBLAYER* s) { found.emplace_back(t, s); });
    for (auto [block, level] : found) {
      EL_BUCKET* group = block->owner;
      // Has to come before the strokes are detached, so that undo records the group with its
      // contents.
      undo_record_bucket(group, 1);
      // The same layer and ordinal are used, so the strokes keep the level their group was on.
      SUBLAYER* target = element_dbs[3].layers[level->layer()].sublayer_for_ordinal(level->ordinal);
      while (EL_BUCKET* s = block->first) {
        // Each bucket is taken off the block before it is linked elsewhere. The block is empty at
        // the end, so freeing the group leaves the moved strokes alone. Linking at the front
        // reverses their order.
        block->first = s->next;
        for (const EL_REC* r = s->first; r; r = r->next) ++strokes;
        s->owner = target;
        s->next = target->first;
        target->first = s;
      }
      free_group_bucket(group);
      ++blocks;
    }
    element_dbs[3].update_highest();
    commit_new_elements(false, true, false);
  }
  const std::string text = count_found_text(blocks, "text block", "replaced");
  show_info_text(str_printf("%s with %d strokes", text.c_str(), strokes).c_str());
  return blocks;
}

// Works in three tables: the chosen layers move from the selected table to element_dbs[2], the
// groups are built in element_dbs[3], and the commit takes both from there.
int group_selected_as_text(bool all_layers) {
  int grouped = 0;
  {
    TEXT_EDIT_SCOPE scope;
    const LAYER_SET layers = all_layers ? LAYER_SET(true) : filter_layer_set();
    // What leaves the selected table is recorded as removed from it, so that undo puts it back
    // selected and in its places; the groups made, and the blocks and groups that the commit
    // deselects, are recorded as added when the staging tables are committed.
    for (int layer = layers.first; layers.next(layer);)
      if (layer >= 1) undo_record_layer(element_dbs[SELECTED_DATABASE].layers[layer], 1);
    move_layer_set(layers, 2, 1, false, false);
    ELEMENT_DB& staging = element_dbs[2];
    for (int layer = 1; layer <= staging.highest; ++layer)
      for (SUBLAYER* s = staging.layers[layer].first; s; s = s->next) {
        // Holds the block until a group takes it over; a level with nothing to group drops it
        // again at the continue.
        auto block = std::make_unique<TEXT_BLOCK>();
        // Points at the link that leads to the current bucket, so the first bucket and a later one
        // are unlinked in the same way.
        EL_BUCKET** link = &s->first;
        lRECT box = lRECT::empty();
        while (EL_BUCKET* b = *link) {
          if (b->type > EL_PATH) {
            // Types beyond EL_PATH are stepped over and stay in the staging table as they are,
            // which is why the link advances only here.
            link = &b->next;
            continue;
          }
          *link = b->next;
          // Counts elements, not buckets: a bucket with three records adds 3 to the reported
          // number.
          for (const EL_REC* r = b->first; r; r = r->next) ++grouped;
          lRECT bucket_box;
          bucket_bbox(b, bucket_box, false, false);
          // The union of the boxes gives the text origin, its lower left corner. Boxes of (10,
          // 5)-(20, 9) and (4, 7)-(8, 30) give (4, 5).
          box.add(bucket_box);
          b->owner = block.get();
          b->next = block->first;
          block->first = b;
        }
        if (!block->first) continue;
        block->spec.origin_x = box.xmin;
        block->spec.origin_y = box.ymin;
        SUBLAYER* target = element_dbs[3].layers[layer].sublayer_for_ordinal(s->ordinal);
        EL_BUCKET* group = push_new_bucket(target, EL_GROUP, NO_APERTURE);
        block->owner = group;
        // Ownership passes to the group here; the box is computed afterwards because it depends on
        // the strokes now hanging below it.
        group->block = block.release();
        group->recompute_bbox();
        ++structure_generation;
      }
    // Levels whose buckets all went into a group are empty now and are dropped before the highest
    // layers are worked out again.
    remove_all_empty_sublayers();
    element_dbs[2].update_highest();
    element_dbs[3].update_highest();
    commit_new_elements(false, true, false);
  }
  show_count_status(grouped, "element", "grouped as text");
  return grouped;
}

// ---------------------------------------------------------------------------------------------
// Annotations

int32_t annotation_dcode(int divisor, bool for_text) {
  const double size = static_cast<double>(default_text_height()) / divisor;
  // A height of 1,270,000 with divisor 20 gives 63,500, which becomes 64,000; divisor 60 gives
  // 21,000. A height of 9,000 with divisor 20 gives 450, which rounds to 0 and is refused below.
  const int32_t diameter = static_cast<int32_t>(std::nearbyint(size / 1000.0)) * 1000;
  uint32_t index = NO_APERTURE;
  if (diameter <= 0 ||
      !find_dcode_for_shape(&index, APERTURE_SHAPE(SHAPE_ROUND, diameter), 3, model_hooks::insert_dcode_hint(), false))
    return 0;
  const int32_t dcode = apertures[index].dcode;
  if (for_text) text_defaults.text_dcode = dcode;
  return dcode;
}

std::string format_annotation_number(double value) {
  const uint32_t flags = annotation_number_flags();
  const int decimals = std::clamp(settings_block.word(SB_ANNOTATION_DECIMALS), 0, 6);
  std::string text = str_printf("%.*f", decimals, value / display_factor);
  // The test for a point protects whole numbers: with 0 decimals "100" would otherwise lose its
  // zeros and read "1". With two decimals "2.50" becomes "2.5" and "3.00" becomes "3".
  if (!(flags & 0x01) && text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A small negative value such as -0.001 prints as "-0.00" with two decimals and is trimmed to
  // "-0" above.
  if (text == "-0") text = "0";
  return text;
}

void append_unit_name(std::string& text) {
  if (annotation_number_flags() & 0x02) return;
  text += ' ';
  text += display_unit_name();
}

// Marks a point with a target flash and writes its coordinates, measured from the user origin,
// beside it. Both apertures are settled before the undo group opens, so a failure there inserts
// nothing.
void insert_location(int32_t x, int32_t y) {
  const double diameter = 1.4 * default_text_height() / display_factor;
  const std::string description = str_printf("T, Diam=%g, TargetType=10", diameter);
  const int32_t target_dcode = dcode_for_description(description.c_str(), model_hooks::insert_dcode_hint());
  const int32_t text_dcode = annotation_dcode(20, true);
  const uint32_t target = target_dcode > 0 ? dcode_index(target_dcode) : NO_APERTURE;
  if (target == NO_APERTURE || text_dcode == 0) return;
  undo_group(true);
  // The label is added only if the target went onto at least one layer, so no coordinates stand
  // without their mark.
  if (insert_on_insertion_layers(EL_PAD, target, {x, y, x, y}) > 0) {
    lPOINT origin{0, 0};
    model_hooks::user_origin(origin);
    // The two leading blanks move the digits clear of the point itself. The subtraction is done in
    // double, as the difference of two 32-bit coordinates can exceed 32 bits.
    std::string text = "  " + format_annotation_number(static_cast<double>(x) - origin.x) + ", " +
                       format_annotation_number(static_cast<double>(y) - origin.y);
    append_unit_name(text);
    insert_text(x, y, text, 0, 0, false, true);
    model_hooks::commit_pending_with_undo(false, false);
    model_hooks::job_changed(false, true);
  }
  undo_group(false);
}

LOCATION_SETUP_VALUES location_setup_start_values() {
  LOCATION_SETUP_VALUES v;
  v.height = length_entry(default_text_height());
  v.font = current_text_font();
  // A stored value outside 0 to 6 is brought into range here just as format_annotation_number
  // does, so the dialog shows what is really used.
  v.decimals = std::clamp(settings_block.word(SB_ANNOTATION_DECIMALS), 0, 6);
  const uint32_t flags = annotation_number_flags();
  v.exact_digits = (flags & 0x01) != 0;
  // The stored bit means the opposite of the check box: set, it suppresses the unit name.
  v.append_units = (flags & 0x02) == 0;
  v.extend_bars = (text_defaults.option_bits & TEXT_OPT_EXTEND_BARS) != 0;
  v.hv_only = (text_defaults.option_bits & TEXT_OPT_HV_ONLY) != 0;
  return v;
}

bool validate_location_setup(const LOCATION_SETUP_VALUES& values, std::string& message) {
  int64_t height = 0;
  if (typed_length(values.height, height) && is_valid_length(height)) return true;
  std::string format;
  length_range_message(format);
  message = value_error_text(static_cast<double>(height) / display_factor, format.c_str(), nullptr);
  return false;
}

// Expects a height that has passed validate_location_setup; the font index and the decimals are
// clamped here instead.
void accept_location_setup(const LOCATION_SETUP_VALUES& values) {
  int64_t height = 0;
  typed_length(values.height, height);
  set_default_text_height(static_cast<int32_t>(height));
  set_current_text_font(std::clamp(values.font, 0, FONT_COUNT - 1));
  settings_block.word(SB_ANNOTATION_DECIMALS) = std::clamp(values.decimals, 0, 6);
  // Other bits of the number options are kept as they were.
  int number = settings_block.word(SB_ANNOTATION_NUMBER) & ~0x03;
  if (values.exact_digits) number |= 0x01;
  if (!values.append_units) number |= 0x02;
  settings_block.word(SB_ANNOTATION_NUMBER) = number;
  uint8_t bits = text_defaults.option_bits & ~(TEXT_OPT_EXTEND_BARS | TEXT_OPT_HV_ONLY);
  if (values.extend_bars) bits |= TEXT_OPT_EXTEND_BARS;
  if (values.hv_only) bits |= TEXT_OPT_HV_ONLY;
  text_defaults.option_bits = bits;
}

void orient_dimension_points(uint32_t flags, lPOINT& p1, lPOINT& p2, const lPOINT& p3) {
  const bool hv_only = (text_defaults.option_bits & TEXT_OPT_HV_ONLY) != 0;
  // Shift inverts the option: the rule applies when exactly one of the two is on. Otherwise the
  // points stay as picked and the true distance is measured.
  if (hv_only == ((flags & DIM_SHIFT) != 0)) return;
  const int64_t x_min = std::min(p1.x, p2.x), x_max = std::max(p1.x, p2.x);
  const int64_t y_min = std::min(p1.y, p2.y), y_max = std::max(p1.y, p2.y);
  bool vertical;
  // Beyond the left or right side a height is measured. With p1 (0, 0), p2 (100, 40) and p3 (130,
  // 20), p2 is nearer in x, so p1.x becomes 100 and the length is 40. A placement point off a
  // corner also ends up here, as x is tested first.
  if (p3.x < x_min || p3.x > x_max) {
    vertical = true;
  } else if (p3.y < y_min || p3.y > y_max) {
    vertical = false;
  } else {
    // Inside the box the nearest edge decides, and a tie goes to vertical. For the same points
    // with p3 at (50, 35), the side is 50 away and the top 5, so a width is measured, at y = 40.
    const int64_t to_side = std::min(p3.x - x_min, x_max - p3.x);
    const int64_t to_top = std::min(p3.y - y_min, y_max - p3.y);
    vertical = to_side <= to_top;
  }
  if (vertical) {
    if (std::llabs(int64_t{p1.x} - p3.x) > std::llabs(int64_t{p2.x} - p3.x)) p1.x = p2.x;
    else p2.x = p1.x;
  } else {
    if (std::llabs(int64_t{p1.y} - p3.y) > std::llabs(int64_t{p2.y} - p3.y)) p1.y = p2.y;
    else p2.y = p1.y;
  }
}

// All proportions follow from h, half the text height, so the arrows and bars grow with the
// lettering.
DIMENSION_SHAPE dimension_shape(uint32_t flags, double length, int32_t w, int32_t h, double offset) {
  DIMENSION_SHAPE out;
  const int32_t mil = rounded(units_per_mil);
  // With h = 100 the half width b of the arrowhead is 90, its length a is 279, and the bars reach
  // e = 220 to each side.
  const int32_t b = rounded(0.9 * h);
  const int32_t a = rounded(b * 3.1);
  const int32_t g = b;
  const int32_t e = rounded(2.2 * h);
  const double half = length / 2;
  const double t = half - a;
  const int32_t H = rounded(half), T = rounded(t);
  // Text and arrows share the line only if half the length, less the arrowhead, exceeds half the
  // text plus a gap and one mil. With h = 100 and w = 300, half the length must exceed 669 plus
  // one mil.
  out.fits = t > static_cast<double>(w) + g + mil;
  // When they do not fit, the line drops below the text: for h = 100 by 100 + 264 = 364 units. The
  // line helper adds this shift to each y.
  const int32_t oy = out.fits ? 0 : -h - rounded(1.2 * e);
  out.origin = {0, oy};
  auto line = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { out.lines.push_back({x1, oy + y1, x2, oy + y2}); };
  if (out.fits) {
    line(-H, 0, -(w + g), 0);
    line(H, 0, w + g, 0);
  } else {
    line(-H, 0, H, 0);
  }
  // Each head is a closed triangle with its tip at the measured end. When half the length leaves
  // less than a mil beyond the head, the heads are left out, as the two would meet or overlap.
  if (t >= mil)
    for (int side : {-1, 1}) {
      line(side * H, 0, side * T, b);
      line(side * H, 0, side * T, -b);
      line(side * T, b, side * T, -b);
    }
  // The bars reach from -e to e; with the extend rule the half towards the measured points (away
  // from the placement side) runs to them, short of them by 1000 units.
  int32_t low = -e, high = e;
  // Ctrl inverts the stored option for this one dimension, as Shift does for the
  // horizontal-or-vertical rule.
  const bool extend = ((text_defaults.option_bits & TEXT_OPT_EXTEND_BARS) != 0) != ((flags & DIM_CTRL) != 0);
  if (extend && offset != 0) {
    // An offset of 5,000 gives a reach of 4,000. Below 1,000 the limit of 0 keeps the bar from
    // turning round to the other side.
    const int32_t reach = std::max(0, rounded(std::fabs(offset)) - 1000);
    // A positive offset puts the placement above the measured line in this frame, so the points
    // lie below. In the opposite case the upper half is extended only when the text sits in the
    // line, not above it.
    if (offset > 0) low = -reach;
    else if (out.fits) high = reach;
  }
  line(-H, low, -H, high);
  line(H, low, H, high);
  return out;
}

// Computes everything in a frame along the measured vector and turns it onto the board at the end.
// The checks that can give up all come before the undo group opens.
void insert_dimension(uint32_t flags, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  const int32_t text_dcode = annotation_dcode(20, true);
  const int32_t line_dcode = annotation_dcode(60, false);
  if (text_dcode == 0 || line_dcode == 0) return;
  lPOINT p1{x1, y1}, p2{x2, y2};
  const lPOINT p3{x3, y3};
  orient_dimension_points(flags, p1, p2, p3);
  const double dx = static_cast<double>(p2.x) - p1.x, dy = static_cast<double>(p2.y) - p1.y;
  const double length = std::hypot(dx, dy);
  // Besides coinciding points, this catches orientation removing the only difference, as when two
  // points one above the other are measured for width. The divisions below need a nonzero length.
  if (length == 0) return;
  const double angle = std::atan2(dy, dx) * 57.29577951308232;
  // The placement point's signed distance from the measured line and its offset vector.
  const double offset = (dx * (static_cast<double>(p3.y) - p1.y) - dy * (static_cast<double>(p3.x) - p1.x)) / length;
  const double ux = -dy / length, uy = dx / length;
  const double mid_x = (static_cast<double>(p1.x) + p2.x) / 2 + offset * ux;
  const double mid_y = (static_cast<double>(p1.y) + p2.y) / 2 + offset * uy;

  std::string text = format_annotation_number(length);
  append_unit_name(text);
  TEXT_SPEC spec;
  spec.text = text;
  spec.font = font_table[current_text_font()].name;
  spec.height = default_text_height();
  lRECT box;
  // The extent is needed first because the gap in the line and the choice of layout depend on the
  // size of the finished text.
  text_extent(box, spec);
  if (!box.is_ordered()) return;
  const double cx = (static_cast<double>(box.xmin) + box.xmax) / 2, cy = (static_cast<double>(box.ymin) + box.ymax) / 2;
  const DIMENSION_SHAPE shape = dimension_shape(flags, length, rounded((box.xmax - box.xmin) / 2.0),
                                                rounded((box.ymax - box.ymin) / 2.0), offset);
  const double c = std::cos(angle / 57.29577951308232), s = std::sin(angle / 57.29577951308232);
  // Frame point (centred on the text box) -> board.
  auto place = [&](double fx, double fy) {
    // The shape's origin is subtracted first, so the dimension line, not the text, falls on the
    // placement point when the text stands above it.
    const double px = fx - shape.origin.x, py = fy - shape.origin.y;
    return lPOINT{rounded(mid_x + c * px - s * py), rounded(mid_y + s * px + c * py)};
  };
  undo_group(true);
  // Text is placed by its origin, not its centre. Stepping back by the box centre, turned with the
  // rest, centres it in the frame.
  const lPOINT text_origin = place(-cx, -cy);
  {
    // Despite its name, the scope sets the text angle to that of the measured line. It ends before
    // the lines are inserted, which take their direction from their points.
    TEXT_DEFAULTS_SCOPE unturned(angle);
    text_defaults.text_dcode = text_dcode;
    insert_text(text_origin.x, text_origin.y, text, 0, 0, false, true);
  }
  const uint32_t line_aperture = dcode_index(line_dcode);
  for (const POINT_PAIR& l : shape.lines) {
    const lPOINT a = place(l.x1, l.y1), b = place(l.x2, l.y2);
    insert_on_insertion_layers(EL_TRACE, line_aperture, {a.x, a.y, b.x, b.y});
  }
  model_hooks::commit_pending_with_undo(false, false);
  model_hooks::job_changed(false, true);
  undo_group(false);
}
