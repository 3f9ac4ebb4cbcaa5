/*
 * Holds the attributes of the layers (name, colour, state bits, type, board number) in one table
 * indexed by layer number, and answers questions about them. The queries combine this table with
 * the element databases, which tell whether a layer holds anything. Free functions that reset,
 * restore or flip state bits call note_job_change themselves; the LAYER_CFG and LAYER_ATTR members
 * only write their fields. Attributes are saved as nested field lists, the configuration list
 * being one value inside the layer's list. Drill spans are not stored: they are read from the
 * layer name on each request. The table gets its defaults during static initialisation, and the
 * same reset is registered as process state.
 */
#include "model/layers.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "model/commit.h"
#include "model/job_changes.h"
#include "model/model_hooks.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "utility/tokenizer.h"

// Indexed directly by layer number, so slot 0 is no ordinary layer: the loops here start at 1, and
// state changes and most queries reject 0.
LAYER_ATTR layer_attrs[256];
int32_t destination_layer = 1;
int32_t current_board_layer = 0;
LAYER_RANGE shown_layer_range;

namespace {

// A number outside the table yields LAYER_TYPE_NONE instead of an out-of-bounds read, so the type
// predicates further down can be asked about any number.
uint8_t type_of(int layer) { return layer >= 1 && layer <= MAX_LAYER ? layer_attrs[layer].cfg.type : LAYER_TYPE_NONE; }

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string file_part(const std::string& path) { return file_name_part(path.c_str()); }

// Reads a configuration field list: fn(keyword index, value) for each field whose key abbreviates
// a keyword (the first keyword that begins with the key wins); other keys are ignored.
template <class FN>
void read_fields(const std::string& text, const char* separator, const char* const* keys, FN fn) {
  FIELD_TOKENIZER t(separator, text);
  std::string token, key, value;
  while (!t.text.empty()) {
    t.next(token);
    // The loop ends when no text is left, not at an empty token, so two separators in a row do not
    // cut off the fields after them.
    if (token.empty()) continue;
    field_key(key, token);
    int k = keyword_index(key.c_str(), keys);
    if (k >= 0) fn(k, field_value(value, token));
  }
}

// A number read from the text as atoi reads it (leading blanks and a sign allowed).
bool read_number(const char*& p, int& out) {
  const char* start = p;
  while (*p == ' ') ++p;
  const char* num = p;
  if (*p == '-' || *p == '+') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) {
    // On failure the position goes back to where it was, before the skipped blanks, and out is
    // left untouched.
    p = start;
    return false;
  }
  // atoi does not report where it stopped, so the digits are stepped over separately afterwards to
  // leave p on the first character behind the number.
  out = std::atoi(num);
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  return true;
}

bool layers_are_default() {
  for (int l = 1; l <= MAX_LAYER; ++l)
    if (!layer_attrs[l].is_default(l)) return false;
  return destination_layer == 1 && current_board_layer == 0 && shown_layer_range.first == 1 &&
         shown_layer_range.last == 1;
}

void reset_layers_state() {
  // This also puts destination_layer back to 1, but not the board layer or the shown range, which
  // is why those two are reset separately.
  reset_all_layers();
  current_board_layer = 0;
  shown_layer_range = {};
}

bool init_layers() {
  reset_all_layers();
  return true;
}
// The constant exists so that its initialiser runs. It must stand below layer_attrs and
// destination_layer, because objects in one source file are initialised in the order of their
// definitions. The hooks that the reset calls have to work at that early moment too.
const bool layers_ready = init_layers();
const bool layers_registered = register_process_state("layer table", layers_are_default, reset_layers_state);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Attributes

void LAYER_CFG::set_default(int layer) {
  state = LAYER_VISIBLE;
  // By default a layer is its own board layer: layer 7 gets board number 7. Layer 0 gets 255.
  bnum = layer == 0 ? 255 : static_cast<uint8_t>(layer);
  type = 0;
}

