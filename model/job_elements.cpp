#include "model/job_elements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geometry/transform.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/step_repeat.h"
#include "model/stroke_text.h"
#include "model/text_block.h"
#include "model/units.h"
#include "model/walks.h"
#include "utility/exceptions.h"
#include "utility/layer_set.h"
#include "utility/le_codec.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"

uint32_t job_save_counts[5] = {0, 0, 0, 0, 0};
bool reduced_save_asks_polygons = true;

namespace {

const bool asks_registered = register_process_state(
    "reduced save asks about polygons", [] { return reduced_save_asks_polygons; },
    [] { reduced_save_asks_polygons = true; });

constexpr uint8_t file_type_of_bucket[7] = {FILE_FLASH, FILE_TRACE,    FILE_ARC,       FILE_POLYGON,
                                            FILE_PATH,  FILE_SR_BLOCK, FILE_TEXT_BLOCK};
constexpr uint8_t bucket_type_of_file[7] = {EL_PAD, EL_TRACE, EL_ARC, EL_SR_BLOCK, EL_POLYGON, EL_GROUP, EL_PATH};

// =============================================================================================
// Writing

enum class OUTPUT { ELEMENTS, PROPERTIES, NONE };

struct SECTION_WRITER {
  OUTPUT output = OUTPUT::ELEMENTS;
  lPOINT displacement;
  uint32_t ordinal = 0;
  int table = 0;
  int layer = 0;
  int32_t level = 0;
  // Save modes 2 and 3 test each record; null accepts every one.
  bool (*record_test)(uint8_t type, const EL_REC* rec, const lPOINT& d) = nullptr;
  std::vector<const EL_REC*> records;

  uint32_t write_list(const BUCKET_HEAD* head);
  uint32_t write_bucket(const EL_BUCKET* b);
  uint32_t write_sr_block(const EL_BUCKET* b);
  uint32_t write_text_block(const EL_BUCKET* b);
  uint32_t write_element_bucket(const EL_BUCKET* b);
  void write_header(uint32_t count, uint32_t code, uint8_t file_type, int header_table, int header_layer,
                    int32_t header_level);
  void write_record(uint8_t type, const EL_REC* rec);
  void write_properties(const CUST_PROP* list);
};

void write_outline(const lPOLY* poly, const lPOINT& d) {
  const bool moved = d.x != 0 || d.y != 0 || job_scale_factor != 1.0;
  const lPOLY* p = poly;
  lPOLY copy;
  if (moved && poly->used > 0) {
    copy = *poly;
    if (d.x || d.y) copy.translate(d);
    if (job_scale_factor != 1.0) copy.transform_vertices();
    p = &copy;
  }
  job_write_u32(static_cast<uint32_t>(p->used));
  job_write_u32(static_cast<uint32_t>(p->count));
  job_write_u32(p->flags & (POLY_HAS_ARCS | POLY_OPEN));
  std::vector<uint8_t> words;
  words.reserve(static_cast<size_t>(p->used) * 4);
  p->write_words(words);
  job_write(words.data(), static_cast<uint32_t>(words.size()));
}

void SECTION_WRITER::write_header(uint32_t count, uint32_t code, uint8_t file_type, int header_table, int header_layer,
                                  int32_t header_level) {
  if (output != OUTPUT::ELEMENTS) return;
  if (job_file.version >= 10) {
    job_write_u32(count);
    job_write_u32(code);
    job_write_u32(file_type);
    job_write_u32(static_cast<uint32_t>(header_table));
    job_write_u32(static_cast<uint32_t>(header_layer));
    job_write_u32(static_cast<uint32_t>(header_level));
  } else {
    // u32 count, u16 D code, file type, layer, table, 3 reserved bytes.
    uint8_t b[OLD_BUCKET_HEADER_BYTES] = {};
    le::put_u32(b, count);
    le::put_u16(b + 4, static_cast<uint16_t>(code));
    b[6] = file_type;
    b[7] = static_cast<uint8_t>(header_layer);
    b[8] = static_cast<uint8_t>(header_table);
    job_write(b, sizeof b);
  }
}

void SECTION_WRITER::write_properties(const CUST_PROP* list) {
  for (; list; list = list->next) {
    if (!list->name) continue;
    int name_index = name_table.index_of(list->name->text);
    if (name_index < 0) continue;
    uint8_t b[PROPERTY_RECORD_BYTES] = {};
    le::put_u32(b, ordinal);
    le::put_u32(b + 4, static_cast<uint32_t>(name_index));
    switch (list->name->kind) {
      case PROP_BOOLEAN: le::put_u32(b + 8, list->value ? 1 : 0); break;
      case PROP_NUMBER: le::put_u64(b + 8, list->value); break;
      default: {
        const NAME* v = list->value_name();
        int vi = v ? name_table.index_of(v->text) : -1;
        if (vi < 0) continue;
        le::put_u32(b + 8, static_cast<uint32_t>(vi));
        break;
      }
    }
    job_write(b, sizeof b);
  }
}

void SECTION_WRITER::write_record(uint8_t type, const EL_REC* rec) {
  const lPOINT& d = displacement;
  const CUST_PROP* props = nullptr;
  int32_t net = NO_NET;
  switch (type) {
    case EL_PAD: props = static_cast<const PAD_REC*>(rec)->props, net = static_cast<const PAD_REC*>(rec)->net; break;
    case EL_TRACE:
      props = static_cast<const TRACE_REC*>(rec)->props, net = static_cast<const TRACE_REC*>(rec)->net;
      break;
    case EL_ARC: props = static_cast<const ARC_REC*>(rec)->props, net = static_cast<const ARC_REC*>(rec)->net; break;
    case EL_POLYGON:
      props = static_cast<const POLY_REC*>(rec)->props, net = static_cast<const POLY_REC*>(rec)->group.net;
      break;
    case EL_PATH: props = static_cast<const pkPOLY_D*>(rec)->props, net = static_cast<const pkPOLY_D*>(rec)->net; break;
    default: return;
  }
  ++ordinal;
  if (output == OUTPUT::PROPERTIES) {
    write_properties(props);
    return;
  }
  if (output == OUTPUT::NONE) return;
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<const PAD_REC*>(rec);
      job_write_point(p->x + d.x, p->y + d.y);
      break;
    }
    case EL_TRACE: {
      auto* t = static_cast<const TRACE_REC*>(rec);
      job_write_segment(t->x1 + d.x, t->y1 + d.y, t->x2 + d.x, t->y2 + d.y);
      break;
    }
    case EL_ARC: {
      ARC_WORDS w = static_cast<const ARC_REC*>(rec)->arc;
      w.cx += d.x, w.cy += d.y;
      if (job_scale_factor != 1.0) {
        ARC_REC scaled;
        scaled.arc = w;
        scale_element_record(EL_ARC, &scaled, job_scale_factor);
        w = scaled.arc;
      }
      const int32_t v[6] = {w.x1, w.y1, w.x2, w.y2, w.cx, w.cy};
      for (int32_t x : v) job_write_i32(x);
      break;
    }
    case EL_POLYGON: {
      auto* p = static_cast<const POLY_REC*>(rec);
      uint32_t n = 0;
      for (const lPOLY* o = p->group.polygons; o; o = o->next) ++n;
      job_write_u32(n);
      for (const lPOLY* o = p->group.polygons; o; o = o->next) write_outline(o, d);
      break;
    }
    case EL_PATH: {
      auto* p = static_cast<const pkPOLY_D*>(rec);
      if (p->line) {
        write_outline(p->line, d);
      } else {
        job_write_u32(0), job_write_u32(0), job_write_u32(0);
      }
      const uint32_t tool = p->tool;
      job_write_u32(tool);
      job_write_u32(tool <= 255 ? static_cast<uint32_t>(job_scaled(static_cast<int32_t>(nc_tool_table.size[tool])))
                                : 0);
      job_write_u32(p->extra);
      job_write_byte(p->flags);
      // The leads move and scale with the centre line.
      uint8_t leads[PATH_LEAD_RECORD_BYTES];
      const bool moved = d.x != 0 || d.y != 0 || job_scale_factor != 1.0;
      write_path_leads(*p, leads,
                       moved ? LEAD_POINT_MAP([&](lPOINT q) {
                         q.x += d.x, q.y += d.y;
                         if (job_scale_factor != 1.0) q.transform();
                         return q;
                       })
                             : LEAD_POINT_MAP());
      job_write(leads, sizeof leads);
      break;
    }
    default: break;
  }
  if (job_file.save_options & SAVE_NETS) job_write_i32(net);
}

