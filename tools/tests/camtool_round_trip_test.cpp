// Every format we write reads back through our own import to the elements it was written from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/env_file.h"
#include "formats/export_driver.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "model/element_db.h"
#include "model/job_load_save.h"
#include "model/settings_block.h"
#include "model/tests/job_file_support.h"
#include "model/units.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/process_state.h"
#include "utility/testing/test_files.h"
#include "utility/text_units.h"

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

// Every standard aperture shape flashed (round, round with a hole, square, rectangle, obround,
// octagon, thermal, diamond, rounded rectangle, target, and custom ones: a hexagon and a triangle),
// traces of each shape that strokes them (round, square, rectangle; straight and at an angle),
// clockwise and counter-clockwise arcs and a full circle of a round one, and a region.
const char* const shapes_source =
    "%FSLAX24Y24*%\n%MOIN*%\n"
    "%ADD10C,0.0500*%\n%ADD11C,0.0500X0.0200*%\n%ADD12R,0.0600X0.0600*%\n%ADD13R,0.0600X0.0400*%\n"
    "%ADD14O,0.0600X0.0300*%\n%ADD15P,0.0500X8X22.5*%\n%ADD16P,0.0500X6*%\n"
    "%AMTHERM*7,0,0,0.06,0.04,0.01,0*%\n%ADD17THERM*%\n"
    "G04:---MVTenv:A018:8,0.05,0.0*\nG04:---MVTenv:A019:17,0.06,0.04,0.01*\nG04:---MVTenv:A021:6,0.05,0*\n"
    "%AMTRI*4,1,3,0,0,0.05,0,0,0.04,0,0,0*%\n%ADD20TRI*%\nG75*\n"
    "D10*\nX0Y0D03*\nD11*\nX2000Y0D03*\nD12*\nX4000Y0D03*\nD13*\nX6000Y0D03*\nD14*\nX8000Y0D03*\n"
    "D15*\nX10000Y0D03*\nD16*\nX12000Y0D03*\nD17*\nX14000Y0D03*\nD18*\nX16000Y0D03*\nD19*\nX18000Y0D03*\n"
    "D20*\nX20000Y0D03*\nD21*\nX22000Y0D03*\n"
    "D10*\nX0Y10000D02*\nG01X10000Y15000D01*\nX20000Y10000D01*\n"
    "D12*\nX0Y20000D02*\nX10000Y25000D01*\nX20000Y20000D01*\n"
    "D13*\nX0Y30000D02*\nX10000Y35000D01*\nX20000Y30000D01*\n"
    "D10*\nX30000Y10000D02*\nG02X40000Y20000I10000J0D01*\nG03X50000Y10000I0J-10000D01*\n"
    "X60000Y10000D02*\nG02X60000Y10000I5000J0D01*\n"
    "G36*\nX30000Y30000D02*\nG01X40000Y30000D01*\nX40000Y40000D01*\nX30000Y40000D01*\nX30000Y30000D01*\nG37*\n"
    "M02*\n";

// Flashes and a trace on two nets.
const char* const nets_source =
    "U=INCH X0,4Y0,4\nN1,name=\"GND\"\nN2,name=\"VCC\"\nA10=C,0.05\n N1 F1,1\n N2 F2,2\nA12=C,0.01\n N1 M0,0 D1,1\n";

// A drill layer with holes, a slot, a routing path with an arc and a closed one with two cusps (its
// arc leaves and ends tangent to the lines that turn back from it).
const char* const drill_source =
    "M48\nINCH,LZ\nT01C0.0320\nT02C0.0500\nT03C0.0250\n%\nG90\n"
    "T01\nX010000Y010000\nX020000Y010000\n"
    "T02\nX030000Y010000G85X040000Y010000\n"
    "T03\nG00X050000Y000000\nM15\nG01X060000Y000000\nG02X070000Y010000I000000J010000\n"
    "G01X070000Y020000\nM16\n"
    "G00X010000Y025000\nM15\nG01X000000Y025000\nX000000Y015000\nG02X010000Y025000I010000J000000\nM16\nM30\n";

