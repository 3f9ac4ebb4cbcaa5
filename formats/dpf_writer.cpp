#include "formats/dpf_writer.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/aperture_output.h"
#include "formats/data_file.h"
#include "formats/export_driver.h"
#include "geometry/polygon_group.h"
#include "model/aperture_outlines.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nets.h"
#include "model/stroke_text.h"
#include "model/text_block.h"
#include "model/units.h"
#include "model/walks.h"
#include "utility/clock.h"
#include "utility/exceptions.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

DPF_OPTIONS dpf_options;
DPF_WRITER dpf_writer;

namespace {

const bool registered = register_reset_state("DPF options and writer", [] {
  dpf_options = DPF_OPTIONS();
  dpf_writer = DPF_WRITER();
});

// An item pushes the line past this many characters: the line is written after that item.
constexpr int32_t DPF_LINE_LIMIT = 100;
// The pseudo D codes of contours and of step-and-repeat blocks (plus the nesting depth).
constexpr int32_t DPF_CONTOUR_CODE = 10000;
constexpr int32_t DPF_BLOCK_CODE = 10001;
// The character height of a text record is the cell height times this.
constexpr double DPF_TEXT_HEIGHT_FACTOR = 0.8421;

DPF_WRITER& w = dpf_writer;

// ---- Lines and items --------------------------------------------------------------------------

void dpf_append(const std::string& text) {
  w.line += text;
  w.line_length += static_cast<int32_t>(text.size());
}

void dpf_flush_line() {
  if (w.line_length != 0) {
    data_puts(w.line.c_str());
    data_newline();
  }
  w.line.clear();
  w.line_length = 0;
}

// After each element item: a line past the limit is written, so it ends with whole items.
void dpf_item_done() {
  if (w.line_length > DPF_LINE_LIMIT) dpf_flush_line();
}

void dpf_end_record(const std::string& text) {
  dpf_append(";" + text);
  dpf_flush_line();
}

std::string dpf_length(double value) { return ftoa_trim(value / w.unit_factor, w.decimals); }

// "%g" in the "C" conventions whatever the user's locale.
std::string dpf_general_number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

void dpf_point_record(char letter, int64_t x, int64_t y) {
  dpf_append(std::string(" ") + letter + dpf_length(static_cast<double>(x)) + "," + dpf_length(static_cast<double>(y)));
}

// " N" and the DPF number of the record's net alone (the net word's flag bits are the extraction's
// working marks, no part of the net); nothing without the netlist flag or for no net.
void dpf_net_suffix(int32_t net_word) {
  if (!(dpf_options.dpf_flags & DPF_NETLIST)) return;
  const int32_t net = net_of_word(net_word);
  if (net == NET_NONE) return;
  dpf_append(" N" + std::to_string(net < 0 ? w.net_base - static_cast<int64_t>(net) : net));
}

// ---- Aperture definitions ----------------------------------------------------------------------

// A No to a question ends the export as failed; the driver then shows "Aborted".
[[noreturn]] void declined() { throw OPERATION_ABORT{-1}; }

// The shape's outline about its centre with its holes cut open to the outer outlines, one outline
// record each; false (nothing written) when the shape has no outline.
bool write_dpf_complex(const APERTURE_SHAPE& shape) {
  POLYGROUP_LIST outlines;
  if (!flash_outline_into(outlines, shape) || !outlines.first) return false;
  outlines.cut_holes();
  dpf_append("COMPLEX,(");
  dpf_flush_line();
  for (const lPOLYGROUP* g = outlines.first; g; g = g->next)
    for (const lPOLY* p = g->polygons; p; p = p->next) write_dpf_outline(*p);
  dpf_append(")");
  return true;
}

void write_dpf_shape(const APERTURE_SHAPE& original) {
  const APERTURE_SHAPE shape = effective_shape(original);
  const std::string wd = dpf_length(shape.first_size), hd = dpf_length(shape.second_size);
  const bool hole = shape.second_size != 0;
  switch (shape.type) {
    case SHAPE_ROUND: dpf_append(hole ? "D," + wd + "," + hd : "C," + wd); return;
    case SHAPE_SQUARE: dpf_append(hole ? "D," + wd + "," + hd + ",SR" : "S," + wd); return;
    case SHAPE_RECT: dpf_append("R," + wd + "," + hd); return;
    case SHAPE_OBROUND:
    case SHAPE_OBROUND2:
      dpf_append("BOX," + wd + "," + hd + ",R=" + dpf_length(std::min(shape.first_size, shape.second_size) / 2));
      return;
    case SHAPE_ROUNDED_RECT:
      dpf_append("BOX," + wd + "," + hd + ",R=" + dpf_length(static_cast<int32_t>(shape.first_word)));
      return;
    case SHAPE_THERMAL: {
      const THERMAL_PARAMS t = THERMAL_PARAMS::from_shape(shape);
      dpf_append("THERMAL," + dpf_length(t.outer) + "," + dpf_length(t.inner) + "," + dpf_length(t.cut_width) + "," +
                 std::to_string(t.cut_count) + "," + dpf_general_number(t.angle) + ",RS");
      return;
    }
    case SHAPE_NC_TOOL: dpf_append("C," + wd); return;
    case SHAPE_OCTAGON:
      if (!hole) {
        dpf_append("O," + wd);
        return;
      }
      break;
    case SHAPE_POLYGON: dpf_append("C,0"); return;
    default: break;
  }
  if (!write_dpf_complex(shape)) dpf_append("C,0");
}

// The aperture line of a bucket; false when the bucket is to be skipped (a blanked aperture the user
// lets go). A No to a question ends the export.
bool write_dpf_aperture(const EL_BUCKET* bucket) {
  const APERTURE& rec = aperture_at(bucket->aperture);
  if (rec.shape.type == SHAPE_BLANKED) {
    if (!warning_number(24, WARN_YES_NO, rec.dcode)) declined();
    return false;
  }
  if (!set_current_aperture(rec.shape)) throw QTR_EXCEPTION(50, rec.dcode);
  if (!bucket_aperture_can_stroke(bucket, &rec.shape) && !warning_number(31, WARN_YES_NO, rec.dcode)) declined();
  dpf_append("A" + std::to_string(rec.dcode) + "=");
  write_dpf_shape(rec.shape);
  if (bucket->is_clear()) dpf_append(",REVERSE");
  dpf_flush_line();
  return true;
}

// ---- Element records ---------------------------------------------------------------------------

struct REFERENCE {
  bool given = false;
  int64_t x = 0, y = 0;
};

void write_dpf_pads(const EL_BUCKET* bucket, const REFERENCE& ref) {
  for (const EL_REC* r = bucket->first; r; r = r->next) {
    const auto* pad = static_cast<const PAD_REC*>(r);
    if (!ref.given) dpf_net_suffix(pad->net);
    dpf_point_record('F', pad->x - ref.x, pad->y - ref.y);
    dpf_item_done();
  }
}

// The ends of a trace or an arc as the chaining sees them.
struct CHAIN_PIECE {
  lPOINT start, end;
};

// Whether the piece that follows in the bucket has an end on the point: the piece that starts a
// chain is then turned round so the chain goes on through the follower.
bool piece_ends_on(const CHAIN_PIECE* next, const lPOINT& p) { return next && (next->start == p || next->end == p); }

// Chains the pieces of a bucket in stored order. write_move(piece) starts a chain, write_piece(piece,
// reversed) continues it; a piece is reversed when it ends where the chain stands, or starts a chain
// and the next piece has an end on its start.
template <class MOVE, class PIECE>
void chain_pieces(const std::vector<CHAIN_PIECE>& pieces, MOVE write_move, PIECE write_piece) {
  bool has_previous = false;
  lPOINT previous_end;
  for (size_t i = 0; i < pieces.size(); ++i) {
    CHAIN_PIECE p = pieces[i];
    bool reversed = false;
    if (has_previous && p.end == previous_end) {
      reversed = true;
      std::swap(p.start, p.end);
    } else if (!has_previous || p.start != previous_end) {
      reversed = piece_ends_on(i + 1 < pieces.size() ? &pieces[i + 1] : nullptr, p.start);
      if (reversed) std::swap(p.start, p.end);
      write_move(i, p);
    }
    write_piece(i, p, reversed);
    previous_end = p.end;
    has_previous = true;
    dpf_item_done();
  }
}

void write_dpf_traces(const EL_BUCKET* bucket, const REFERENCE& ref) {
  std::vector<CHAIN_PIECE> pieces;
  std::vector<int32_t> nets;
  for (const EL_REC* r = bucket->first; r; r = r->next) {
    const auto* t = static_cast<const TRACE_REC*>(r);
    pieces.push_back({{t->x1, t->y1}, {t->x2, t->y2}});
    nets.push_back(t->net);
  }
  chain_pieces(
      pieces,
      [&](size_t i, const CHAIN_PIECE& p) {
        if (!ref.given) dpf_net_suffix(nets[i]);
        dpf_point_record('M', p.start.x - ref.x, p.start.y - ref.y);
      },
      [&](size_t, const CHAIN_PIECE& p, bool) { dpf_point_record('D', p.end.x - ref.x, p.end.y - ref.y); });
}

void write_dpf_arcs(const EL_BUCKET* bucket, const REFERENCE& ref) {
  std::vector<CHAIN_PIECE> pieces;
  std::vector<const ARC_REC*> arcs;
  for (const EL_REC* r = bucket->first; r; r = r->next) {
    const auto* a = static_cast<const ARC_REC*>(r);
    const int32_t cx = a->arc.cx, cy = a->arc.cy;
    pieces.push_back({{cx + a->arc.x1, cy + a->arc.y1}, {cx + a->arc.x2, cy + a->arc.y2}});
    arcs.push_back(a);
  }
  chain_pieces(
      pieces,
      [&](size_t i, const CHAIN_PIECE& p) {
        if (!ref.given) dpf_net_suffix(arcs[i]->net);
        dpf_point_record('M', p.start.x - ref.x, p.start.y - ref.y);
      },
      [&](size_t i, const CHAIN_PIECE& p, bool reversed) {
        dpf_point_record('C', p.end.x - ref.x, p.end.y - ref.y);
        dpf_append("," + dpf_length(static_cast<double>(arcs[i]->arc.cx - ref.x)) + "," +
                   dpf_length(static_cast<double>(arcs[i]->arc.cy - ref.y)) + (reversed ? ",CCW" : ",CW"));
      });
}

void write_dpf_polygons(const EL_BUCKET* bucket) {
  for (const EL_REC* r = bucket->first; r; r = r->next) {
    const auto* poly = static_cast<const POLY_REC*>(r);
    dpf_append("A" + std::to_string(DPF_CONTOUR_CODE) + "=CONTOUR");
    if (bucket->is_clear()) dpf_append(",REVERSE");
    dpf_net_suffix(poly->group.net);
    for (const lPOLY* p = poly->group.polygons; p; p = p->next) write_dpf_outline(*p);
  }
}

// The records of a bucket; with a reference (the strokes of a text) pads, traces and arcs are
// written relative to it and without nets.
void write_dpf_elements(const EL_BUCKET* bucket, const REFERENCE& ref) {
  switch (bucket->type) {
    case EL_PAD: write_dpf_pads(bucket, ref); break;
    case EL_TRACE: write_dpf_traces(bucket, ref); break;
    case EL_ARC: write_dpf_arcs(bucket, ref); break;
    case EL_POLYGON: write_dpf_polygons(bucket); break;
    default: break;
  }
}

// ---- Lists, blocks and texts ---------------------------------------------------------------------

void write_dpf_list(const BUCKET_HEAD* list, int depth);

// The repeat displacements of a block from (0, 0), in serpentine order.
std::vector<lPOINT> block_steps(const SR_PARAMS& params) {
  const REPEAT_OFFSET saved = repeat_offset;
  repeat_offset = REPEAT_OFFSET{};
  std::vector<lPOINT> steps = sr_positions(params);
  repeat_offset = saved;
  return steps;
}

void write_dpf_block(const SR_BLOCK* block, int depth) {
  const std::string name = "A" + std::to_string(DPF_BLOCK_CODE + depth);
  dpf_append(name + "=BLOCK,(");
  dpf_flush_line();
  write_dpf_list(block, depth + 1);
  dpf_append(")");
  dpf_flush_line();
  dpf_end_record("***Steps for " + name);
  for (const lPOINT& step : block_steps(block->params)) {
    dpf_point_record('F', step.x, step.y);
    dpf_item_done();
  }
  dpf_flush_line();
  dpf_end_record("***End of steps for " + name);
}

struct TEXT_BLOCK_FREE {
  void operator()(TEXT_BLOCK* text) const { free_text_block(text); }
};
using TEXT_BLOCK_PTR = std::unique_ptr<TEXT_BLOCK, TEXT_BLOCK_FREE>;

// A turned or mirrored text in one of our stroke fonts is written upright, stroked again from its
// description, with ",R=" and ",M=X" telling the reader how to place it: the reader then draws the
// text in its own font the way the user set it. The copy is detached from every element table, so
// the job is not touched. None when the text is written with its own strokes: a plain group, a
// font we do not have, an upright text, or a font file that fails to load (its error, reported as
// wherever text is stroked, then fails the file).
TEXT_BLOCK_PTR upright_strokes(const TEXT_SPEC& spec) {
  if (!is_font_name(spec.font) || (spec.angle == 0 && !spec.mirrored)) return nullptr;
  TEXT_BLOCK_PTR upright(new TEXT_BLOCK);
  upright->spec = spec;
  upright->spec.angle = 0;
  upright->spec.mirrored = 0;
  if (!upright->stroke()) return nullptr;
  return upright;
}

void write_dpf_text(const TEXT_BLOCK& text) {
  if (text.first && !text.first->is_visible()) return;
  const TEXT_SPEC& spec = text.spec;
  const REFERENCE origin{true, spec.origin_x, spec.origin_y};
  dpf_point_record('V', origin.x, origin.y);
  dpf_append(",(\"" + spec.text + "\")," + dpf_length(spec.height * DPF_TEXT_HEIGHT_FACTOR) + "," + spec.font + ",(");
  const TEXT_BLOCK_PTR upright = upright_strokes(spec);
  const TEXT_BLOCK& strokes = upright ? *upright : text;
  for (const EL_BUCKET* stroke = strokes.first; stroke; stroke = stroke->next) write_dpf_elements(stroke, origin);
  dpf_append(")");
  // A text of its own character width (an ODB++ text's, say) or spacing says it, so the reader strokes
  // it again as it was, not at the defaults; without them the record is as it always was.
  if (spec.width != 0) dpf_append(",W=" + dpf_length(spec.width));
  if (spec.spacing_x != 0 || spec.spacing_y != 0)
    dpf_append(",S=" + dpf_length(spec.spacing_x) + "," + dpf_length(spec.spacing_y));
  if (!upright) return;
  if (spec.angle != 0) dpf_append(",R=" + dpf_general_number(spec.angle));
  if (spec.mirrored) dpf_append(",M=X");
}

// The lowest D code that flashes the tool (an NC-tool aperture of it); none when no D code names it.
const APERTURE* tool_aperture(uint32_t tool) {
  for (int32_t i = 0; i < dcode_count; ++i) {
    const APERTURE& a = apertures[dcode_entries[i].index];
    if (a.shape.type == SHAPE_NC_TOOL && static_cast<uint32_t>(a.shape.second_size) == tool) return &a;
  }
  return nullptr;
}

void write_dpf_bucket(const EL_BUCKET* bucket) {
  // A blanked aperture hides its elements from the view; the file leaves them out as warning 24 says,
  // not silently.
  if (bucket->type <= EL_ARC && aperture_at(bucket->aperture).shape.type == SHAPE_BLANKED) {
    const SUBLAYER* s = bucket->top_sublayer();
    if (s && s->owner && s->owner->is_visible() && element_type_shown(bucket->type)) write_dpf_aperture(bucket);
    return;
  }
  if (!bucket->is_visible()) return;
  // A routing path's bucket holds a tool number where others hold an aperture index, and DPF has no
  // record for paths: the bucket writes the aperture line of its tool's D code, and nothing more.
  if (bucket->type == EL_PATH) {
    // Left out only when the user agrees, as the Gerber writers ask.
    double at[2];
    to_display_units(at, bucket->box.xmin, bucket->box.ymin);
    const std::string where = decimal_text(at[0], display_decimals) + ", " + decimal_text(at[1], display_decimals);
    if (!warning_number(44, WARN_YES_NO, bucket->layer(), where.c_str())) declined();
    if (const APERTURE* a = tool_aperture(bucket->aperture)) {
      dpf_append("A" + std::to_string(a->dcode) + "=");
      write_dpf_shape(a->shape);
      if (bucket->is_clear()) dpf_append(",REVERSE");
      dpf_flush_line();
    }
    return;
  }
  if (bucket->type != EL_POLYGON && !write_dpf_aperture(bucket)) return;
  write_dpf_elements(bucket, REFERENCE{});
  dpf_flush_line();
}

void write_dpf_list(const BUCKET_HEAD* list, int depth) {
  for (const EL_BUCKET* b = list->first; b; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      if (const SR_BLOCK* block = b->sr_block()) write_dpf_block(block, depth);
    } else if (b->type == EL_GROUP) {
      const TEXT_BLOCK* text = b->text_block();
      if (!text) continue;
      // A text of several lines has no text record: its strokes are written as plain elements.
      if (text->spec.text.find('\n') != std::string::npos) {
        write_dpf_list(text, depth);
      } else if (write_dpf_aperture(b)) {
        write_dpf_text(*text);
        dpf_flush_line();
      }
    } else {
      write_dpf_bucket(b);
    }
  }
}

