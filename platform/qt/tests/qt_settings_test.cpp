#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "platform/qt/qt_settings.h"
#include "platform/qt/qt_shell.h"

namespace {

class URL_CATCHER : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void catch_url(const QUrl& url) { urls << url; }
};

}  // namespace

TEST(QtSettings, ValuesSurviveInTheUsersIniFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
  const std::string key = "HKEY_CURRENT_USER\\Software\\Quenterra\\Lumora Dudove\\Persistance";
  const std::pair<std::string, std::string> values[] = {
      {"", "default"},
      {"@", "at"},
      {"a/b", "slash"},
      {"a\\b", "backslash"},
      {"50%", "percent"},
      {"list", "a, b, c"},
      {"General", "g"},
      {"x", "C:\\jobs\\r.txt"},
      {"utf8",
       "Gr\xc3\xb6\xc3\x9f"
       "e"},
  };
  {
    platform::QT_SETTINGS store("Quenterra", "Lumora Dudove");
    EXPECT_EQ(store.file_name(), dir.path() + "/Quenterra/Lumora Dudove.ini");
    for (const auto& [name, value] : values) ASSERT_TRUE(store.write_string(key, name, value)) << name;
    ASSERT_TRUE(store.write_string(key + "\\NavigationView", "On", "1"));
    ASSERT_TRUE(store.write_string(key + "-x", "v", "1"));
  }
  platform::QT_SETTINGS store("Quenterra", "Lumora Dudove");
  for (const auto& [name, value] : values) EXPECT_EQ(store.read_string(key, name), value) << name;
  EXPECT_EQ(store.read_string(key, "missing"), std::nullopt);
  EXPECT_TRUE(store.key_exists("HKEY_CURRENT_USER\\Software\\Quenterra"));
  EXPECT_FALSE(store.key_exists("HKEY_CURRENT_USER\\Software\\Quent"));

  ASSERT_TRUE(store.remove_key(key));
  EXPECT_FALSE(store.key_exists(key + "\\NavigationView"));
  EXPECT_EQ(store.read_string(key, ""), std::nullopt);
  EXPECT_EQ(store.read_string(key + "-x", "v"), "1");
}

TEST(QtShell, OpensThePathAsOneFileUrl) {
  URL_CATCHER catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "catch_url");
  QDesktopServices::setUrlHandler("https", &catcher, "catch_url");
  platform::QT_SHELL shell;
  const std::string path = "/tmp/a b/\"q\" & $(rm -rf x);#1.txt";
  EXPECT_TRUE(shell.open(path));
  EXPECT_TRUE(shell.open("https://example.com/Updates?p=QQ%3D%3D"));
  EXPECT_TRUE(shell.open("relative name.txt"));
  EXPECT_FALSE(shell.open(""));
  EXPECT_FALSE(shell.open_with(path));
  QDesktopServices::unsetUrlHandler("file");
  QDesktopServices::unsetUrlHandler("https");

  ASSERT_EQ(catcher.urls.size(), 3);
  EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), path);
  EXPECT_EQ(catcher.urls[1].host(), "example.com");
  EXPECT_EQ(catcher.urls[2].toLocalFile(), QDir::current().absoluteFilePath("relative name.txt"));
}

#include "qt_settings_test.moc"