// Every ring of a polygon starts at its lowest vertex (x, then y), wherever the file started it.
std::string rings_from_lowest(const std::string& line) {
  const size_t at = line.find(" POLY closed ");
  if (at == std::string::npos) return line;
  const size_t net = line.find(" net=", at);
  std::string out = line.substr(0, at + 13), rings = line.substr(at + 13, net - at - 13);
  for (size_t start = 0; start <= rings.size();) {
    const size_t bar = rings.find(" | closed ", start), end = bar == std::string::npos ? rings.size() : bar;
    std::istringstream in(rings.substr(start, end - start));
    std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
    const auto point = [](const std::string& w) {
      const size_t comma = w.find(',');
      return comma == std::string::npos ? std::make_pair(0L, 0L)
                                        : std::make_pair(std::stol(w.substr(0, comma)), std::stol(w.substr(comma + 1)));
    };
    if (std::all_of(words.begin(), words.end(), [](const std::string& w) { return w.find('A') == std::string::npos; }))
      std::rotate(words.begin(),
                  std::min_element(words.begin(), words.end(),
                                   [&](const auto& a, const auto& b) { return point(a) < point(b); }),
                  words.end());
    for (size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
    if (bar == std::string::npos) break;
    out += " | closed ";
    start = bar + 10;
  }
  return out + line.substr(net);
}

// A trace is the same from either end, an arc whichever way it was drawn (the 0x20 bit of its
// quadrant word): a writer may order them to travel less.
std::string canonical_element(const std::string& line) {
  if (const size_t at = line.find(" TRACE D"); at != std::string::npos) {
    std::istringstream in(line.substr(at + 7));
    std::string dcode, net;
    long x1, y1, x2, y2;
    if (!(in >> dcode >> x1 >> y1 >> x2 >> y2 >> net)) return line;
    if (std::make_pair(x2, y2) < std::make_pair(x1, y1)) std::swap(x1, x2), std::swap(y1, y2);
    return line.substr(0, at + 7) + dcode + " " + std::to_string(x1) + " " + std::to_string(y1) + " " +
           std::to_string(x2) + " " + std::to_string(y2) + " " + net;
  }
  if (const size_t at = line.find(" q=0x"); line.find(" ARC D") != std::string::npos && at != std::string::npos) {
    const unsigned q = static_cast<unsigned>(std::stoul(line.substr(at + 5, 2), nullptr, 16)) & ~0x20u;
    const char* const digits = "0123456789ABCDEF";
    return line.substr(0, at + 5) + digits[(q >> 4) & 15] + digits[q & 15] + line.substr(at + 7);
  }
  return rings_from_lowest(line);
}

// The D code of an aperture line.
long dcode_of(const std::string& line) { return std::stol(line.substr(line.find(" D") + 2)); }

// The element lines of a dump, and its aperture and tool lines when asked, with the aperture lines
// a format adds of its own.
std::string listing(const std::string& dump, bool apertures, const char* added_apertures = nullptr) {
  std::istringstream in(dump + (added_apertures ? added_apertures : ""));
  std::string line;
  std::vector<std::string> table, elements;
  while (std::getline(in, line)) {
    if (line.rfind("EL ", 0) == 0) elements.push_back(canonical_element(line));
    else if (apertures && line.rfind("APERTURE ", 0) == 0) table.push_back(line);
    else if (apertures && line.rfind("TOOL ", 0) == 0) table.push_back(line);
  }
  std::stable_sort(table.begin(), table.end(), [](const std::string& a, const std::string& b) {
    return a[0] == b[0] && a[0] == 'A' && dcode_of(a) < dcode_of(b);
  });
  std::sort(elements.begin(), elements.end());
  std::string out;
  for (const std::string& l : table) out += l + "\n";
  for (const std::string& l : elements) out += l + "\n";
  return out;
}

enum SOURCE { COPPER, LEVELS, NETS, DRILL, SHAPES };

struct FORMAT_ROW {
  const char* format;
  SOURCE source;
  bool apertures;                         // the file carries the apertures (or tools) with their shapes
  const char* expected;                   // the element lines read back where the format cannot carry all of them
  const char* added_apertures = nullptr;  // apertures the format brings back of its own
};

// MDA draws regions with an exterior and an interior outline D code of its own (the first free
// ones), which come back as unused outline apertures.
const char* const mda_copper_outline_dcodes =
    "APERTURE D13 F size=13,1 word=0 rot=0 uses=0,0,0\nAPERTURE D14 F size=14,2 word=0 rot=0 uses=0,0,0\n";
const char* const mda_shapes_outline_dcodes =
    "APERTURE D22 F size=22,1 word=0 rot=0 uses=0,0,0\nAPERTURE D23 F size=23,2 word=0 rot=0 uses=0,0,0\n";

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

// HPGL cuts no pads and strokes every trace and arc, whatever its aperture, with the pen: the
// traces of the square and rectangular apertures come back as round strokes of pen 1.
const char* const hpgl_shapes_expected =
    "EL db=0 layer=1 level=1 ARC D101 centre=4000000,1000000 r=1000000 start=-1000000,0 end=0,1000000 q=0x20 net=-64\n"
    "EL db=0 layer=1 level=1 ARC D101 centre=4000000,1000000 r=1000000 start=1000000,0 end=0,1000000 q=0x06 net=-64\n"
    "EL db=0 layer=1 level=1 ARC D101 centre=6500000,1000000 r=500000 start=500000,0 end=500000,0 q=0x1F net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 1000000 1500000 0 1000000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 1000000 2500000 0 2000000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 1000000 3500000 0 3000000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 2000000 1000000 1000000 1500000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 2000000 2000000 1000000 2500000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 2000000 3000000 1000000 3500000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 3000000 3000000 4000000 3000000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 3000000 4000000 3000000 3000000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 4000000 3000000 4000000 4000000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D101 4000000 4000000 3000000 4000000 net=-64\n";

// DPF has no diamond and no target aperture: they are written as, and come back as, custom apertures
// of their outlines. Its reader sweeps the rectangles of square and rectangular apertures along
// traces that are neither horizontal nor vertical, so those come back as the six-corner polygons
// they cover.
const char* const dpf_shapes_expected =
    "APERTURE D10 C size=50000,0 word=0 rot=0 uses=1,2,3\n"
    "APERTURE D11 C size=50000,20000 word=0 rot=0 uses=1,0,0\n"
    "APERTURE D12 S size=60000,0 word=0 rot=0 uses=1,0,0\n"
    "APERTURE D13 R size=60000,40000 word=0 rot=0 uses=1,0,0\n"
    "APERTURE D14 O size=60000,30000 word=0 rot=0 uses=1,0,0\n"
    "APERTURE D15 E size=46194,0 word=0 rot=0 uses=1,0,0\n"
    "APERTURE D16 M size=50000,43302 word=0 rot=0 uses=1,0,0\n"
    "APERTURE D17 H size=60000,10000 word=0 rot=0 uses=1,0,0\n"
    "APERTURE D18 M size=50000,50000 word=0 rot=0 uses=1,0,0\n"
    "APERTURE D19 Q size=60000,40000 word=10000 rot=0 uses=1,0,0\n"
    "APERTURE D20 M size=100000,80000 word=0 rot=0 uses=1,0,0\n"
    "APERTURE D21 M size=49902,49902 word=0 rot=0 uses=1,0,0\n"
    "EL db=0 layer=1 level=1 ARC D10 centre=4000000,1000000 r=1000000 start=-1000000,0 end=0,1000000 q=0x20 net=-64\n"
    "EL db=0 layer=1 level=1 ARC D10 centre=4000000,1000000 r=1000000 start=1000000,0 end=0,1000000 q=0x06 net=-64\n"
    "EL db=0 layer=1 level=1 ARC D10 centre=6500000,1000000 r=500000 start=-500000,0 end=-500000,0 q=0x1F net=-64\n"
    "EL db=0 layer=1 level=1 PAD D10 0 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D11 200000 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D12 400000 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D13 600000 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D14 800000 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D15 1000000 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D16 1200000 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D17 1400000 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D18 1600000 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D19 1800000 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D20 2000000 0 net=-64\n"
    "EL db=0 layer=1 level=1 PAD D21 2200000 0 net=-64\n"
    "EL db=0 layer=1 level=1 POLY closed 1030000,2470000 1030000,2530000 970000,2530000 -30000,2030000 -30000,1970000 "
    "30000,1970000 net=-64\n"
    "EL db=0 layer=1 level=1 POLY closed 1030000,3480000 1030000,3520000 970000,3520000 -30000,3020000 -30000,2980000 "
    "30000,2980000 net=-64\n"
    "EL db=0 layer=1 level=1 POLY closed 1970000,1970000 2030000,1970000 2030000,2030000 1030000,2530000 "
    "970000,2530000 970000,2470000 net=-64\n"
    "EL db=0 layer=1 level=1 POLY closed 1970000,2980000 2030000,2980000 2030000,3020000 1030000,3520000 "
    "970000,3520000 970000,3480000 net=-64\n"
    "EL db=0 layer=1 level=1 POLY closed 3000000,3000000 4000000,3000000 4000000,4000000 3000000,4000000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D10 1000000 1500000 0 1000000 net=-64\n"
    "EL db=0 layer=1 level=1 TRACE D10 2000000 1000000 1000000 1500000 net=-64\n";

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
    // Basic Gerber carries its number format and its apertures in the environment beside it.
    {"basic", COPPER, true, nullptr},
    {"mda", COPPER, true, nullptr, mda_copper_outline_dcodes},
    {"extended", SHAPES, true, nullptr},
    // Basic Gerber refuses the custom apertures of the shapes (BasicGerberRefusesCustomApertures).
    {"mda", SHAPES, true, nullptr, mda_shapes_outline_dcodes},
    {"dpf", COPPER, true, nullptr},
    {"dpf", SHAPES, true, dpf_shapes_expected},
    {"dpf", LEVELS, true, nullptr},
    {"dpf", NETS, true, nullptr},
    {"hpgl", COPPER, false, hpgl_expected},
    {"hpgl", SHAPES, false, hpgl_shapes_expected},
    {"excellon", DRILL, true, nullptr},
    {"sieb-meyer", DRILL, true, nullptr},
};

}  // namespace