// ---- Header --------------------------------------------------------------------------------------

std::string dpf_unit_word() {
  switch (dpf_options.dpf_units) {
    case DPF_UNITS_INCH: return "INCH";
    case DPF_UNITS_MIL: return "MIL";
    default: return "MM";
  }
}

// The unit index of db_units_per: inch, mil, or millimetre for every other value.
int dpf_unit() {
  const int units = dpf_options.dpf_units;
  return units == DPF_UNITS_INCH || units == DPF_UNITS_MIL ? units : static_cast<int>(DPF_UNITS_MM);
}

void write_dpf_net_table(const LAYER_SET& layers) {
  w.net_base = 0;
  std::set<int32_t> nets;
  for (int layer = layers.first; layers.next(layer);)
    for (int db = 0; db < 2; ++db) {
      if (!is_database_visible(db)) continue;
      for (const SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next) collect_dpf_nets(s, nets);
    }
  w.net_base = (w.net_base + 99) / 100 * 100;
  for (auto it = nets.rbegin(); it != nets.rend(); ++it) {
    std::string name;
    net_name(name, *it);
    dpf_append("N" + std::to_string(w.net_base - static_cast<int64_t>(*it)) + ",name=\"" + name + "\"");
    dpf_flush_line();
  }
}

// ---- Files ---------------------------------------------------------------------------------------

