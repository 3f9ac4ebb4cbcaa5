#pragma once
// Elements as text: the one-line summary in the status line after a pick, the element report (one
// line or full), the short coordinate form of selection messages and the description of one edge of
// a polygon or routing path. Lengths and coordinates are in the current display unit, trimmed.

#include <cstdint>
#include <string>

#include "geometry/point.h"
#include "geometry/segment.h"

struct ARC_WORDS;
struct DBP;
struct EL_HANDLE;
struct lPOLY;
struct lPOLYGROUP;
struct pkPOLY_D;
struct POLY_EDGE_REF;
struct SELECTION_FILTER;

// Names of the element types, indexed by the handle type; "?" for 7.
extern const char* const element_type_names[8];

std::string length_text_f(double value);
std::string point_text(const lPOINT& p);
std::string segment_text(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
std::string colon_point_text(int32_t x, int32_t y);
int32_t segment_length(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
bool polygon_has_arcs(const lPOLYGROUP& group);

std::string arc_text(const ARC_WORDS& arc, const lPOINT& offset);
// group: the element's group when the polygon is its outer outline (holes are counted), else null.
std::string polygon_text(const lPOLY& polygon, const lPOLYGROUP* group, const lPOINT& offset);
std::string path_text(pkPOLY_D& path);
std::string path_info_text(const pkPOLY_D& path);

// The status-line summary without side effects.
std::string element_status_text(const SELECTION_FILTER& filter, const EL_HANDLE& handle);
// Makes the element's values current, then shows its summary in the status line.
void describe_element_status(SELECTION_FILTER& filter, const EL_HANDLE& handle);
void element_report(const EL_HANDLE& handle, std::string& out, bool one_line);

std::string segment_report(const lSEG& segment);
std::string edge_report(const POLY_EDGE_REF& edge);

using LENGTH_FORMATTER = std::string (*)(int32_t value);
std::string dbp_coordinates_text(const DBP& dbp, LENGTH_FORMATTER formatter);
std::string dbp_short_text(const DBP& dbp);
const char* dbp_type_name(const DBP& dbp);
