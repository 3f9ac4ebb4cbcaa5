#pragma once
// What a failed read gives back of the D-code table, for the readers that define apertures as they
// go: the D codes it added go again (once the file's staged elements are dropped and nothing uses
// them), and the D codes that existed before get back the shapes it replaced.

#include <cstdint>
#include <map>
#include <vector>

#include "model/aperture_shapes.h"

class DCODE_JOURNAL {
 public:
  // Notes the D codes defined now.
  DCODE_JOURNAL();

  // Before a D code is given another shape: one that existed before keeps its first shape here.
  void note_change(int32_t dcode);

  // After the file's staged elements were dropped.
  void restore() const;

 private:
  std::vector<int32_t> before_;  // sorted
  std::map<int32_t, APERTURE_SHAPE> replaced_;
};