uint32_t SECTION_WRITER::write_element_bucket(const EL_BUCKET* b) {
  records.clear();
  for (const EL_REC* r = b->first; r; r = r->next)
    if (!record_test || record_test(b->type, r, displacement)) records.push_back(r);
  if (records.empty()) return 0;
  const uint32_t code = b->type == EL_POLYGON ? 0
                        : b->type == EL_PATH  ? b->aperture
                                              : static_cast<uint32_t>(bucket_dcode(b));
  write_header(static_cast<uint32_t>(records.size()), code, file_type_of_bucket[b->type], table,
               job_file.save_options & SAVE_SINGLE_LAYER ? 1 : layer, level);
  if (output == OUTPUT::ELEMENTS) job_save_counts[b->type] += static_cast<uint32_t>(records.size());
  // The adders put each new record in front: last to first reads back in the same order.
  for (size_t i = records.size(); i-- > 0;) write_record(b->type, records[i]);
  return 1;
}

uint32_t SECTION_WRITER::write_sr_block(const EL_BUCKET* b) {
  const SR_BLOCK* blk = b->sr_block();
  if (!blk) return 0;
  const SR_PARAMS& p = blk->params;
  if (job_file.save_options & SAVE_KEEP_BLOCKS) {
    write_header(1, 0, FILE_SR_BLOCK, 0, 0, 0);
    if (output == OUTPUT::ELEMENTS) {
      job_write_i32(p.nx);
      job_write_i32(p.ny);
      job_write_point(p.step_x, p.step_y);
      job_write_u32(static_cast<uint32_t>(p.id));
    }
    write_list(blk);
    write_header(0, 0, FILE_SR_BLOCK, 0, 0, 0);
    return 1;
  }
  uint32_t n = 0;
  const lPOINT saved = displacement;
  REPEAT_OFFSET saved_offset = repeat_offset;
  repeat_offset = {p.id, saved.x, saved.y};
  std::vector<lPOINT> positions = sr_positions(p);
  repeat_offset = saved_offset;
  for (const lPOINT& at : positions) {
    displacement = at;
    n += write_list(blk);
  }
  displacement = saved;
  return n;
}

uint32_t SECTION_WRITER::write_text_block(const EL_BUCKET* b) {
  const TEXT_BLOCK* t = b->text_block();
  if (!t) return 0;
  if (job_file.version < 8) return write_list(t);
  // The count is what the block's list will write, found by a pass that writes nothing.
  const OUTPUT saved_output = output;
  const uint32_t saved_ordinal = ordinal;
  output = OUTPUT::NONE;
  ++ordinal;
  const uint32_t nested = write_list(t);
  output = saved_output;
  ordinal = saved_ordinal;
  const uint32_t dcode = b->aperture == NO_APERTURE ? 0 : static_cast<uint32_t>(bucket_dcode(b));
  write_header(nested, dcode, FILE_TEXT_BLOCK, table, job_file.save_options & SAVE_SINGLE_LAYER ? 1 : layer, level);
  ++ordinal;
  if (output == OUTPUT::PROPERTIES) write_properties(t->props);
  if (output == OUTPUT::ELEMENTS) {
    const TEXT_SPEC& s = t->spec;
    job_write_i32(job_scaled(s.height));
    // The character width in the word older readers pass over: they stroke at the default width,
    // this reader strokes the text as it was.
    job_write_u32(static_cast<uint32_t>(job_scaled(static_cast<int32_t>(s.width))));
    job_write_f64(s.angle);
    job_write_byte(s.mirrored);
    job_write_byte(0), job_write_byte(0), job_write_byte(0);
    job_write_point(s.spacing_x, s.spacing_y);
    job_write_point(s.origin_x + displacement.x, s.origin_y + displacement.y);
    job_write_u32(nested);
    job_write_string(s.font);
    job_write_string(s.text);
  }
  if (nested) write_list(t);
  return 1;
}

