/*
 * Builds the texts that describe a job, a layer or the current selection from the two element
 * databases, of which element_dbs[1] holds the selected elements. Recursive walks over levels,
 * buckets and nested blocks fill an ELEMENT_STATISTICS or a SELECTION_SUMMARY, and the text
 * functions turn these into lines. Step-and-repeat contents are multiplied by their copies on the
 * way down. The selection walk also reduces layer, D code, net, block and font to one common value
 * or a marker for several. A summary must be used while the selection is unchanged: it holds raw
 * bucket pointers, and its text reads the limits live.
 */
#include "app/document/job_statistics.h"

#include <algorithm>
#include <cmath>

#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nets.h"
#include "model/text_block.h"
#include "model/walks.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

constexpr uint32_t SUBLAYER_BYTES = 16;
constexpr uint32_t LAYER_BYTES = 20;
constexpr uint32_t APERTURE_BYTES = 32;
constexpr const char* STAT_LINE_BREAK = "\n    ";
constexpr const char* SEVERAL = "<Several>";

uint32_t records_in(const EL_BUCKET* bucket) {
  uint32_t n = 0;
  for (const EL_REC* r = bucket->first; r; r = r->next) ++n;
  return n;
}

// The default takes every type but the four named, so callers must sort out groups and blocks
// first; add_bucket_list does this by passing types up to EL_PATH.
uint32_t& counter_of(ELEMENT_STATISTICS& s, uint8_t type) {
  switch (type) {
    case EL_PAD: return s.pads;
    case EL_TRACE: return s.traces;
    case EL_ARC: return s.arcs;
    case EL_POLYGON: return s.polygons;
    default: return s.paths;
  }
}

// Counts of a bucket list, `copies` times each; storage once.
void add_bucket_list(ELEMENT_STATISTICS& s, const EL_BUCKET* first, uint64_t copies) {
  // copies is the product of all enclosing repeats: a 3 by 2 block inside a 2 by 1 block has its
  // contents walked with 12, so one pad there adds 12 to the pads but its bucket's size once to
  // the bytes.
  for (const EL_BUCKET* b = first; b; b = b->next) {
    if (const SR_BLOCK* block = b->sr_block()) {
      s.bytes += BUCKET_BYTES;
      // A repeat count below 1 is taken as 1, so a block's contents count at least once. The cast
      // makes the product 64 bits wide.
      const uint64_t n = static_cast<uint64_t>(std::max(block->params.nx, 1)) * std::max(block->params.ny, 1);
      add_bucket_list(s, block->first, copies * n);
    } else if (b->type == EL_GROUP) {
      // The group itself enters no counter; its strokes are counted by their own types through the
      // recursion. The selection summary differs here, taking a text as one element.
      s.bytes += BUCKET_BYTES;
      if (b->block) add_bucket_list(s, b->block->first, copies);
    } else if (b->type <= EL_PATH) {
      counter_of(s, b->type) += static_cast<uint32_t>(records_in(b) * copies);
      s.bytes += b->size();
    }
  }
}

std::string box_text(const lRECT& box) {
  std::string low, high;
  format_xy(low, box.xmin, box.ymin, ", ", false);
  format_xy(high, box.xmax, box.ymax, ", ", true);
  return low + " to " + high;
}

// Extents of boxes spanning most of the coordinate range do not fit 32 bits: they are clamped.
int32_t clamped_extent(int32_t low, int32_t high) {
  // The difference is formed in 64 bits: from -2000000000 to 2000000000 gives 4000000000, which is
  // cut to 2147483647 instead of wrapping to a negative size.
  return static_cast<int32_t>(std::min<int64_t>(int64_t{high} - low, INT32_MAX));
}
// An unordered box, as when nothing was added to it, has size 0 rather than a meaningless
// difference of its corners.
int32_t box_width(const lRECT& box) { return box.is_ordered() ? clamped_extent(box.xmin, box.xmax) : 0; }
int32_t box_height(const lRECT& box) { return box.is_ordered() ? clamped_extent(box.ymin, box.ymax) : 0; }

