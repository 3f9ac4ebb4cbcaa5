// The nets we extract from boards drawn and exported by another CAD program (pcb-rnd: Gerber,
// Excellon and its own IPC-D-356 netlist) against that netlist imported as the reference: a clean
// board compares without error, and a cut trace or a stray trace is named as an open or a short.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "model/step_repeat.h"
#include "model/tests/model_test_support.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/layer_set.h"
#include "utility/testing/test_files.h"

namespace {

std::string peer_data(const std::string& name) { return std::string(CAMTOOL_TEST_DATA) + "/peer_pcb_rnd/" + name; }

// A file of a board: the peer boards, and the board with plated slots written for these tests.
std::string board_data(const std::string& board, const std::string& extension) {
  return board.rfind("peer", 0) == 0 ? peer_data(board + extension)
                                     : std::string(CAMTOOL_TEST_DATA) + "/" + board + "/" + board + extension;
}

// A change to the peer's bottom copper: the first occurrence of find becomes replace.
struct COPPER_EDIT {
  std::string find, replace;
};

class CamtoolNetlistPeerCompare : public JobTest {
 protected:
  // The board's copper and drill file imported, the layers typed as the CAM engineer sets them (top,
  // bottom, drill on every board layer), the nets extracted and saved with the job.
  std::string extracted_job(const std::string& board, const COPPER_EDIT* edit = nullptr) {
    std::string bottom = board_data(board, ".bottom.gbr");
    if (edit) {
      std::string text = read_test_file(bottom);
      const size_t found = text.find(edit->find);
      EXPECT_NE(found, std::string::npos) << edit->find;
      if (found != std::string::npos) text.replace(found, edit->find.size(), edit->replace);
      bottom = folder / (board + ".bottom.gbr");
      std::ofstream(bottom, std::ios::binary) << text;
    }
    const std::string job = folder / "board.job";
    const CAMTOOL_RESULT imported =
        camtool_run({"import", board_data(board, ".top.gbr"), bottom, board_data(board, ".drl"), "--save", job});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(load_job_file(job, false));
    layer_attrs[1].cfg.type = LAYER_TYPE_CPU;
    layer_attrs[2].cfg.type = LAYER_TYPE_CPL;
    layer_attrs[3].cfg.bnum = 0;
    EXPECT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);

    const std::string extracted = folder / "extracted.job";
    const CAMTOOL_RESULT r = camtool_run({"netlist", "extract", job, "--save", extracted});
    EXPECT_EQ(r.status, 0) << r.err;
    return extracted;
  }

  // The peer's own netlist as reference layers, saved as a job file.
  std::string reference_job(const std::string& board) {
    const std::string ref = folder / "ref.job";
    const CAMTOOL_RESULT r =
        camtool_run({"import", "--kind", "netlist", board_data(board, ".ipc"), "--first-layer", "1", "--save", ref});
    EXPECT_EQ(r.status, 0) << r.err;
    return ref;
  }

  TEST_FOLDER folder;
};

TEST_F(CamtoolNetlistPeerCompare, TheExtractedNetsMatchThePeersNetlist) {
  for (const char* board : {"peer1", "peer2"}) {
    SCOPED_TRACE(board);
    const std::string job = extracted_job(board);
    const std::string ref = reference_job(board);
    const CAMTOOL_RESULT r = camtool_run({"netlist", "compare", job, ref});
    EXPECT_EQ(r.status, 0) << r.err;
    // The import's messages (D codes transcoded) may follow the answer.
    EXPECT_EQ(r.out.rfind("0 errors\n", 0), 0u) << r.out << r.err;
  }
}

