// camtool import --kind odb: a job folder and its archive import as the same job; the usage and a
// refused job end with their exit codes and the job's message.

#include <gtest/gtest.h>

#include "model/layers.h"
#include "platform/converter/tests/odb_test_support.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/testing/test_files.h"

// Builds small ODB++ jobs in a temporary folder, runs the import command on them in-process and
// checks the exit status, the dump and the messages. A job is held as a tree of relative paths and
// file texts, which is written out as a folder or packed as an archive before the import reads it.
// Status 0 stands for a completed import, 1 for a job that could not be read and 2 for wrong
// usage.
TEST(CamtoolImportOdb, FolderAndArchiveImportAsOneJob) {
  TEST_FOLDER folder;
  const ODB_TREE tree = odb_job({{"top", "SIGNAL"}, {"bottom", "SIGNAL"}, {"drill", "DRILL"}},
                                {{"top", "$0 r50\nP 1 1 0 P 0 0\nL 0 0 1 1 0 P 0\n"},
                                 {"bottom", "$0 rect60x30\nP 1 1 0 P 0 1\n"},
                                 {"drill", "$0 r20\nP 1 1 0 P 0 0\n"}});
  write_odb_folder(folder / "job", tree);
  ASSERT_TRUE(write_odb_archive(folder / "job.zip", "zip", tree));
  const auto from_folder = camtool_run({"import", "--kind", "odb", folder / "job", "--dump"});
  ASSERT_EQ(from_folder.status, 0) << from_folder.err;
  EXPECT_EQ(from_folder.out.substr(0, from_folder.out.find('\n')),
            "Imported ODB++ directory '" + (folder / "job") + "'");
  // The bottom pad is rect60x30 with orientation 1, a quarter turn, so 60 by 30 mils is listed as
  // 30000,60000 at 1,000,000 units per inch.
  for (const char* line :
       {"LAYER 1 \"top\" type=CPU state=0x01 bnum=1", "LAYER 2 \"bottom\" type=CPL state=0x01 bnum=2",
        "LAYER 3 \"drill\" type=DRI state=0x01 bnum=3", "APERTURE D100 R size=30000,60000"})
    EXPECT_NE(from_folder.out.find(line), std::string::npos) << line << "\n" << from_folder.out;
  const auto from_zip = camtool_run({"import", "--kind", "odb", folder / "job.zip", "--dump"});
  ASSERT_EQ(from_zip.status, 0) << from_zip.err;
  // The first line names the source and so differs; from its line end on, the listings must match,
  // layer numbers included.
  EXPECT_EQ(from_zip.out.substr(from_zip.out.find('\n')), from_folder.out.substr(from_folder.out.find('\n')));
  EXPECT_EQ(highest_used_layer(), 0);
}

TEST(CamtoolImportOdb, UsageAndRefusedJobs) {
  TEST_FOLDER folder;
  // Neither path exists, so status 2 shows that the argument count is refused before a file is
  // looked for.
  EXPECT_EQ(camtool_run({"import", "--kind", "odb", folder / "a", folder / "b"}).status, 2);
  // The gzip signature is followed by bytes that do not unpack.
  write_test_file(folder / "random.tgz", "\x1f\x8b random bytes");
  const auto refused = camtool_run({"import", "--kind", "odb", folder / "random.tgz"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Error 15:"), std::string::npos) << refused.err;
  const auto missing = camtool_run({"import", "--kind", "odb", folder / "missing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Error 25:"), std::string::npos) << missing.err;
}

// Unrelated steps, none placing another: the step with the board profile is read and the others are
// named in a warning, which alone does not fail the import.
TEST(CamtoolImportOdb, UnrelatedStepsNameTheStepReadAndTheStepsLeftOut) {
  TEST_FOLDER folder;
  ODB_TREE tree = odb_job({{"top", "SIGNAL"}}, {});
  // Replaces the matrix from odb_job. ORIG is listed first, so taking simply the first step would
  // fail the test.
  tree["matrix/matrix"] =
      "UNITS=INCH\nSTEP {\nNAME=ORIG\n}\nSTEP {\nNAME=EDIT\n}\n"
      "LAYER {\nROW=1\nCONTEXT=BOARD\nTYPE=SIGNAL\nNAME=TOP\n}\n";
  tree["steps/orig/layers/top/features"] = "$0 r10\nP 0 0 0 P 0 0\n";
  tree["steps/edit/layers/top/features"] = "$0 r10\nP 0 0 0 P 0 0\nP 1 0 0 P 0 0\n";
  // Only edit gets a profile, a closed 2 by 1 rectangle.
  tree["steps/edit/profile"] = "S P 0\nOB 0 0 I\nOS 2 0\nOS 2 1\nOS 0 1\nOE\nSE\n";
  write_odb_folder(folder / "job", tree);
  const auto r = camtool_run({"import", "--kind", "odb", folder / "job", "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Joined so that the warning may arrive on either stream.
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find("WARNING: The ODB++ job has several steps that no other step places. Step 'edit' was read; "
                     "'orig' left out"),
            std::string::npos)
      << all;
}
