/*
 * Puts an element into words by joining the name of its bucket type and its coordinates, which a
 * callback formats one value at a time.
 */
#include "analysis/element_text.h"

#include "analysis/automation.h"
#include "model/element_db.h"
#include "model/element_texts.h"

// The range check keeps an unknown type from indexing outside the table.
const char* element_kind_word(int bucket_type) {
  return bucket_type >= 0 && bucket_type < EL_NONE ? element_type_names[bucket_type] : element_type_names[EL_NONE];
}

const char* element_kind_word(const EL_BUCKET* bucket) {
  return element_kind_word(bucket ? static_cast<int>(bucket->type) : static_cast<int>(EL_NONE));
}

std::string element_text(const DBP& element) {
  const std::string coordinates =
      dbp_coordinates_text(element, [](int32_t value) { return format_distance(static_cast<double>(value)); });
  return std::string(element_kind_word(element.bucket)) + ", " + coordinates;
}