bool LAYER_CFG::is_default(int layer) const {
  // Compares with a freshly built default, so set_default stays the one place that defines what
  // default means.
  LAYER_CFG d;
  d.set_default(layer);
  return *this == d;
}

std::string LAYER_CFG::type_name() const { return LayerTypeName(type); }

bool LAYER_CFG::is_drill_type() const {
  // The same codes as in is_drill_layer (2 to 4 and 135 to 138); a new drill code has to go into
  // both. has_span and is_span_layer form such a pair as well.
  return type == 2 || type == 3 || type == 4 || type == 135 || type == 136 || type == 137 || type == 138;
}

bool LAYER_CFG::has_span() const { return type == 3 || type == 4 || type == 137 || type == 138; }

std::string LAYER_CFG::to_text() const {
  // Uses \x02 because this text becomes a single value inside the \x01 list of
  // LAYER_ATTR::to_text; with the same separator the outer reader would split it.
  FIELD_TOKENIZER t("\x02");
  t.append_key_int("state", state);
  t.append_key_int("type", type);
  t.append_key_int("bnum", bnum);
  return t.text;
}

void LAYER_CFG::from_text(const std::string& text) {
  static const char* const keys[] = {"state", "type", "bnum", nullptr};
  // Values for keys missing from the text. They differ from set_default: the board number becomes
  // 0, not the layer's own number, since the layer is not known here.
  state = 1;
  bnum = 0;
  type = 0;
  read_fields(text, "\x02", keys, [&](int k, const std::string& value) {
    int v = c_atoi(value.c_str());
    // State and board number keep just their low 8 bits, while a type outside 0 to LAYER_TYPE_MAX
    // becomes LAYER_TYPE_NONE, so a bad number cannot wrap round to some other valid type.
    if (k == 0) state = static_cast<uint8_t>(v);
    else if (k == 1) type = v < 0 || v > LAYER_TYPE_MAX ? LAYER_TYPE_NONE : static_cast<uint8_t>(v);
    else bnum = static_cast<uint8_t>(v);
  });
}

bool LAYER_ATTR::is_default(int layer) const {
  return name.empty() && colour == model_hooks::default_layer_colour(layer) && cfg.is_default(layer);
}

void LAYER_ATTR::set_name(const char* n) {
  // A null name leaves both name and type as they were.
  if (!n) return;
  name = n;
  size_t dot = name.find_last_of('.');
  size_t sep = name.find_last_of("\\/:");
  // The dot counts as the start of an extension only behind the last path separator: in
  // "out.dri/top" the dot is at 3 and the slash at 7, so this is no drill file.
  bool dri = dot != std::string::npos && (sep == std::string::npos || dot > sep) &&
             strcasecmp(name.c_str() + dot + 1, "dri") == 0;
  // Type 2 is the main drill layer. A layer that already has a more specific drill type, such as 3
  // for a via layer, keeps it. Naming the layer differently later does not undo the change.
  if (dri && !cfg.is_drill_type()) cfg.type = 2;
}

void LAYER_ATTR::set_colour(int index) { colour = static_cast<int8_t>(index >= 1 && index <= 15 ? index : 1); }

std::string LAYER_ATTR::to_text() const {
  FIELD_TOKENIZER t("\x01");
  t.append_key_value("name", name);
  t.append_key_int("color", colour);
  t.append_key_value("cfg", cfg.to_text());
  return t.text;
}

void LAYER_ATTR::from_text(const std::string& text) {
  static const char* const keys[] = {"name", "color", "cfg", nullptr};
  name.clear();
  colour = 1;
  // Reading an empty text sets the configuration fallbacks, so a layer text without a cfg field
  // does not keep the old configuration.
  cfg.from_text("");
  read_fields(text, "\x01", keys, [&](int k, const std::string& value) {
    // Assigned directly and not through set_name, so a name ending in ".dri" does not override the
    // type stored in the cfg field.
    if (k == 0) name = value;
    else if (k == 1) set_colour(c_atoi(value.c_str()));
    else cfg.from_text(value);
  });
}