// Discards the open output file when the writer is left before the file was closed.
class DPF_FILE_GUARD {
 public:
  DPF_FILE_GUARD() = default;
  ~DPF_FILE_GUARD() {
    if (export_state.file_open) {
      export_state.file_open = 0;
      discard_data_file();
    }
    w.line.clear();
    w.line_length = 0;
  }
  DPF_FILE_GUARD(const DPF_FILE_GUARD&) = delete;
  DPF_FILE_GUARD& operator=(const DPF_FILE_GUARD&) = delete;
};

// The file a group named `path` goes to: with ".dpf" forced, appended when names of the export differ
// only in their extensions, else in place of the extension.
std::string dpf_file_path(bool append_extension, std::string path) {
  if (dpf_options.dpf_flags & DPF_FORCE_EXTENSION) {
    if (append_extension) path += ".dpf";
    else change_extension(path, "dpf");
  }
  return path;
}

// One file: the header and the layers of the set. False when the open or the close failed.
bool write_dpf_file(bool append_extension, std::string path, const LAYER_SET& layers) {
  DPF_FILE_GUARD guard;
  bool ok = open_dpf_file(append_extension, path);
  if (ok) {
    write_dpf_header(layers);
    for (int layer = layers.first; layers.next(layer);) write_dpf_layer(layer);
  }
  const bool closed = close_output_file();
  return ok && closed;
}

