#include "platform/qt/qt_shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace platform {

bool QT_SHELL::open(const std::string& path) {
  const QString text = QString::fromUtf8(path);
  if (text.isEmpty()) return false;
  // Only web and mail addresses are taken as addresses; everything else names a local file.
  static const QRegularExpression address("^(https?|mailto):", QRegularExpression::CaseInsensitiveOption);
  const QUrl url = address.match(text).hasMatch() ? QUrl(text, QUrl::StrictMode)
                                                  : QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
  return url.isValid() && QDesktopServices::openUrl(url);
}

bool QT_SHELL::open_with(const std::string&) { return false; }

}  // namespace platform
