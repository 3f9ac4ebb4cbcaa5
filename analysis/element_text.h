#pragma once
// One element as the automation commands write it: its kind word and its defining coordinates in
// the display unit of the running command ("Trace, 1, 2, 3, 4").

#include <string>

struct DBP;
struct EL_BUCKET;

// The kind word of a bucket type 0..7 ("Pad", "Trace", "Arc", "Polygon", "Path", "S&R", "Text", "?").
const char* element_kind_word(int bucket_type);
const char* element_kind_word(const EL_BUCKET* bucket);
// "%s, %s": the kind word and the element's coordinates, each written with format_distance.
std::string element_text(const DBP& element);
