// camtool import --kind netinfo|netlist|components on the board drawn in pcb-rnd.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tests/camtool_test_support.h"
#include "utility/testing/test_files.h"

namespace {

// Runs camtool's import command on net and component files and checks its exit status, listing and
// error text. The tests keep two kinds of failure apart: status 2 for a command line that is
// refused, status 1 for a file that can't be read or parsed. Good input comes from the shared peer
// folder, whose path ends in a slash so that file names are appended directly; damaged input is
// written to a test folder.
const std::string peer = std::string(FORMATS_TEST_DATA) + "/ipc/peer/";

TEST(CamtoolNetImport, NetInfoAndNetlistOfThePeerBoard) {
  const CAMTOOL_RESULT info = camtool_run({"import", "--kind", "netinfo", peer + "peer.ipc", peer + "peer.top.gbr"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "8 elements took net information\n");

  const CAMTOOL_RESULT netlist =
      camtool_run({"import", "--kind", "netlist", peer + "peer.ipc", "--first-layer", "4", "--add-feature", "--dump"});
  EXPECT_EQ(netlist.status, 0) << netlist.err;
  EXPECT_NE(netlist.out.find("12 elements imported\n"), std::string::npos);
  // Layers count up from --first-layer as bnum counts from 0: 4 + 0, 4 + 1, 4 + 2 gives layers 4
  // to 6.
  EXPECT_NE(netlist.out.find("LAYER 4 \"peer.ipc A00\" type=DRI state=0x01 bnum=0"), std::string::npos);
  // The primary and secondary sides are typed as the comparison needs them.
  EXPECT_NE(netlist.out.find("LAYER 5 \"peer.ipc A01\" type=CPU state=0x01 bnum=1"), std::string::npos);
  EXPECT_NE(netlist.out.find("LAYER 6 \"peer.ipc A02\" type=CPL state=0x01 bnum=2"), std::string::npos);
}

TEST(CamtoolNetImport, BadArgumentsAndFiles) {
  // Netinfo needs a second file, the artwork that takes the nets.
  EXPECT_EQ(camtool_run({"import", "--kind", "netinfo", peer + "peer.ipc"}).status, 2);
  EXPECT_EQ(camtool_run({"import", "--kind", "netlist", peer + "peer.ipc", "--first-layer", "256"}).status, 2);
  EXPECT_EQ(camtool_run({"import", "--kind", "components", "x.dat", peer + "peer.top.gbr", "--rename-nc"}).status, 2);
  const CAMTOOL_RESULT missing = camtool_run({"import", "--kind", "netlist", peer + "missing.ipc"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Can't read file"), std::string::npos);
}

// A damaged net file ends with error 62 and status 1 on both roads (it used to loop forever); a
// component list that holds no component is refused with error 33.
TEST(CamtoolNetImport, DamagedFilesAreRefusedWithTheirReason) {
  TEST_FOLDER folder;
  const std::string net_file = folder / "damaged.ipc";
  write_test_file(net_file, "P  UNITS CUST 0\n378GND            L01 X0100 X+000000Y+000000 X+001000Y<\n");
  for (const char* kind : {"netlist", "netinfo"}) {
    SCOPED_TRACE(kind);
    std::vector<std::string> args = {"import", "--kind", kind, net_file};
    // Without the artwork netinfo would end with status 2, as above, and the damaged record would
    // not be what is tested.
    if (std::string(kind) == "netinfo") args.push_back(peer + "peer.top.gbr");
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Record #2. Y field (line 2 of '" + net_file + "')"), std::string::npos) << r.err;
  }
  // An empty file, then 12 bytes with a zero among them: without the explicit length the string
  // would end at that zero, after 7 bytes. The literal is split because E is a hex digit and would
  // be taken into the \x7f escape.
  for (const std::string& bytes : {std::string(), std::string("\x7f"
                                                              "ELF\x02\x01\x01\x00 CMP",
                                                              12)}) {
    const std::string list = folder / "components.dat";
    write_test_file(list, bytes);
    const CAMTOOL_RESULT r = camtool_run({"import", "--kind", "components", list, peer + "peer.top.gbr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error 33: Syntax error in file '" + list + "'"), std::string::npos) << r.err;
  }
}

}  // namespace
