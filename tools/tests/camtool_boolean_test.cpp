#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"

namespace {

class CamtoolBoolean : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("camtool_bool_" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) {
    const auto p = dir / name;
    std::ofstream(p) << text;
    return p.string();
  }
  // The "group ... area" lines of camtool geom info on the text.
  std::string info(const std::string& text) {
    const CAMTOOL_RESULT r = camtool_run({"geom", "info", write("result.txt", text)});
    std::string lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("group", 0) == 0) lines += line + "\n";
    return lines;
  }
};

// Two squares overlapping in a corner, and a ring.
const char* squares = "outline\n P 0 0\n P 1000 0\n P 1000 1000\n P 0 1000\n";
const char* shifted = "outline\n P 500 500\n P 1500 500\n P 1500 1500\n P 500 1500\n";
const char* ring =
    "outline\n P 200 200\n P 800 200\n P 800 800\n P 200 800\nhole\n P 400 400\n P 600 400\n P 600 600\n P 400 600\n";

}  // namespace

TEST_F(CamtoolBoolean, UnionIntersectionDifference) {
  const std::string a = write("a.txt", squares), b = write("b.txt", shifted);
  struct OVERLAP_CASE {
    const char* op;
    const char* groups;
  };
  const OVERLAP_CASE overlap_cases[] = {
      {"union", "group 1: outlines 1 area 1750000\n"},
      {"intersect", "group 1: outlines 1 area 250000\n"},
      {"difference", "group 1: outlines 1 area 750000\n"},
  };
  for (const OVERLAP_CASE& c : overlap_cases) {
    const CAMTOOL_RESULT r = camtool_run({"geom", c.op, a, b});
    ASSERT_EQ(r.status, 0) << c.op << ": " << r.err;
    EXPECT_EQ(info(r.out), c.groups) << c.op;
  }
  // The square minus the ring inside it: one group with a hole and the ring's hole as an island.
  const CAMTOOL_RESULT r = camtool_run({"geom", "difference", a, write("ring.txt", ring)});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string groups = info(r.out);
  EXPECT_NE(groups.find("outlines 2 area 640000"), std::string::npos) << groups;
  EXPECT_NE(groups.find("outlines 1 area 40000"), std::string::npos) << groups;
}

TEST_F(CamtoolBoolean, UsageAndErrors) {
  const std::string a = write("a.txt", squares);
  EXPECT_EQ(camtool_run({"geom", "union", "--help"}).out.rfind("usage: camtool geom union|intersect|difference", 0),
            0u);
  EXPECT_EQ(camtool_run({"geom", "intersect", a}).status, 2);  // one file only
  EXPECT_EQ(camtool_run({"geom", "difference", a, (dir / "none.txt").string()}).status, 1);
  EXPECT_EQ(camtool_run({"geom", "union", a, write("bad.txt", "outline\n P 1 z\n")}).status, 1);
}

TEST_F(CamtoolBoolean, MergeBySweepAndByBands) {
  // The two overlapping squares, the ring apart from them, and a square in the ring's hole.
  const std::string text = std::string(squares) + shifted +
                           "outline\n P 3000 0\n P 4000 0\n P 4000 1000\n P 3000 1000\n"
                           "hole\n P 3300 300\n P 3300 700\n P 3700 700\n P 3700 300\n"
                           "outline\n P 3400 400\n P 3600 400\n P 3600 600\n P 3400 600\n";
  const std::string file = write("many.txt", text);
  for (const bool bands : {false, true}) {
    CAMTOOL_RESULT r = bands ? camtool_run({"geom", "merge", "--bands", file}) : camtool_run({"geom", "merge", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string groups = info(r.out);
    EXPECT_NE(groups.find("outlines 1 area 1750000"), std::string::npos) << groups;
    EXPECT_NE(groups.find("outlines 2 area 840000"), std::string::npos) << groups;
    EXPECT_NE(groups.find("outlines 1 area 40000"), std::string::npos) << groups;
  }
  EXPECT_EQ(camtool_run({"geom", "merge"}).status, 2);
}