// Each side of the slotted board's two nets meets the other only through a plated slot: a G85 slot
// and a routed slot. The nets match the board's own netlist, and each slot carries the net of its pads.
TEST_F(CamtoolNetlistPeerCompare, PlatedSlotsJoinTheCopperAtTheirEnds) {
  const std::string job = extracted_job("slotted");
  const std::string ref = reference_job("slotted");
  const CAMTOOL_RESULT r = camtool_run({"netlist", "compare", job, ref});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("0 errors\n", 0), 0u) << r.out << r.err;

  const std::string dump = camtool_run({"load", job, "--dump"}).out;
  auto net_of = [&](const std::string& element) {
    const size_t at = dump.find(element + " net=");
    return at == std::string::npos ? -1 : std::stoi(dump.substr(at + element.size() + 5)) >> 6;
  };
  struct SLOT {
    const char* element;     // the slot on the drill layer
    const char* top_pad;     // its pad on the top copper
    const char* bottom_pad;  // and on the bottom
  };
  const SLOT slots[] = {
      {"layer=3 level=1 TRACE D502 220000 300000 280000 300000", "layer=1 level=1 PAD D12 250000 300000",
       "layer=2 level=1 PAD D12 250000 300000"},
      {"layer=3 level=1 PATH T3 flags=0x00 open 250000,70000 250000,130000", "layer=1 level=1 PAD D13 250000 100000",
       "layer=2 level=1 PAD D13 250000 100000"},
  };
  for (const SLOT& slot : slots) {
    SCOPED_TRACE(slot.element);
    EXPECT_GT(net_of(slot.element), 0) << dump;
    EXPECT_EQ(net_of(slot.top_pad), net_of(slot.element));
    EXPECT_EQ(net_of(slot.bottom_pad), net_of(slot.element));
  }
}

// A second up of the top copper and a slot in step-and-repeat blocks take no part in the netlist:
// the extraction and the export name each layer with the count and the place of the first, and no
// element of a block is left with a number of the run that is not its net.
TEST_F(CamtoolNetlistPeerCompare, ElementsInBlocksAreNamedAndKeepNoNet) {
  const std::string job = folder / "block.job";
  const CAMTOOL_RESULT imported =
      camtool_run({"import", board_data("slotted", ".top.gbr"), board_data("slotted", ".bottom.gbr"),
                   board_data("slotted", ".drl"), "--save", job});
  ASSERT_EQ(imported.status, 0) << imported.err;
  ASSERT_TRUE(load_job_file(job, false));
  layer_attrs[1].cfg.type = LAYER_TYPE_CPU;
  layer_attrs[2].cfg.type = LAYER_TYPE_CPL;
  layer_attrs[3].cfg.bnum = 0;
  EL_BUCKET* slots = nullptr;
  for (EL_BUCKET* b = element_dbs[0].layers[3].first->first; b; b = b->next)
    if (b->type == EL_TRACE) slots = b;
  ASSERT_NE(slots, nullptr);
  SR_BLOCK* block = new_sr_bucket(element_dbs[0].layers[3].sublayer_for_ordinal(1), {2, 1, 500000, 0, 7});
  TRACE_REC slot = *static_cast<TRACE_REC*>(slots->first);
  slot.y1 = slot.y2 = 500000;
  push_new_bucket(block, EL_TRACE, slots->aperture)->add_copy(&slot);
  std::vector<EL_BUCKET*> top;
  for (EL_BUCKET* b = element_dbs[0].layers[1].first->first; b; b = b->next) top.push_back(b);
  SR_BLOCK* up = new_sr_bucket(element_dbs[0].layers[1].sublayer_for_ordinal(1), {2, 1, 500000, 0, 8});
  for (EL_BUCKET* b : top) {
    EL_BUCKET* copies = push_new_bucket(up, b->type, b->aperture);
    for (EL_REC* r = b->first; r; r = r->next) {
      if (b->type == EL_PAD) {
        PAD_REC pad = *static_cast<PAD_REC*>(r);
        pad.y += 500000;
        copies->add_copy(&pad);
      } else {
        TRACE_REC trace = *static_cast<TRACE_REC*>(r);
        trace.y1 += 500000, trace.y2 += 500000;
        copies->add_copy(&trace);
      }
    }
  }
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const std::string extracted = folder / "extracted.job";
  const std::vector<std::vector<std::string>> commands = {
      {"netlist", "extract", job, "--save", extracted},
      {"netlist", "export", job, "--macro", "IPC356A=True", "--base", folder / "block"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[1]);
    const CAMTOOL_RESULT r = camtool_run(command);
    EXPECT_EQ(r.status, 0) << r.err;
    // The transcript's prefix is its own: the text names each layer, the count and the first place,
    // each layer on a line of its own.
    EXPECT_NE(r.out.find("take no part in the netlist: they get no net, join no board layers and give no test "
                         "records.\nLayer 1: 8 element(s), the first at 0.1, 0.8\n"
                         "Layer 3: 1 element(s), the first at 0.22, 0.5\n"),
              std::string::npos)
        << r.out << r.err;
  }
  std::istringstream dump(camtool_run({"load", extracted, "--dump"}).out);
  int in_blocks = 0;
  for (std::string line; std::getline(dump, line);) {
    if (line.find(" sr[") == std::string::npos) continue;
    ++in_blocks;
    EXPECT_EQ(line.substr(line.rfind(" net=")), " net=-64") << line;
  }
  EXPECT_EQ(in_blocks, 9);
  // A DPF file with nets numbers the copper outside the blocks only.
  const std::string dpf = folder / "extracted.dpf";
  ASSERT_EQ(
      camtool_run({"export", "--layers", "1-3", "--format", "dpf", "--dpf-netlist", "--out", dpf, extracted}).status,
      0);
  const std::string written = read_test_file(dpf);
  size_t blocks = 0;
  for (size_t at = written.find("=BLOCK,("); at != std::string::npos; at = written.find("=BLOCK,(", at + 1)) {
    ++blocks;
    const std::string block = written.substr(at, written.find(")\r\n", at) - at);
    EXPECT_EQ(block.find(" N"), std::string::npos) << block;
  }
  EXPECT_EQ(blocks, 2u) << written;
  EXPECT_NE(written.find(" N"), std::string::npos) << written;
  // The comparison meets the block of the drill layer too (the reference's holes are all it has, so
  // the top copper is not compared), and says so.
  const CAMTOOL_RESULT compared = camtool_run({"netlist", "compare", extracted, reference_job("slotted")});
  EXPECT_NE((compared.out + compared.err).find("Layer 3: 1 element(s), the first at 0.22, 0.5"), std::string::npos)
      << compared.out << compared.err;
}

