#pragma once
// File names and filters between the system, which keeps paths as bytes and filters as
// build_filter_string makes them, and Qt's file dialogs.

#include <QString>
#include <QStringList>

#include <string>

// "Gerber Files (*.gbr;*.ger)|*.gbr;*.ger|...||" -> {"Gerber Files (*.gbr *.ger)", ...}.
QStringList qt_name_filters(const std::string& filter);

std::string path_of(const QString& path);
QString qpath(const std::string& path);
