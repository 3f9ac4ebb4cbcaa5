/*
 * Finds D codes for the pick dialogs and formats their rows. To list the D codes of the selection,
 * a walk over the selected buckets marks accepted apertures with APF_WRITING, and a pass over the
 * table then collects the marked records. An aperture shared by many elements is therefore listed
 * once.
 */
#include "edit/dcode_pick.h"

#include <algorithm>
#include <cstdlib>

#include "edit/edit_engine.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

bool transcode_to_current_dcode = false;

int32_t first_unmapped_dcode() {
  // The loop ends at 9998; 9999 is returned without being looked up.
  for (int32_t dcode = 10; dcode < 9999; ++dcode) {
    const APERTURE* record = aperture_by_dcode(dcode);
    if (!record || record->shape.type == SHAPE_UNDEFINED) return dcode;
  }
  return 9999;
}

uint32_t defined_or_created_index(int32_t dcode) {
  uint32_t index = NO_APERTURE;
  return check_dcode(index, dcode) ? index : NO_APERTURE;
}

bool SEL_D_CODES_OF_TYPE::accept(const APERTURE& record) const {
  return wanted_ == SHAPE_NO_TYPE || record.shape.type == wanted_;
}

namespace {
// The walk's argument: the selector that decides which apertures are marked.
bool mark_bucket_aperture(EL_BUCKET* bucket, void* arg) {
  const auto* selector = static_cast<const SEL_D_CODES*>(arg);
  const bool with_aperture =
      bucket->type == EL_PAD || bucket->type == EL_TRACE || bucket->type == EL_ARC || bucket->type == EL_GROUP;
  // Elements without an aperture are passed over, which also keeps aperture_at from getting
  // NO_APERTURE.
  if (!with_aperture || bucket->aperture >= NO_APERTURE) return true;
  APERTURE& record = aperture_at(bucket->aperture);
  if (selector->accept(record)) record.flags |= APF_WRITING;
  return true;
}

// The size is the longer side, whatever its sign: 30 by -50 gives 50.
int64_t aperture_size(const APERTURE& record) {
  const EXTENT e = record.shape.extent(true);
  return std::max(std::llabs(int64_t{e.w}), std::llabs(int64_t{e.h}));
}
}  // namespace

std::vector<int32_t> selected_dcodes_by_size(const SEL_D_CODES& selector) {
  // Marks left from earlier use would add D codes that are not in the selection.
  clear_aperture_flags(APF_WRITING);
  for_each_selected_bucket(mark_bucket_aperture, const_cast<SEL_D_CODES*>(&selector), nullptr);
  std::vector<const APERTURE*> marked;
  DCODE_ITER it;
  while (it.next_with_flags(APF_WRITING)) marked.push_back(it.record);
  clear_aperture_flags(APF_WRITING);
  std::stable_sort(marked.begin(), marked.end(),
                   [](const APERTURE* a, const APERTURE* b) { return aperture_size(*a) < aperture_size(*b); });
  std::vector<int32_t> dcodes;
  dcodes.reserve(marked.size());
  for (const APERTURE* record : marked) dcodes.push_back(record->dcode);
  return dcodes;
}

std::string selected_dcode_row_text(const APERTURE& record) {
  return str_printf("D%d:   %s", record.dcode, record.shape.spaced_description().c_str());
}

// As plain text "100" sorts before "12", but padded "  12" sorts before " 100".
std::string blank_list_text(int32_t dcode) { return str_printf("%4d", dcode); }