// Joins the boxes of both databases, so that selected and unselected elements count alike towards
// the layer's size.
lRECT layer_box(int layer) {
  lRECT box = lRECT::empty();
  for (int db = 0; db < 2; ++db) {
    lRECT part = lRECT::empty();
    element_dbs[db].layers[layer].bbox(part, true, false, true);
    box.add(part);
  }
  return box;
}

// Reads just the first level of each database, which relies on levels being linked in rising
// ordinal order. INT32_MAX means that neither database has a level on this layer.
int32_t lowest_ordinal(int layer) {
  int32_t lowest = INT32_MAX;
  for (int db = 0; db < 2; ++db)
    if (const SUBLAYER* s = element_dbs[db].layers[layer].first) lowest = std::min(lowest, s->ordinal);
  return lowest;
}

}  // namespace

void ELEMENT_STATISTICS::add(const ELEMENT_STATISTICS& o) {
  pads += o.pads, traces += o.traces, arcs += o.arcs, polygons += o.polygons, paths += o.paths;
  bytes += o.bytes;
}

ELEMENT_STATISTICS layer_statistics(int layer) {
  ELEMENT_STATISTICS s;
  // A layer outside 1 to MAX_LAYER gives zeros instead of indexing past the tables.
  if (layer < 1 || layer > MAX_LAYER) return s;
  bool any = false;
  for (int db = 0; db < 2; ++db) {
    const LAYER_DATA& data = element_dbs[db].layers[layer];
    for (const SUBLAYER* level = data.first; level; level = level->next) {
      any = true;
      s.bytes += SUBLAYER_BYTES;
      add_bucket_list(s, level->first, 1);
    }
  }
  // The layer's cost is charged once even when both databases have levels on it: one level in each
  // gives 16 + 16 + 20 bytes before any buckets.
  if (any) s.bytes += LAYER_BYTES;
  return s;
}

ELEMENT_STATISTICS job_statistics(int& layers) {
  ELEMENT_STATISTICS total;
  layers = 0;
  // Either database may reach higher than the other, so the larger limit is used; otherwise layers
  // with only selected or only unselected elements could be missed.
  const int last = std::max(element_dbs[0].highest, element_dbs[1].highest);
  for (int layer = 1; layer <= last; ++layer) {
    if (!layer_has_elements(layer)) continue;
    ++layers;
    total.add(layer_statistics(layer));
  }
  return total;
}

uint64_t aperture_storage() {
  uint64_t bytes = 0;
  DCODE_ITER it;
  while (it.next()) bytes += it.record->shape.data_size(false) + APERTURE_BYTES;
  return bytes;
}

std::string counts_text(const ELEMENT_STATISTICS& c) {
  // Arcs are kept apart in the statistics and added back here: one trace and one arc print as "2
  // traces (1 arcs)".
  std::string out =
      str_printf("%u traces (%u arcs), %u polygons, %u pads", c.traces + c.arcs, c.arcs, c.polygons, c.pads);
  if (c.paths) out += str_printf(", %u paths", c.paths);
  return out;
}

std::string short_counts_text(const ELEMENT_STATISTICS& c) {
  std::string out = str_printf("%u, %u, %u", c.traces + c.arcs, c.polygons, c.pads);
  if (c.paths) out += str_printf(", %u", c.paths);
  return out;
}

std::string box_size_text(int32_t width, int32_t height) {
  std::string w, h;
  format_length(w, width);
  format_length(h, height);
  return w + " by " + h;
}

