#pragma once
// The job's 255 layers: their attributes (name, colour, state bits, board layer number, type code),
// the type-code table, drill spans in layer names, the texts shown for layers, the configuration
// text a layer is saved as, presence queries over the element databases, iterators, layer sets
// built from attributes and the layer-type predicates.

#include <cstdint>
#include <string>

#include "model/element_db.h"
#include "utility/containers.h"
#include "utility/layer_set.h"
#include "utility/layer_type_names.h"

enum : uint8_t {
  LAYER_VISIBLE = 0x01,
  LAYER_NEGATIVE = 0x02,
  LAYER_SCRATCH = 0x08,
  LAYER_MARKED = 0x40,
};

constexpr uint8_t LAYER_TYPE_NONE = 255;
constexpr int LAYER_TYPE_MAX = 145;

struct LAYER_CFG {
  uint8_t state = LAYER_VISIBLE;
  uint8_t bnum = 0;
  uint8_t type = 0;

  void set_default(int layer);
  bool is_default(int layer) const;
  std::string type_name() const;
  bool is_drill_type() const;
  bool has_span() const;
  // "state=%d\x02type=%d\x02bnum=%d"
  std::string to_text() const;
  void from_text(const std::string& text);
  bool operator==(const LAYER_CFG&) const = default;
};

struct LAYER_ATTR {
  std::string name;
  int8_t colour = 1;
  LAYER_CFG cfg;

  bool is_default(int layer) const;
  // A null name changes nothing; a name with the extension "dri" makes a non-drill layer DRI.
  void set_name(const char* name);
  void set_colour(int index);
  std::string to_text() const;
  void from_text(const std::string& text);
};

extern LAYER_ATTR layer_attrs[256];
extern int32_t destination_layer;
extern int32_t current_board_layer;
struct LAYER_RANGE {
  int32_t first = 1;
  int32_t last = 1;
};
extern LAYER_RANGE shown_layer_range;

void reset_layer_attr(int layer);
int set_layer_state_bits(int layer, bool on, uint8_t mask);
void set_layer_visible(int layer);
void save_layer_cfgs(LAYER_CFG out[255]);
void restore_layer_cfgs(const LAYER_CFG in[255]);

// Type codes and names.
void layer_type_list(std::vector<std::string>& list);
// The type codes grouped as signal, drill, mask, power and ground, routing and miscellaneous, with
// their meanings (the layer setup shows it).
const char* layer_type_help_text();

// Drill spans: a via layer's name may begin with the board layers it connects, as in L1L4.
struct LAYER_SPAN {
  int32_t first = 0x7FFFFFFF;
  int32_t second = INT32_MIN;
  bool is_valid() const { return 0 <= first && first <= second; }
};
LAYER_SPAN layer_span(int layer);
int span_prefix_length(const char* text);
std::string layer_display_name(int layer);
bool set_span_prefix(std::string& name, int first, int second);

// Texts.
std::string layer_name(int layer);
std::string layer_label(int layer);
std::string layer_type_and_name(int layer);
std::string layer_full_text(int layer, int width);
std::string layer_list_text(int layer, int mode);
void show_layer_status(int layer);
std::string layer_set_text(const LAYER_SET& set, bool capitalise);

// Numbers, presence and iteration.
bool check_layer_number(int layer);
int highest_used_layer();
bool layer_has_elements(int layer);
bool layer_visible_with_elements(int layer);
int first_empty_layer(int n);
bool board_layer_in_use(int board_number);
bool is_current_board_layer(int layer);
bool is_visible_current_board_layer(int layer);
bool is_filter_layer(int layer);
bool is_visible_filter_layer(int layer);
bool is_marked(int layer);
int mark_layers(const LAYER_SET& set);
int count_layers_where(bool (*pred)(int layer));

struct LAYER_ITER {
  int32_t last = 0;
  int32_t current = 0;

  // database 4 = databases 0 and 1
  void init_for_filter(int database);
  bool next_marked();
  bool next_visible();
  bool next_with_elements();
  bool next_visible_with_elements();

 private:
  bool advance(bool (*test)(int layer));
};

void set_shown_layer_range();
bool find_layer_of_types(int& out, int lowest, int highest);
bool parse_layer_range(LAYER_RANGE& out, const char* text);
void layers_bounding_box(const LAYER_SET& set, lRECT& out, bool with_aperture, bool visible_only);

// Layer sets from attributes.
void layer_set_add_range(LAYER_SET& set, const LAYER_RANGE& range);
// The set a layer list text names (LAYER_SET::parse, an "All" piece standing for the layers up to
// the highest used one); a text that does not read empties the set and gives false, why saying why.
bool layer_set_from_text(LAYER_SET& set, const char* text, LAYER_TEXT_ERROR* why = nullptr);
LAYER_SET layers_on_board_numbers(const LAYER_SET& board_numbers);
LAYER_SET board_number_set(const LAYER_SET& layers);
LAYER_SET board_numbers_where(bool (*pred)(int layer));
LAYER_SET all_board_numbers_set();
void drill_layers_through(LAYER_SET& out, int board_layer, int extra_layer);
// For a trace or arc bucket, one element reference per record appended to the list.
void collect_trace_refs(EL_BUCKET* bucket, CListE<DBP>& list);

// Layer-type predicates.
bool is_span_layer(int layer);
bool is_drill_layer(int layer);
bool is_plated_drill_layer(int layer);
bool is_pad_or_through_layer(int layer);
bool is_rout_layer(int layer);
bool is_component_layer(int layer);
bool is_plane_layer(int layer);
// A signal layer by its type (SIG, CPU, CPL): inner or outer.
bool is_outer_signal_layer(int layer);
// A signal layer that is the top or the bottom conductive board layer of the stack (the conductive
// layers with elements): CPU and CPL, and a SIG layer with elements at an end of the stack (by board
// number) that no CPU or CPL layer holds.
bool is_outer_board_layer(int layer);
bool is_electrical_layer(int layer);
bool is_mask_layer(int layer);
bool is_silk_layer(int layer);
// For the mask types the layer's negative bit is cleared as a side effect.
bool is_silk_or_mask_layer(int layer);

// Resets every layer's attributes (255 down to 1) and the destination layer.
void reset_all_layers();
