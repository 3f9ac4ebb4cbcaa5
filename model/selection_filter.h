#pragma once
// The selection filter: what the user has made current (layer, D code, net, a property criterion, an
// element-type row) and the switches that say which of them restrict selection; the layer sets that
// selection, operations and insertion act on; the insertion targets; the filter's description; the
// shown kinds of design-check points; the current-net text parser.

#include <cstdint>
#include <functional>
#include <string>

#include "geometry/point.h"
#include "model/custom_props.h"
#include "utility/layer_set.h"

struct EL_HANDLE;
struct TEXT_BLOCK;

// One row of the element-type table: its name and the id that chooses the test of accepts.
struct ELEMENT_TYPE_ROW {
  const char* name;
  uint8_t id;
};
constexpr int ELEMENT_TYPE_ROWS = 36;
// The rows in the order of the type combo, ended by a null name.
extern const ELEMENT_TYPE_ROW element_type_table[ELEMENT_TYPE_ROWS + 1];

struct SELECTION_FILTER {
  int32_t layer = 1;
  int32_t dcode = 0;
  uint32_t aperture_cache = 0;
  int32_t net = -64;
  CUST_PROP criterion;
  CUST_PROP* element_props = nullptr;
  uint8_t type_row = 0;
  uint8_t last_type_row = 0;
  uint8_t all_layers = 0;
  uint8_t all_nets = 1;
  uint8_t all_properties = 1;
  uint8_t all_dcodes = 1;

  SELECTION_FILTER() = default;
  SELECTION_FILTER(const SELECTION_FILTER&) = delete;
  SELECTION_FILTER& operator=(const SELECTION_FILTER&) = delete;
  ~SELECTION_FILTER() { free_property_list(element_props); }

  // "Clearing database": the property criterion and copy go, the layer becomes 1, the last row 0.
  void reset();
  // Back to the values at program start (tests).
  void restore_defaults();

  bool set_layer(int new_layer, bool show);
  void set_all_layers(bool flag);
  void set_all_dcodes(bool flag) { all_dcodes = flag ? 1 : 0; }
  void set_dcode(int32_t d);
  uint32_t aperture_index();
  void set_net(const int32_t& net_word, bool show_in_bar);
  void set_element_type(int row, bool remember);
  void set_element_type_id(int id, bool remember);
  bool set_element_type_named(const std::string& text, bool remember);
  bool set_element_type_by_name(const std::string& text, bool remember) {
    return set_element_type_named(text, remember);
  }
  int element_type_id() const { return element_type_table[type_row].id; }
  const char* element_type_name() const { return element_type_table[type_row].name; }
  void take_properties(const CUST_PROP* list);
  void take_from_element(const EL_HANDLE& handle);
  bool is_unrestricted() const;
  // Nothing restricts selection (the callers' name for is_unrestricted).
  bool is_any() const { return is_unrestricted(); }
  void description(std::string& out) const;
  void describe(std::string& out) const { description(out); }
  void property_text(std::string& out, bool always) const;
  bool accepts(const EL_HANDLE& handle) const;
  bool bucket_passes(uint8_t bucket_type, uint32_t aperture) const;
};

extern SELECTION_FILTER selection_filter;

// Opens the filter for the duration of a build that must see every element (all layers, D codes,
// nets and properties, type row 0) and puts the switches and the row back, also on exceptions.
class SELECTION_FILTER_OPEN_SCOPE {
 public:
  SELECTION_FILTER_OPEN_SCOPE();
  ~SELECTION_FILTER_OPEN_SCOPE();
  SELECTION_FILTER_OPEN_SCOPE(const SELECTION_FILTER_OPEN_SCOPE&) = delete;
  SELECTION_FILTER_OPEN_SCOPE& operator=(const SELECTION_FILTER_OPEN_SCOPE&) = delete;

 private:
  uint8_t all_layers_, all_dcodes_, all_nets_, all_properties_, type_row_;
};

// Lets a pick that has its own element kind (the pad of Shave Pad, the routing path of Set Lead-In)
// see past the filter's type row, which comes back also on exceptions.
class ANY_ELEMENT_TYPE_SCOPE {
 public:
  ANY_ELEMENT_TYPE_SCOPE() : saved_(selection_filter.type_row) { selection_filter.type_row = 0; }
  ~ANY_ELEMENT_TYPE_SCOPE() { selection_filter.type_row = saved_; }
  ANY_ELEMENT_TYPE_SCOPE(const ANY_ELEMENT_TYPE_SCOPE&) = delete;
  ANY_ELEMENT_TYPE_SCOPE& operator=(const ANY_ELEMENT_TYPE_SCOPE&) = delete;

 private:
  uint8_t saved_;
};

// The text group the running walk is inside (null outside groups); the "Text" row and the property
// test look at it.
extern TEXT_BLOCK* walk_current_group;
// Where the last invalid polygon that the "Invalid Polygons" row met has its fault (x = 2147483647:
// none).
extern lPOINT found_fault_position;

// Design-check point kinds shown (bit k: kind k).
extern uint16_t shown_point_kinds;
bool point_kind_shown(int kind);

// Insertion targets.
struct INSERTION_TARGETS {
  int32_t dcode = 0;
  uint8_t with_dcode = 0;
  uint8_t into_listed_layers = 0;
  LAYER_SET layers;
};
extern INSERTION_TARGETS insertion_targets;

bool layer_is_visible(int layer);
LAYER_SET filter_layer_set();
LAYER_SET operation_layer_set();
LAYER_SET insert_layer_set();
uint32_t insert_aperture_index();
void set_insert_layers(const char* list);
void set_insert_dcode(int32_t d);
std::function<bool(int)> filter_layer_predicate(bool all);

// check_dcode and then the filter's set_dcode; false (message shown) when rejected.
bool select_current_dcode(int32_t d);
// Parses text into the filter's net word when parse is set; text becomes the net word's text.
void set_current_net_text(bool parse, std::string& text, bool show_in_bar);

// Installs the filter in the job model's hooks (bucket test, reset, D code, layer, element test,
// insertion targets).
void install_selection_filter();
