#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariant>

// The text of a settings file in the INI form that QSettings reads (its
// native form on Linux), so that a file written here reads back through
// QSettings as the values given. Keys are QSettings keys: "a" lies in
// [General], "group/sub/key" in [group] as "sub\key". Values are written
// as QSettings writes them: strings, numbers and booleans as text, string
// lists as comma-separated items, byte arrays, rectangles, sizes and points
// in their "@" forms, and any other type as QDataStream bytes in "@Variant"
// ("@DateTime" for a date and time).
namespace ZPHSettingsText {

QByteArray iniText(const QMap<QString, QVariant>& values);

// The key as QSettings stores it: no leading, trailing or doubled "/".
QString normalizedKey(const QString& key);

}  // namespace ZPHSettingsText
