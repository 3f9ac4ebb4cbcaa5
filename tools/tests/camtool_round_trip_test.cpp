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
  return canonical_polygon(line);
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
    // Basic Gerber carries neither its number format nor its apertures: the D codes come back
    // without shapes.
    {"basic", COPPER, false, nullptr},
    {"mda", COPPER, true, nullptr, mda_copper_outline_dcodes},
    {"extended", SHAPES, true, nullptr},
    {"basic", SHAPES, false, nullptr},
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
    const std::string expected =
        row.expected ? listing(row.expected, row.apertures) : listing(original, row.apertures, row.added_apertures);
    EXPECT_EQ(listing(read.out, row.apertures), expected) << read_test_file(out);
  }
  settings_block.reset_defaults();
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