// Whether some two layers of the set have names that differ only in their extensions: then the
// files keep the layer's extension and get ".dpf" appended, so they do not meet.
bool names_need_appended_extension(const LAYER_SET& layers) {
  std::vector<std::string> names;
  for (int layer = layers.first; layers.next(layer);) names.push_back(file_name_part(layer_attrs[layer].name.c_str()));
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return compare_file_name_parts(a, b) < 0; });
  for (size_t i = 1; i < names.size(); ++i)
    if (same_name_other_extension(names[i - 1], names[i])) return true;
  return false;
}

// The layers of a file draw what the job holds (clear levels of a layer erase only its own); a refusal
// names the file, as the writers' refusals name the file they write.
bool layers_drawn_as_held(const LAYER_SET& layers, const std::string& target) {
  struct RESTORE {
    DATA_POSITION saved = data_position;
    ~RESTORE() { data_position = saved; }
  } restore;
  data_position = {target, 0};
  return clear_levels_erase_only_their_layer(layers);
}

// The layer and those after it that go into its file (the names have the same file-name part);
// `layer` is left on the last of them.
LAYER_SET file_group(const LAYER_SET& layers, int& layer) {
  LAYER_SET group;
  group.set(layer, true);
  int next = layer;
  while (layers.next(next) && same_file_name(layer_attrs[next].name.c_str(), layer_attrs[layer].name.c_str())) {
    group.set(next, true);
    layer = next;
  }
  return group;
}

