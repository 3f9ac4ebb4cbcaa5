#pragma once
// camtool has no view: the planes, the transform and the pass state go back to their start when a
// command that rendered ends, so that later commands of the same process start afresh.

#include "view/raster_planes.h"
#include "view/render_pass.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace camtool {

class VIEW_STATE_SCOPE {
 public:
  VIEW_STATE_SCOPE() = default;
  ~VIEW_STATE_SCOPE() {
    reset_render_pass();
    reset_raster_planes();
    reset_view_transform();
    // A zoom of the headless view marks the options as a user's zoom would.
    view_options = saved_options_;
  }
  VIEW_STATE_SCOPE(const VIEW_STATE_SCOPE&) = delete;
  VIEW_STATE_SCOPE& operator=(const VIEW_STATE_SCOPE&) = delete;

 private:
  VIEW_OPTIONS saved_options_ = view_options;
};

}  // namespace camtool
