/*
 * Checks that unpacking a zip archive keeps inside one temporary folder, drops bad members singly
 * and respects its limits. Each test builds an archive with write_test_zip() in a TEST_FOLDER,
 * some damage members of it, and unpack_zip_archive() then fills a ZIP_UNPACKED with the folder,
 * the names that came out and the refusals. The lists are compared with what files_below() finds
 * on disk. The temporary folder belongs to the caller, so a test ends its use of it with
 * delete_temp_folder(), and does so before it unpacks into the same ZIP_UNPACKED again.
 */
#include "platform/file_type/zip_archive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_type/file_type_guess.h"
#include "platform/file_type/tests/zip_writer.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"

namespace fs = std::filesystem;

namespace {

// Lists whatever is not a directory, at any depth, relative to the folder, so a half-written
// leftover shows up as well.
std::vector<std::string> files_below(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), folder).string());
  // Directory iteration has no fixed order; sorting makes the list comparable with
  // ZIP_UNPACKED::names, which is expected sorted too.
  std::sort(out.begin(), out.end());
  return out;
}

const char gerber[] = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D03*\nM02*\n";

}  // namespace

// An empty result means refused. Backslashes turn into slashes, and single dots and empty parts
// drop out, so ./a//b.gbr gives a/b.gbr. One .. part refuses the whole name, even in a\..\top.gbr,
// which would have resolved inside the folder, but dots within a part, as in a..b, are fine.
// Absolute names, drive letters and names ending in a slash are refused too.
TEST(ZipArchive, EntryNamesStayInsideTheFolder) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {
      {"top.gbr", "top.gbr"},
      {"gerbers/top.gbr", "gerbers/top.gbr"},
      {"a\\b.gbr", "a/b.gbr"},
      {"./a//b.gbr", "a/b.gbr"},
      {"../top.gbr", ""},
      {"a/../../top.gbr", ""},
      {"a\\..\\top.gbr", ""},
      {"/etc/passwd", ""},
      {"\\top.gbr", ""},
      {"C:\\top.gbr", ""},
      {"c:top.gbr", ""},
      {"folder/", ""},
      {"", ""},
      {"..", ""},
      {"a..b/c.gbr", "a..b/c.gbr"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_entry_name(c.name), c.safe) << c.name;
}