bool export_dpf_by_layer(const LAYER_SET& layers) {
  const bool append = (dpf_options.dpf_flags & DPF_FORCE_EXTENSION) && names_need_appended_extension(layers);
  // A file that cannot draw its layers as the job holds them, or that a later group would write
  // over, is refused before any file is written.
  std::vector<std::pair<std::string, int>> files;  // each file and its first layer
  for (int layer = layers.first; layers.next(layer);) {
    if (layer_attrs[layer].name.empty()) continue;
    const int first = layer;
    const std::string path = layer_output_path(layer);
    if (!layers_drawn_as_held(file_group(layers, layer), path)) return false;
    const std::string file = dpf_file_path(append, path);
    for (const auto& [earlier, earlier_layer] : files)
      if (strcasecmp(earlier.c_str(), file.c_str()) == 0) return refuse_shared_file(earlier_layer, first, file);
    files.emplace_back(file, first);
  }
  for (int layer = layers.first; layers.next(layer);) {
    const std::string& name = layer_attrs[layer].name;
    if (name.empty()) {
      if (ask_ignore("Layer %d is not named", layer)) continue;
      show_aborted_if_working();
      return false;
    }
    const std::string path = layer_output_path(layer);
    make_layer_output_folders(layer);
    const LAYER_SET group = file_group(layers, layer);
    if (!write_dpf_file(append, path, group)) return false;
  }
  return true;
}

}  // namespace