TEST(CamtoolRoundTrip, EachWrittenFormatReadsBackToTheSameElements) {
  TEST_FOLDER folder;
  const std::string sources[] = {folder / "copper.gbr", folder / "levels.gbr", folder / "nets.dpf",
                                 folder / "drill.drl", folder / "shapes.gbr"};
  write_test_file(sources[COPPER], copper_source);
  write_test_file(sources[LEVELS], levels_source);
  write_test_file(sources[NETS], nets_source);
  write_test_file(sources[DRILL], drill_source);
  write_test_file(sources[SHAPES], shapes_source);
  std::string dumps[5];
  for (int k = 0; k < 5; ++k) {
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
    camtool::ARGS args{"export", "--layers", "1", "--format", row.format, "--out", out, source};
    if (row.source == NETS) args.push_back("--dpf-netlist");
    const CAMTOOL_RESULT written = camtool_run(args);
    ASSERT_EQ(written.status, 0) << written.err;
    const CAMTOOL_RESULT read = camtool_run({"import", out, "--dump"});
    ASSERT_EQ(read.status, 0) << read.err << read_test_file(out);
    EXPECT_EQ(read.err.find("arning"), std::string::npos) << read.err;
    const std::string& original = dumps[row.source];
    const std::string expected =
        row.expected ? listing(row.expected, row.apertures) : listing(original, row.apertures, row.added_apertures);
    EXPECT_EQ(listing(read.out, row.apertures), expected) << read_test_file(out);
  }
  settings_block.reset_defaults();
}

// ---- Every writer, one job of every shape ------------------------------------------------------

namespace {

uint32_t define(int32_t dcode, const APERTURE_SHAPE& s) {
  set_dcode_shape(dcode, s);
  return dcode_index(dcode);
}

// Layer 1: a flash of every aperture shape (round with and without a hole, square, rectangle, both
// obrounds, thermal, target, diamond, blanked, custom, octagon, rounded rectangle, cross) and D10
// again after the others; traces of round, square and rectangular apertures, straight and at an
// angle, and of a round and a square aperture of size 0; arcs both ways and a full circle; a region
// with a hole, a region inside another and one touching that. Layer 2, a drill layer: holes of two
// tools, a slot and a routing path.
void build_every_shape_job() {
  layer_attrs[1].set_name("copper");
  layer_attrs[2].set_name("drill");
  layer_attrs[2].cfg.type = 2;
  const uint32_t round = define(10, shape(SHAPE_ROUND, 50000)), square = define(12, shape(SHAPE_SQUARE, 60000)),
                 rect = define(13, shape(SHAPE_RECT, 60000, 40000));
  THERMAL_PARAMS t;
  t.outer = 60000, t.inner = 40000, t.cut_width = 10000, t.cut_count = 4, t.angle = 45;
  APERTURE_SHAPE thermal, blanked = shape(SHAPE_ROUND, 30000), rounded = shape(SHAPE_ROUNDED_RECT, 60000, 40000);
  ASSERT_TRUE(set_thermal_aperture(t, thermal));
  blanked.toggle_blank();
  rounded.first_word = 10000;
  const uint32_t flashed[] = {
      round,
      define(11, shape(SHAPE_ROUND, 50000, 20000)),
      square,
      rect,
      define(14, shape(SHAPE_OBROUND, 60000, 30000)),
      define(15, shape(SHAPE_OBROUND2, 60000, 30000)),
      define(16, thermal),
      define(17, shape(SHAPE_TARGET, 50000, 2)),
      define(18, shape(SHAPE_DIAMOND, 50000)),
      define(19, blanked),
      define(20, custom_of({polygon({{-25000, -20000}, {25000, -20000}, {0, 25000}}), circle(10000, 0)})),
      define(22, shape(SHAPE_OCTAGON, 46194)),
      define(23, rounded),
      define(24, shape(SHAPE_CROSS, 200000, 10)),  // its bar is D10
      round,
  };
  int32_t x = 0;
  for (const uint32_t aperture : flashed) {
    add_pad(0, 1, 1, aperture, x, 0);
    x += 200000;
  }
  add_trace(0, 1, 1, round, 0, 1000000, 1000000, 1500000);
  add_trace(0, 1, 1, square, 0, 2000000, 1000000, 2500000);
  add_trace(0, 1, 1, square, 2000000, 2000000, 3000000, 2000000);
  add_trace(0, 1, 1, rect, 0, 3000000, 1000000, 3500000);
  add_trace(0, 1, 1, rect, 2000000, 3000000, 2000000, 4000000);
  add_trace(0, 1, 1, define(25, shape(SHAPE_ROUND, 0)), 0, 5000000, 1000000, 5000000);
  add_trace(0, 1, 1, define(26, shape(SHAPE_SQUARE, 0)), 0, 5500000, 1000000, 5500000);
  find_or_create_bucket({0, 1, 1}, EL_ARC, round);
  add_arc_record(arc_words(4000000, 1000000, 1000000, 0, 0, 1000000));
  add_arc_record(arc_words(4000000, 1000000, -1000000, 0, 0, -1000000));
  add_arc_record(arc_words(6500000, 1000000, 500000, 0, 500000, 0));
  lPOLYGROUP* holed = box_group(3000000, 3000000, 4000000, 4000000);
  holed->add_hole(make_poly({{3200000, 3200000}, {3200000, 3400000}, {3400000, 3400000}, {3400000, 3200000}}));
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  for (lPOLYGROUP* g : {holed, box_group(5000000, 3000000, 6000000, 4000000),
                        box_group(5200000, 3200000, 5500000, 3650000), box_group(6000000, 3000000, 6500000, 3500000)})
    add_polygon_record(g);

  nc_tool_table.set({1, 32000, TOOL_PLATED});
  nc_tool_table.set({2, 50000, TOOL_NON_PLATED});
  nc_tool_table.set({3, 25000, TOOL_ROUT});
  for (int tool = 1; tool <= 3; ++tool) {
    APERTURE_SHAPE s;
    NC_TOOL::from_tool(tool).to_shape(s);
    set_dcode_shape(100 + tool, s);
  }
  add_pad(0, 2, 1, dcode_index(101), 1000000, 1000000);
  add_pad(0, 2, 1, dcode_index(101), 2000000, 1000000);
  add_pad(0, 2, 1, dcode_index(102), 3000000, 1000000);
  add_trace(0, 2, 1, dcode_index(102), 3000000, 2000000, 4000000, 2000000);
  find_or_create_bucket({0, 2, 1}, EL_PATH, 3);
  add_path_record(new pkPOLY_D(make_poly({{5000000, 0}, {6000000, 0}, {6000000, 1000000}}, true), 3));
  current_element = {};
}

// A table line without the counts of its uses, which follow the elements.
std::string without_counts(const std::string& line) {
  const size_t at = line.find(line.rfind("TOOL ", 0) == 0 ? " paths=" : " uses=");
  if (at == std::string::npos) return line;
  const size_t end = line.find(' ', at + 1);
  return line.substr(0, at) + (end == std::string::npos ? "" : line.substr(end));
}

// The D codes of NC tools of a dump, as the tools they stand for: "D101" -> "T1".
std::map<std::string, std::string> tools_of_dcodes(const std::string& dump) {
  std::map<std::string, std::string> out;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("APERTURE ", 0) != 0) continue;
    std::istringstream words(line.substr(9));
    std::string dcode, letter, size;
    words >> dcode >> letter >> size;
    if (letter == "N") out[dcode] = "T" + size.substr(size.find(',') + 1);
  }
  return out;
}

