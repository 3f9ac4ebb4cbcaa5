#pragma once
// A fresh home folder for each test (no XDG_CONFIG_HOME), the working directory kept, and every
// process-wide state the settings touch (units, messages mode, job colours, NC options, ...) put
// back at the end: loading settings applies them by design.

#include <gtest/gtest.h>

#include <string>

#include "model/model_hooks.h"
#include "utility/paths.h"
#include "utility/process_state.h"
#include "utility/testing/test_files.h"

class SettingsFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    set_current_folder((saved_directory_ + "/").c_str());
    model_hooks::reset_all();
    reset_process_states();
  }

  // Twice: some defaults depend on others (the NC tool sizes on the unit system).
  static void reset_process_states() {
    for (int pass = 0; pass < 2; ++pass)
      for (const PROCESS_STATE& state : process_states()) state.reset();
  }

  std::string config_folder() const { return home_.path() + "/.config/Quenterra/"; }

  TEST_FOLDER home_;
  ENV_SCOPE home_scope_{"HOME", home_.path().c_str()};
  ENV_SCOPE config_scope_{"XDG_CONFIG_HOME", nullptr};

 private:
  std::string saved_directory_ = current_directory(false);
};
