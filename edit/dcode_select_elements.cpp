#include "edit/dcode_select_elements.h"

#include "model/commit.h"
#include "model/element_db.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "utility/messages.h"

namespace {
// Opens the filter and puts its D code back with the switches, also on exceptions.
class FILTER_DCODE_SCOPE {
 public:
  FILTER_DCODE_SCOPE() : dcode_(selection_filter.dcode) {}
  ~FILTER_DCODE_SCOPE() { selection_filter.set_dcode(dcode_); }
  FILTER_DCODE_SCOPE(const FILTER_DCODE_SCOPE&) = delete;
  FILTER_DCODE_SCOPE& operator=(const FILTER_DCODE_SCOPE&) = delete;

 private:
  SELECTION_FILTER_OPEN_SCOPE open_;
  int32_t dcode_;
};
}  // namespace

std::string selection_summary_text() {
  const ELEMENT_DB& selected = element_dbs[1];
  uint32_t count = 0;
  for (int layer = 1; layer <= selected.highest; ++layer) count += selected.layers[layer].count_elements(UINT32_MAX);
  std::string text;
  format_selection_message(text, 0, count, false, false);
  return text;
}

std::string select_elements_of_dcodes(const std::vector<int32_t>& dcodes) {
  if (dcodes.empty()) return {};
  std::string summary;
  {
    FILTER_DCODE_SCOPE filter;
    select_all_elements(false);
    selection_filter.set_all_dcodes(false);
    for (int32_t dcode : dcodes) {
      selection_filter.set_dcode(dcode);
      selection_filter.aperture_index();  // the cached index may be stale when the D code was current
      global_select(1, nullptr, false, false);
    }
    summary = selection_summary_text();
  }
  show_message("%s", summary.c_str());
  return summary;
}
