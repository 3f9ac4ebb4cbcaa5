/*
 * Converts paths and filter strings between the program's byte strings and the Qt types its file
 * dialogs use.
 */
#include "platform/qt/qt_file_names.h"

#include <QFile>

std::string path_of(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString qpath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QStringList qt_name_filters(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split(u'|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    const QString& patterns = parts[i + 1];
    // The closing || splits into empty parts, and the first empty description ends the list.
    if (description.isEmpty()) break;
    QString spaced = patterns;
    spaced.replace(u';', u' ');
    // Qt reads the patterns from the parentheses at the end, separated by blanks.
    const QString shown = "(" + patterns + ")";
    // Without this the pattern list would appear twice in the entry.
    if (description.endsWith(shown)) description.chop(shown.size());
    out << description.trimmed() + " (" + spaced + ")";
  }
  return out;
}
