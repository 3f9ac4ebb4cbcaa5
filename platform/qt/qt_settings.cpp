/*
 * Keeps the program's settings in an INI file through one QSettings object. Each access first
 * turns the key, and the value name if there is one, into a slash-separated path, escaping the
 * characters that would split a name. Writes and removals are synced at once, so the result they
 * return reflects the state after the file access.
 */
#include "platform/qt/qt_settings.h"

#include <QStringList>

namespace platform {

namespace {

// The percent sign is escaped too, so a name a/b (stored as a%2Fb) cannot collide with one that
// literally reads a%2Fb (stored as a%252Fb).
QString encoded_name(const std::string& name) {
  QString out;
  for (QChar c : QString::fromUtf8(name)) {
    if (c == u'%') out += "%25";
    else if (c == u'/') out += "%2F";
    else if (c == u'\\') out += "%5C";
    else out += c;
  }
  return out;
}

QString group_path(const std::string& key) {
  QStringList parts;
  const std::string k = normalized_settings_key(key);
  size_t start = 0;
  while (start < k.size()) {
    size_t end = k.find('\\', start);
    if (end == std::string::npos) end = k.size();
    parts << encoded_name(k.substr(start, end - start));
    start = end + 1;
  }
  return parts.join(u'/');
}

QString value_path(const std::string& key, const std::string& name) {
  const QString group = group_path(key);
  const QString value = encoded_name(stored_value_name(name));
  return group.isEmpty() ? value : group + u'/' + value;
}

}  // namespace

QT_SETTINGS::QT_SETTINGS(const QString& organization, const QString& application)
    : settings_(QSettings::IniFormat, QSettings::UserScope, organization, application) {
  // Only the user's own profile: values of the system-wide file must not show through.
  settings_.setFallbacksEnabled(false);
}

bool QT_SETTINGS::key_exists(const std::string& key) {
  const QString group = group_path(key);
  // The empty path is the root, which counts as present even when nothing is stored.
  if (group.isEmpty()) return true;
  settings_.beginGroup(group);
  const bool exists = !settings_.childKeys().isEmpty() || !settings_.childGroups().isEmpty();
  settings_.endGroup();
  return exists;
}

std::optional<std::string> QT_SETTINGS::read_string(const std::string& key, const std::string& name) {
  const QString path = value_path(key, name);
  // Tells a value that was never stored from one stored as an empty string.
  if (!settings_.contains(path)) return std::nullopt;
  const QVariant value = settings_.value(path);
  // A hand-edited value with unquoted commas comes back as a list.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(", ").toStdString();
  return value.toString().toStdString();
}

bool QT_SETTINGS::write_string(const std::string& key, const std::string& name, const std::string& value) {
  if (!settings_.isWritable()) return false;
  settings_.setValue(value_path(key, name), QString::fromUtf8(value));
  settings_.sync();
  return settings_.status() == QSettings::NoError;
}

bool QT_SETTINGS::remove_key(const std::string& key) {
  if (!settings_.isWritable()) return false;
  const QString group = group_path(key);
  // Removing the root empties the whole store; any other key goes together with its values and
  // subgroups.
  if (group.isEmpty()) settings_.clear();
  else settings_.remove(group);
  settings_.sync();
  return settings_.status() == QSettings::NoError;
}

}  // namespace platform
