#include <gtest/gtest.h>

#include <string>

#include "platform/headless/ini_settings.h"
#include "platform/settings_store.h"
#include "utility/registry.h"
#include "utility/testing/test_files.h"

namespace {

// Installs a store for one test and puts the default back.
class STORE_SCOPE {
 public:
  explicit STORE_SCOPE(platform::SETTINGS_STORE* store) : old_(platform::set_settings_store(store)) {}
  ~STORE_SCOPE() { platform::set_settings_store(old_); }

 private:
  platform::SETTINGS_STORE* old_;
};

const std::string app_settings = std::string(APP_REGISTRY_KEY) + "\\Settings";

}  // namespace

TEST(Registry, ValuesSurviveInTheIniFileUnderTheSystemsKeyNames) {
  TEST_FOLDER root;
  {
    platform::INI_SETTINGS store(root.path());
    STORE_SCOPE scope(&store);
    EXPECT_FALSE(registry_key_exists(REG_ROOT::CURRENT_USER, APP_REGISTRY_KEY));
    EXPECT_TRUE(registry_write_string(REG_ROOT::CURRENT_USER, app_settings.c_str(), "ReportFile", "/jobs/r.txt"));
    EXPECT_TRUE(CRegistry(REG_ROOT::CLASSES_ROOT).write_string("Quenterra.Quotefile", nullptr, "Quenterra Quote File"));
  }
  const std::string text = read_test_file(root / platform::INI_SETTINGS::FILE_NAME);
  EXPECT_NE(
      text.find("[HKEY_CURRENT_USER\\Software\\Quenterra\\Lumora Dudove\\Settings]\r\nReportFile=/jobs/r.txt\r\n"),
      std::string::npos)
      << text;

  platform::INI_SETTINGS reread(root.path());
  STORE_SCOPE scope(&reread);
  std::string out;
  EXPECT_EQ(registry_read_string(out, REG_ROOT::CURRENT_USER, app_settings.c_str(), "ReportFile"), "/jobs/r.txt");
  EXPECT_EQ(registry_read_string(out, REG_ROOT::CLASSES_ROOT, "Quenterra.Quotefile", nullptr), "Quenterra Quote File");
  EXPECT_EQ(registry_read_string(out, REG_ROOT::CURRENT_USER, "Quenterra.Quotefile", nullptr), "") << "roots are apart";
  EXPECT_TRUE(registry_key_exists(REG_ROOT::CURRENT_USER, APP_REGISTRY_KEY)) << "a key with a subkey exists";
  EXPECT_TRUE(registry_key_exists(REG_ROOT::CURRENT_USER, "Software\\Quenterra\\"));
  EXPECT_FALSE(registry_key_exists(REG_ROOT::CURRENT_USER, "Software\\Quent"));
  EXPECT_FALSE(registry_key_exists(REG_ROOT::CURRENT_USER, (std::string(APP_REGISTRY_KEY) + "\\1.0").c_str()));
}

TEST(Registry, MissingAndOverlongValuesReadEmpty) {
  std::string out = "old";
  EXPECT_EQ(registry_read_string(out, REG_ROOT::CURRENT_USER, "No\\Such\\Key", "x"), "");
  const std::string fits(REGISTRY_READ_BUFFER - 1, 'a');
  const std::string too_long(REGISTRY_READ_BUFFER, 'a');
  ASSERT_TRUE(registry_write_string(REG_ROOT::CURRENT_USER, app_settings.c_str(), "fits", fits.c_str()));
  ASSERT_TRUE(registry_write_string(REG_ROOT::CURRENT_USER, app_settings.c_str(), "long", too_long.c_str()));
  EXPECT_EQ(registry_read_string(out, REG_ROOT::CURRENT_USER, app_settings.c_str(), "fits"), fits);
  EXPECT_EQ(registry_read_string(out, REG_ROOT::CURRENT_USER, app_settings.c_str(), "long"), "");
  EXPECT_EQ(registry_read_string(out, REG_ROOT::CURRENT_USER, app_settings.c_str(), "missing"), "");
}

TEST(Registry, AStoreThatCannotBeWrittenRefuses) {
  TEST_FOLDER root;
  write_test_file(root / "file", "");
  platform::INI_SETTINGS store(root / "file");
  STORE_SCOPE scope(&store);
  EXPECT_FALSE(registry_write_string(REG_ROOT::CURRENT_USER, app_settings.c_str(), "x", "1"));
  std::string out;
  EXPECT_EQ(registry_read_string(out, REG_ROOT::CURRENT_USER, app_settings.c_str(), "x"), "");
  EXPECT_FALSE(registry_key_exists(REG_ROOT::CURRENT_USER, app_settings.c_str()));
}