TEST(ZipArchive, HostileEntriesAreRefusedAndNothingIsWrittenOutsideOurFolder) {
  TEST_FOLDER folder;
  const std::string zip = folder / "set.zip";
  // An absolute path inside the test's own folder, so that an unpacker that followed it would
  // leave a file where the test can look.
  const std::string absolute_target = folder / "absolute.txt";
  ASSERT_TRUE(write_test_zip(zip, {{"top.gbr", gerber},
                                   {"drill/holes.drl", "M48\nINCH\nT1C0.01\n%\nT1\nX1Y1\nM30\n"},
                                   {"../escaped.txt", "x"},
                                   {"../../escaped.txt", "x"},
                                   {absolute_target, "x"},
                                   {"C:\\windows.txt", "x"},
                                   {"link.gbr", "/etc/passwd", true},
                                   {"top.gbr", "second copy"},
                                   {"big.gbr", std::string(5000, 'X')},
                                   {".hidden", "x"}}));
  ZIP_LIMITS limits;
  // Lies between the small members and the 5000 bytes of big.gbr, which is thereby the only one
  // refused for its size.
  limits.entry_size = 4096;
  ZIP_UNPACKED out;
  // Refused members do not make the call fail; they are reported in out.refused.
  EXPECT_TRUE(unpack_zip_archive(zip.c_str(), limits, out)) << out.error;
  ASSERT_FALSE(out.folder.empty());
  EXPECT_TRUE(in_temp_folder(out.folder.c_str()));
  // Sorted by name, although the archive has top.gbr first. The hidden member appears neither here
  // nor among the refusals.
  EXPECT_EQ(out.names, (std::vector<std::string>{"drill/holes.drl", "top.gbr"}));
  EXPECT_EQ(files_below(out.folder), out.names);
  EXPECT_EQ(read_test_file(out.folder + "top.gbr"), gerber) << "the first of two entries of one name stays";
  // Refusals keep the order of the archive and show the name with its backslashes already turned,
  // hence C:/windows.txt.
  EXPECT_EQ(out.refused, (std::vector<std::string>{
                             "../escaped.txt: name outside the archive's folder",
                             "../../escaped.txt: name outside the archive's folder",
                             absolute_target + ": name outside the archive's folder",
                             "C:/windows.txt: name outside the archive's folder",
                             "link.gbr: not a plain file",
                             "top.gbr: name given twice",
                             "big.gbr: too large",
                         }));
  // out.folder ends in a separator, so the first parent_path() only strips that and the second one
  // goes up a level: /tmp/x/ gives /tmp/x and then /tmp. That is where ../escaped.txt would have
  // landed, and the parent of it is the place for ../../escaped.txt.
  const fs::path above = fs::path(out.folder).parent_path().parent_path();
  EXPECT_FALSE(fs::exists(above / "escaped.txt"));
  EXPECT_FALSE(fs::exists(above.parent_path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(absolute_target));
  EXPECT_TRUE(delete_temp_folder(out.folder.c_str()));
}

// One damaged member costs only itself: the members after it still come out, and it is named once
// with the reason.
TEST(ZipArchive, ADamagedMemberLeavesTheOthers) {
  TEST_FOLDER folder;
  const std::string zip = folder / "set.zip";
  std::string long_gerber;
  for (int k = 0; k < 300; ++k) long_gerber += "X" + std::to_string(k * 100) + "Y" + std::to_string(k * 50) + "D03*\n";
  ASSERT_TRUE(write_test_zip(zip, {{"a.gbr", gerber}, {"b.gbr", long_gerber}, {"c.gbr", gerber}, {"d.gbr", gerber}}));
  ASSERT_TRUE(damage_test_zip_entry(zip, "b.gbr"));
  ZIP_UNPACKED out;
  EXPECT_TRUE(unpack_zip_archive(zip.c_str(), ZIP_LIMITS(), out)) << out.error;
  EXPECT_EQ(out.names, (std::vector<std::string>{"a.gbr", "c.gbr", "d.gbr"}));
  ASSERT_EQ(out.refused.size(), 1u);
  // rfind() with position 0 can match only at the start, so this tests the beginning of the
  // message and leaves the rest of the reason open.
  EXPECT_EQ(out.refused[0].rfind("b.gbr: cannot be read", 0), 0u) << out.refused[0];
  EXPECT_EQ(files_below(out.folder), out.names);
  EXPECT_EQ(read_test_file(out.folder + "c.gbr"), gerber);
  EXPECT_TRUE(delete_temp_folder(out.folder.c_str()));
}

// Many damaged members: each is named once with its reason, every intact one comes out, and the
// archive is read once (reading it again from the start after each damaged member costs the square
// of the members).
TEST(ZipArchive, ManyDamagedMembersAreReadInOnePass) {
  TEST_FOLDER folder;
  const std::string zip = folder / "set.zip";
  std::string long_gerber;
  for (int k = 0; k < 300; ++k) long_gerber += "X" + std::to_string(k * 100) + "Y" + std::to_string(k * 50) + "D03*\n";
  std::vector<ZIP_TEST_ENTRY> entries;
  std::vector<std::string> good, bad;
  // Every third member stays intact, which makes 20 good and 40 damaged ones. Counting from 100
  // gives all names the same length, so their sorted order is the archive's order and good can be
  // compared with out.names directly.
  for (int k = 0; k < 60; ++k) {
    const std::string name = "m" + std::to_string(100 + k) + ".gbr";
    entries.push_back({name, long_gerber});
    (k % 3 == 0 ? good : bad).push_back(name);
  }
  ASSERT_TRUE(write_test_zip(zip, entries));
  for (const std::string& name : bad) ASSERT_TRUE(damage_test_zip_entry(zip, name));
  ZIP_UNPACKED out;
  EXPECT_TRUE(unpack_zip_archive(zip.c_str(), ZIP_LIMITS(), out)) << out.error;
  EXPECT_EQ(out.names, good);
  ASSERT_EQ(out.refused.size(), bad.size());
  // Matching by index also checks that the refusals come in archive order.
  for (size_t k = 0; k < bad.size(); ++k)
    EXPECT_EQ(out.refused[k].rfind(bad[k] + ": cannot be read", 0), 0u) << out.refused[k];
  EXPECT_EQ(files_below(out.folder), out.names);
  EXPECT_EQ(read_test_file(out.folder + good.back()), long_gerber);
  EXPECT_EQ(out.passes, 1u);
  EXPECT_TRUE(delete_temp_folder(out.folder.c_str()));
}

// A member nested deeper than any real tree still comes out, and its folders go with the rest.
TEST(ZipArchive, ADeeplyNestedMemberLeavesNothingBehind) {
  TEST_FOLDER folder;
  const std::string zip = folder / "deep.zip";
  std::string deep;
  // 300 nested folders, a path of 600 characters before the file name.
  for (int k = 0; k < 300; ++k) deep += "d/";
  ASSERT_TRUE(write_test_zip(zip, {{"top.gbr", gerber}, {deep + "deep.gbr", gerber}}));
  ZIP_UNPACKED out;
  EXPECT_TRUE(unpack_zip_archive(zip.c_str(), ZIP_LIMITS(), out)) << out.error;
  EXPECT_EQ(out.names, (std::vector<std::string>{deep + "deep.gbr", "top.gbr"}));
  EXPECT_TRUE(delete_temp_folder(out.folder.c_str()));
  // symlink_status() does not follow links, so even a dangling link left in the folder's place
  // would count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(out.folder)));
}

TEST(ZipArchive, SizeLimitsCountTheBytesUnpacked) {
  TEST_FOLDER folder;
  const std::string zip = folder / "set.zip";
  ASSERT_TRUE(write_test_zip(
      zip, {{"a.gbr", std::string(3000, 'A')}, {"b.gbr", std::string(3000, 'B')}, {"c.gbr", std::string(1000, 'C')}}));
  ZIP_LIMITS limits;
  // a.gbr leaves 1500 of the 4500 bytes, so b.gbr with 3000 is refused and c.gbr with 1000 still
  // fits. That holds only if the refused member uses up neither bytes nor one of the two entries.
  limits.total_size = 4500;
  limits.entry_count = 2;
  ZIP_UNPACKED out;
  EXPECT_TRUE(unpack_zip_archive(zip.c_str(), limits, out));
  EXPECT_EQ(out.names, (std::vector<std::string>{"a.gbr", "c.gbr"}));
  EXPECT_EQ(out.refused, std::vector<std::string>{"b.gbr: too large"});
  EXPECT_EQ(files_below(out.folder), out.names) << "a refused file leaves no part of itself behind";
  EXPECT_TRUE(delete_temp_folder(out.folder.c_str()));

  // With the size limits back at their defaults, the count alone refuses b.gbr and c.gbr. Two
  // refusals, not three, also show that the list from the first call was cleared.
  limits = ZIP_LIMITS();
  limits.entry_count = 1;
  EXPECT_TRUE(unpack_zip_archive(zip.c_str(), limits, out));
  EXPECT_EQ(out.names, std::vector<std::string>{"a.gbr"});
  EXPECT_EQ(out.refused.size(), 2u);
  EXPECT_TRUE(delete_temp_folder(out.folder.c_str()));
}

TEST(ZipArchive, ListingAnArchiveGuessesItsUnpackedFiles) {
  TEST_FOLDER folder;
  const std::string zip = folder / "set.zip";
  ASSERT_TRUE(write_test_zip(zip, {{"top.gbr", gerber}, {"notes.txt", "just words\n"}}));
  IMPORT_DIR_INFO info;
  info.request = "Zip=" + zip;
  EXPECT_EQ(GetImportDirectoryInformation(&info), "notes.txt, top.gbr");
  ASSERT_EQ(info.entries.size(), 2u);
  EXPECT_EQ(info.entries[0].kind, GUESS_UNKNOWN);
  EXPECT_EQ(info.entries[1].kind, GUESS_GERBER_X);
  // Entries point at the unpacked copies, so the temporary folder has to outlive their use;
  // whoever asked for the listing deletes it.
  EXPECT_EQ(info.entries[1].path, info.unpacked_folder + "top.gbr");
  EXPECT_TRUE(delete_temp_folder(info.unpacked_folder.c_str()));

  // Not an archive: nothing to import, and the reason.
  write_test_file(folder / "fake.zip", "PK\x03\x04 not really");
  // The file opens with the same four bytes as the zip archive in the guessing tests, so the
  // refusal has to come from reading further.
  info.request = "Zip=" + (folder / "fake.zip");
  EXPECT_EQ(GetImportDirectoryInformation(&info), "");
  EXPECT_FALSE(info.error.empty());
  // A failed request may or may not have created its folder, and the test cleans up in either
  // case.
  if (!info.unpacked_folder.empty()) {
    EXPECT_TRUE(delete_temp_folder(info.unpacked_folder.c_str()));
  }
}
