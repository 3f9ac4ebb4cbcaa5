#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "utility/busy_scope.h"
#include "utility/hooks.h"

namespace {

std::vector<std::string> effects;

class BusyScope : public ::testing::Test {
 protected:
  void SetUp() override {
    effects.clear();
    hooks::suspend_redraw = [](bool on) { effects.push_back(on ? "suspend" : "resume"); };
    hooks::enable_main_window = [](bool on) { effects.push_back(on ? "enable" : "disable"); };
    hooks::set_main_window_minimized = [](bool on) { effects.push_back(on ? "minimise" : "restore"); };
  }
  using LOG = std::vector<std::string>;
};

}  // namespace

TEST_F(BusyScope, InnerScopesRaiseTheLevelAndOnlyTheOutermostRestores) {
  {
    BUSY_SCOPE outer(1);
    EXPECT_EQ(effects, (LOG{"suspend"}));
    {
      BUSY_SCOPE raise(2);
      EXPECT_EQ(effects, (LOG{"suspend", "disable"}));
      {
        BUSY_SCOPE lower(1);
        EXPECT_EQ(busy_state.nesting, 3u);
        EXPECT_EQ(busy_state.level, 2);
      }
      EXPECT_EQ(effects.size(), 2u) << "an inner scope of a lower level changes nothing";
    }
    EXPECT_EQ(effects.size(), 2u) << "the window stays disabled until the outermost scope closes";
    EXPECT_TRUE(busy_state.busy);
  }
  EXPECT_EQ(effects, (LOG{"suspend", "disable", "enable", "resume"}));
  EXPECT_EQ(busy_state.level, 0);
  EXPECT_FALSE(busy_state.busy);
}

TEST_F(BusyScope, LevelThreeMinimisesAndAnExceptionStillRestoresEverything) {
  try {
    BUSY_SCOPE outer(3);
    EXPECT_EQ(effects, (LOG{"suspend", "disable", "minimise"}));
    BUSY_SCOPE inner(3);
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {}
  EXPECT_EQ(effects, (LOG{"suspend", "disable", "minimise", "restore", "enable", "resume"}));
  EXPECT_EQ(busy_state.nesting, 0u);
  EXPECT_EQ(busy_state.level, 0);
}

TEST_F(BusyScope, RaisingFromTwoToThreeMinimisesWithoutDisablingTwice) {
  {
    BUSY_SCOPE outer(2);
    BUSY_SCOPE inner(3);
  }
  EXPECT_EQ(effects, (LOG{"suspend", "disable", "minimise", "restore", "enable", "resume"}));
}