void reset_layer_attr(int layer) {
  // Noted before the range check, so a call with an invalid layer number also counts as a job
  // change.
  note_job_change();
  if (layer < 0 || layer > MAX_LAYER) return;
  LAYER_ATTR& a = layer_attrs[layer];
  a.name.clear();
  a.cfg.set_default(layer);
  // Bypasses set_colour and its limit of 1 to 15, because LAYER_ATTR::is_default compares with
  // exactly this hook value.
  a.colour = static_cast<int8_t>(model_hooks::default_layer_colour(layer));
}

void reset_all_layers() {
  destination_layer = 1;
  for (int l = MAX_LAYER; l >= 1; --l) reset_layer_attr(l);
}

int set_layer_state_bits(int layer, bool on, uint8_t mask) {
  note_job_change();
  if (layer < 1 || layer > MAX_LAYER) return layer;
  if (on) layer_attrs[layer].cfg.state |= mask;
  else layer_attrs[layer].cfg.state &= static_cast<uint8_t>(~mask);
  return layer;
}

void set_layer_visible(int layer) { set_layer_state_bits(layer, true, LAYER_VISIBLE); }

void save_layer_cfgs(LAYER_CFG out[255]) {
  // Layer l goes into slot l - 1, and restore_layer_cfgs relies on the same shift. Names and
  // colours are not part of the copy.
  for (int l = 1; l <= MAX_LAYER; ++l) out[l - 1] = layer_attrs[l].cfg;
}

void restore_layer_cfgs(const LAYER_CFG in[255]) {
  note_job_change();
  for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].cfg = in[l - 1];
}

// ---------------------------------------------------------------------------------------------
// Type codes

void layer_type_list(std::vector<std::string>& list) {
  auto add = [&](int a, int b) {
    for (int c = a; c <= b; ++c) list.push_back(LayerTypeName(c));
  };
  add(0, 17);
  add(23, 27);
  add(36, 40);
  add(34, 34);
  add(33, 33);
  add(35, 35);
  add(135, 143);
  add(144, 144);
  add(145, 145);
  add(18, 22);
  add(28, 32);
  add(41, 134);
}

const char* layer_type_help_text() {
  return "Signal: SIG generic signal, PAD pad master, CPU component (copper) upper, CPL component (copper) lower\n"
         "Drill: DRI main drill layer (through), VIA generic via, VID drill via, PTH plated through holes,\n"
         "    NTH non-plated through holes, BLI blind via, BUR buried via\n"
         "Mask: SKU silkscreen upper, SKL silkscreen lower, MSU soldermask upper, MSL soldermask lower,\n"
         "    SPU solderpaste upper, SPL solderpaste lower\n"
         "Power and ground: GD1..GD5 ground, GS1..GS5 ground split, PW1..PW5 power, PS1..PS5 power split,\n"
         "    P01..P99 plane layer (ground or power)\n"
         "Routing: ROU generic rout, RPE external rout, plated, RNE external rout, non-plated,\n"
         "    RPI internal rout, plated, RNI internal rout, non-plated\n"
         "Miscellaneous: OTH other, undefined, BOL board outline, NFL non-functional layer (ignored by netlist\n"
         "    extraction), PLA plating, SCG scoring";
}

// ---------------------------------------------------------------------------------------------
// Drill spans

