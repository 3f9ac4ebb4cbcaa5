#pragma once
// Tests that touch the run state start from and leave behind a freshly loaded library's state.

#include <gtest/gtest.h>

#include "netlist_engine/run_state.h"

class NetlistRunTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_run_state(); }
  void TearDown() override { reset_run_state(); }
};
