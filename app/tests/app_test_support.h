#pragma once
// The shell's process state put back around each test: the application stage, the idle queue, the
// restore flags, the first-run flag, the window state and the in-memory profile.

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/window_state.h"
#include "platform/settings_store.h"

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