uint32_t SECTION_WRITER::write_bucket(const EL_BUCKET* b) {
  const uint8_t opts = job_file.save_options;
  if (b->type == EL_SR_BLOCK) return write_sr_block(b);
  check_user_cancel();
  if ((opts & SAVE_VISIBLE_ONLY) && !b->is_visible()) return 0;
  if ((opts & SAVE_SELECTED_ONLY) && table != 1) return 0;
  if (!(opts & SAVE_SINGLE_LAYER) && job_file.version < 6 && !(opts & SAVE_KEEP_HIGH_LAYERS) && layer > 99) return 0;
  if (b->type == EL_POLYGON && job_file.version < 5) return 0;
  if (b->type == EL_PATH && job_file.version < 9) return 0;
  if (b->type == EL_GROUP) return write_text_block(b);
  return write_element_bucket(b);
}

uint32_t SECTION_WRITER::write_list(const BUCKET_HEAD* head) {
  // Buckets, like records, go from the last to the first: the reader pushes each new bucket in
  // front, so a load rebuilds every list in its original order.
  std::vector<const EL_BUCKET*> list;
  for (const EL_BUCKET* b = head->first; b; b = b->next) list.push_back(b);
  uint32_t n = 0;
  for (size_t i = list.size(); i-- > 0;) n += write_bucket(list[i]);
  return n;
}

void write_section(SECTION_WRITER& w, const LAYER_SET& set) {
  for (int l = set.first; set.next(l);) {
    if (l < 1) continue;
    for (int t = 0; t < 2; ++t) {
      w.table = t;
      w.layer = l;
      for (const SUBLAYER* s = element_dbs[t].layers[l].first; s; s = s->next) {
        w.level = s->ordinal;
        w.write_list(s);
      }
    }
  }
}

// ---- The reduced save ----

// Save mode 3 keeps what lies in the job frame: the frame the walks take when no operation set a
// window of its own.
lRECT save_frame() {
  lRECT f;
  f.set_normalized(job_display.frame);
  return f;
}

bool point_in_frame(int32_t x, int32_t y) {
  const lRECT f = save_frame();
  return x >= f.xmin && x <= f.xmax && y >= f.ymin && y <= f.ymax;
}

bool record_in_frame(uint8_t type, const EL_REC* rec, const lPOINT& d) {
  switch (type) {
    case EL_PAD: {
      auto* p = static_cast<const PAD_REC*>(rec);
      return point_in_frame(p->x + d.x, p->y + d.y);
    }
    case EL_TRACE: {
      auto* t = static_cast<const TRACE_REC*>(rec);
      return point_in_frame(t->x1 + d.x, t->y1 + d.y) && point_in_frame(t->x2 + d.x, t->y2 + d.y);
    }
    case EL_ARC: {
      lRECT r = arc_words_box(static_cast<const ARC_REC*>(rec)->arc);
      return point_in_frame(r.xmin + d.x, r.ymin + d.y) && point_in_frame(r.xmax + d.x, r.ymax + d.y);
    }
    default: return false;
  }
}

bool bucket_reaches_frame(const EL_BUCKET* b) {
  const lRECT f = save_frame();
  const lRECT& r = b->box;
  return r.is_ordered() && !(r.xmax < f.xmin || r.xmin > f.xmax || r.ymax < f.ymin || r.ymin > f.ymax);
}

struct REDUCED_SAVE {
  SECTION_WRITER writer;
  int mode = 2;
  bool wrote = false;

  void visit_list(const BUCKET_HEAD* head) {
    std::vector<const EL_BUCKET*> list;
    for (const EL_BUCKET* b = head->first; b; b = b->next) list.push_back(b);
    for (size_t i = list.size(); i-- > 0;) visit(list[i]);
  }

  void visit(const EL_BUCKET* b) {
    if (b->type == EL_GROUP) {
      if (b->block) visit_list(b->block);
      return;
    }
    if (b->type == EL_SR_BLOCK) {
      if (!warning_number(34, WARN_YES_NO)) throw OPERATION_ABORT{-1};
      return;
    }
    if (!b->is_visible()) return;
    if (mode == 3 && !bucket_reaches_frame(b)) return;
    if (b->type == EL_POLYGON && !reduced_save_asks_polygons) return;
    if (b->type == EL_POLYGON || b->type == EL_PATH) {
      if (!warning_number(33, WARN_YES_NO, b->type == EL_POLYGON ? "Polygon" : "Path")) throw OPERATION_ABORT{-1};
      return;
    }
    if (b->in_even_sublayer()) {
      if (!warning_number(35, WARN_YES_NO)) throw OPERATION_ABORT{-1};
      return;
    }
    if (writer.write_element_bucket(b)) wrote = true;
  }
};

// =============================================================================================
// Reading

struct TOOL_MAPPING {
  int32_t tool = 0;
  int32_t size = -1;
  uint32_t type = TOOL_UNDEFINED;
};

struct SECTION_READER {
  bool import = false;
  bool old_format = false;
  bool net_words = false;
  lPOINT offset;
  uint32_t ordinal = 0;
  int depth = 0;  // step-and-repeat blocks open
  // The depth outside the block being read past (-1: none): its contents are read and dropped.
  int passed_over_depth = -1;
  int group_depth = 0;
  // Fonts whose file failed in this read: told once, their blocks keep the strokes the file holds.
  bool font_failed[FONT_COUNT] = {};
  std::unordered_map<int32_t, int32_t> block_ids;
  TOOL_MAPPING tools[256];
  // The bucket being read: its table, layer and level for a path's re-selected bucket.
  int table = 0;
  int layer = 0;

  struct HEADER {
    uint32_t count = 0;
    uint32_t code = 0;
    uint32_t file_type = 0;
    uint32_t table = 0;
    uint32_t layer = 0;
    int32_t level = 0;
  };