// The layer must be a valid index: unlike layer_statistics, this function uses it on layer_attrs
// and the databases without a check.
std::string layer_statistics_text(int layer) {
  const lRECT box = layer_box(layer);
  const uint8_t state = layer_attrs[layer].cfg.state;
  std::string out = str_printf("Layer %d:", layer);
  out += STAT_LINE_BREAK + counts_text(layer_statistics(layer));
  // The break is a plain character pointer, so the label has to become a std::string before + can
  // join them.
  out += STAT_LINE_BREAK + std::string("size: ") + box_size_text(box_width(box), box_height(box));
  out += STAT_LINE_BREAK + std::string("extents: ") + box_text(box);
  out += STAT_LINE_BREAK + std::string(state & LAYER_NEGATIVE ? "Negative" : "Positive") + ", " +
         (state & LAYER_SCRATCH ? "Scratch" : "Paint");
  // Counted along the layer's levels selected and unselected together: a selection changes no
  // polarity.
  const int changes = layer_polarity_changes(layer, INT32_MAX);
  out += STAT_LINE_BREAK + str_printf("polarity changes: %d", changes);
  const int32_t lowest = lowest_ordinal(layer);
  // An even lowest ordinal is reported as a scratch start.
  if (lowest != INT32_MAX && lowest % 2 == 0) out += " (starts with scratch)";
  return out;
}

std::string job_properties_text(const std::string& file_name) {
  int layers = 0;
  const ELEMENT_STATISTICS totals = job_statistics(layers);
  std::string out = counts_text(totals) + " in " + count_noun_text(layers, "layer", false) + "\n";
  lRECT box = lRECT::empty();
  for (int db = 0; db < 2; ++db) {
    lRECT part = lRECT::empty();
    element_dbs[db].bbox(part, true, false, true, nullptr);
    box.add(part);
  }
  out += "Size: " + box_size_text(box_width(box), box_height(box));
  // The layer paragraph is optional: it is left out when the current layer is hidden or holds
  // nothing.
  const int current = model_hooks::filter_layer();
  if (layer_visible_with_elements(current)) out += "\n\n" + layer_statistics_text(current);
  // The sum is kept in 64 bits and capped at UINT32_MAX, because file_size_text is given a 32-bit
  // value; a plain cast would show a huge job as a small one.
  const uint64_t storage = totals.bytes + aperture_storage();
  out += "\n\nInternal database uses " + file_size_text(static_cast<uint32_t>(std::min<uint64_t>(storage, UINT32_MAX)));
  out += "\n\n" + file_name;
  return out;
}

// ---- Selection -----------------------------------------------------------------------------------

