// camtool pick: the status-line text of each pick at a point, cycling through ties, restricted to a
// layer, and the miss.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/tests/model_test_support.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/layer_set.h"
#include "utility/testing/test_files.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CamtoolPick : public JobTest {
 protected:
  // A flash on layer 1 and a trace on layer 2 that both reach the origin, and a flash far off.
  std::string save_board(const TEST_FOLDER& folder) {
    const uint32_t d10 = round_aperture(10, 10000), d11 = round_aperture(11, 20000);
    add_pad(0, 1, 1, d11, 0, 0);
    add_pad(0, 1, 1, d11, 900000, 900000);
    add_trace(0, 2, 1, d10, 0, 0, 100000, 0);
    const std::string job = folder / "board.job";
    EXPECT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    return job;
  }
};

}  // namespace

TEST_F(CamtoolPick, RepeatedPicksCycleThroughTies) {
  TEST_FOLDER folder;
  const std::string job = save_board(folder);
  const CAMTOOL_RESULT r = camtool_run({"pick", "0,0", "--repeat", "3", job});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> picks = lines_of(r.out);
  ASSERT_EQ(picks.size(), 3u) << r.out;
  EXPECT_NE(picks[0], picks[1]);
  EXPECT_EQ(picks[2], picks[0]);
  // The flash comes first: ties are met in layer order.
  EXPECT_EQ(picks[0].rfind("Pad:", 0), 0u) << picks[0];
  EXPECT_EQ(picks[1].rfind("Trace:", 0), 0u) << picks[1];

  // The far flash is the nearest element of its corner; on layer 2 the trace is the only choice.
  EXPECT_EQ(camtool_run({"pick", "850000,850000", job}).out.rfind("Pad: 0.9 0.9", 0), 0u);
  const CAMTOOL_RESULT on_layer_2 = camtool_run({"pick", "850000,850000", "--layer", "2", job});
  EXPECT_EQ(on_layer_2.status, 0);
  EXPECT_EQ(on_layer_2.out.rfind("Trace:", 0), 0u) << on_layer_2.out;
  EXPECT_EQ(highest_used_layer(), 0);  // the tool leaves no job behind
}

TEST_F(CamtoolPick, MissAndCommandLineErrors) {
  TEST_FOLDER folder;
  const std::string job = save_board(folder);
  const CAMTOOL_RESULT miss = camtool_run({"pick", "0,0", "--layer", "3", job});
  EXPECT_EQ(miss.status, 1);
  EXPECT_EQ(miss.out, "Nothing found (Only L3)\n");

  const struct {
    camtool::ARGS args;
    int status;
  } cases[] = {
      {{"pick", job}, 2},  // no point
      {{"pick", "0;0", job}, 2},
      {{"pick", "0,0x", job}, 2},
      {{"pick", "0,2000000000", job}, 2},
      {{"pick", "0,0"}, 2},  // no input
      {{"pick", "0,0", "--repeat", "0", job}, 2},
      {{"pick", "0,0", "--layer", "256", job}, 2},
      {{"pick", "0,0", "--bogus", job}, 2},
      {{"pick", "0,0", "/nonexistent/board.gbr"}, 1},
      {{"pick", "--help"}, 0},
  };
  for (const auto& c : cases) {
    const CAMTOOL_RESULT r = camtool_run(c.args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find("usage: camtool pick"), std::string::npos);
    }
  }
}
