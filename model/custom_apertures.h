#pragma once
// Custom apertures (shape type 14, letter 'M'): an aperture drawn by a list of primitives (circles,
// rectangles, lines, rings, point polygons, arcs and nested contours), each paint or scratch. The
// list lives in the shape's data block: a 56-byte header (name, size, list size and count, list
// polarity) followed by the records, little-endian and without padding. This file holds the record
// format, the builder that assembles a list, the operations on lists, the primitive list of every
// standard shape and the conversions between standard and custom shapes.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/polygon_group.h"
#include "model/aperture_shapes.h"
#include "model/element_db.h"

// Record types.
enum : uint8_t {
  PRIM_CIRCLE = 1,
  PRIM_RECT = 2,
  PRIM_LINE_SQUARE = 3,
  PRIM_LINE_ROUND = 4,
  PRIM_RING = 5,
  PRIM_POLYGON = 6,
  PRIM_POLYGON2 = 7,
  PRIM_ARC_SQUARE = 8,
  PRIM_ARC_ROUND = 9,
  PRIM_CONTOURS = 10,
  PRIM_FILLER = 11,
};

constexpr uint32_t PRIM_CIRCLE_BYTES = 16;
constexpr uint32_t PRIM_RECT_BYTES = 20;
constexpr uint32_t PRIM_LINE_BYTES = 24;
constexpr uint32_t PRIM_RING_BYTES = 20;
constexpr uint32_t PRIM_ARC_BYTES = 40;
constexpr uint32_t PRIM_POLY_HEAD_BYTES = 4;
constexpr uint32_t PRIM_CONTOURS_HEAD_BYTES = 8;
constexpr uint32_t CONTOUR_HEADER_BYTES = 44;
// The list header inside the data block: {records size, record count, list polarity, 3 reserved}.
constexpr uint32_t PRIM_LIST_OFFSET = 44;
constexpr uint32_t PRIM_LIST_HEADER_BYTES = 12;
constexpr int32_t MAX_POLYGON_POINTS = 32767;

// One primitive as a value: the fields of every record type (unused ones zero).
struct PRIMITIVE {
  uint8_t polarity = 1;  // 1 paint, 0 scratch
  uint8_t type = PRIM_CIRCLE;
  int32_t width = 0;                       // circle diameter, rectangle width, line and arc width, ring outer diameter
  int32_t height = 0;                      // rectangle height, ring inner diameter
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // circle, rectangle, ring centre in (x1, y1); line ends
  std::vector<lPOINT> points;              // polygons
  ARC_WORDS arc;                           // arcs
  lPOLYGROUP* contours = nullptr;          // nested contours (owned while the value lives)

  PRIMITIVE() = default;
  PRIMITIVE(const PRIMITIVE& o);
  PRIMITIVE& operator=(const PRIMITIVE& o);
  // Moved, not copied, as the lists of a macro of many primitives grow.
  PRIMITIVE(PRIMITIVE&& o) noexcept;
  PRIMITIVE& operator=(PRIMITIVE&& o) noexcept;
  ~PRIMITIVE();
};

// ---- Records and lists (a list is a data block: 56-byte header, then the records) --------------

uint32_t primitive_size(const uint8_t* record);
const uint8_t* next_primitive(const uint8_t* record);
// Appends the record bytes of a primitive value.
void append_primitive(std::vector<uint8_t>& out, const PRIMITIVE& p);
// Decodes one record; false for an unknown or truncated type.
bool decode_primitive(const uint8_t* record, size_t available, PRIMITIVE& out);

uint32_t list_records_size(const std::vector<uint8_t>& block);
uint32_t list_record_count(const std::vector<uint8_t>& block);
int8_t list_polarity(const std::vector<uint8_t>& block);
std::string custom_block_name(const std::vector<uint8_t>& block);
// The kind a custom aperture's header gives (byte 4): MDA, GerberX, or an MDA subfigure drawn by
// reference. custom_kind is 0 for another shape or a header too short to hold it.
enum : uint8_t { CUSTOM_KIND_MDA = 1, CUSTOM_KIND_GERBERX = 2, CUSTOM_KIND_SUBFIGURE = 3 };
uint8_t custom_kind(const APERTURE_SHAPE& shape);
inline bool is_subfigure_reference(const APERTURE_SHAPE& shape) { return custom_kind(shape) == CUSTOM_KIND_SUBFIGURE; }
// Whether the block's header and records are consistent (sizes within the block, known types).
bool custom_block_valid(const std::vector<uint8_t>& block);

using PRIMITIVE_FN = bool (*)(const uint8_t* record, const std::vector<uint8_t>& block, void* arg);
bool for_each_primitive(const std::vector<uint8_t>& block, PRIMITIVE_FN fn, void* arg);
// Every record decoded, in order.
std::vector<PRIMITIVE> primitives_of(const std::vector<uint8_t>& block);