struct BROKEN_BOARD {
  const char* board;
  COPPER_EDIT edit;
  const char* error_line;  // the start of the one error's line
  const char* report_text;
};

// The files have CRLF line ends. peer1: the bottom trace from the via to J1-2 lifted (a move in place of a draw) opens
// OUT, which falls apart into the via's side and J1-2. peer2: a bottom trace between C1's two pads shorts A and B.
const BROKEN_BOARD BROKEN_BOARDS[] = {
    {"peer1",
     {"X10000D01*\r\nG54D23", "X10000D02*\r\nG54D23"},
     "0, Open, ",
     "Open(s) found\nList is of the form: NUT nets : corresponding REF net\n 201 203: OUT\n"},
    {"peer2",
     {"M02*", "G54D22*X30000Y30000D02*X40000D01*\r\nM02*"},
     "0, Short, ",
     "Short found.\n     Check following nets: B A\n     Possible cause: **Trace**\nLength: 0.1\n"
     "Endpoints: 0.3 0.3;    0.4 0.3\n"},
};

TEST_F(CamtoolNetlistPeerCompare, ABrokenCopperNamesTheOpenOrTheShort) {
  for (const BROKEN_BOARD& broken : BROKEN_BOARDS) {
    SCOPED_TRACE(broken.board);
    const std::string job = extracted_job(broken.board, &broken.edit);
    const std::string ref = reference_job(broken.board);
    const std::string report = folder / "compare.rep";
    std::filesystem::remove(report);
    const CAMTOOL_RESULT r = camtool_run({"netlist", "compare", job, ref, "--report", report});
    EXPECT_EQ(r.status, 0) << r.err;
    // The count, the reference's layers, the one error; the import's messages may follow.
    ASSERT_EQ(r.out.rfind("1 errors\nREF: ", 0), 0u) << r.out;
    const size_t error_line = r.out.find('\n', r.out.find("REF: ")) + 1;
    EXPECT_EQ(r.out.compare(error_line, std::string(broken.error_line).size(), broken.error_line), 0) << r.out;
    EXPECT_EQ(r.out.find("\n1, "), std::string::npos) << r.out;
    std::string text = read_test_file(report);
    std::erase(text, '\r');
    EXPECT_NE(text.find(broken.report_text), std::string::npos) << text;
  }
}

// The element lines of the layers first..last in a job's listing.
std::vector<std::string> element_lines(const std::string& dump, int first, int last) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);)
    for (int layer = first; layer <= last; ++layer)
      if (line.rfind("EL db=", 0) == 0 && line.find(" layer=" + std::to_string(layer) + " ") != std::string::npos)
        lines.push_back(line);
  return lines;
}

// The lines with each net word reduced to its net number: the mask flags follow the layers that
// take part.
std::vector<std::string> with_net_numbers(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    const size_t at = line.find(" net=") + 5;
    line.replace(at, std::string::npos, std::to_string(std::stoi(line.substr(at)) >> 6));
  }
  return lines;
}

