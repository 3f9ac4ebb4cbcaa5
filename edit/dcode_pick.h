#pragma once
// What the D-code pick dialogs decide without their windows: the first unmapped D code, the target
// of a selection transcode, the rows of the blank lists, and the D codes of the selected elements
// ordered by size.

#include <cstdint>
#include <string>
#include <vector>

#include "model/dcode_table.h"

// Transcode Selection to D Code starts on the current D code when this is set (remembered while the
// program runs).
extern bool transcode_to_current_dcode;

// The lowest D code from 10 upward without a record or with an undefined one; 9999 when none.
int32_t first_unmapped_dcode();

// The D code gets a record (undefined when missing) so that the table can show it; its aperture
// index, NO_APERTURE when the table is full (error 7 shown).
uint32_t defined_or_created_index(int32_t dcode);

// The accepted D codes of the selected-elements list.
class SEL_D_CODES {
 public:
  virtual ~SEL_D_CODES() = default;
  virtual bool accept(const APERTURE& /*record*/) const { return true; }
};
class SEL_D_CODES_OF_TYPE : public SEL_D_CODES {
 public:
  explicit SEL_D_CODES_OF_TYPE(uint8_t wanted) : wanted_(wanted) {}
  bool accept(const APERTURE& record) const override;

 private:
  uint8_t wanted_;  // SHAPE_NO_TYPE: any type
};

// The D codes of the selected pads, traces, arcs and text blocks whose apertures the selector
// accepts, smallest first (equal sizes in D-code order).
std::vector<int32_t> selected_dcodes_by_size(const SEL_D_CODES& selector);
// "D%d:   %s" with the spaced shape description.
std::string selected_dcode_row_text(const APERTURE& record);

// A D code of the blank lists, right-aligned in four characters so that sorted lists order by number.
std::string blank_list_text(int32_t dcode);
