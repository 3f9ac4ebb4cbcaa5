#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "formats/tests/import_test_support.h"
#include "tools/camtool.h"
#include "utility/testing/test_files.h"

namespace {

struct RESULT {
  int status;
  std::string out, err;
};

RESULT camtool_run(const camtool::ARGS& args) {
  std::ostringstream out, err;
  const int status = camtool::run(args, out, err);
  return {status, out.str(), err.str()};
}

class CamtoolImport : public ImportTest {
 protected:
  TEST_FOLDER folder;
  std::string file(const std::string& name, const std::string& body) {
    const std::string path = folder / name;
    write_test_file(path, fake_gerber(body));
    return path;
  }
};

}  // namespace

TEST_F(CamtoolImport, PrintsTheSummaryAndTheDumpAndLeavesNoJobBehind) {
  const std::string a = file("a.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\n");
  const std::string b = file("b.gbr", "G04 FAKE D 10 S 20000*\nG04 FAKE PAD 5 5*\n");
  auto r = camtool_run({"import", a, b, "--dump"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "2 files imported");
  EXPECT_NE(r.out.find("APERTURE D10 C size=10000,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("APERTURE D100 S size=20000,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("EL db=0 layer=2 level=1 PAD D100 5 5"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("One D Code transcoded. Report added to \""), std::string::npos) << r.err;
  EXPECT_EQ(highest_used_layer(), 0);

  r = camtool_run({"import", folder.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Imported: \"a.gbr, b.gbr\"\n");
}

TEST_F(CamtoolImport, FailuresAndRefusedOptions) {
  const std::string bad = file("bad.gbr", "G04 FAKE D 10 C 10000*\nG04 FAKE PAD 0 0*\nG04 FAKE FAIL*\n");
  auto r = camtool_run({"import", bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 45:"), std::string::npos) << r.err;

  // A failed import saves nothing.
  r = camtool_run({"import", bad, "--save", folder / "job.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "job.bin"));
  r = camtool_run({"import"});
  EXPECT_EQ(r.status, 2);
  r = camtool_run({"import", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: camtool import FILE... [--save JOB] [--dump]", 0), 0u);
}