// The elements of the layers written, as they are read back: one layer per file, numbered in order,
// levels as dark or clear, with the tools in place of the D codes of NC tools.
std::vector<std::string> elements_of(const std::string& dump, const std::vector<int>& layers) {
  const std::map<std::string, std::string> tools = tools_of_dcodes(dump);
  std::istringstream in(dump);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("EL ", 0) != 0) continue;
    const auto written = std::find(layers.begin(), layers.end(), std::stoi(line.substr(line.find(" layer=") + 7)));
    if (written == layers.end()) continue;
    const size_t level = line.find(" level=") + 7;
    std::string e = canonical_element("EL layer=" + std::to_string(written - layers.begin() + 1) +
                                      (std::stoi(line.substr(level)) % 2 ? " dark" : " clear") +
                                      line.substr(line.find(' ', level)));
    for (const auto& [dcode, tool] : tools)
      if (const size_t at = e.find(" " + dcode + " "); at != std::string::npos) e.replace(at + 1, dcode.size(), tool);
    out.push_back(e);
  }
  return out;
}

// The D codes and tools the elements name.
std::set<std::string> names_used(const std::vector<std::string>& elements) {
  std::set<std::string> out;
  for (const std::string& e : elements) {
    std::istringstream words(e);
    for (std::string w; words >> w;)
      if (w.size() > 1 && (w[0] == 'D' || w[0] == 'T') && std::isdigit(static_cast<unsigned char>(w[1]))) out.insert(w);
  }
  return out;
}

// The apertures (but those of NC tools) and tools of a dump that are among the names, without their
// use counts; all of them and the layers when no names are given.
std::vector<std::string> tables_of(const std::string& dump, const std::set<std::string>* names) {
  std::istringstream in(dump);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    const bool aperture = line.rfind("APERTURE ", 0) == 0, tool = line.rfind("TOOL ", 0) == 0;
    if (!names && line.rfind("LAYER ", 0) == 0) out.push_back(line);
    if (!aperture && !tool) continue;
    const std::string name = line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1);
    if (names && !names->count(name)) continue;
    out.push_back(without_counts(line));
  }
  return out;
}

// "- line" for what the job holds and is not read back, "+ line" for what is read back instead.
std::string differences(const std::vector<std::string>& job, const std::vector<std::string>& back) {
  std::vector<std::string> lost, found;
  std::set_difference(job.begin(), job.end(), back.begin(), back.end(), std::back_inserter(lost));
  std::set_difference(back.begin(), back.end(), job.begin(), job.end(), std::back_inserter(found));
  std::string out;
  for (const std::string& l : lost) out += "- " + l + "\n";
  for (const std::string& l : found) out += "+ " + l + "\n";
  return out;
}

// What each writer's file cannot carry of the job, as the differences of what is read back: "-" what
// the job holds and does not come back, "+" what comes back in its place. Every format leaves out the
// flash of the blanked aperture (D19), as warning 24 says, and writes a square aperture of size 0 as
// a round one (the zero-size rule). Gerber strokes the cross (D24) with its bar (D10) and an obround
// of the second kind (D15) with the round aperture of its width.
const char* const gerber_cross_and_obround =
    "- APERTURE D15 X size=60000,30000 word=0 rot=0\n"
    "- APERTURE D19 B size=30000,0 word=0 rot=0 base=C\n"
    "- APERTURE D24 Y size=200000,10 word=0 rot=0\n"
    "- APERTURE D26 S size=0,0 word=0 rot=0\n"
    "- EL layer=1 dark PAD D15 1000000 0 net=-64\n"
    "- EL layer=1 dark PAD D19 1800000 0 net=-64\n"
    "- EL layer=1 dark PAD D24 2600000 0 net=-64\n";
const char* const stroke_aperture = "+ APERTURE D15 C size=30000,0 word=0 rot=0\n";
const char* const zero_square_as_round = "+ APERTURE D26 C size=0,0 word=0 rot=0\n";
const char* const gerber_stroke_elements =
    "+ EL layer=1 dark TRACE D10 2525000 0 2675000 0 net=-64\n"
    "+ EL layer=1 dark TRACE D10 2600000 -75000 2600000 75000 net=-64\n"
    "+ EL layer=1 dark TRACE D15 985000 0 1015000 0 net=-64\n";
const char* const holed_region =
    "- EL layer=1 dark POLY closed 3000000,3000000 4000000,3000000 4000000,4000000 "
    "3000000,4000000 | closed 3200000,3200000 3200000,3400000 3400000,3400000 "
    "3400000,3200000 net=-64\n";

struct WRITER_ROW {
  const char* format;  // camtool export --format; "env" and "job" for those files
  std::vector<int> layers;
  std::string differences;
  // The change of the layer's copper area (square inches) read back; NAN where the shapes are not
  // carried.
  double area_change;
  const char* told = "";          // what the writer says it leaves out or the reader must be told (files by name)
  const char* refused = nullptr;  // the numbered refusal of a writer that cannot carry the job
};

