// camtool import --kind netinfo|netlist|components on the board drawn in pcb-rnd.

#include <gtest/gtest.h>

#include <string>

#include "tools/tests/camtool_test_support.h"

namespace {

const std::string peer = std::string(FORMATS_TEST_DATA) + "/ipc/peer/";

TEST(CamtoolNetImport, NetInfoAndNetlistOfThePeerBoard) {
  const CAMTOOL_RESULT info = camtool_run({"import", "--kind", "netinfo", peer + "peer.ipc", peer + "peer.top.gbr"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "8 elements took net information\n");

  const CAMTOOL_RESULT netlist =
      camtool_run({"import", "--kind", "netlist", peer + "peer.ipc", "--first-layer", "4", "--add-feature", "--dump"});
  EXPECT_EQ(netlist.status, 0) << netlist.err;
  EXPECT_NE(netlist.out.find("12 elements imported\n"), std::string::npos);
  EXPECT_NE(netlist.out.find("LAYER 4 \"peer.ipc A00\" type=DRI state=0x01 bnum=0"), std::string::npos);
  EXPECT_NE(netlist.out.find("LAYER 6 \"peer.ipc A02\" type=SIG state=0x01 bnum=2"), std::string::npos);
}

TEST(CamtoolNetImport, BadArgumentsAndFiles) {
  EXPECT_EQ(camtool_run({"import", "--kind", "netinfo", peer + "peer.ipc"}).status, 2);
  EXPECT_EQ(camtool_run({"import", "--kind", "netlist", peer + "peer.ipc", "--first-layer", "256"}).status, 2);
  EXPECT_EQ(camtool_run({"import", "--kind", "components", "x.dat", peer + "peer.top.gbr", "--rename-nc"}).status, 2);
  const CAMTOOL_RESULT missing = camtool_run({"import", "--kind", "netlist", peer + "missing.ipc"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Can't read file"), std::string::npos);
}

}  // namespace