  bool read_header(HEADER& h);
  void process(const HEADER& h);
  void begin_sr_block(const HEADER& h);
  void read_text_block(const HEADER& h);
  void pass_over_text_block(const HEADER& h);
  bool passing_over() const { return passed_over_depth >= 0; }
  EL_BUCKET* begin_bucket(const HEADER& h, uint8_t type);
  void read_element(uint8_t type);
  void finish_element(uint8_t type, int32_t net);
  void skip_element_properties() { delete_props(properties_of_ordinal(ordinal)); }
  static void delete_props(CUST_PROP* p) { free_property_list(p); }
  int32_t read_net();
  lPOINT place(lPOINT p) const;
  bool in_range_or_drop(bool in_range);
  bool in_range_or_drop(const lRECT& r);
  bool copies_in_range(const lRECT& r) const;
  lPOLY* read_outline(bool& out_of_range);
  bool convert_group(lPOLYGROUP& group) const;
  std::unique_ptr<pkPOLY_D> make_path(lPOLY* line, int32_t tool, int32_t file_size, uint32_t extra, uint8_t flags,
                                      const uint8_t leads[PATH_LEAD_RECORD_BYTES]) const;
  int32_t map_tool(int32_t tool, int32_t size);
};

bool SECTION_READER::read_header(HEADER& h) {
  if (job_bytes_left() == 0) return false;
  if (job_file.version >= 10) {
    h.count = job_read_u32();
    h.code = job_read_u32();
    h.file_type = job_read_u32();
    h.table = job_read_u32();
    h.layer = job_read_u32();
    h.level = job_read_i32();
  } else {
    uint8_t b[OLD_BUCKET_HEADER_BYTES];
    job_read(b, sizeof b);
    h.count = le::get_u32(b);
    h.code = le::get_u16(b + 4);
    h.file_type = b[6];
    h.layer = b[7];
    h.table = b[8];
    h.level = 0;
  }
  return true;
}

// A coordinate moved by an offset; beyond the 32-bit range it becomes a value the range checks
// refuse.
int32_t moved(int32_t v, int32_t d) {
  const int64_t r = static_cast<int64_t>(v) + d;
  return r > INT32_MAX || r < INT32_MIN ? INT32_MAX : static_cast<int32_t>(r);
}

// Whether every coordinate of the outline stays within the range once scaled and moved.
bool outline_fits(const lPOLY& p, double factor, const lPOINT& d) {
  const double limit = 1000000000.0;
  auto fits = [&](int32_t v, int32_t off) { return std::fabs(v * factor + off) <= limit; };
  for (int32_t i = 0; i < p.used;) {
    if (p.points[i] == NO_POINT) {
      if (!fits(p.points[i + 1], d.x) || !fits(p.points[i + 2], d.y) || !fits(p.points[i + 3], 0) ||
          !fits(p.points[i + 5], d.x) || !fits(p.points[i + 6], d.y))
        return false;
      i += ARC_ENTRY_WORDS;
    } else {
      if (!fits(p.points[i], d.x) || !fits(p.points[i + 1], d.y)) return false;
      i += 2;
    }
  }
  return true;
}

bool arc_needs_repair(const lPOLY& p) {
  if (!(p.flags & POLY_HAS_ARCS) || p.count < 2) return false;
  int32_t i = 0;
  do {
    if (p.points[i] == NO_POINT) {
      POINT_PAIR e;
      p.edge_ends(e, i);
      const double cx = p.points[i + 1], cy = p.points[i + 2];
      const double r1 = std::hypot(e.x1 - cx, e.y1 - cy), r2 = std::hypot(e.x2 - cx, e.y2 - cy);
      if (std::fabs(std::rint(r1) - std::rint(r2)) > 1) return true;
    }
    i = p.next_index(i);
  } while (i != 0);
  return false;
}

lPOINT SECTION_READER::place(lPOINT p) const {
  if (job_scale_factor != 1.0) {
    PAD_REC pad;
    pad.x = p.x, pad.y = p.y;
    scale_element_record(EL_PAD, &pad, job_scale_factor);
    p = {pad.x, pad.y};
  }
  if (import) {
    p.x = moved(p.x, offset.x);
    p.y = moved(p.y, offset.y);
  }
  return p;
}

bool SECTION_READER::in_range_or_drop(bool in_range) {
  if (in_range) return true;
  // Leaving a record out loses data: an error, asked once, whose No abandons the read. In the modes
  // that ask nothing the read goes on and the operation counts what it read past.
  if (!confirm_error_number("Some coordinates exceed maximum allowed.\nThey will be ignored", 95,
                            job_file.name.c_str()))
    job_read_abandon();
  return false;
}

bool SECTION_READER::in_range_or_drop(const lRECT& r) {
  return in_range_or_drop(r.is_ordered() && r.is_in_range() && copies_in_range(r));
}

// Inside step-and-repeat blocks every copy of the box must land within the range too: the job keeps
// the copies once a block is ungrouped or saved as copies, as the readers refuse such a step.
bool SECTION_READER::copies_in_range(const lRECT& r) const {
  double low_x = r.xmin, low_y = r.ymin, high_x = r.xmax, high_y = r.ymax;
  for (const SR_PTR& level : insert_sr_stack.levels) {
    const double dx = static_cast<double>(level.nx - 1) * level.step_x;
    const double dy = static_cast<double>(level.ny - 1) * level.step_y;
    (dx < 0 ? low_x : high_x) += dx;
    (dy < 0 ? low_y : high_y) += dy;
  }
  return low_x >= -COORD_LIMIT && low_y >= -COORD_LIMIT && high_x <= COORD_LIMIT && high_y <= COORD_LIMIT;
}

int32_t SECTION_READER::read_net() {
  if (!net_words) return NO_NET;
  int32_t word = job_read_i32();
  if (import && net_of_word(word) < 0) {
    auto it = job_read_state.net_map.find(net_of_word(word));
    if (it != job_read_state.net_map.end()) word = net_word_of(it->second, word & 0x3F);
  }
  return word;
}

void SECTION_READER::finish_element(uint8_t type, int32_t net) {
  EL_REC* rec = static_cast<EL_REC*>(current_element.record);
  if (int32_t* f = element_net_field(type, rec)) *f = net;
  if (CUST_PROP** f = element_properties_field(type, rec)) *f = properties_of_ordinal(ordinal);
}