// A comparison that finds an error leaves its reference (a drill layer and copper) in the job for
// review. Extracting again takes the design's own layers only, whether the reference is shown or
// hidden, and gives the design's nets as before.
TEST_F(CamtoolNetlistPeerCompare, ExtractionAfterAComparisonTakesTheDesignsLayersOnly) {
  const std::string job = extracted_job("peer1", &BROKEN_BOARDS[0].edit);
  const std::string ref = reference_job("peer1");
  const std::string shown = folder / "shown.job";
  const std::string hidden = folder / "hidden.job";
  const std::string script = folder / "again.txt";
  write_test_file(script, "NetCompare, " + ref + "\nExtractNetlist, False, " + shown +
                              "\nSetLayerVisibility, Off, 5-6\nExtractNetlist, False, " + hidden + "\n");
  const CAMTOOL_RESULT r = camtool_run({"run", "--job", job, script});
  EXPECT_NE(r.out.find("| 1 errors; REF: 5-6; "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("> ExtractNetlist, False, " + shown + "\n= Yes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("> ExtractNetlist, False, " + hidden + "\n= Yes\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Error 184"), std::string::npos) << r.out;
  const std::vector<std::string> before = element_lines(camtool_run({"load", job, "--dump"}).out, 1, 3);
  ASSERT_FALSE(before.empty());
  for (const std::string& saved : {shown, hidden}) {
    SCOPED_TRACE(saved);
    EXPECT_EQ(element_lines(camtool_run({"load", saved, "--dump"}).out, 1, 3), before);
  }
}

// The reference a comparison left stays a reference in the job saved with it: opened again, the
// extraction takes the design's layers only (not the reference's drill layer too) and gives the
// design's nets.
TEST_F(CamtoolNetlistPeerCompare, AReferenceSavedWithTheJobStaysAReference) {
  const std::string job = extracted_job("peer1", &BROKEN_BOARDS[0].edit);
  const std::string ref = reference_job("peer1");
  const std::string with = folder / "with.job", again = folder / "again.job";
  const std::string script = folder / "saved.txt";
  write_test_file(script, "ExtractNetlist, False\nNetCompare, " + ref + "\nSaveBinFile, " + with +
                              ", All, False, All\nLoadBinFile, " + with + "\nExtractNetlist, False, " + again + "\n");
  const CAMTOOL_RESULT r = camtool_run({"run", "--job", job, script});
  EXPECT_NE(r.out.find("| 1 errors; REF: 5-6; "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("> ExtractNetlist, False, " + again + "\n= Yes\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Error 184"), std::string::npos) << r.out;
  EXPECT_EQ(element_lines(camtool_run({"load", again, "--dump"}).out, 1, 3),
            element_lines(camtool_run({"load", job, "--dump"}).out, 1, 3));
}

// A job merged straight above the design's layers is the design's own, after a save as before it:
// its copy of the drill layer takes part, and the extraction finds two drill layers both times.
TEST_F(CamtoolNetlistPeerCompare, AJobMergedAboveTheDesignStaysTheDesignsOnceSaved) {
  const std::string job = extracted_job("peer1", nullptr);
  const std::string merged = folder / "merged.job";
  const std::string script = folder / "merged.txt";
  write_test_file(script, "LoadBinFile, " + job + ", 4\nExtractNetlist, False\nSaveBinFile, " + merged +
                              ", All, False, All\nLoadBinFile, " + merged + "\nExtractNetlist, False\n");
  const CAMTOOL_RESULT r = camtool_run({"run", "--job", job, script});
  size_t first = r.out.find("Error 184");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Error 184", first + 1), std::string::npos) << r.out;
}

// A job merged above the reference a comparison left leaves that reference a reference: the
// extraction that follows takes the design's layers only, and a second comparison answers as the
// first, its new reference taking the old one's place.
TEST_F(CamtoolNetlistPeerCompare, AJobMergedAfterAComparisonLeavesItsReferenceAReference) {
  const std::string job = extracted_job("peer1", &BROKEN_BOARDS[0].edit);
  const std::string ref = reference_job("peer1");
  const std::string other = folder / "other.job";
  const std::string silk = folder / "silk.gbr";
  write_test_file(silk, "%FSLAX25Y25*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nX10000Y30000D02*\nY10000D01*\nM02*\n");
  ASSERT_EQ(camtool_run({"import", silk, "--save", other}).status, 0);
  const std::string saved = folder / "after_merge.job";
  const std::string script = folder / "merge.txt";
  write_test_file(script, "NetCompare, " + ref + "\nLoadBinFile, " + other +
                              ", 20, 20, merged, SKU\nExtractNetlist, False, " + saved + "\nNetCompare, " + ref + "\n");
  const CAMTOOL_RESULT r = camtool_run({"run", "--job", job, script});
  EXPECT_EQ(r.out.find("Error 184"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("> ExtractNetlist, False, " + saved + "\n= Yes\n"), std::string::npos) << r.out;
  std::vector<std::string> answers;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("| ", 0) == 0) answers.push_back(line.substr(2));
  ASSERT_EQ(answers.size(), 2u) << r.out;
  EXPECT_EQ(answers[0].rfind("1 errors; REF: 5-6; ", 0), 0u) << answers[0];
  // The same error of the design, against the reference imported above the merged job.
  EXPECT_EQ(answers[1].substr(answers[1].find("; 0, ")), answers[0].substr(answers[0].find("; 0, "))) << answers[1];
  EXPECT_EQ(with_net_numbers(element_lines(camtool_run({"load", saved, "--dump"}).out, 1, 3)),
            with_net_numbers(element_lines(camtool_run({"load", job, "--dump"}).out, 1, 3)));
}

// A silkscreen left on the bottom copper's board number would be composed into that copper, and its
// line across the board would join the nets of J1-1 and J1-2: the export is refused, naming both
// layers. Given a board number of its own, the same board exports. A paste layer is no board layer
// of the engine's: on that number it takes part, its data joins nothing, and the copper's nets are
// those of the board without it.
TEST_F(CamtoolNetlistPeerCompare, ASilkscreenOnACopperBoardNumberIsRefused) {
  const std::string silk = folder / "silk.gbr";
  write_test_file(silk, "%FSLAX25Y25*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nX10000Y30000D02*\nY10000D01*\nM02*\n");
  const std::string job = folder / "silk.job";
  const CAMTOOL_RESULT imported = camtool_run({"import", peer_data("peer1.top.gbr"), peer_data("peer1.bottom.gbr"),
                                               peer_data("peer1.drl"), silk, "--save", job});
  ASSERT_EQ(imported.status, 0) << imported.err;
  struct CASE {
    uint8_t type;  // of layer 4, the line across the board; 0: left out
    uint8_t number;
    int status;
  };
  std::vector<std::string> copper_nets;  // of the board without layer 4
  for (const CASE c : {CASE{0, 0, 0}, CASE{LAYER_TYPE_SKL, 2, 1}, CASE{LAYER_TYPE_SKL, 4, 0},
                       CASE{LAYER_TYPE_SPL, 2, 0}, CASE{LAYER_TYPE_SPU, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.type) + " on " + std::to_string(c.number));
    ASSERT_TRUE(load_job_file(job, false));
    layer_attrs[1].cfg.type = LAYER_TYPE_CPU;
    layer_attrs[2].cfg.type = LAYER_TYPE_CPL;
    layer_attrs[3].cfg.bnum = 0;
    layer_attrs[4].cfg.type = c.type;
    layer_attrs[4].cfg.bnum = c.number;
    if (c.type == 0) layer_attrs[4].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
    const std::string typed = folder / "typed.job";
    ASSERT_TRUE(save_job_file(typed, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    const CAMTOOL_RESULT r =
        camtool_run({"netlist", "export", typed, "--macro", "IPC356A=True", "--base", folder / "silk"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const bool refused = r.err.find(
                             "Error 197: Layer 4 (SKL) has board layer number 2, the number of copper layer "
                             "2 (CPL).") != std::string::npos;
    EXPECT_EQ(refused, c.status != 0) << r.err;
    if (c.status != 0) continue;
    const std::string extracted = folder / "extracted.job";
    ASSERT_EQ(camtool_run({"netlist", "extract", typed, "--save", extracted}).status, 0);
    const std::vector<std::string> nets =
        with_net_numbers(element_lines(camtool_run({"load", extracted, "--dump"}).out, 1, 3));
    if (c.type == 0) copper_nets = nets;
    else EXPECT_EQ(nets, copper_nets);
  }
}

}  // namespace
