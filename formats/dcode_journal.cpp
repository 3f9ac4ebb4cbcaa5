/*
 * Snapshots the defined D codes in sorted order, saves an existing one's shape at its first
 * reported change, and on restore puts shapes back before removing additions.
 */
#include "formats/dcode_journal.h"

#include <algorithm>

#include "model/dcode_table.h"

DCODE_JOURNAL::DCODE_JOURNAL() {
  for (int32_t k = 0; k < dcode_count; ++k) before_.push_back(dcode_entries[k].dcode);
  std::sort(before_.begin(), before_.end());
}

void DCODE_JOURNAL::note_change(int32_t dcode) {
  // Repeat calls stop here, since the table may by then hold the replacement shape.
  if (replaced_.count(dcode) || !std::binary_search(before_.begin(), before_.end(), dcode)) return;
  if (const APERTURE* a = aperture_by_dcode(dcode)) replaced_.emplace(dcode, a->shape);
}

void DCODE_JOURNAL::restore() const {
  for (const auto& [dcode, shape] : replaced_)
    if (APERTURE* a = aperture_by_dcode(dcode)) a->set_shape(shape);
  // Collected first: removing an aperture reorders the table.
  std::vector<int32_t> added;
  for (int32_t k = 0; k < dcode_count; ++k)
    if (!std::binary_search(before_.begin(), before_.end(), dcode_entries[k].dcode))
      added.push_back(dcode_entries[k].dcode);
  // Looked up afresh by D code, as earlier removals reorder the table; an aperture still used
  // stays.
  for (int32_t d : added)
    if (APERTURE* a = aperture_by_dcode(d); a && !a->used()) remove_aperture(a);
}
