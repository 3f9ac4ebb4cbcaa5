#pragma once
// Qt settings store: QSettings in INI format, per user (by default ~/.config/<organization>/<application>.ini).
// Each key becomes a QSettings group path and each value a key below it; '/', '\\' and '%' inside a
// key's section names or a value's name are written as %2F, %5C and %25 so that they stay one name.

#include <QSettings>
#include <QString>

#include "platform/settings_store.h"

namespace platform {

class QT_SETTINGS : public SETTINGS_STORE {
 public:
  QT_SETTINGS(const QString& organization, const QString& application);

  bool key_exists(const std::string& key) override;
  std::optional<std::string> read_string(const std::string& key, const std::string& name) override;
  bool write_string(const std::string& key, const std::string& name, const std::string& value) override;
  bool remove_key(const std::string& key) override;

  QString file_name() const { return settings_.fileName(); }

 private:
  QSettings settings_;
};

}  // namespace platform
