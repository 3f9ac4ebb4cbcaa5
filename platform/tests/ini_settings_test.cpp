#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/headless/ini_settings.h"
#include "utility/testing/test_files.h"

namespace fs = std::filesystem;

namespace {

class IniSettings : public ::testing::Test {
 protected:
  std::string file() const { return folder / platform::INI_SETTINGS::FILE_NAME; }
  void write(const std::string& text) { write_test_file(file(), text); }
  std::string read() const { return read_test_file(file()); }

  TEST_FOLDER folder;
  const std::string folder_ = folder.path();
};

}  // namespace

TEST_F(IniSettings, EveryNameAndValueComesBackFromTheFile) {
  const std::pair<std::string, std::string> values[] = {
      {"", "default value"},
      {"@", "at"},
      {"@x", "at x"},
      {"a=b", "eq"},
      {"a\\b", "backslash"},
      {" lead", " spaced "},
      {"[x", "bracket"},
      {";c", "semicolon"},
      {"#d", "hash"},
      {"lines", "one\r\ntwo\nthree\r"},
      {"path", "C:\\jobs\\x=y"},
      {"utf8",
       "Gr\xc3\xb6\xc3\x9f"
       "e"},
      {"empty", ""},
  };
  const std::string key = "HKEY_CURRENT_USER\\Software\\Quenterra\\Lumora Dudove\\Persistance\\Tenderix";
  {
    platform::INI_SETTINGS store(folder_);
    for (const auto& [name, value] : values) ASSERT_TRUE(store.write_string(key, name, value)) << name;
    ASSERT_TRUE(store.write_string("a]b", "x", "1")) << "a ']' in a key name";
  }
  platform::INI_SETTINGS store(folder_);
  for (const auto& [name, value] : values) EXPECT_EQ(store.read_string(key, name), value) << name;
  EXPECT_EQ(store.read_string("a]b", "x"), "1");
  EXPECT_EQ(store.read_string(key, "missing"), std::nullopt);
  EXPECT_EQ(store.read_string(key + "\\More", ""), std::nullopt);
  EXPECT_EQ(read().find('\n'), read().find("\r\n") + 1) << "CR LF line ends";
  EXPECT_FALSE(store.write_string("bad\nkey", "x", "1"));
}

TEST_F(IniSettings, ReadsHandEditedFiles) {
  write(
      "stray=ignored\n"
      "; comment\r"
      "[\\A\\\\B\\]\r\n"
      "x=1\n"
      "no equals sign\n"
      "# comment=ignored\n"
      "y=2=3\r"
      "[C]\n"
      "@=default\n"
      "@@z=a name that begins with @");
  platform::INI_SETTINGS store(folder_);
  EXPECT_EQ(store.read_string("A\\B", "x"), "1");
  EXPECT_EQ(store.read_string("A\\B", "y"), "2=3");
  EXPECT_EQ(store.read_string("A\\B", "no equals sign"), std::nullopt);
  EXPECT_EQ(store.read_string("C", ""), "default");
  EXPECT_EQ(store.read_string("C", "@z"), "a name that begins with @");
  EXPECT_EQ(store.read_string("", "stray"), std::nullopt);
}

TEST_F(IniSettings, KeysExistByPrefixOfWholeNamesAndGoWithTheirSubtree) {
  platform::INI_SETTINGS store(folder_);
  ASSERT_TRUE(store.write_string("R\\App\\Persistance\\NavigationView", "On", "1"));
  ASSERT_TRUE(store.write_string("R\\App\\Persistance", "ViewFlags", "0"));
  ASSERT_TRUE(store.write_string("R\\App\\Persistance-x", "v", "1"));
  ASSERT_TRUE(store.write_string("R\\App\\Settings", "Flags", "1"));
  EXPECT_TRUE(store.key_exists("R\\App"));
  EXPECT_TRUE(store.key_exists("R\\App\\Persistance\\"));
  EXPECT_FALSE(store.key_exists("R\\Ap"));
  EXPECT_FALSE(store.key_exists("R\\App\\Persistance\\NavigationView\\X"));

  ASSERT_TRUE(store.remove_key("R\\App\\Persistance"));
  EXPECT_FALSE(store.key_exists("R\\App\\Persistance"));
  EXPECT_FALSE(store.key_exists("R\\App\\Persistance\\NavigationView"));
  EXPECT_EQ(store.read_string("R\\App\\Persistance-x", "v"), "1") << "a look-alike sibling stays";
  EXPECT_TRUE(store.remove_key("R\\Missing"));
  platform::INI_SETTINGS reread(folder_);
  EXPECT_FALSE(reread.key_exists("R\\App\\Persistance"));
  EXPECT_EQ(reread.read_string("R\\App\\Settings", "Flags"), "1");
}

TEST_F(IniSettings, AFailedWriteChangesNothing) {
  std::ofstream(folder_ + "/plain") << "x";
  platform::INI_SETTINGS store(folder_ + "/plain");
  EXPECT_FALSE(store.write_string("K", "v", "1"));
  EXPECT_EQ(store.read_string("K", "v"), std::nullopt);
  EXPECT_FALSE(store.key_exists("K"));

  // A write that fails part way keeps the old file whole and leaves no temporary file behind.
  platform::INI_SETTINGS kept(folder_);
  ASSERT_TRUE(kept.write_string("K", "v", "1"));
  const std::string before = read();
  {
    FILE_SIZE_LIMIT full_disk(before.size() + 100);
    EXPECT_FALSE(kept.write_string("K", "long", std::string(1000, 'x')));
  }
  EXPECT_EQ(read(), before);
  EXPECT_EQ(kept.read_string("K", "long"), std::nullopt);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"plain", platform::INI_SETTINGS::FILE_NAME}));

  platform::INI_SETTINGS memory;
  EXPECT_TRUE(memory.write_string("K", "v", "1"));
  EXPECT_EQ(memory.read_string("K", "v"), "1");
  EXPECT_EQ(memory.file_path(), "");
}
