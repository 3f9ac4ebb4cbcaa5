#pragma once
// The shell's process state put back around each test: the application stage, the idle queue, the
// restore flags, the first-run flag, the window state and the in-memory profile.

#include <gtest/gtest.h>

#include <memory>

#include "app/app_state.h"
#include "app/main_frame.h"
#include "app/window_state.h"
#include "model/element_db.h"
#include "model/undo.h"
#include "platform/settings_store.h"
#include "utility/messages.h"
#include "view/transform.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_app_state();
    platform::clear_default_settings_store();
  }
  void TearDown() override {
    reset_app_state();
    window_state = WINDOW_STATE{};
    platform::clear_default_settings_store();
  }
};

// A started shell with its main frame, an empty job and no undo history; the frame goes first.
class FrameTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    app_stage = 2;
    frame = std::make_unique<CMainFrame>();
    status_line_text.clear();
  }
  void TearDown() override {
    frame.reset();
    undo_clear();
    clear_database(true, false);
    ShellTest::TearDown();
  }

  // A 400 x 300 pixel view at zoom 1, one pixel per unit in both directions.
  static void use_unit_view() {
    set_screen_size(400, 300);
    set_scales(1.0, 1.0);
    view_window.update_pixel_scale();
    view_window.set_zoom(1.0, false);
  }

  std::unique_ptr<CMainFrame> frame;
};