LAYER_SPAN layer_span(int layer) {
  // Any early return hands back this default span, so callers test is_valid() before using the
  // numbers. A name like "L2-L5 drill" gives 2 and 5; "L2-5" gives no span because the second
  // number needs its own L.
  LAYER_SPAN span;
  if (layer < 1 || layer > MAX_LAYER || !layer_attrs[layer].cfg.has_span()) return span;
  const char* p = layer_attrs[layer].name.c_str();
  while (*p == ' ') ++p;
  if (*p != 'L' && *p != 'l') return span;
  ++p;
  int first;
  // read_number accepts a sign, so a negative first number has to be refused here.
  if (!read_number(p, first) || first < 0) return span;
  while (*p == ' ' || *p == '-' || *p == '_') ++p;
  if (*p != 'L' && *p != 'l') return span;
  ++p;
  int second;
  if (!read_number(p, second)) return span;
  span.first = first;
  span.second = second;
  return span;
}

// Length of a leading span such as "L2-L5", counted from the start of the text with its leading
// blanks, or -1 when there is none. "L2-L5 drill" gives 5; the blank behind the span is not
// counted, so callers trim what remains.
int span_prefix_length(const char* text) {
  if (!text) return -1;
  const char* p = text;
  while (*p == ' ') ++p;
  if (*p != 'L' && *p != 'l') return -1;
  ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  while (*p == ' ' || *p == '-' || *p == '_') ++p;
  if (*p != 'L' && *p != 'l') return -1;
  ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  return static_cast<int>(p - text);
}

std::string layer_display_name(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return {};
  std::string name = trim(layer_attrs[layer].name);
  if (!layer_attrs[layer].cfg.has_span()) return name;
  int n = span_prefix_length(name.c_str());
  // A name that is nothing but the span is kept whole, or the layer would show no name: "L2L5"
  // stays, "L2L5 vias" becomes "vias".
  if (n > 0 && static_cast<size_t>(n) < name.size()) return trim(name.substr(n));
  return name;
}