lPOLY* SECTION_READER::read_outline(bool& out_of_range) {
  const uint32_t used = job_read_u32();
  job_read_u32();  // the vertex count is recounted from the words
  const uint32_t flags = job_read_u32();
  if (used == 0) return nullptr;
  if (used > job_bytes_left() / 4) job_corrupt(job_file.position + 4ull * used > job_file.file_size ? 100 : 95);
  std::vector<uint8_t> bytes(static_cast<size_t>(used) * 4);
  job_read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  auto* p = new lPOLY;
  std::string why;
  if (!p->read_words(bytes.data(), bytes.size(), static_cast<int32_t>(used), &why)) {
    delete p;
    if (why.find("range") == std::string::npos) job_corrupt(95);
    out_of_range = true;
    return nullptr;
  }
  p->flags = (p->flags & ~POLY_OPEN) | (flags & POLY_OPEN);
  if (!outline_fits(*p, job_scale_factor, import ? offset : lPOINT{0, 0})) {
    delete p;
    out_of_range = true;
    return nullptr;
  }
  // Outlines of this program's current format come back exactly as the job held them, so that a
  // save, load and save gives the same file. Only an arc whose ends lie at radii more than a unit
  // apart is repaired. The outline stays in the file's units: the element it belongs to is converted
  // whole, as a units switch converts it.
  if (arc_needs_repair(*p)) p->fix_arc_centres();
  p->recompute_bounds();
  return p;
}

// The group as the file's job held it, converted to this job's units as a units switch converts a
// polygon, and moved by the import's offset; false when it degenerated. Outlines of old-format files
// are simplified as well.
bool SECTION_READER::convert_group(lPOLYGROUP& group) const {
  if (job_scale_factor != 1.0 && !scale_polygon_group(group, job_scale_factor)) return false;
  if (import && (offset.x || offset.y)) group.translate(offset);
  if (old_format) {
    for (lPOLY* p = group.polygons; p; p = p->next)
      if (!(p->flags & POLY_OPEN)) p->simplify(0, 3);
    group.remove_degenerate();
  }
  return !polygroup_is_degenerate(&group);
}

// The path as the file's job held it (its tool at the file's size, so that its lead sits where the
// file put it), then converted to this job's units as a units switch converts a path, and moved by the
// import's offset. Null when it degenerated.
std::unique_ptr<pkPOLY_D> SECTION_READER::make_path(lPOLY* line, int32_t tool, int32_t file_size, uint32_t extra,
                                                    uint8_t flags, const uint8_t leads[PATH_LEAD_RECORD_BYTES]) const {
  uint32_t& table_size = nc_tool_table.size[tool];
  const uint32_t job_size = table_size;
  table_size = static_cast<uint32_t>(file_size);
  std::unique_ptr<pkPOLY_D> path;
  try {
    path = std::make_unique<pkPOLY_D>(line, static_cast<uint32_t>(tool), extra, flags);
    read_path_leads(*path, leads);
  } catch (...) {
    table_size = job_size;
    throw;
  }
  table_size = job_size;
  if (job_scale_factor != 1.0) {
    path->drop_outline();  // made with the file's tool size
    if (!scale_element_record(EL_PATH, path.get(), job_scale_factor)) return nullptr;
  }
  if (import && (offset.x || offset.y)) path->translate(offset.x, offset.y);
  return path;
}

int32_t SECTION_READER::map_tool(int32_t tool, int32_t size) {
  TOOL_MAPPING& m = tools[tool];
  if (m.tool) return m.tool;
  int chosen = tool;
  if (!(nc_tool_table.type[tool] == TOOL_UNDEFINED && tool_unused(tool)) &&
      nc_tool_table.size[tool] != static_cast<uint32_t>(size)) {
    int found = nc_tool_table.find_by_size(size);
    chosen = found >= 1 && found <= 255 ? found : 255;
  }
  // A defined tool of the path's size is used as it is: its type (a plated drill, say) stays, or the
  // holes it drills would become rout cuts.
  const bool defined_same_size =
      nc_tool_table.type[chosen] != TOOL_UNDEFINED && nc_tool_table.size[chosen] == static_cast<uint32_t>(size);
  const uint32_t type = defined_same_size ? nc_tool_table.type[chosen] : static_cast<uint32_t>(TOOL_ROUT);
  if (!defined_same_size) nc_tool_table.set({chosen, size, TOOL_ROUT});
  m = {chosen, size, type};
  return chosen;
}