// ---- Interfaces ----------------------------------------------------------------------------------

void write_dpf_outline(const lPOLY& outline) {
  if (outline.used <= 0) return;
  const lPOINT first = outline.vertex_point(0);
  dpf_point_record('M', first.x, first.y);
  int32_t index = 0;
  do {
    lSEG s;
    outline.next_joined_segment(s, index);
    POINT_PAIR ends;
    s.abs_ends(ends);
    dpf_point_record(s.is_arc() ? 'C' : 'D', ends.x2, ends.y2);
    if (s.is_arc())
      dpf_append("," + dpf_length(s.cx) + "," + dpf_length(s.cy) + ((s.flags & SEG_CCW) ? ",CCW" : ",CW"));
    dpf_item_done();
  } while (index != 0);
  dpf_flush_line();
}

void collect_dpf_nets(const BUCKET_HEAD* list, std::set<int32_t>& nets) {
  for (const EL_BUCKET* b = list->first; b; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      if (b->block) collect_dpf_nets(b->block, nets);
      continue;
    }
    if (b->type == EL_GROUP || !element_type_shown(b->type)) continue;
    for (EL_REC* r = b->first; r; r = r->next) {
      const int32_t* word = element_net_field(b->type, r);
      if (!word) continue;
      const int32_t net = net_of_word(*word);
      if (net == NET_NONE) continue;
      if (net < 0) nets.insert(net);
      else if (net > w.net_base) w.net_base = net;
    }
  }
}