bool set_span_prefix(std::string& name, int first, int second) {
  // A span must run upwards over at least two layers; otherwise the name is left unchanged.
  if (second <= first) return false;
  int n = span_prefix_length(name.c_str());
  // An old span is cut off first so that prefixes do not pile up: "L1-L2 via" with 2 and 5 becomes
  // "L2L5 via".
  std::string rest = trim(n > 0 ? name.substr(n) : name);
  name = str_printf("L%dL%d", first, second) + " " + rest;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Texts

std::string layer_name(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return "<Invalid>";
  const std::string& n = layer_attrs[layer].name;
  if (n.empty()) return "<Unnamed>";
  return trim(file_part(n));
}

std::string layer_label(int layer) {
  // Falls back to the bare number, unlike layer_name with its placeholder texts, so a message
  // still tells which layer is meant.
  if (layer < 1 || layer > MAX_LAYER || layer_attrs[layer].name.empty()) return str_printf("%d", layer);
  return "\"" + file_part(layer_attrs[layer].name) + "\"";
}

std::string layer_type_and_name(int layer) {
  std::string t = LayerTypeName(type_of(layer));
  std::string s = t.empty() ? "" : "(" + t + ")";
  return s + "   " + layer_name(layer);
}

std::string layer_full_text(int layer, int width) {
  if (layer < 1 || layer > MAX_LAYER) return "<Invalid>";
  const LAYER_ATTR& a = layer_attrs[layer];
  std::string fitted;
  abbreviate_path(fitted, a.name, width);
  // The first letter is N for negative or P for positive, the second S for scratch or P for paint;
  // "NP B3" is a negative paint layer on board number 3.
  return str_printf("%s (%s) %c%c B%d", fitted.c_str(), LayerTypeName(a.cfg.type).c_str(),
                    (a.cfg.state & LAYER_NEGATIVE) ? 'N' : 'P', (a.cfg.state & LAYER_SCRATCH) ? 'S' : 'P', a.cfg.bnum);
}

// Mode 1 appends the element counts to the name, mode 2 adds type and counts, mode 3 the type
// alone; other modes give just the name. Layer 0 returns before any lookup.
std::string layer_list_text(int layer, int mode) {
  if (layer == 0) return "Same";
  std::string s = str_printf("%3d) ", layer);
  auto counts = [&] {
    // Besides hiding counts of empty layers, this test rejects numbers outside the table before
    // layer_counts is indexed.
    if (!layer_has_elements(layer)) return std::string();
    std::string t;
    model_hooks::element_counts_text(layer_counts[layer], t);
    return "  (" + t + ")";
  };
  switch (mode) {
    case 1: return s + layer_name(layer) + counts();
    case 2: return s + layer_type_and_name(layer) + counts();
    case 3: return s + layer_type_and_name(layer);
    default: return s + layer_name(layer);
  }
}

void show_layer_status(int layer) { show_info("%d) %s", layer, layer_full_text(layer, 25).c_str()); }

std::string layer_set_text(const LAYER_SET& set, bool capitalise) {
  if (!set.any()) return capitalise ? "No layers" : "no layers";
  std::string ranges;
  set.text(ranges);
  return std::string(capitalise ? "Layer" : "layer") + (set.has_two() ? "s" : "") + " " + ranges;
}

// ---------------------------------------------------------------------------------------------
// Numbers, presence, iteration

bool check_layer_number(int layer) {
  if (layer >= 1 && layer <= MAX_LAYER) return true;
  show_error_number(158, layer);
  return false;
}

int highest_used_layer() {
  return element_dbs[0].highest > element_dbs[1].highest ? element_dbs[0].highest : element_dbs[1].highest;
}

// Looks through every table in element_dbs, while highest_used_layer compares only tables 0 and 1,
// so the two need not agree on which layers are in use.
bool layer_has_elements(int layer) {
  if (layer < 1 || layer > MAX_LAYER) return false;
  for (const auto& db : element_dbs)
    if (db.layers[layer].has_sublayers()) return true;
  return false;
}

bool layer_visible_with_elements(int layer) {
  return layer >= 1 && layer <= MAX_LAYER && (layer_attrs[layer].cfg.state & LAYER_VISIBLE) &&
         layer_has_elements(layer);
}

// The search starts at n, raised to 1 if lower. MAX_LAYER is also the answer when no layer is
// empty or n is too high, so a caller that needs an empty layer must still test the result.
int first_empty_layer(int n) {
  if (n > MAX_LAYER) return MAX_LAYER;
  for (int l = n < 1 ? 1 : n; l <= MAX_LAYER; ++l)
    if (!layer_has_elements(l)) return l;
  return MAX_LAYER;
}

bool board_layer_in_use(int board_number) {
  // Hidden layers do not count: a board number whose layers are all hidden is reported as not in
  // use.
  for (int l = 1; l <= MAX_LAYER; ++l)
    if ((layer_attrs[l].cfg.state & LAYER_VISIBLE) && layer_attrs[l].cfg.bnum == board_number) return true;
  return false;
}

bool is_current_board_layer(int layer) {
  return layer >= 1 && layer <= MAX_LAYER && layer_attrs[layer].cfg.bnum == current_board_layer;
}

bool is_visible_current_board_layer(int layer) {
  return is_current_board_layer(layer) && (layer_attrs[layer].cfg.state & LAYER_VISIBLE);
}

bool is_filter_layer(int layer) {
  return layer == model_hooks::filter_layer() && layer >= 1 && layer <= MAX_LAYER &&
         (layer_attrs[layer].cfg.state & LAYER_VISIBLE);
}

bool is_visible_filter_layer(int layer) {
  if (layer < 1 || layer > MAX_LAYER || !(layer_attrs[layer].cfg.state & LAYER_VISIBLE)) return false;
  // With the filter open to all layers any visible layer passes, whereas is_filter_layer accepts
  // nothing but the one layer named by the filter.
  return model_hooks::filter_all_layers() || layer == model_hooks::filter_layer();
}

bool is_marked(int layer) { return layer >= 1 && layer <= MAX_LAYER && (layer_attrs[layer].cfg.state & LAYER_MARKED); }

int mark_layers(const LAYER_SET& set) {
  int n = 0;
  for (int l = MAX_LAYER; l >= 1; --l) {
    bool member = set.contains(l);
    // Non-members are cleared as well, so the marks end up equal to the set and earlier marks are
    // gone.
    set_layer_state_bits(l, member, LAYER_MARKED);
    n += member;
  }
  return n;
}

int count_layers_where(bool (*pred)(int)) {
  int n = 0;
  for (int l = 1; l <= MAX_LAYER; ++l) n += pred(l) ? 1 : 0;
  return n;
}

void LAYER_ITER::init_for_filter(int database) {
  if (!model_hooks::filter_all_layers()) {
    last = model_hooks::filter_layer();
    // One below the wanted layer, because advance steps forward before it tests.
    current = last - 1;
    return;
  }
  current = 0;
  // Database 4 stands for tables 0 and 1 together, 0 to 3 for a single table. Any other number
  // gives 0, so the iteration finds nothing.
  last = database == 4 ? highest_used_layer() : database >= 0 && database < 4 ? element_dbs[database].highest : 0;
}

bool LAYER_ITER::advance(bool (*test)(int)) {
  // Stepping before testing lets a repeated call go on behind the last hit. Once the end is
  // passed, further calls keep returning false until the iterator is set up again.
  for (++current; current <= last; ++current)
    if (test(current)) return true;
  return false;
}

bool LAYER_ITER::next_marked() { return advance(is_marked); }
bool LAYER_ITER::next_visible() {
  return advance([](int l) { return l >= 1 && l <= MAX_LAYER && (layer_attrs[l].cfg.state & LAYER_VISIBLE) != 0; });
}
bool LAYER_ITER::next_with_elements() { return advance(layer_has_elements); }
bool LAYER_ITER::next_visible_with_elements() { return advance(layer_visible_with_elements); }

void set_shown_layer_range() {
  auto visible = [](int l) { return l >= 1 && l <= MAX_LAYER && (layer_attrs[l].cfg.state & LAYER_VISIBLE); };
  if (!model_hooks::filter_all_layers()) {
    shown_layer_range.first = shown_layer_range.last = model_hooks::filter_layer();
  } else {
    shown_layer_range.first = 1;
    shown_layer_range.last = highest_used_layer();
    // Without elements the range would be 1 to 0; it is kept at one layer instead.
    if (shown_layer_range.last == 0) shown_layer_range.last = 1;
  }
  LAYER_RANGE& r = shown_layer_range;
  // Both ends are pulled inwards to visible layers: with 1 to 6 and only 3 and 5 visible, the
  // range becomes 3 to 5. The lower end goes first because the upper scan stops at it. If nothing
  // is visible both ends meet at the old upper end, so the range does not prove that a layer is
  // shown.
  if (!visible(r.first)) {
    int l = r.first;
    while (l < r.last && !visible(l)) ++l;
    r.first = l;
  }
  if (!visible(r.last)) {
    int l = r.last;
    while (l > r.first && !visible(l)) --l;
    r.last = l;
  }
}

bool find_layer_of_types(int& out, int lowest, int highest) {
  // The lowest-numbered match wins, and out keeps its value when there is none.
  for (int l = 1; l <= highest_used_layer(); ++l) {
    int t = layer_attrs[l].cfg.type;
    if ((layer_attrs[l].cfg.state & LAYER_VISIBLE) && layer_has_elements(l) && t >= lowest && t <= highest) {
      out = l;
      return true;
    }
  }
  return false;
}

bool parse_layer_range(LAYER_RANGE& out, const char* text) {
  if (!text) return false;
  // Blanks may stand around the numbers and the dash, but never join two numbers ("4 6" is no 46).
  const std::string t = trim(text);
  if (!t.empty() && is_all_word(t)) {
    // When highest_used_layer is 0 this gives 1 to 0, a range that holds no layer, and still
    // counts as success.
    out = {1, highest_used_layer()};
    return true;
  }
  INT_RANGE r;
  // Accepts 0 to 255, so layer 0 can get through and callers must handle it. out is written only
  // once the whole text has passed.
  if (!r.parse(t) || r.low < 0 || r.low > r.high || r.high >= 256) return false;
  out = {r.low, r.high};
  return true;
}

void layers_bounding_box(const LAYER_SET& set, lRECT& out, bool with_aperture, bool visible_only) {
  out = lRECT::empty();
  for (int k = 0; k < 2; ++k) {
    lRECT r = lRECT::empty();
    element_dbs[k].bbox(r, with_aperture, visible_only, true, &set);
    out.add(r);
  }
  // A box that is not ordered or not in range is replaced by the zero rectangle, so callers should
  // not take that result for a real extent.
  if (!out.is_ordered() || !out.is_in_range()) out = lRECT{0, 0, 0, 0};
}

// ---------------------------------------------------------------------------------------------
// Layer sets from attributes

void layer_set_add_range(LAYER_SET& set, const LAYER_RANGE& range) {
  // Clips the range to 0 to 255 and adds to what the set already holds; a reversed range adds
  // nothing.
  for (int l = range.first < 0 ? 0 : range.first; l <= range.last && l <= 255; ++l) set.set(l, true);
}

bool layer_set_from_text(LAYER_SET& set, const char* text, LAYER_TEXT_ERROR* why) {
  if (LAYER_SET::parse(text, set, set.first, highest_used_layer(), why)) return true;
  // Replaces the set by a cleared one with the same first, so nothing half parsed is left in it.
  set = LAYER_SET(false, set.first);
  return false;
}

LAYER_SET layers_on_board_numbers(const LAYER_SET& board_numbers) {
  LAYER_SET s(false, 0);
  for (int l = 1; l <= MAX_LAYER; ++l)
    if (board_numbers.contains(layer_attrs[l].cfg.bnum)) s.set(l, true);
  return s;
}

// Not an exact inverse of layers_on_board_numbers, since layers can share a board number: with
// layers 2 and 3 both on number 5, layer 2 gives number 5, which leads back to 2 and 3.
LAYER_SET board_number_set(const LAYER_SET& layers) {
  LAYER_SET s(false, -1);
  for (int l = 1; l <= MAX_LAYER; ++l)
    if (layers.contains(l)) s.set(layer_attrs[l].cfg.bnum, true);
  return s;
}

LAYER_SET board_numbers_where(bool (*pred)(int)) {
  LAYER_SET s(false, -1);
  for (int l = MAX_LAYER; l >= 1; --l)
    if (pred(l)) s.set(layer_attrs[l].cfg.bnum, true);
  return s;
}

LAYER_SET all_board_numbers_set() {
  return board_numbers_where([](int) { return true; });
}

void drill_layers_through(LAYER_SET& out, int b, int extra_layer) {
  out = LAYER_SET(false);
  // The extra layer is added without the type, visibility and element tests that the others must
  // pass.
  if (extra_layer > 0 && extra_layer <= MAX_LAYER) out.set(extra_layer, true);
  for (int l = 1; l <= MAX_LAYER; ++l) {
    if (!is_span_layer(l) || !layer_visible_with_elements(l)) continue;
    LAYER_SPAN span = layer_span(l);
    if (span.is_valid()) {
      // The span from the name decides when it is valid: "L2L5" passes through board numbers 2 to
      // 5. Otherwise the layer's own board number is used, and it must be a direct neighbour: for
      // b = 4 that means 3 or 5, not 4 itself.
      if (span.first <= b && b <= span.second) out.set(l, true);
    } else if (layer_attrs[l].cfg.bnum == b - 1 || layer_attrs[l].cfg.bnum == b + 1) {
      out.set(l, true);
    }
  }
}

void collect_trace_refs(EL_BUCKET* bucket, CListE<DBP>& list) {
  // One check covers the whole bucket because the type belongs to the bucket and not to its
  // records. New entries go behind those already in the list.
  if (bucket->type != EL_TRACE && bucket->type != EL_ARC) return;
  for (EL_REC* r = bucket->first; r; r = r->next) list.AddTail({bucket, r});
}

// ---------------------------------------------------------------------------------------------
// Layer-type predicates

namespace {
// Both ends of a pair are included, so a single code is written as a pair of equal numbers.
bool in_ranges(int t, std::initializer_list<std::pair<int, int>> ranges) {
  for (auto [a, b] : ranges)
    if (t >= a && t <= b) return true;
  return false;
}
}  // namespace

bool is_span_layer(int l) { return in_ranges(type_of(l), {{3, 4}, {137, 138}}); }
bool is_drill_layer(int l) { return in_ranges(type_of(l), {{2, 4}, {135, 138}}); }
bool is_plated_drill_layer(int l) { return in_ranges(type_of(l), {{2, 3}, {135, 135}, {137, 137}}); }
bool is_pad_or_through_layer(int l) { return in_ranges(type_of(l), {{1, 2}, {135, 135}}); }
bool is_rout_layer(int l) { return in_ranges(type_of(l), {{139, 143}}); }
bool is_component_layer(int l) { return in_ranges(type_of(l), {{5, 6}}); }
bool is_plane_layer(int l) { return in_ranges(type_of(l), {{13, 17}, {23, 27}, {36, 134}}); }
bool is_outer_signal_layer(int l) { return in_ranges(type_of(l), {{0, 0}, {5, 6}}); }
// Component layers are outer by type alone. A generic signal layer is outer only when it holds
// elements and lies at an end of the stack that has no component layer. With board numbers 1 to 4
// in use and a lower component layer on 4, a signal layer on 1 is outer and one on 3 is not.
bool is_outer_board_layer(int l) {
  constexpr uint8_t TYPE_SIG = 0, TYPE_CPU = 5, TYPE_CPL = 6;
  const uint8_t type = type_of(l);
  if (type == TYPE_CPU || type == TYPE_CPL) return true;
  if (type != TYPE_SIG || !layer_has_elements(l)) return false;
  bool upper = false, lower = false;
  int lowest = 256, highest = -1;
  for (int k = 1; k <= MAX_LAYER; ++k) {
    // Layers without elements are skipped, so an unused layer does not move the ends of the stack.
    // Layer l itself passes this test, so its number lies within lowest and highest.
    if (!(is_outer_signal_layer(k) || is_plane_layer(k)) || !layer_has_elements(k)) continue;
    upper = upper || type_of(k) == TYPE_CPU;
    lower = lower || type_of(k) == TYPE_CPL;
    lowest = std::min<int>(lowest, layer_attrs[k].cfg.bnum);
    highest = std::max<int>(highest, layer_attrs[k].cfg.bnum);
  }
  const int number = layer_attrs[l].cfg.bnum;
  return (!upper && number <= lowest) || (!lower && number >= highest);
}
// Code 136, which is_drill_layer accepts, is left out here.
bool is_electrical_layer(int l) { return in_ranges(type_of(l), {{0, 6}, {13, 17}, {23, 27}, {36, 135}, {137, 138}}); }
bool is_mask_layer(int l) { return in_ranges(type_of(l), {{9, 10}}); }
bool is_silk_layer(int l) { return in_ranges(type_of(l), {{7, 8}}); }
bool is_silk_or_mask_layer(int l) {
  int t = type_of(l);
  // More than a test: for the mask types 9 and 10 the call also clears the negative bit in the
  // table, so code that reads the polarity afterwards sees the layer as positive. Keep this in
  // mind before adding, moving or dropping a call. is_mask_layer tests the same two codes without
  // changing anything.
  if (t == 9 || t == 10) layer_attrs[l].cfg.state &= static_cast<uint8_t>(~LAYER_NEGATIVE);
  return t >= 7 && t <= 10;
}