void SECTION_READER::read_element(uint8_t type) {
  ++ordinal;
  switch (type) {
    case EL_PAD: {
      lPOINT p = place(job_read_point());
      int32_t net = read_net();
      if (passing_over()) return skip_element_properties();
      if (!in_range_or_drop({p.x, p.y, p.x, p.y})) return skip_element_properties();
      add_pad_record(p.x, p.y);
      return finish_element(type, net);
    }
    case EL_TRACE: {
      lPOINT a = place(job_read_point());
      lPOINT b = place(job_read_point());
      int32_t net = read_net();
      if (passing_over()) return skip_element_properties();
      lRECT r = lRECT::empty();
      r.extend(a.x, a.y);
      r.extend(b.x, b.y);
      if (!in_range_or_drop(r) || a == b) return skip_element_properties();
      add_trace_record(a.x, a.y, b.x, b.y);
      return finish_element(type, net);
    }
    case EL_ARC: {
      int32_t v[6];
      for (int32_t& x : v) x = job_read_i32();
      int32_t net = read_net();
      if (passing_over()) return skip_element_properties();
      lSEG s;
      s.flags = SEG_ARC | SEG_NORMALIZED;
      s.x1 = v[0], s.y1 = v[1], s.x2 = v[2], s.y2 = v[3];
      // Ends and centre, absolute ends too, must stay within the range once scaled.
      const double f = job_scale_factor, limit = 1000000000.0;
      auto fits = [&](double a) { return std::fabs(a * f) <= limit; };
      const bool sound = fits(v[0]) && fits(v[1]) && fits(v[2]) && fits(v[3]) && fits(v[4]) && fits(v[5]) &&
                         fits(static_cast<double>(v[4]) + v[0]) && fits(static_cast<double>(v[5]) + v[1]) &&
                         fits(static_cast<double>(v[4]) + v[2]) && fits(static_cast<double>(v[5]) + v[3]);
      if (!in_range_or_drop(sound)) return skip_element_properties();
      s.cx = v[4], s.cy = v[5];
      s.normalize_arc(false);
      ARC_REC arc;
      set_arc_words(arc.arc, s);
      if (job_scale_factor != 1.0 && !scale_element_record(EL_ARC, &arc, job_scale_factor)) {
        in_range_or_drop(false);
        return skip_element_properties();
      }
      ARC_WORDS& w = arc.arc;
      if (import) w.cx = moved(w.cx, offset.x), w.cy = moved(w.cy, offset.y);
      if (!in_range_or_drop(arc_fits_job(w) && copies_in_range(arc_words_box(w))) || w.radius == 0)
        return skip_element_properties();
      add_arc_record(w);
      return finish_element(type, net);
    }
    case EL_POLYGON: {
      const uint32_t n = job_read_u32();
      if (n > job_bytes_left() / 12) job_corrupt(job_file.position + 12ull * n > job_file.file_size ? 100 : 95);
      // Owned until the record takes it: any read below may abandon the file.
      auto group = std::make_unique<lPOLYGROUP>();
      bool out_of_range = false;
      lPOLY** tail = &group->polygons;
      for (uint32_t i = 0; i < n; ++i) {
        lPOLY* p = read_outline(out_of_range);
        if (!p) continue;
        *tail = p;
        tail = &p->next;
      }
      int32_t net = read_net();
      if (passing_over()) return skip_element_properties();
      group->remove_degenerate();
      if (n == 0 || out_of_range || polygroup_is_degenerate(group.get())) {
        if (out_of_range) in_range_or_drop(false);
        return skip_element_properties();
      }
      if (!convert_group(*group)) return skip_element_properties();
      lRECT box = lRECT::empty();
      for (const lPOLY* p = group->polygons; p; p = p->next) {
        box.extend(p->box.xmin, p->box.ymin);
        box.extend(p->box.xmax, p->box.ymax);
      }
      if (!in_range_or_drop(group_fits_job(*group) && copies_in_range(box))) return skip_element_properties();
      group->net = net;
      lPOLYGROUP* g = group.release();
      add_polygon_record(g);
      return finish_element(type, net);
    }
    case EL_PATH: {
      bool out_of_range = false;
      // Owned until the path takes it: any read below may abandon the file.
      std::unique_ptr<lPOLY> line(read_outline(out_of_range));
      int32_t tool = job_read_i32();
      int32_t size = job_read_i32();
      uint32_t extra = job_read_u32();
      uint8_t flags = job_read_u8();
      uint8_t leads[PATH_LEAD_RECORD_BYTES];
      job_read(leads, sizeof leads);
      int32_t net = read_net();
      if (passing_over()) return skip_element_properties();
      if (tool < 1 || tool > 255) {
        std::string why =
            "Illegal tool number in routing path (T" + std::to_string(tool) + ").\nRouting path will be ignored.";
        warning_number(65, WARN_INFO, job_file.name.c_str(), why.c_str());
        return skip_element_properties();
      }
      if (size < 0) size = 0;
      const int32_t file_size = size;
      if (import) {
        size = job_scaled(size);
        int32_t mapped = map_tool(tool, size);
        if (mapped != tool || !current_element.bucket ||
            current_element.bucket->aperture != static_cast<uint32_t>(mapped)) {
          drop_current_bucket_if_empty();
          find_or_create_bucket({table, layer, 0}, EL_PATH, static_cast<uint32_t>(mapped));
        }
        tool = mapped;
      } else {
        nc_tool_table.set_size(tool, size);
      }
      if (!line || out_of_range || line->count < 2) {
        if (out_of_range) in_range_or_drop(false);
        return skip_element_properties();
      }
      std::unique_ptr<pkPOLY_D> path = make_path(line.release(), tool, file_size, extra, flags, leads);
      if (!path) return skip_element_properties();
      if (!in_range_or_drop(outline_fits_job(*path->line) && copies_in_range(path->line->box)))
        return skip_element_properties();
      add_path_record(path.release());
      return finish_element(type, net);
    }
    default: job_corrupt(95);
  }
}

EL_BUCKET* SECTION_READER::begin_bucket(const HEADER& h, uint8_t type) {
  if (h.table > 1) job_corrupt(95);
  int32_t l = static_cast<int32_t>(h.layer);
  if (h.layer > 255) job_corrupt(10);
  if (import) {
    l += job_read_state.layer_offset;
    if (l < 1 || l > MAX_LAYER) job_corrupt(10);
  } else if (l < 1) {
    job_corrupt(95);
  }
  if (h.level < 0) job_corrupt(95);
  uint32_t aperture = NO_APERTURE;
  if (type == EL_POLYGON || (type == EL_GROUP && h.code == 0)) {
    aperture = NO_APERTURE;
  } else if (type == EL_PATH) {
    int32_t tool = static_cast<int32_t>(h.code);
    if (tool < 1 || tool > 255) {
      if (!confirm_error_number("It will be replaced with T255", 157, tool)) job_read_abandon();
      tool = 255;
    }
    if (import && tools[tool].tool) tool = tools[tool].tool;
    aperture = static_cast<uint32_t>(tool);
  } else {
    int32_t dcode = static_cast<int32_t>(h.code);
    if (!is_valid_dcode(dcode)) {
      if (!confirm_error_number("It will be replaced with D9999", 18, dcode)) job_read_abandon();
      dcode = 9999;
    }
    if (import) {
      auto it = job_read_state.aperture_map.find(dcode);
      if (it != job_read_state.aperture_map.end()) aperture = it->second;
      else if (!check_dcode(aperture, dcode)) job_read_abandon();
    } else if (!check_dcode(aperture, dcode)) {
      job_read_abandon();
    }
    aperture_at(aperture).flags |= APF_WRITING;
  }
  drop_current_bucket_if_empty();
  table = static_cast<int>(h.table) + ((job_file.read_options & READ_INTO_STAGING) ? 2 : 0);
  layer = l;
  return find_or_create_bucket({table, l, h.level}, type, aperture);
}

