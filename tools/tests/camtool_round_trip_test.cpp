// Every format we write reads back through our own import to the elements it was written from.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "formats/export_driver.h"
#include "model/element_db.h"
#include "model/settings_block.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/testing/test_files.h"

namespace {

// A copper layer with each element kind a plot carries: flashes of a round and a rectangular
// aperture, a trace, a clockwise arc and a region.
const char* const copper_source =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0500*%\n%ADD11R,0.0600X0.0300*%\n%ADD12C,0.0100*%\nG75*\n"
    "D10*\nX10000Y0D03*\nD11*\nX-15000Y20000D03*\n"
    "D12*\nX0Y0D02*\nG01X10000Y5000D01*\nX20000Y0D02*\nG02X30000Y10000I10000J0D01*\n"
    "G36*\nX40000Y0D02*\nG01X50000Y0D01*\nX50000Y10000D01*\nX40000Y10000D01*\nX40000Y0D01*\nG37*\nM02*\n";

// A region with a hole, a clear flash over it on the next level and a trace on a dark level again.
const char* const levels_source =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0500*%\n%ADD12C,0.0100*%\n"
    "G36*\nX0Y0D02*\nG01X40000Y0D01*\nX40000Y40000D01*\nX0Y40000D01*\nX0Y20000D01*\nX10000Y20000D01*\n"
    "X10000Y30000D01*\nX30000Y30000D01*\nX30000Y10000D01*\nX10000Y10000D01*\nX10000Y20000D01*\nX0Y20000D01*\n"
    "X0Y0D01*\nG37*\n%LPC*%\nD10*\nX20000Y20000D03*\n%LPD*%\nD12*\nX50000Y0D02*\nX60000Y0D01*\nM02*\n";

// Flashes and a trace on two nets.
const char* const nets_source =
    "U=INCH X0,4Y0,4\nN1,name=\"GND\"\nN2,name=\"VCC\"\nA10=C,0.05\n N1 F1,1\n N2 F2,2\nA12=C,0.01\n N1 M0,0 D1,1\n";

// A drill layer with holes, a slot and a routing path with an arc.
const char* const drill_source =
    "M48\nINCH,LZ\nT01C0.0320\nT02C0.0500\nT03C0.0250\n%\nG90\n"
    "T01\nX010000Y010000\nX020000Y010000\n"
    "T02\nX030000Y010000G85X040000Y010000\n"
    "T03\nG00X050000Y000000\nM15\nG01X060000Y000000\nG02X070000Y010000I000000J010000\n"
    "G01X070000Y020000\nM16\nM30\n";

// A polygon's outline starts at its lowest vertex (x, then y), wherever the file started it.
std::string canonical_polygon(const std::string& line) {
  const size_t at = line.find(" POLY closed ");
  if (at == std::string::npos) return line;
  const size_t start = at + 13, net = line.find(" net=", start);
  std::istringstream in(line.substr(start, net - start));
  std::vector<std::pair<long, long>> pts;
  std::string word;
  while (in >> word) {
    const size_t comma = word.find(',');
    if (comma == std::string::npos) return line;  // arcs: left as written
    pts.emplace_back(std::stol(word.substr(0, comma)), std::stol(word.substr(comma + 1)));
  }
  std::rotate(pts.begin(), std::min_element(pts.begin(), pts.end()), pts.end());
  std::string out = line.substr(0, start);
  for (size_t i = 0; i < pts.size(); ++i)
    out += (i ? " " : "") + std::to_string(pts[i].first) + "," + std::to_string(pts[i].second);
  return out + line.substr(net);
}

// The element lines of a dump, and its aperture and tool lines when asked.
std::string listing(const std::string& dump, bool apertures) {
  std::istringstream in(dump);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.rfind("EL ", 0) == 0) out += canonical_polygon(line) + "\n";
    else if (apertures && (line.rfind("APERTURE ", 0) == 0 || line.rfind("TOOL ", 0) == 0)) out += line + "\n";
  }
  return out;
}

enum SOURCE { COPPER, LEVELS, NETS, DRILL };

struct FORMAT_ROW {
  const char* format;
  SOURCE source;
  bool apertures;        // the file carries the apertures (or tools) with their shapes
  const char* expected;  // the element lines read back where the format cannot carry all of them
};