namespace {

// -1 means no layer yet and 0 means several. Since real layers start at 1, 0 differs from each
// later one and stays.
void note_layer(SELECTION_SUMMARY& s, int layer) {
  if (s.layer == -1) s.layer = layer;
  else if (s.layer != layer) s.layer = 0;
}

// The first D code is kept and a different one turns it into -1, which then sticks: 10, 11, 10
// ends as -1. The separate flag tells "none yet" from a stored value.
void note_dcode(SELECTION_SUMMARY& s, int32_t dcode, bool& seen) {
  if (!seen) s.dcode = dcode;
  else if (s.dcode != dcode) s.dcode = -1;
  seen = true;
}

// Net words: the flags of the word (end point, short) do not make another net.
void note_net(SELECTION_SUMMARY& s, int32_t word, bool& seen) {
  const int32_t net = net_of_word(word);
  if (!seen) s.net = net;
  else if (s.net != net) s.net = NET_SEVERAL;
  seen = true;
}

void note_block(SELECTION_SUMMARY& s, const SR_BLOCK* block) {
  // Buckets outside a block take part with id 0, so a selection of one block plus a loose pad
  // becomes -1, mixed. The repeat and step values come from the first bucket and are printed only
  // while the id stays common.
  const int32_t id = block ? block->params.id : 0;
  if (s.block_id == -2) {
    s.block_id = id;
    if (block) {
      s.nx = block->params.nx, s.ny = block->params.ny;
      s.step_x = block->params.step_x, s.step_y = block->params.step_y;
    }
  } else if (s.block_id != id) {
    s.block_id = -1;
  }
}

// Running state of one walk. The summary is shared by reference, while the flags and the element
// count belong to the walk, which lets a text's strokes be folded with flags of their own.
struct SUMMARY_STATE {
  SELECTION_SUMMARY& s;
  bool dcode_seen = false;
  bool net_seen = false;
  uint32_t elements = 0;
};

void fold_records(SUMMARY_STATE& st, EL_BUCKET* b, uint64_t copies) {
  SELECTION_SUMMARY& s = st.s;
  // Elements of a type that is not shown are still counted below; the flag only changes the
  // wording of the first line.
  if (!element_type_shown(b->type)) s.partly_hidden = true;
  for (EL_REC* r = b->first; r; r = r->next) {
    st.elements += static_cast<uint32_t>(copies);
    // Depends on the order of the type constants: types up to EL_ARC contribute a D code. The
    // index is capped, so a larger one reads the entry at APERTURE_COUNT.
    if (b->type <= EL_ARC)
      note_dcode(s, apertures[std::min<uint32_t>(b->aperture, APERTURE_COUNT)].dcode, st.dcode_seen);
    if (const int32_t* net = element_net_field(b->type, r)) note_net(s, *net, st.net_seen);
    if (b->type == EL_TRACE || b->type == EL_ARC) {
      EL_HANDLE h;
      h.load(DBP{b, r}, false);
      // Length is multiplied by the copies: a trace of 20000 in a 3 by 2 block adds 120000.
      s.trace_length += static_cast<double>(h.length()) * static_cast<double>(copies);
    }
    // Each record overwrites the one before; summarise_selection clears these fields unless
    // exactly one element was found.
    s.single_bucket = b, s.single_record = r, s.single_type = b->type;
  }
  const uint32_t n = static_cast<uint32_t>(records_in(b) * copies);
  switch (b->type) {
    case EL_PAD: s.pads += n; break;
    case EL_TRACE: s.traces += n; break;
    case EL_ARC: s.arcs += n; break;
    case EL_POLYGON: s.polygons += n; break;
    default: s.paths += n; break;
  }
}

void fold_list(SUMMARY_STATE& st, EL_BUCKET* first, uint64_t copies, bool top_level) {
  for (EL_BUCKET* b = first; b; b = b->next) {
    // Blocks are compared at the outermost level only, so a block nested in another does not make
    // the selection mixed.
    if (top_level) note_block(st.s, b->sr_block());
    if (const SR_BLOCK* block = b->sr_block()) {
      const uint64_t n = static_cast<uint64_t>(std::max(block->params.nx, 1)) * std::max(block->params.ny, 1);
      fold_list(st, block->first, copies * n, false);
    } else if (b->type == EL_GROUP) {
      TEXT_BLOCK* text = b->text_block();
      if (text) {
        const std::string& font = text->spec.font;
        // "?" stands for no text seen yet and an empty string for differing fonts;
        // selection_properties_text prints a font line for neither.
        if (st.s.font == "?") st.s.font = font;
        else if (st.s.font != font) st.s.font.clear();
      }
      // A text counts as one element; its strokes are its own.
      st.elements += static_cast<uint32_t>(copies);
      if (b->aperture != NO_APERTURE)
        note_dcode(st.s, apertures[std::min<uint32_t>(b->aperture, APERTURE_COUNT)].dcode, st.dcode_seen);
      st.s.single_bucket = b, st.s.single_record = b->block, st.s.single_type = EL_GROUP;
      if (b->block) {
        // The strokes still add to the shared type counts, trace length and net. Their element
        // count is dropped with this inner state, and the D code is put back after the walk, so
        // stroke apertures cannot turn the text's own D code into several.
        SUMMARY_STATE inner{st.s, true, st.net_seen, 0};
        const int32_t dcode = st.s.dcode;
        fold_list(inner, b->block->first, copies, false);
        st.s.dcode = dcode;
        st.net_seen = inner.net_seen;
      }
    } else {
      fold_records(st, b, copies);
    }
  }
}

}  // namespace

