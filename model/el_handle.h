#pragma once
// Detached copies of single elements (EL_HANDLE) and references into the databases (DBP): loading a
// handle from a stored record, its geometry, picking inside it, putting it back or inserting it as
// a new element, the choice of a polarity level for an inserted element, the cursor snapshot guard
// and the collection of up to two selected elements.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/end_point_index.h"
#include "geometry/polygon_group.h"

#include "model/element_db.h"
#include "utility/containers.h"
#include "utility/layer_set.h"

struct CUST_PROP;
struct NAME;

struct EL_HANDLE {
  uint8_t type = EL_NONE;
  uint32_t aperture = 0;  // aperture index; for a routing path its NC tool number
  int32_t database = 0;
  int32_t layer = 0;
  int32_t ordinal = -1;  // -1 / -2 on insertion: the top level of odd / even ordinal
  int32_t net = 0;
  CUST_PROP* props = nullptr;
  int32_t offset_x = 0, offset_y = 0;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // pad point; trace ends; cache of the current segment
  ARC_WORDS arc;
  lPOLYGROUP* polygon = nullptr;
  pkPOLY_D* path = nullptr;
  lPOLY* picked_poly = nullptr;
  int32_t picked_index = 0;
  int8_t picked_end = 0;
  // Filled without copy: the property list, polygon and path are the stored element's own and are
  // never freed through the handle.
  bool borrowed = false;
  // Only the property list is a stored element's (the walks' handle: its polygon and path are its
  // own copies); never freed through the handle.
  bool props_borrowed = false;

  EL_HANDLE() = default;
  explicit EL_HANDLE(uint8_t t) : type(t) {}
  EL_HANDLE(const EL_HANDLE& o) { copy_from(o); }
  EL_HANDLE& operator=(const EL_HANDLE& o);
  ~EL_HANDLE() { reset(); }

  void reset();
  void detach();
  // The walks' element: what the handle holds goes (freed only where the handle owns it) and the
  // new part takes its place; a polygon or path given is the handle's own from then on, a property
  // list stays the stored element's.
  void replace_polygon(lPOLYGROUP* group);
  void replace_path(pkPOLY_D* copy);
  void borrow_props(CUST_PROP* list);
  void load(const DBP& dbp, bool copy);
  void set_element(const DBP& dbp, bool copy);
  void copy_from(const EL_HANDLE& o);

  int32_t dcode() const;
  // The outline chain whose segments can be picked: the group's outlines or the path's line.
  lPOLY* segment_chain() const;
  bool current_segment(lSEG& out);
  void end_points(int32_t out[4]) const;
  void refresh_ends();
  void pick_point(lPOINT& out) const;
  int32_t* picked_point_ref();
  void pick_segment_near(int32_t x, int32_t y, bool with_leads, bool advance);
  void pick_end_near(int32_t x, int32_t y, bool advance);
  void step_segment(bool forward);
  bool cycle_pick(bool alternate);
  void nearest_end(lPOINT& out, int32_t x, int32_t y) const;
  void move();
  void move_picked_point();
  int32_t length() const;
  void bbox(lRECT& out) const;
  lPOLYGROUP* outline() const;
  // The outline in a new list of its own (empty when the element has none).
  std::unique_ptr<POLYGROUP_LIST> outline_list() const;
  lPOLYGROUP* centre_line_polygon() const;
  EL_BUCKET* target_bucket() const;
  int32_t choose_sublayer(int polarity);
  int insert_into_layers(const LAYER_SET& layers, bool choose);
  // The element report (element_texts.cpp): one line or the full form.
  void report(std::string& out, bool one_line) const;
  // The status-line summary under the current selection filter (element_texts.cpp).
  void describe(std::string& out) const;
};

extern EL_HANDLE current_el_handle;
extern EL_HANDLE secondary_el_handle;

// Resets both global handles (secondary first).
void reset_global_handles();