void SECTION_READER::begin_sr_block(const HEADER& h) {
  if (h.count == 0) {
    if (depth == 0) job_corrupt(95);  // an end without its block
    --depth;
    if (!passing_over()) insert_sr_stack.pop();
    else if (depth == passed_over_depth) passed_over_depth = -1;
    return;
  }
  SR_PARAMS p;
  p.nx = job_read_i32();
  p.ny = job_read_i32();
  lPOINT step = job_read_point();
  int32_t id = job_read_i32();
  if (passing_over()) {
    ++depth;
    return;
  }
  bool sound =
      p.nx >= 1 && p.ny >= 1 && static_cast<int64_t>(p.nx) * p.ny <= MAX_BLOCK_REPEATS && depth < MAX_BLOCK_NESTING;
  if (sound && job_scale_factor != 1.0) {
    SR_PARAMS scaled;
    scaled.step_x = step.x, scaled.step_y = step.y;
    scale_block_step(scaled, job_scale_factor);
    step = {scaled.step_x, scaled.step_y};
  }
  // Every repeat must stay within the coordinate range.
  sound = sound && std::llabs(static_cast<int64_t>(step.x)) * (p.nx - 1) <= 2000000000ll &&
          std::llabs(static_cast<int64_t>(step.y)) * (p.ny - 1) <= 2000000000ll;
  if (!sound) {
    // One bad block costs only itself, as a bad block of a data file does: its contents are read
    // and dropped up to its end, and the rest of the job is kept (No to the question abandons it).
    const std::string what =
        str_printf("Step-and-repeat block of %d X %d copies (step %d, %d) will be ignored", p.nx, p.ny, step.x, step.y);
    if (!confirm_error_number(what.c_str(), 95, job_file.name.c_str())) job_read_abandon();
    passed_over_depth = depth++;
    return;
  }
  p.step_x = step.x;
  p.step_y = step.y;
  auto it = block_ids.find(id);
  if (it == block_ids.end()) it = block_ids.emplace(id, next_sr_block_id()).first;
  p.id = it->second;
  insert_sr_stack.push(p);
  ++depth;
}

// A text block inside a block read past: its record and nested buckets are read and dropped.
void SECTION_READER::pass_over_text_block(const HEADER& h) {
  ++ordinal;
  uint8_t record[TEXT_RECORD_BYTES];
  job_read(record, sizeof record);
  std::string font, text;
  job_read_string(font);
  job_read_string(text);
  skip_element_properties();
  if (group_depth >= MAX_BLOCK_NESTING) job_corrupt(95);
  ++group_depth;
  for (uint32_t i = 0; i < h.count; ++i) {
    HEADER nested;
    if (!read_header(nested)) job_corrupt(100);
    process(nested);
  }
  --group_depth;
}

void SECTION_READER::read_text_block(const HEADER& h) {
  ++ordinal;
  const uint32_t my_ordinal = ordinal;
  int32_t height = job_read_i32();
  uint32_t width = job_read_u32();  // 0 in files of older writers: the default width
  double angle = job_read_f64();
  uint8_t mirrored = job_read_u8();
  job_read_u8(), job_read_u8(), job_read_u8();
  lPOINT spacing = job_read_point();
  lPOINT origin = job_read_point();
  job_read_u32();  // the nested count, as in the header
  std::string font, text;
  job_read_string(font);
  job_read_string(text);
  if (job_scale_factor != 1.0) {
    TEXT_SPEC scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.spacing_x = spacing.x, scaled.spacing_y = spacing.y;
    scaled.origin_x = origin.x, scaled.origin_y = origin.y;
    scale_text_spec(scaled, job_scale_factor);
    width = scaled.width;
    height = scaled.height;
    spacing = {scaled.spacing_x, scaled.spacing_y};
    origin = {scaled.origin_x, scaled.origin_y};
  }
  if (import) origin = {moved(origin.x, offset.x), moved(origin.y, offset.y)};
  bool invalid = false;
  TEXT_SPEC spec;
  spec.font = font;
  TEXT_BLOCK probe;
  probe.spec.font = font;
  if (font.empty()) {
    invalid = true;
    spec.font = "Roman (Hershey)";
  } else if (text_block_is_text(&probe)) {
    if (static_cast<uint32_t>(height) > 1000000000u) {
      invalid = true;
      height = 250000;
    } else if (width > 1000000000u) {
      invalid = true;
      width = 0;
    } else if (static_cast<uint32_t>(spacing.x) > 1000000000u || static_cast<uint32_t>(spacing.y) > 1000000000u) {
      invalid = true;
      spacing = {0, 0};
    }
  }
  if (!origin.is_in_range()) {
    invalid = true;
    origin = {0, 0};
  }
  if (!std::isfinite(angle) || std::fabs(angle) > 1e6) {
    invalid = true;
    angle = 0;
  }
  if (invalid && !warning_number(59, WARN_DEFAULT_NO, job_file.name.c_str())) job_read_abandon();
  EL_BUCKET* b = begin_bucket(h, EL_GROUP);
  auto* t = new TEXT_BLOCK;
  t->owner = b;
  b->block = t;
  spec.text = text;
  spec.width = width;
  spec.height = height;
  spec.angle = angle;
  spec.mirrored = mirrored;
  spec.spacing_x = spacing.x;
  spec.spacing_y = spacing.y;
  spec.origin_x = origin.x;
  spec.origin_y = origin.y;
  t->spec = spec;
  t->props = properties_of_ordinal(my_ordinal);
  current_element = {b, t};
  if (h.count) {
    if (group_depth >= MAX_BLOCK_NESTING) job_corrupt(95);
    BUCKET_HEAD* saved = override_sublayer;
    override_sublayer = t;
    ++group_depth;
    try {
      for (uint32_t i = 0; i < h.count; ++i) {
        HEADER nested;
        if (!read_header(nested)) job_corrupt(100);
        process(nested);
      }
    } catch (...) {
      override_sublayer = saved;
      --group_depth;
      throw;
    }
    override_sublayer = saved;
    --group_depth;
    drop_current_bucket_if_empty();
  }
  // A block of no known font (a plain group, as Mark As Text makes, whose text is empty) keeps the
  // strokes it holds: nothing could make them again. So does a block without an aperture (D code 0):
  // strokes made again would have none, and no job holds a stroke without one.
  const bool known_font = text_block_is_text(t);
  const bool strokable = known_font && b->aperture != NO_APERTURE;
  if (!strokable && (t->first || !text.empty())) {
    b->recompute_bbox();
    current_element = {b, t};
    return;
  }
  if (text.empty()) {
    update_bucket_usage(b, true);
    b->free_contents();
    remove_bucket_if_empty(b);
    current_element = {};
    return;
  }
  // The strokes come again from the font. When the font cannot be had, the user is told once and
  // the strokes the file holds stay: a missing font file must not make the whole job unreadable.
  if (known_font) {
    const int font = font_index(t->spec.font);
    const int error_before = last_error_number;
    if (!font_failed[font] && !restroke_text(t)) {
      font_failed[font] = true;
      last_error_number = error_before;
    }
  }
  b->recompute_bbox();
  current_element = {b, t};
}