std::string primitive_list_text(const std::vector<uint8_t>& block);
bool is_valid_aperture_name(const std::string& name);
bool primitive_lists_equal(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
void primitive_box(const PRIMITIVE& p, lRECT& box);
lPOINT primitive_list_centre(const APERTURE_SHAPE& shape);
bool recompute_custom_sizes(APERTURE_SHAPE& shape);
void set_min_primitive_width(APERTURE_SHAPE& shape, int32_t width);
lPOLYGROUP* polygon_group_of_primitive(const PRIMITIVE& p);
void remove_filler_primitives(std::vector<uint8_t>& block);
void merge_round_lines(std::vector<uint8_t>& block);
bool single_rectangle(const std::vector<uint8_t>& block, int32_t& w, int32_t& h, double& angle);

// ---- Transform and scale (through the current point transform) ---------------------------------

void transform_primitive(PRIMITIVE& p);
void scale_primitive(PRIMITIVE& p, double factor);

// ---- Builder -------------------------------------------------------------------------------------

class PRIM_LIST_BUILDER {
 public:
  PRIM_LIST_BUILDER(const char* name, uint8_t kind);
  // A builder that takes the 56-byte header of an existing custom block.
  explicit PRIM_LIST_BUILDER(const std::vector<uint8_t>& header_of);
  PRIM_LIST_BUILDER();
  ~PRIM_LIST_BUILDER();
  PRIM_LIST_BUILDER(const PRIM_LIST_BUILDER&) = delete;
  PRIM_LIST_BUILDER& operator=(const PRIM_LIST_BUILDER&) = delete;

  void append(const PRIMITIVE& p, uint8_t polarity);
  void append(const PRIMITIVE& p) { append(p, p.polarity); }
  // A copy of the primitive through the current point transform (rectangles turn their sizes,
  // mirroring transforms keep polygon and arc orientation).
  void append_transformed(const PRIMITIVE& p);
  // The finished block; empty when no record was appended.
  std::vector<uint8_t> finish();
  uint32_t count() const { return paint_ + scratch_; }

 private:
  std::vector<uint8_t> buffer_;
  uint32_t paint_ = 0, scratch_ = 0;
  PRIM_LIST_BUILDER* previous_;
};

// The current builder (the innermost alive), or null.
PRIM_LIST_BUILDER* current_prim_list_builder();

// ---- Custom shapes -------------------------------------------------------------------------------

bool set_custom_primitives(APERTURE_SHAPE& shape, const std::vector<uint8_t>& block);
bool set_custom_from_builder(PRIM_LIST_BUILDER& builder, APERTURE_SHAPE& shape);
void make_placeholder_custom(APERTURE_SHAPE& shape, const char* name, int32_t size);
bool scale_custom_primitives(APERTURE_SHAPE& shape, double factor);
bool rotate_custom_primitives(APERTURE_SHAPE& shape);
// The primitive list (a data block) that draws a standard shape; empty for none.
std::vector<uint8_t> aperture_primitive_list(const APERTURE_SHAPE& shape);
bool convert_to_custom_aperture(APERTURE_SHAPE& shape);

// ---- Swelling, recognition and apertures from drawn polygons -------------------------------------

// What one primitive is swelled by: amounts that are diameters (negative shrinks). holes_follow: holes
// and scratch primitives grow with the shape instead of shrinking. keep_tool: the callers' bit that
// asks offset outlines for sharp corners instead of round ones.
struct SWELL_AMOUNTS {
  int32_t dx = 0, dy = 0;
  bool holes_follow = false;
  bool keep_tool = false;
};
// Appends the swelled primitive to the builder: nothing when a size falls below 0 or an offset
// outline vanishes, one record per outline group the offset gives.
void swell_primitive(const PRIMITIVE& p, const SWELL_AMOUNTS& amounts, PRIM_LIST_BUILDER& builder);
// Grows or shrinks a shape; false (shape unchanged) when the result is no valid shape. Targets,
// blanked shapes and polygon pseudo-apertures stay as they are (true).
bool swell_aperture(APERTURE_SHAPE& shape, bool holes_follow, int32_t dx, int32_t dy, bool keep_tool);
// A custom aperture whose primitives form a standard shape becomes that shape; true when it did.
bool recognize_standard_aperture(APERTURE_SHAPE& shape);
// The aperture for drawn polygons about the flash position: a standard shape that matches them within
// the tolerance (its sizes then increased by grow), else with allow_custom a custom aperture
// "<Drawn>" of the groups (the first paint, the others scratch), else no shape (type 18, false).
bool aperture_from_polygon(APERTURE_SHAPE& out, const POLYGROUP_LIST& groups, int32_t tolerance, int32_t grow,
                           bool allow_custom);