bool open_dpf_file(bool append_extension, std::string& path) {
  export_state.format_name = "DPF";
  w.line.clear();
  w.line_length = 0;
  w.unit_factor = db_units_per(dpf_unit());
  w.decimals = unit_decimals(dpf_unit());
  path = dpf_file_path(append_extension, path);
  export_state.last_file = path;
  return open_output_file(path, 0);
}

void write_dpf_header(const LAYER_SET& layers) {
  lRECT box;
  layers_bounding_box(layers, box, true, true);
  dpf_append("U=" + dpf_unit_word() + " X" + dpf_length(box.xmin) + "," + dpf_length(box.xmax) + "Y" +
             dpf_length(box.ymin) + "," + dpf_length(box.ymax));
  dpf_flush_line();
  dpf_end_record(time_stamp_text());
  dpf_end_record(ctime_text(clock_now()));
  if (dpf_options.dpf_flags & DPF_NETLIST) write_dpf_net_table(layers);
}

void write_dpf_layer(int layer) {
  check_user_cancel();
  std::vector<const SUBLAYER*> levels;
  for (int db = 0; db < 2; ++db) {
    if (!is_database_visible(db)) continue;
    for (const SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next) levels.push_back(s);
  }
  if (levels.empty()) return;
  std::stable_sort(levels.begin(), levels.end(),
                   [](const SUBLAYER* a, const SUBLAYER* b) { return a->ordinal < b->ordinal; });
  progress_label_printf("Writing to '%s' (DPF) layer #%d", export_state.last_file.c_str(), layer);
  if (layer_attrs[layer].cfg.state & LAYER_NEGATIVE) throw QTR_EXCEPTION(127, layer);
  for (const SUBLAYER* s : levels) write_dpf_list(s, 0);
}

bool export_dpf(const std::string& file_name) {
  export_state.current_format = EXPORT_DPF;
  const LAYER_SET marked(is_marked);
  if (!marked.any()) return true;
  try {
    if (!file_name.empty()) return layers_drawn_as_held(marked, file_name) && write_dpf_file(false, file_name, marked);
    return export_dpf_by_layer(marked);
  } catch (const OPERATION_ABORT& a) {
    if (a.code > 0) show_error_number(a.code);
    else if (last_error_number == 0) last_error_number = -1;
    return false;
  }
}

int compare_file_name_parts(const std::string& a, const std::string& b) {
  return strcasecmp(file_name_part(a.c_str()), file_name_part(b.c_str()));
}

bool same_name_other_extension(const std::string& a, const std::string& b) {
  const char* ea = extension_ptr(a.c_str());
  const char* eb = extension_ptr(b.c_str());
  const size_t na = static_cast<size_t>(ea - a.c_str()), nb = static_cast<size_t>(eb - b.c_str());
  if (na != nb || strncasecmp(a.c_str(), b.c_str(), na) != 0) return false;
  return strcasecmp(ea, eb) != 0;
}