void SECTION_READER::process(const HEADER& h) {
  if (h.file_type > 6) job_corrupt(95);
  const uint8_t type = bucket_type_of_file[h.file_type];
  if (type == EL_SR_BLOCK) return begin_sr_block(h);
  if (type == EL_GROUP) return passing_over() ? pass_over_text_block(h) : read_text_block(h);
  if (h.count == 0) return;
  if (type == EL_PATH && old_format) job_corrupt(95);
  if (!passing_over()) begin_bucket(h, type);
  for (uint32_t i = 0; i < h.count; ++i) {
    // A count larger than the data ends at the end of the file (error 100) in the reads.
    read_element(type);
  }
}

// Leaves the insertion state as it was, also when the read is abandoned.
struct READ_GUARD {
  BUCKET_HEAD* saved_override = override_sublayer;
  ~READ_GUARD() {
    insert_sr_stack.clear();
    override_sublayer = saved_override;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

void write_element_section(const LAYER_SET& set) {
  SECTION_WRITER w;
  write_section(w, set);
}

void write_property_values(const LAYER_SET& set) {
  SECTION_WRITER w;
  w.output = OUTPUT::PROPERTIES;
  write_section(w, set);
}

bool write_selected_elements(int mode, const LAYER_SET& set) {
  job_write_byte(TAG_END);
  REDUCED_SAVE r;
  r.mode = mode;
  if (mode == 3) r.writer.record_test = record_in_frame;
  for (int t = 0; t < 2; ++t) {
    if (!is_database_visible(t)) continue;
    r.writer.table = t;
    for (int l = set.first; set.next(l);) {
      if (l < 1) continue;
      r.writer.layer = l;
      for (const SUBLAYER* s = element_dbs[t].layers[l].first; s; s = s->next) {
        r.writer.level = s->ordinal;
        r.visit_list(s);
      }
    }
  }
  return r.wrote;
}

void read_element_section(const lPOINT* offset) {
  clear_aperture_flags(APF_WRITING);
  SECTION_READER r;
  r.import = offset != nullptr;
  if (offset) r.offset = *offset;
  r.old_format = !(job_file.file_flags & FILE_HIGH_RESOLUTION);
  r.net_words = job_file.read_options & READ_NET_WORDS;
  READ_GUARD guard;
  SECTION_READER::HEADER h;
  while (r.read_header(h)) r.process(h);
  if (r.depth != 0) job_corrupt(100);  // the file ends inside a block
  drop_current_bucket_if_empty();
}

// ---------------------------------------------------------------------------------------------
// The range a job file keeps

namespace {

bool fits(int64_t v) { return v >= -COORD_LIMIT && v <= COORD_LIMIT; }

bool point_fits(int64_t x, int64_t y, dPOINT* past) {
  if (fits(x) && fits(y)) return true;
  if (past) *past = {static_cast<double>(x), static_cast<double>(y)};
  return false;
}

// An arc whose radius the file cannot hold: its circle reaches past the range on the far side of
// its centre.
bool circle_past(int64_t cx, int64_t cy, int64_t r, dPOINT* past) {
  return point_fits(cx >= 0 ? cx + r : cx - r, cy, past);
}

}  // namespace

bool arc_fits_job(const ARC_WORDS& a, dPOINT* past) {
  // The points arc_words_box spans: the ends and the axis points of the quadrants swept; the file
  // holds the ends relative to the centre, each within the range too.
  const int64_t cx = a.cx, cy = a.cy, r = a.radius;
  const uint32_t q = a.quadrants;
  if (!point_fits(cx, cy, past)) return false;
  if (!(fits(a.x1) && fits(a.y1) && fits(a.x2) && fits(a.y2)))
    return circle_past(cx, cy,
                       std::max({r, std::abs(int64_t{a.x1}), std::abs(int64_t{a.y1}), std::abs(int64_t{a.x2}),
                                 std::abs(int64_t{a.y2})}),
                       past);
  return point_fits(cx + a.x1, cy + a.y1, past) && point_fits(cx + a.x2, cy + a.y2, past) &&
         (!(q & 1) || point_fits(cx + r, cy, past)) && (!(q & 2) || point_fits(cx, cy - r, past)) &&
         (!(q & 4) || point_fits(cx - r, cy, past)) && (!(q & 8) || point_fits(cx, cy + r, past));
}

bool outline_fits_job(const lPOLY& p, dPOINT* past) {
  for (int32_t i = 0; i < p.used;) {
    const int32_t* w = p.points + i;
    if (w[0] == NO_POINT) {
      if (!point_fits(w[1], w[2], past)) return false;
      if (w[3] > COORD_LIMIT) return circle_past(w[1], w[2], w[3], past);
      if (!point_fits(w[5], w[6], past)) return false;
      i += ARC_ENTRY_WORDS;
    } else {
      if (!point_fits(w[0], w[1], past)) return false;
      i += 2;
    }
  }
  // Arcs bulge past their ends where they were not split at their axis points.
  return p.used == 0 || (point_fits(p.box.xmin, p.box.ymin, past) && point_fits(p.box.xmax, p.box.ymax, past));
}

bool group_fits_job(const lPOLYGROUP& group, dPOINT* past) {
  for (const lPOLY* p = group.polygons; p; p = p->next)
    if (!outline_fits_job(*p, past)) return false;
  return true;
}
