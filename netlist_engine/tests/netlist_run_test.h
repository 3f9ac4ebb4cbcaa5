#pragma once
// Tests that touch the run state start from and leave behind a freshly loaded library's state.

#include <gtest/gtest.h>

#include <memory>

#include "netlist_engine/layer_stack.h"
#include "netlist_engine/net_numbering.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_fixture.h"

class NetlistRunTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_run_state(); }
  void TearDown() override { reset_run_state(); }
};

constexpr uint32_t PAD_DCODE = 1;
constexpr uint32_t HOLE_DCODE = 2;
constexpr uint32_t BLANK_DCODE = 3;

// A run over the job with its stack built and its D codes given: 1 a round pad, 2 a plated NC
// tool, 3 a blanked aperture.
inline void start_test_run(TEST_JOB& job, TLK_PARAM_BLOCK& block) {
  copy_params(job.params());
  run.block = &block;
  run.dcodes = std::make_unique<TLK_DCODE_TABLE>();
  const struct {
    uint32_t index;
    int32_t kind;
    uint8_t shape;
  } dcodes[] = {{PAD_DCODE, DCODE_APERTURE, SHAPE_CIRCLE},
                {HOLE_DCODE, DCODE_PLATED, SHAPE_NC_TOOL},
                {BLANK_DCODE, DCODE_NO_SHAPE, 0}};
  for (const auto& d : dcodes) {
    KRX_DCODE_DATA data;
    data.index = static_cast<int32_t>(d.index);
    data.number = 10 + d.index;
    data.kind = d.kind;
    data.shape = d.shape;
    run.dcodes->put(data, false);
  }
  run.stack.build(run.params, block.options);
  prepare_drill_data();
}
