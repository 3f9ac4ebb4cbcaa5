// Shared main of the test binaries. Before every test the states that operations leave behind by
// design are reset and the headless ports forgotten; after every test a process-wide state that is
// not back at its default (an active message scope, the messages mode, a progress reporter, ...)
// fails the test and is reset, so one leaking test cannot hide behind the next.

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "utility/hooks.h"
#include "utility/process_state.h"

namespace {

class ProcessStateListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    reset_leftover_states();
    platform::headless_ui().reset();
    platform::headless_cancel().reset();
  }

  // Listeners get OnTestEnd in reverse order of their appending, so this one runs before the result
  // printer and a failure added here is reported against the test.
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::string changed;
    for (const auto& name : check_and_reset_process_states()) changed += "\n  " + name;
    if (!platform::headless_ui().is_clean()) changed += "\n  headless UI (unused scripted answers or no status bar)";
    if (!platform::headless_cancel().is_clean()) changed += "\n  headless cancel keys left queued";
    if (&platform::ui_port() != &platform::headless_ui()) {
      changed += "\n  UI port not restored";
      platform::set_ui_port(nullptr);
    }
    if (&platform::cancel_port() != &platform::headless_cancel()) {
      changed += "\n  cancel port not restored";
      platform::set_cancel_port(nullptr);
    }
    hooks::reset_all();
    if (!changed.empty()) ADD_FAILURE() << "The test left process-wide state changed:" << changed;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateListener);
  return RUN_ALL_TESTS();
}
