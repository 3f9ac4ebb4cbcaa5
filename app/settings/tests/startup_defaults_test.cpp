/*
 * Pins the start values of the dialogs and the grid step, then checks that a reset restores a
 * changed one.
 */
#include "app/settings/startup_defaults.h"

#include <gtest/gtest.h>

#include "model/job_file.h"

namespace {

TEST(StartupDefaults, DialogDefaultsAndGridStep) {
  EXPECT_EQ(arcs_to_chords_defaults, (ARCS_TO_CHORDS_DEFAULTS{1, 4000, 10.0}));
  EXPECT_EQ(scale_defaults, (SCALE_DEFAULTS{1.0, 1.0, 200, 250}));
  EXPECT_EQ(link_colours, (LINK_COLOURS{0xFF0000, 0x800080}));
  EXPECT_EQ(job_display.grid_step.x, 1000);
  EXPECT_EQ(job_display.grid_step.y, 1000);
  // Without this change the final check would pass even if the reset did nothing.
  arcs_to_chords_defaults.length = 5;
  reset_startup_defaults();
  EXPECT_EQ(arcs_to_chords_defaults.length, 4000);
}

}  // namespace