const WRITER_ROW writer_rows[] = {
    // The cross's D code defines its bar; a hole is written as a clear region on the next level.
    {"extended",
     {1},
     std::string(gerber_cross_and_obround) + holed_region + stroke_aperture +
         "+ APERTURE D24 C size=50000,0 word=0 rot=0\n" + zero_square_as_round +
         "+ EL layer=1 clear POLY closed 3200000,3200000 3200000,3400000 3400000,3400000 "
         "3400000,3200000 net=-64\n"
         "+ EL layer=1 dark POLY closed 3000000,3000000 4000000,3000000 4000000,4000000 "
         "3000000,4000000 net=-64\n" +
         gerber_stroke_elements,
     0.003927,
     "WARNING: Blanked element D19 will be discarded"},
    {"mda",
     {1},
     std::string(gerber_cross_and_obround) + stroke_aperture + zero_square_as_round + gerber_stroke_elements,
     0.003927,
     "WARNING: Blanked element D19 will be discarded"},
    // Basic Gerber carries its apertures in the environment beside it, which names a custom aperture
    // without its primitives.
    {"basic", {1}, "", NAN, "", "Error 42: Basic Gerber cannot carry the shapes of the custom apertures D20 Please"},
    // DPF has no diamond, target and cross apertures: it writes their outlines (which read back as custom
    // apertures), and its reader sweeps the rectangles of square and rectangular apertures along traces
    // at an angle.
    {"dpf",
     {1},
     "- APERTURE D15 X size=60000,30000 word=0 rot=0\n"
     "- APERTURE D17 T size=50000,2 word=0 rot=0\n"
     "- APERTURE D18 D size=50000,0 word=0 rot=0\n"
     "- APERTURE D19 B size=30000,0 word=0 rot=0 base=C\n"
     "- APERTURE D24 Y size=200000,10 word=0 rot=0\n"
     "- APERTURE D26 S size=0,0 word=0 rot=0\n"
     "- EL layer=1 dark PAD D19 1800000 0 net=-64\n"
     "- EL layer=1 dark TRACE D12 0 2000000 1000000 2500000 net=-64\n"
     "- EL layer=1 dark TRACE D13 0 3000000 1000000 3500000 net=-64\n"
     "+ APERTURE D15 O size=60000,30000 word=0 rot=0\n"
     "+ APERTURE D17 M size=50000,50000 word=0 rot=0\n"
     "+ APERTURE D18 M size=50000,50000 word=0 rot=0\n"
     "+ APERTURE D24 M size=150000,150000 word=0 rot=0\n"
     "+ APERTURE D26 C size=0,0 word=0 rot=0\n"
     "+ EL layer=1 dark POLY closed -30000,1970000 30000,1970000 1030000,2470000 1030000,2530000 970000,2530000 "
     "-30000,2030000 net=-64\n"
     "+ EL layer=1 dark POLY closed -30000,2980000 30000,2980000 1030000,3480000 1030000,3520000 970000,3520000 "
     "-30000,3020000 net=-64\n",
     0,
     "WARNING: Blanked element D19 will be discarded"},
    // NC files carry no tool types: every tool reads back plated.
    {"excellon",
     {2},
     "- TOOL T2 size=50000 type=Non-plated\n- TOOL T3 size=25000 type=Rout\n"
     "+ TOOL T2 size=50000 type=Plated\n+ TOOL T3 size=25000 type=Plated\n",
     0},
    {"sieb-meyer",
     {2},
     "- TOOL T2 size=50000 type=Non-plated\n- TOOL T3 size=25000 type=Rout\n"
     "+ TOOL T2 size=50000 type=Plated\n+ TOOL T3 size=25000 type=Plated\n",
     0},
    // Wessel carries neither tool sizes nor types, and has no record for slots and routing paths.
    {"wessel",
     {2},
     "- EL layer=1 dark PATH T3 flags=0x00 open 5000000,0 6000000,0 6000000,1000000 net=-64\n"
     "- EL layer=1 dark TRACE T2 3000000 2000000 4000000 2000000 net=-64\n"
     "- TOOL T1 size=32000 type=Plated\n- TOOL T2 size=50000 type=Non-plated\n- TOOL T3 size=25000 type=Rout\n"
     "+ TOOL T1 size=40000 type=?\n+ TOOL T2 size=40000 type=?\n",
     NAN,
     "WARNING: Slots are not supported by this module\nWARNING: Routing paths are not supported by this module\n"
     "WARNING: File 'out.wessel' does not say its units and number format. Import it with the drill options set "
     "to: Wessel, inch, trailing zeros omitted, absolute, 2.4"},
    // The environment holds the apertures (a custom one by its name, its primitives coming from its
    // aperture file), the tools and the layers; a blanked aperture is written as its shape.
    {"env", {}, "- APERTURE D19 B size=30000,0 word=0 rot=0 base=C\n+ APERTURE D19 C size=30000,0 word=0 rot=0\n", NAN},
    {"job", {1, 2}, "", 0},
};

double copper_area(const std::string& job, int layer) {
  const CAMTOOL_RESULT r = camtool_run({"outline", "--layer", std::to_string(layer), "--area", job});
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t at = r.out.find("area ");
  return at == std::string::npos ? NAN : std::stod(r.out.substr(at + 5));
}

}  // namespace