// HPGL is cutter code: it cuts no pads unless asked, strokes every line and arc with the pen's
// aperture (pen 1 reads back as the first pen D code of the import options, 101), and cuts a region
// along its outline.
const char* const hpgl_expected =
    "EL db=0 layer=1 level=1 ARC D101 centre=3000000,0 r=1000000 start=-1000000,0 end=0,1000000 q=0x00 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 0 0 1000000 500000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 4000000 0 5000000 0 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 4000000 1000000 4000000 0 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 5000000 0 5000000 1000000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 5000000 1000000 4000000 1000000 net=-64\n";

// Extended Gerber writes a hole as a clear region on the level after its outline.
const char* const extended_levels_expected =
    "EL db=0 layer=1 level=1 POLY closed 0,0 4000000,0 4000000,4000000 0,4000000 net=-64\n"
    "EL db=0 layer=1 level=2 PAD D10 2000000 2000000 net=-64\n"
    "EL db=0 layer=1 level=2 POLY closed 1000000,1000000 1000000,3000000 3000000,3000000 3000000,1000000 net=-64\n"
    "EL db=0 layer=1 level=3 TRACE D12 5000000 0 6000000 0 net=-64\n";

// Basic Gerber and MDA carry no polarity levels (MDA refuses them), HPGL cutter code no regions:
// they are not given the levels layer.
const FORMAT_ROW format_rows[] = {
    {"extended", COPPER, true, nullptr},
    {"extended", LEVELS, false, extended_levels_expected},
    // Basic Gerber carries neither its number format nor its apertures: the D codes come back
    // without shapes.
    {"basic", COPPER, false, nullptr},
    // MDA's aperture list gives each aperture as a custom outline of the same size.
    {"mda", COPPER, false, nullptr},
    {"dpf", COPPER, true, nullptr},
    {"dpf", LEVELS, true, nullptr},
    {"dpf", NETS, true, nullptr},
    {"hpgl", COPPER, false, hpgl_expected},
    {"excellon", DRILL, true, nullptr},
    {"sieb-meyer", DRILL, true, nullptr},
};

}  // namespace

TEST(CamtoolRoundTrip, EachWrittenFormatReadsBackToTheSameElements) {
  TEST_FOLDER folder;
  const std::string sources[] = {folder / "copper.gbr", folder / "levels.gbr", folder / "nets.dpf",
                                 folder / "drill.drl"};
  write_test_file(sources[COPPER], copper_source);
  write_test_file(sources[LEVELS], levels_source);
  write_test_file(sources[NETS], nets_source);
  write_test_file(sources[DRILL], drill_source);
  std::string dumps[4];
  for (int k = 0; k < 4; ++k) {
    const CAMTOOL_RESULT r = camtool_run({"import", sources[k], "--dump"});
    ASSERT_EQ(r.status, 0) << r.err;
    dumps[k] = r.out;
  }
  const std::string elements = listing(dumps[COPPER], false);
  ASSERT_EQ(std::count(elements.begin(), elements.end(), '\n'), 5) << dumps[COPPER];
  EXPECT_NE(dumps[NETS].find("PAD D10 2000000 2000000 net=-320"), std::string::npos) << dumps[NETS];
  EXPECT_NE(dumps[LEVELS].find("POLY closed 0,4000000 0,0 4000000,0 4000000,4000000 | closed"), std::string::npos)
      << "the levels layer holds a polygon with a hole\n"
      << dumps[LEVELS];

  for (const FORMAT_ROW& row : format_rows) {
    SCOPED_TRACE(std::string(row.format) + " of " + sources[row.source]);
    const std::string source = sources[row.source];
    const std::string out = folder / (std::string("out.") + row.format);
    // Basic Gerber does not say its number format: written in the 2.4 the import takes for it.
    const NUMBER_FORMAT saved_format = export_settings.gerber_format();
    if (std::string(row.format) == "basic") export_settings.set_gerber_format({saved_format.flags, 2, 4});
    camtool::ARGS args{"export", "--layers", "1", "--format", row.format, "--out", out, source};
    if (row.source == NETS) args.push_back("--dpf-netlist");
    const CAMTOOL_RESULT written = camtool_run(args);
    export_settings.set_gerber_format(saved_format);
    ASSERT_EQ(written.status, 0) << written.err;
    const CAMTOOL_RESULT read = camtool_run({"import", out, "--dump"});
    ASSERT_EQ(read.status, 0) << read.err << read_test_file(out);
    EXPECT_EQ(read.err.find("arning"), std::string::npos) << read.err;
    const std::string& original = dumps[row.source];
    const std::string expected = row.expected ? std::string(row.expected) : listing(original, row.apertures);
    EXPECT_EQ(listing(read.out, row.apertures), expected) << read_test_file(out);
  }
  settings_block.reset_defaults();
}