lPOLYGROUP* copy_polygon_group(const lPOLYGROUP& group);
struct GROUP_POLYGON {
  lPOLYGROUP* group;
  lPOLY* polygon;
};
// One {group, polygon} pair per outline of the group (the outer one, then the holes).
CListE<GROUP_POLYGON>& collect_group_polygons(CListE<GROUP_POLYGON>& list, lPOLYGROUP* group);

bool insert_handle_as_new(EL_HANDLE& handle);
void insert_element_command(EL_HANDLE& handle, bool by_polarity);
void put_back_into_record(EL_REC* record, uint8_t type, const EL_HANDLE& handle);
void update_element_from_handle(EL_HANDLE& handle, bool explicit_key, uint32_t databases_mask);

// References.
CUST_PROP** dbp_properties_field(const DBP& dbp);
void dbp_set_number_property(const DBP& dbp, const NAME* name, double value);
bool dbp_in_even_sublayer(const DBP& dbp);
int32_t dbp_sublayer_ordinal(const DBP& dbp);
void dbp_anchor_point(const DBP& dbp, lPOINT& out);
void dbp_anchor_point_repeated(const DBP& dbp, lPOINT& out);
void dbp_start_point(const DBP& dbp, lPOINT& out);
void dbp_centre_point(const DBP& dbp, lPOINT& out);
void dbp_end_points(const DBP& dbp, int32_t out[4]);
// The element's box; with the aperture, pads, traces and arcs grow by half the aperture's rotated
// extent and routing paths by half their tool size (both rounded up), as the bucket boxes do. An
// empty box for a reference without record or of a block or group, so a list's union ignores it.
void dbp_bbox(const DBP& dbp, lRECT& out, bool with_aperture);
// The kind of the referenced element (7 without record) and, for a trace its ends, for an arc its
// eight stored words; anything else leaves the segment zero.
int dbp_segment(const DBP& dbp, lSEG& out);

// Owns a polygon-group list (the chain is freed with free_polygroup_list).
struct POLYGROUP_CHAIN_DELETER {
  void operator()(lPOLYGROUP* chain) const { free_polygroup_list(chain); }
};
using POLYGROUP_PTR = std::unique_ptr<lPOLYGROUP, POLYGROUP_CHAIN_DELETER>;
// The handle's outline (null for an element without one) into out, replacing what out held.
void outline_of_handle(POLYGROUP_PTR& out, const EL_HANDLE& handle);

// The current flash position of the outline builder: the anchor of a reference without a record.
extern lPOINT current_flash_position;

// Up to two selected elements; count -1 when more are selected.
struct SELECTION_PAIR {
  int32_t count = 0;
  DBP first;
  DBP second;
  SELECTION_PAIR();
};

// Saves the cursor and the current handle and puts both back, also on exceptions.
class EL_SNAPSHOT {
 public:
  EL_SNAPSHOT();
  ~EL_SNAPSHOT();
  EL_SNAPSHOT(const EL_SNAPSHOT&) = delete;
  EL_SNAPSHOT& operator=(const EL_SNAPSHOT&) = delete;

 private:
  DBP saved_cursor_;
  EL_HANDLE saved_;
};

// Absolute start and end of an arc record's eight words (stored order).
void arc_abs_ends(const ARC_WORDS& a, int32_t out[4]);

// The geometry library's element indexes (end-point index, edge and box trees) over references into
// the element databases.
template <>
struct ELEMENT_REF_TRAITS<DBP> {
  static void end_points(const DBP& ref, POINT_PAIR& out) {
    int32_t e[4];
    dbp_end_points(ref, e);
    out = {e[0], e[1], e[2], e[3]};
  }
  static void anchor_point(const DBP& ref, lPOINT& out) { dbp_anchor_point(ref, out); }
  static void bbox(const DBP& ref, lRECT& out, bool with_aperture) { dbp_bbox(ref, out, with_aperture); }
  static int segment(const DBP& ref, lSEG& out) { return dbp_segment(ref, out); }
};