// One job holding every element kind and every aperture shape, zero sizes and a D code selected again
// after others among them, goes through every writer and back through our own readers: what comes back
// is the job but for what the format cannot carry (as the table and the writer's warnings say), and
// the job saved from what came back opens again as it was.
TEST(CamtoolRoundTrip, EveryWriterReadsBackAJobOfEveryShape) {
  TEST_FOLDER folder;
  build_every_shape_job();
  const std::string job = folder / "job.bin";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const std::string original = camtool_run({"load", job, "--dump"}).out;
  for (const WRITER_ROW& row : writer_rows) {
    const std::string format = row.format;
    SCOPED_TRACE(format);
    const std::string out = folder / ("out." + format), back = folder / "back.bin";
    std::string read;
    std::vector<std::string> expected, found;
    if (format == "env") {
      const CAMTOOL_RESULT written = camtool_run({"env", "--save", out, job});
      ASSERT_EQ(written.status, 0) << written.err;
      // Read as File > Import > Apertures reads it, with the layer table: the layers name no data files.
      ASSERT_TRUE(LoadEnvironment(out.c_str(), true, false));
      read = dump_job();
      ASSERT_TRUE(save_job_file(back, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
      clear_database(true, false);
      expected = tables_of(original, nullptr), found = tables_of(read, nullptr);
    } else {
      camtool::ARGS args = {"load", job, "--save", out};
      if (format != "job")
        args = {"export", "--layers", std::to_string(row.layers[0]), "--format", format, "--out", out, job};
      const CAMTOOL_RESULT written = camtool_run(args);
      if (row.refused) {
        EXPECT_NE(written.status, 0);
        EXPECT_NE(written.err.find(row.refused), std::string::npos) << written.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        continue;
      }
      ASSERT_EQ(written.status, 0) << written.err;
      std::string said = written.err;
      for (size_t at; (at = said.find(folder.path() + "/")) != std::string::npos;)
        said.erase(at, folder.path().size() + 1);
      EXPECT_EQ(said, row.told + std::string(*row.told ? "\n" : "")) << written.err;
      const CAMTOOL_RESULT r = camtool_run({format == "job" ? "load" : "import", out, "--save", back, "--dump"});
      ASSERT_EQ(r.status, 0) << r.err;
      read = format == "job" ? r.out : r.out.substr(r.out.find('\n') + 1);
      std::vector<int> read_layers(row.layers.size());
      std::iota(read_layers.begin(), read_layers.end(), format == "job" ? row.layers[0] : 1);
      expected = elements_of(original, row.layers), found = elements_of(read, read_layers);
      const std::set<std::string> used = names_used(expected);
      for (const std::string& l : tables_of(original, &used)) expected.push_back(l);
      for (const std::string& l : tables_of(read, &used)) found.push_back(l);
      if (!std::isnan(row.area_change)) {
        EXPECT_NEAR(copper_area(back, 1), copper_area(job, row.layers[0]) + row.area_change, 1e-6);
      }
    }
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(differences(expected, found), row.differences) << read_test_file(out);
    // A job we save always opens, and as it was saved.
    const CAMTOOL_RESULT loaded = camtool_run({"load", back, "--dump"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out, read);
  }
}

// A custom aperture of a line without width has no width but a height: written as its macro, not as
// an aperture of no size, it reads back as the same line.
TEST(CamtoolRoundTrip, ALineWithoutWidthReadsBackFromExtendedGerber) {
  TEST_FOLDER folder;
  write_test_file(folder / "line.gbr",
                  "%FSLAX46Y46*%\n%MOMM*%\n%AMLINE*\n21,1,0,0.5,0,0,0*%\n%ADD12LINE*%\nD12*\n"
                  "X0Y0D03*\nM02*\n");
  const CAMTOOL_RESULT original = camtool_run({"import", folder / "line.gbr", "--dump"});
  ASSERT_EQ(original.status, 0) << original.err;
  ASSERT_NE(original.out.find("APERTURE D12 M size=0,19686 "), std::string::npos) << original.out;
  ASSERT_EQ(
      camtool_run({"export", "--layers", "1", "--format", "extended", "--out", folder / "out.gbr", folder / "line.gbr"})
          .status,
      0);
  const CAMTOOL_RESULT read = camtool_run({"import", folder / "out.gbr", "--dump"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(listing(read.out, true), listing(original.out, true)) << read_test_file(folder / "out.gbr");
}

// ---- Basic Gerber and the environment written beside it -----------------------------------------

namespace {

// A length in mils as database units of the job (exact in the inch output formats of both jobs).
int32_t mils(int32_t n) { return n * (job_metric ? 2540 : 1000); }

// Layer 1 "top": flashes of a round, square, rectangular, obround, rounded-rectangle and thermal
// aperture, a trace and arcs both ways of a round one, a region; layer 2 "bot": flashes, a trace of
// another round aperture and a triangle region. The layers are named after the files the export
// writes them to.
void build_basic_job(const std::string& top, const std::string& bot) {
  layer_attrs[1].set_name(top.c_str());
  layer_attrs[2].set_name(bot.c_str());
  THERMAL_PARAMS t;
  t.outer = mils(60), t.inner = mils(40), t.cut_width = mils(10), t.cut_count = 4, t.angle = 45;
  APERTURE_SHAPE thermal, rounded = shape(SHAPE_ROUNDED_RECT, mils(60), mils(40));
  ASSERT_TRUE(set_thermal_aperture(t, thermal));
  rounded.first_word = static_cast<uint32_t>(mils(10));
  const uint32_t round = define(10, shape(SHAPE_ROUND, mils(50)));
  const uint32_t flashed[] = {round,
                              define(11, shape(SHAPE_SQUARE, mils(60))),
                              define(12, shape(SHAPE_RECT, mils(60), mils(40))),
                              define(13, shape(SHAPE_OBROUND, mils(60), mils(30))),
                              define(14, rounded),
                              define(15, thermal)};
  int32_t x = 0;
  for (const uint32_t aperture : flashed) {
    add_pad(0, 1, 1, aperture, x, 0);
    x += mils(200);
  }
  const uint32_t line = define(16, shape(SHAPE_ROUND, mils(10)));
  add_trace(0, 1, 1, line, 0, mils(500), mils(1000), mils(700));
  find_or_create_bucket({0, 1, 1}, EL_ARC, line);
  add_arc_record(arc_words(mils(2000), mils(500), mils(500), 0, 0, mils(500)));
  add_arc_record(arc_words(mils(3000), mils(500), -mils(500), 0, 0, -mils(500)));
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* box = box_group(mils(3000), mils(1000), mils(4000), mils(1500));
  add_polygon_record(box);

  add_pad(0, 2, 1, round, mils(100), mils(100));
  add_pad(0, 2, 1, dcode_index(12), mils(300), mils(100));
  add_trace(0, 2, 1, define(17, shape(SHAPE_ROUND, mils(8))), mils(100), mils(100), mils(300), mils(400));
  find_or_create_bucket({0, 2, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* triangle = make_polygroup(make_poly({{mils(500), 0}, {mils(900), 0}, {mils(700), mils(300)}}));
  add_polygon_record(triangle);
  current_element = {};
}

// The aperture lines of a dump without their use counts, and its element lines of the layers, put on
// the layer given for each.
std::vector<std::string> basic_listing(const std::string& dump, const std::map<int, int>& layers) {
  std::istringstream in(dump);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("APERTURE ", 0) == 0) out.push_back(without_counts(line));
    if (line.rfind("EL ", 0) != 0) continue;
    const size_t at = line.find(" layer=") + 7, end = line.find(' ', at);
    const auto to = layers.find(std::stoi(line.substr(at)));
    if (to == layers.end()) continue;
    out.push_back(canonical_element(line.substr(0, at) + std::to_string(to->second) + line.substr(end)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// A Basic Gerber file cannot say its number format nor its apertures: the export writes them into an
// environment beside it, which the import of the file (as File > Import and File > Open guess it) and
// the import of the environment read. Every element comes back at its place and every D code with its
// shape, for an inch and a metric job, in the default format and a metric one, one file or one per
// layer.
TEST(CamtoolRoundTrip, BasicGerberReadsBackAtItsOwnScaleWithItsApertures) {
  const struct {
    bool metric_job;
    NUMBER_FORMAT format;  // the Gerber export format
  } jobs[] = {{false, {0x0B, 2, 5}}, {true, {0x0B, 2, 5}}, {true, {0x0F, 3, 5}}};
  for (const auto& job_row : jobs) {
    for (const bool per_layer : {false, true}) {
      SCOPED_TRACE(std::string(job_row.metric_job ? "metric" : "inch") + " job, format flags " +
                   std::to_string(job_row.format.flags) + (per_layer ? ", per layer" : ", one file"));
      for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
      if (job_row.metric_job) set_unit_globals(UNIT_MM);
      TEST_FOLDER folder;
      const std::string top = folder / "top.gbr", bot = folder / "bot.gbr", all = folder / "all.gbr";
      build_basic_job(top, bot);
      const std::string job = folder / "job.bin";
      ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS, LAYER_SET(true), 1));
      const std::string original = dump_job();
      clear_database(true, false);
      export_settings.set_gerber_format(job_row.format);
      camtool::ARGS args{"export", "--layers", "1-2", "--format", "basic"};
      if (per_layer) args.push_back("--per-layer");
      else args.insert(args.end(), {"--out", all});
      args.push_back(job);
      const CAMTOOL_RESULT written = camtool_run(args);
      ASSERT_EQ(written.status, 0) << written.err;

      // What each import reads (camtool import, or File > Open of the one file), and which layer of
      // the job each of its layers holds.
      struct READ {
        camtool::ARGS files;
        std::map<int, int> job_layers;  // layer of the job -> layer read back
        bool open = false;
      };
      std::vector<READ> reads;
      if (per_layer) {
        ASSERT_TRUE(std::filesystem::exists(folder / "top.env") && std::filesystem::exists(folder / "bot.env"));
        reads = {{{top, bot}, {{1, 1}, {2, 2}}}, {{folder / "top.env"}, {{1, 1}}}, {{folder / "bot.env"}, {{2, 2}}}};
      } else {
        ASSERT_TRUE(std::filesystem::exists(folder / "all.env"));
        reads = {{{all}, {{1, 1}, {2, 1}}}, {{all}, {{1, 1}, {2, 1}}, true}, {{folder / "all.env"}, {{1, 1}, {2, 1}}}};
      }
      for (const READ& read : reads) {
        SCOPED_TRACE((read.open ? "open " : "import ") + read.files[0]);
        CAMTOOL_RESULT back{};
        if (read.open) {
          // With the aperture files loaded automatically: the environment is the file's.
          IMPORT_SETTINGS settings = import_settings();
          settings.autoload_aperture_files = true;
          store_import_settings(settings);
          clear_database(true, false);
          back.status = import_guessed_file(read.files[0].c_str()) ? 0 : 1;
          back.out = dump_job();
          clear_database(true, false);
        } else {
          camtool::ARGS import_args{"import"};
          import_args.insert(import_args.end(), read.files.begin(), read.files.end());
          import_args.push_back("--dump");
          back = camtool_run(import_args);
        }
        ASSERT_EQ(back.status, 0) << back.err;
        std::map<int, int> same_layers;
        for (const auto& [from, to] : read.job_layers) same_layers[to] = to;
        EXPECT_EQ(basic_listing(back.out, same_layers), basic_listing(original, read.job_layers))
            << read_test_file(per_layer ? top : all);
      }
    }
  }
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
}

// The environment goes through the overwrite question with the file, and an environment that cannot
// be written fails the export with the numbered error; the Basic file it belongs to is not replaced.
TEST(CamtoolRoundTrip, ABasicExportWhoseEnvironmentCannotBeWrittenFails) {
  TEST_FOLDER folder;
  const std::string source = write_text_file(folder / "src.gbr", copper_source);
  const std::string out = write_text_file(folder / "out.gbr", "old");
  std::filesystem::create_directory(folder / "out.env");
  const CAMTOOL_RESULT r = camtool_run({"export", "--layers", "1", "--format", "basic", "--out", out, source});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("Error 25: Can't write file '" + folder / "out.env" + "'"), std::string::npos) << r.err;
  EXPECT_EQ(read_test_file(out), "old");
}

// A folder of Basic files with their environments imports each pair once, whichever of the two its
// listing meets first, and every D code keeps its shape.
TEST(CamtoolRoundTrip, AFolderOfBasicFilesAndTheirEnvironmentsImportsEachPairOnce) {
  TEST_FOLDER folder;
  // "bot.art" comes before "bot.env" in the listing, "top.env" before "top.gbr".
  build_basic_job(folder / "top.gbr", folder / "bot.art");
  const std::string job = folder / "job.bin";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS, LAYER_SET(true), 1));
  const std::string original = dump_job();
  clear_database(true, false);
  const CAMTOOL_RESULT written = camtool_run({"export", "--layers", "1-2", "--format", "basic", "--per-layer", job});
  ASSERT_EQ(written.status, 0) << written.err;
  std::filesystem::remove(job);
  const CAMTOOL_RESULT back = camtool_run({"import", folder.path(), "--dump"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out.substr(0, back.out.find('\n')), "Imported: \"bot.art, top.gbr\"");
  // Each environment is read once, with its data file.
  EXPECT_EQ(back.err, "Apertures imported from '" + folder / "bot.env" + "'\nApertures imported from '" +
                          folder / "top.env" + "'\n");
  // The listing's order puts bot.art on layer 1 and top.gbr on layer 2.
  EXPECT_EQ(basic_listing(back.out, {{1, 1}, {2, 2}}), basic_listing(original, {{2, 1}, {1, 2}}));
}

// The data files an environment names are read in its number format, but one that states its own
// format keeps it.
TEST(CamtoolRoundTrip, AnEnvironmentsDataFileThatStatesItsFormatKeepsIt) {
  TEST_FOLDER folder;
  const std::string source = write_text_file(folder / "copper.gbr", copper_source);
  write_text_file(folder / "copper.env",
                  "[<4\ncopper\n2 5 11\n\n0\n1 1 1 copper.gbr 0 1\n0\n18688 20736 20224\n"
                  "0 0 0\n0 0\n]\n");
  const CAMTOOL_RESULT direct = camtool_run({"import", source, "--dump"});
  const CAMTOOL_RESULT through = camtool_run({"import", folder / "copper.env", "--dump"});
  ASSERT_EQ(through.status, 0) << through.err;
  EXPECT_NE(through.out.find("PAD D10 1000000 0 "), std::string::npos) << through.out;
  EXPECT_EQ(listing(through.out, true), listing(direct.out, true));
}

// ---- What a file cannot carry is refused by number -----------------------------------------------

namespace {

// A pad of a KiCad board: a rounded rectangle drawn by a macro of outline, circle and line primitives.
const char* const kicad_round_rect_source =
    "%FSLAX46Y46*%\n%MOMM*%\n%AMRoundRect*\n0 Rectangle with rounded corners*\n"
    "4,1,4,$2,$3,$4,$5,$6,$7,$8,$9,$2,$3,0*\n1,1,$1+$1,$2,$3*\n1,1,$1+$1,$4,$5*\n1,1,$1+$1,$6,$7*\n"
    "1,1,$1+$1,$8,$9*\n20,1,$1+$1,$2,$3,$4,$5,0*\n20,1,$1+$1,$4,$5,$6,$7,0*\n20,1,$1+$1,$6,$7,$8,$9,0*\n"
    "20,1,$1+$1,$8,$9,$2,$3,0*%\n"
    "%ADD10RoundRect,0.250000X-0.550000X-1.650000X-0.550000X1.650000X0.550000X1.650000X0.550000X-1.650000X0*%\n"
    "%LPD*%\nD10*\nX10000000Y10000000D03*\nM02*\n";

// Standard shapes: a round one with a round hole and an octagon, which the environment holds, and
// those that are custom apertures in the job: a rectangle with a round hole, an obround with a
// rectangular one and a hexagon.
const char* const holed_shapes_source =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.05X0.02*%\n%ADD11R,0.06X0.04X0.02*%\n%ADD12P,0.05X6*%\n"
    "%ADD13P,0.05X8X22.5*%\n%ADD14O,0.06X0.03X0.01X0.01*%\n"
    "D10*\nX0Y0D03*\nD11*\nX2000Y0D03*\nD12*\nX4000Y0D03*\nD13*\nX6000Y0D03*\nD14*\nX8000Y0D03*\nM02*\n";

}  // namespace

// A Basic Gerber file takes its apertures from the environment beside it, which names a custom
// aperture without its primitives, so every road would read it back as a placeholder: the export of
// custom apertures is refused naming them, and nothing is written. What the environment holds (a
// round hole, an octagon) comes back as it was, on the file and the environment road.
TEST(CamtoolRoundTrip, BasicGerberRefusesCustomAperturesNamingThem) {
  TEST_FOLDER folder;
  const struct {
    const char* name;
    const char* source;
    const char* named;
  } refused[] = {
      {"kicad.gbr", kicad_round_rect_source, "D10"},
      {"holed.gbr", holed_shapes_source, "D11, D12, D14"},
      {"shapes.gbr", shapes_source, "D16, D20"},
  };
  const std::string out = folder / "out.gbr";
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    const std::string source = write_text_file(folder / r.name, r.source);
    const CAMTOOL_RESULT written = camtool_run({"export", "--layers", "1", "--format", "basic", "--out", out, source});
    EXPECT_NE(written.status, 0);
    EXPECT_NE(written.err.find(std::string("Error 42: Basic Gerber cannot carry the shapes of the custom apertures ") +
                               r.named + " Please"),
              std::string::npos)
        << written.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.env"));
  }

  const std::string carried = write_text_file(
      folder / "carried.gbr",
      "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.05X0.02*%\n%ADD13P,0.05X8X22.5*%\nD10*\nX0Y0D03*\nD13*\nX6000Y0D03*\nM02*\n");
  const CAMTOOL_RESULT original = camtool_run({"import", carried, "--dump"});
  ASSERT_EQ(original.status, 0) << original.err;
  ASSERT_EQ(camtool_run({"export", "--layers", "1", "--format", "basic", "--out", out, carried}).status, 0);
  for (const std::string& road : {out, folder / "out.env"}) {
    SCOPED_TRACE(road);
    const CAMTOOL_RESULT back = camtool_run({"import", road, "--dump"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(listing(back.out, true), listing(original.out, true)) << read_test_file(out);
    EXPECT_NEAR(copper_area(road, 1), copper_area(carried, 1), 1e-9);
  }
}

// A D code in use without a shape cannot be written: Basic Gerber refuses it by number, as Extended
// Gerber does, and writes nothing.
TEST(CamtoolRoundTrip, AnUndefinedApertureInUseIsRefusedByBasicGerber) {
  TEST_FOLDER folder;
  add_pad(0, 1, 1, define(10, shape(SHAPE_ROUND, 50000)), 0, 0);
  add_pad(0, 1, 1, define(15, APERTURE_SHAPE()), 100000, 0);
  current_element = {};
  const std::string job = folder / "job.bin";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS, LAYER_SET(true), 1));
  clear_database(true, false);
  for (const char* format : {"extended", "basic"}) {
    SCOPED_TRACE(format);
    const std::string out = folder / (std::string("out.") + format);
    const CAMTOOL_RESULT written = camtool_run({"export", "--layers", "1", "--format", format, "--out", out, job});
    EXPECT_NE(written.status, 0);
    EXPECT_NE(written.err.find("Error 50: The shape of D15 is undefined"), std::string::npos) << written.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// The shortest Basic Gerber file, one flash at (0, 0), reads back on the file and the folder road:
// the environment beside it says what it is.
TEST(CamtoolRoundTrip, ABasicFileOfOneFlashAtTheOriginReadsBack) {
  TEST_FOLDER folder;
  const std::string source =
      write_text_file(folder / "src.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.05*%\nD10*\nX0Y0D03*\nM02*\n");
  const std::string basic = folder / "basic";
  std::filesystem::create_directory(basic);
  const std::string out = basic + "/one.gbr";
  ASSERT_EQ(camtool_run({"export", "--layers", "1", "--format", "basic", "--out", out, source}).status, 0);
  ASSERT_EQ(read_test_file(out), "D10*G1X0Y0D3*M02*");
  const CAMTOOL_RESULT original = camtool_run({"import", source, "--dump"});
  for (const std::string& road : {out, basic}) {
    SCOPED_TRACE(road);
    const CAMTOOL_RESULT back = camtool_run({"import", road, "--dump"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(listing(back.out, true), listing(original.out, true));
  }
}

// One file draws its layers in order, and a clear level erases whatever the file drew before it: a
// layer with clear levels after another layer is refused by number, and nothing is written; as the
// first layer of the file it erases only its own, and the file reads back as the two layers hold.
TEST(CamtoolRoundTrip, ACombinedFileDrawsEachLayersClearLevelsOnItsOwnLayer) {
  TEST_FOLDER folder;
  const std::string pad =
      write_text_file(folder / "pad.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.1*%\nD10*\nX5000Y5000D03*\nM02*\n");
  const std::string levels = write_text_file(
      folder / "levels.gbr",
      "%FSLAX24Y24*%\n%MOIN*%\n%ADD11C,0.4*%\nG36*\nX0Y0D02*\nG01X10000Y0D01*\nX10000Y10000D01*\nX0Y10000D01*\n"
      "X0Y0D01*\nG37*\n%LPC*%\nD11*\nX5000Y5000D03*\nM02*\n");
  const std::string job = folder / "job.bin";
  ASSERT_EQ(camtool_run({"import", levels, pad, "--save", job}).status, 0);
  const double held = copper_area(job, 1) + copper_area(job, 2);
  EXPECT_NEAR(held, 0.882190, 1e-6);
  for (const char* format : {"extended", "dpf"}) {
    SCOPED_TRACE(format);
    const std::string out = folder / (std::string("both.") + format);
    const CAMTOOL_RESULT refused =
        camtool_run({"export", "--layers", "1-2", "--format", format, "--out", out, pad, levels});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("Error 42: Layer 2 has clear levels"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("File '" + out + "'"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    const CAMTOOL_RESULT written = camtool_run({"export", "--layers", "1-2", "--format", format, "--out", out, job});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NEAR(copper_area(out, 1), held, 1e-6) << read_test_file(out);
  }
}