SELECTION_SUMMARY summarise_selection() {
  SELECTION_SUMMARY s;
  SUMMARY_STATE st{s};
  ELEMENT_DB& selected = element_dbs[1];
  if (!selected.is_shown() && !selected.is_empty()) s.partly_hidden = true;
  for (int layer = 1; layer <= selected.highest; ++layer) {
    LAYER_DATA& data = selected.layers[layer];
    // This test comes before the visibility test so that a hidden layer without levels does not
    // mark the selection as partly hidden.
    if (!data.has_sublayers()) continue;
    if (!(layer_attrs[layer].cfg.state & LAYER_VISIBLE)) {
      s.partly_hidden = true;
      continue;
    }
    note_layer(s, layer);
    for (SUBLAYER* level = data.first; level; level = level->next) fold_list(st, level->first, 1, true);
  }
  // Copies count as elements, so a lone pad repeated 3 by 2 gives 6 and is not treated as single.
  if (st.elements != 1) s.single_bucket = nullptr, s.single_record = nullptr, s.single_type = EL_NONE;
  // The starting markers are replaced here by the values the text function understands; no net at
  // all ends up the same as several nets.
  if (s.layer < 0) s.layer = 0;
  if (!st.dcode_seen) s.dcode = -1;
  if (!st.net_seen) s.net = NET_SEVERAL;
  // Texts count once in the first line, the others by their records.
  s.elements = st.elements;
  return s;
}

std::string selection_properties_text(const SELECTION_SUMMARY& s) {
  // The first %s takes the place of the letter s in "selection", giving either "Selection" or
  // "Visible part of selection".
  std::string out = str_printf("%selection contains %s", s.partly_hidden ? "Visible part of s" : "S",
                               count_noun_text(static_cast<int>(s.elements), "element", false).c_str());
  if (s.elements == 0) return out;
  if (s.elements > 1) {
    ELEMENT_STATISTICS counts;
    counts.pads = s.pads, counts.traces = s.traces, counts.arcs = s.arcs, counts.polygons = s.polygons;
    counts.paths = s.paths;
    out += "\n" + counts_text(counts);
  }
  out += "\n\nLayer: ";
  out += s.layer > 0 ? str_printf("%d Board layer: %d", s.layer, layer_attrs[s.layer].cfg.bnum) : SEVERAL;
  const bool single = s.elements == 1;
  // Several elements get a D code line whatever their types; a single polygon or path gets none.
  if (!single || s.single_type == EL_PAD || s.single_type == EL_TRACE || s.single_type == EL_ARC ||
      s.single_type == EL_GROUP) {
    out += "\nD Code: ";
    if (s.dcode < 0) {
      out += SEVERAL;
    } else {
      const APERTURE* aperture = aperture_by_dcode(s.dcode);
      out += str_printf("%d   ( %s )", s.dcode, aperture ? aperture->shape.size_text().c_str() : "");
    }
  }
  out += "\nNet: ";
  if (s.net == NET_SEVERAL) {
    out += SEVERAL;
  } else {
    std::string name;
    net_name(name, s.net);
    out += name;
  }
  if (single && s.single_bucket) {
    EL_HANDLE handle;
    handle.load(DBP{s.single_bucket, s.single_record}, false);
    std::string description;
    handle.report(description, false);
    out += "\n\n" + description;
  }
  lRECT box = lRECT::empty();
  element_dbs[1].bbox(box, true, true, true, nullptr);
  out += "\n\nLimits: " + box_text(box);
  out += "\nSize: " + box_size_text(box_width(box), box_height(box));
  // The two lines exclude each other: a common font suppresses the sum of trace lengths.
  if (!s.font.empty() && s.font[0] != '?') {
    out += "\nFont: " + s.font;
  } else if (s.elements > 1 && s.trace_length != 0) {
    std::string length;
    format_length(length, static_cast<int>(std::lround(s.trace_length)));
    // An out-of-range display_unit gives no unit name instead of an index outside the table.
    const char* unit = display_unit >= 0 && display_unit <= 3 ? display_unit_names[display_unit] : "";
    out += str_printf("\nSum of all trace lengths: %s %s", length.c_str(), unit);
  }
  // 0 (outside blocks) and -2 (nothing walked) print no line.
  if (s.block_id > 0 || s.block_id == -1) {
    out += "\n\nStep and Repeat: ";
    if (s.block_id < 0) {
      out += "mixed";
    } else {
      std::string step;
      format_xy_labelled(step, s.step_x, s.step_y);
      out += str_printf("%d X %d. Step: %s", s.nx, s.ny, step.c_str());
    }
  }
  return out;
}
