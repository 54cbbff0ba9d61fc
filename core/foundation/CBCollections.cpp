/*
 * Helpers over QVariant lists and maps. Typed lookups by key turn strings and numbers into
 * booleans, integers, doubles or text, using leading-number parsing and clamping on overflow.
 * Other helpers do case-insensitive lookup, test whether a value is empty, and build an HTTP POST
 * argument string with percent encoding. Lists and maps are written to disk as JSON through
 * ZPHAtomicFile, one write at a time under a process-wide mutex, and read back as QVariant. The
 * "binary format" entry point writes compact JSON and the other writers write indented JSON.
 */
#include "foundation/CBCollections.h"

#include "platform/ZPHAtomicFile.h"
#include "platform/ZPHLog.h"

#include <QtCore/QAssociativeIterable>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QSequentialIterable>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <cmath>
#include <limits>
#include <optional>

namespace {

bool isNumber(const QVariant& value)
{
  // Bool and the char types count as numbers here, so integerValue, numberText and the JSON check
  // accept them too.
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

bool isFloatingPoint(const QVariant& value)
{
  return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool isList(const QVariant& value)
{
  return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

bool isMap(const QVariant& value)
{
  return value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash;
}

// The longest prefix of `text` (after leading white space) that reads as a
// decimal number: sign, digits, and for `allowFraction` a fraction and an
// exponent.
QString leadingNumber(const QString& text, bool allowFraction)
{
  // Examples: with `allowFraction`, "  -12.5e3px" gives "-12.5e3", "5." gives "5." and ".5" gives
  // ".5". Without it, the first gives "-12".
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text.at(i).isSpace()) ++i;
  const qsizetype start = i;
  if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
    ++i;
  const auto isDigit = [&](qsizetype at) {
    return at < n && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9');
  };
  bool digits = false;
  while (isDigit(i)) {
    ++i;
    digits = true;
  }
  if (allowFraction && i < n && text.at(i) == QLatin1Char('.')) {
    qsizetype j = i + 1;
    bool fractionDigits = false;
    while (isDigit(j)) {
      ++j;
      fractionDigits = true;
    }
    // A lone "." with no digit on either side is not a number, so it is not consumed.
    if (digits || fractionDigits) {
      i = j;
      digits = true;
    }
  }
  // A sign alone or no digit at all gives an empty string, which callers read as 0.
  if (!digits)
    return {};
  if (allowFraction && i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
    qsizetype j = i + 1;
    if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
      ++j;
    // An exponent is taken only when a digit follows it, so "3e+x" gives "3".
    if (isDigit(j)) {
      while (isDigit(j)) ++j;
      i = j;
    }
  }
  return text.mid(start, i - start);
}

qint64 integerFromDouble(double value)
{
  // Casting NaN or an out-of-range double to an integer is undefined in C++, so those cases are
  // handled before the cast.
  if (std::isnan(value))
    return 0;
  // 9223372036854775807.0 rounds to 2^63 as a double, so every value from 2^63 up clamps to the
  // largest qint64.
  if (value >= 9223372036854775807.0)
    return std::numeric_limits<qint64>::max();
  if (value <= -9223372036854775808.0)
    return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(value);
}

// A string's leading integer (0 when it has none; clamped on overflow).
qint64 leadingInteger(const QString& text)
{
  const QString number = leadingNumber(text, false);
  if (number.isEmpty())
    return 0;
  bool ok = false;
  // toLongLong fails only on overflow here, since leadingNumber already kept just a sign and
  // digits. For example, "99999999999999999999" clamps to the maximum and its negative to the
  // minimum.
  const qint64 value = number.toLongLong(&ok);
  if (ok)
    return value;
  return number.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

double leadingDouble(const QString& text)
{
  const QString number = leadingNumber(text, true);
  // The C locale keeps '.' as the decimal point whatever the user's locale is.
  return number.isEmpty() ? 0.0 : QLocale::c().toDouble(number);
}

// The integer value a number or a string answers; none for anything else.
std::optional<qint64> integerValue(const QVariant& value)
{
  // A string always gives a value, so "42abc" gives 42 and "abc" gives 0. Doubles truncate toward
  // zero, so 2.9 gives 2 and -2.9 gives -2.
  if (value.typeId() == QMetaType::QString)
    return leadingInteger(value.toString());
  if (isFloatingPoint(value))
    return integerFromDouble(value.toDouble());
  if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
    return static_cast<qint64>(value.toULongLong());
  if (isNumber(value))
    return value.toLongLong();
  return std::nullopt;
}

std::optional<double> doubleValue(const QVariant& value)
{
  // Strings take fraction and exponent here, so "1.5e2px" gives 150.
  if (value.typeId() == QMetaType::QString)
    return leadingDouble(value.toString());
  if (isNumber(value))
    return value.toDouble();
  return std::nullopt;
}

QString numberText(const QVariant& number)
{
  // Booleans become "1" and "0", not "true" and "false".
  if (number.typeId() == QMetaType::Bool)
    return number.toBool() ? QStringLiteral("1") : QStringLiteral("0");
  if (isFloatingPoint(number))
    return QString::number(number.toDouble(), 'g', QLocale::FloatingPointShortest);
  if (number.typeId() == QMetaType::ULongLong || number.typeId() == QMetaType::ULong)
    return QString::number(number.toULongLong());
  return QString::number(number.toLongLong());
}

template <typename Map>
bool boolForKey(const Map& dictionary, const QString& key)
{
  // A missing key is false, and "yes" and "true" match in any case. Anything else goes through
  // integerValue: "2" is true, "no" is false, and 0.5 truncates to 0 and so is false.
  const QVariant value = dictionary.value(key);
  if (!value.isValid())
    return false;
  if (value.typeId() == QMetaType::Bool)
    return value.toBool();
  if (value.typeId() == QMetaType::QString) {
    const QString lower = value.toString().toLower();
    if (lower == QLatin1String("yes") || lower == QLatin1String("true"))
      return true;
  }
  return integerValue(value).value_or(0) != 0;
}

template <typename Map>
QString stringForKey(const Map& dictionary, const QString& key)
{
  // Lists, maps and missing keys give an empty string.
  const QVariant value = dictionary.value(key);
  if (value.typeId() == QMetaType::QString)
    return value.toString();
  if (isNumber(value))
    return numberText(value);
  return {};
}

template <typename Map>
QVariant objectForCaseInsensitiveKey(const Map& dictionary, const QString& key)
{
  // The exact key wins. Otherwise the first case-insensitive match in iteration order wins: sorted
  // key order for a QVariantMap, no fixed order for a QVariantHash.
  const auto exact = dictionary.constFind(key);
  if (exact != dictionary.constEnd())
    return exact.value();
  const QString lower = key.toLower();
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
    if (it.key().toLower() == lower)
      return it.value();
  }
  return {};
}

// Only what JSON holds: strings, finite numbers, booleans, lists and maps.
bool isWritableAsJSON(const QVariant& value, int depth)
{
  // Nesting deeper than 256 levels is refused, which bounds the recursion.
  if (depth > 256)
    return false;
  if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool)
    return true;
  // JSON has no text for NaN or infinity.
  if (isNumber(value))
    return !isFloatingPoint(value) || std::isfinite(value.toDouble());
  if (value.typeId() == QMetaType::QStringList)
    return true;
  if (value.typeId() == QMetaType::QVariantList) {
    const QVariantList list = value.toList();
    for (const QVariant& element : list) {
      if (!isWritableAsJSON(element, depth + 1))
        return false;
    }
    return true;
  }
  if (value.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
      if (!isWritableAsJSON(it.value(), depth + 1))
        return false;
    }
    return true;
  }
  if (value.typeId() == QMetaType::QVariantHash) {
    const QVariantHash hash = value.toHash();
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) {
      if (!isWritableAsJSON(it.value(), depth + 1))
        return false;
    }
    return true;
  }
  // Any other type, such as a date, byte array or invalid value, makes the whole value unwritable.
  return false;
}

bool writeJSONFile(const QString& path, const QVariant& arrayOrDictionary, QJsonDocument::JsonFormat format)
{
  // Only a list or a map can be the top level of the document, and an empty path is refused.
  if (path.isEmpty() || !(isList(arrayOrDictionary) || isMap(arrayOrDictionary)))
    return false;
  if (!isWritableAsJSON(arrayOrDictionary, 0)) {
    qCWarning(zphCore) << "not writable as JSON:" << path;
    return false;
  }
  // A top-level QVariantHash goes through toMap() into a JSON object.
  const QJsonDocument document = isList(arrayOrDictionary)
                                     ? QJsonDocument(QJsonArray::fromVariantList(arrayOrDictionary.toList()))
                                     : QJsonDocument(QJsonObject::fromVariantMap(arrayOrDictionary.toMap()));
  const QByteArray bytes = document.toJson(format);

  // A function-local static, so one mutex serializes every JSON write in the process.
  static QMutex writeLock;
  QMutexLocker locker(&writeLock);
  QString reason;
  if (!ZPHAtomicFile::write(path, bytes, &reason)) {
    qCWarning(zphCore) << "cannot write" << path << ":" << reason;
    return false;
  }
  return true;
}

}  // namespace

bool CBIsEmpty(const QVariant& object)
{
  // Invalid and null variants are empty. Numbers and booleans fall through to false at the end, so
  // 0 and false are not empty.
  if (!object.isValid() || object.isNull())
    return true;
  switch (object.typeId()) {
    case QMetaType::QString:
      return object.toString().isEmpty();
    case QMetaType::QByteArray:
      return object.toByteArray().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
      return object.toList().isEmpty();
    case QMetaType::QVariantMap:
      return object.toMap().isEmpty();
    case QMetaType::QVariantHash:
      return object.toHash().isEmpty();
    default:
      break;
  }
  // Other container types are judged by their iterable size.
  if (object.canConvert<QSequentialIterable>())
    return object.value<QSequentialIterable>().size() == 0;
  if (object.canConvert<QAssociativeIterable>())
    return object.value<QAssociativeIterable>().size() == 0;
  return false;
}

bool CBWriteArrayOrDictionaryToFileUsingBinaryFormat(const QString& path, const QVariant& arrayOrDictionary)
{
  return writeJSONFile(path, arrayOrDictionary, QJsonDocument::Compact);
}

QVariant CBReadArrayOrDictionaryFromFile(const QString& path)
{
  // A missing, unreadable or unparsable file gives an invalid QVariant, and so does a document
  // that is neither an array nor an object.
  if (path.isEmpty())
    return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError) {
    qCWarning(zphCore) << "cannot read" << path << ":" << error.errorString();
    return {};
  }
  if (document.isArray())
    return document.array().toVariantList();
  if (document.isObject())
    return document.object().toVariantMap();
  return {};
}

bool cb_writeToFile(const QVariantList& array, const QString& path, bool useBinaryFormat)
{
  // The binary flag picks compact JSON, and otherwise the JSON is indented.
  if (useBinaryFormat)
    return CBWriteArrayOrDictionaryToFileUsingBinaryFormat(path, array);
  return writeJSONFile(path, array, QJsonDocument::Indented);
}

bool cb_writeToFile(const QVariantMap& dictionary, const QString& path, bool useBinaryFormat)
{
  if (useBinaryFormat)
    return CBWriteArrayOrDictionaryToFileUsingBinaryFormat(path, dictionary);
  return writeJSONFile(path, dictionary, QJsonDocument::Indented);
}

bool cb_boolForKey(const QVariantMap& dictionary, const QString& key) { return boolForKey(dictionary, key); }
bool cb_boolForKey(const QVariantHash& dictionary, const QString& key) { return boolForKey(dictionary, key); }

qint64 cb_integerForKey(const QVariantMap& dictionary, const QString& key)
{
  // A missing key, list or map gives nullopt and so 0.
  return integerValue(dictionary.value(key)).value_or(0);
}

qint64 cb_integerForKey(const QVariantHash& dictionary, const QString& key)
{
  return integerValue(dictionary.value(key)).value_or(0);
}

double cb_doubleForKey(const QVariantMap& dictionary, const QString& key)
{
  return doubleValue(dictionary.value(key)).value_or(0.0);
}

double cb_doubleForKey(const QVariantHash& dictionary, const QString& key)
{
  return doubleValue(dictionary.value(key)).value_or(0.0);
}

QString cb_stringForKey(const QVariantMap& dictionary, const QString& key) { return stringForKey(dictionary, key); }
QString cb_stringForKey(const QVariantHash& dictionary, const QString& key) { return stringForKey(dictionary, key); }

QVariant cb_objectForCaseInsensitiveKey(const QVariantMap& dictionary, const QString& key)
{
  return objectForCaseInsensitiveKey(dictionary, key);
}

QVariant cb_objectForCaseInsensitiveKey(const QVariantHash& dictionary, const QString& key)
{
  return objectForCaseInsensitiveKey(dictionary, key);
}

void cb_addHTTPPostArgValue(const QVariant& value, const QString& key, int* index, QString& string)
{
  // `index` counts the arguments written so far, and "&" goes before each one but the first. With
  // a null index no separator is written.
  if (index != nullptr) {
    if (*index > 0)
      string += QLatin1Char('&');
    ++*index;
  }
  // Values that are neither strings nor numbers use QVariant::toString(), so an invalid value
  // gives an empty text.
  const QString text = value.typeId() == QMetaType::QString ? value.toString()
                       : isNumber(value)                    ? numberText(value)
                                                            : value.toString();
  string += key;
  string += QLatin1Char('=');
  // Unreserved characters and also ! ' ( ) * stay as they are, while a space becomes %20. The key
  // is appended without encoding.
  string += QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!'()*")));
}

void cb_addHTTPPostArgsArray(const QVariantList& array, const QString& key, int* index, QString& string)
{
  for (const QVariant& value : array) cb_addHTTPPostArgValue(value, key, index, string);
}

QString cb_httpPostArgsString(const QVariantMap& dictionary)
{
  QString string(QLatin1String(""));
  int index = 0;
  // One shared index puts "&" between all the pairs, and a list repeats its key. For example,
  // {"a":[1,2],"b":"x y"} gives "a=1&a=2&b=x%20y", in the map's key order.
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
    if (isList(it.value()))
      cb_addHTTPPostArgsArray(it.value().toList(), it.key(), &index, string);
    else
      cb_addHTTPPostArgValue(it.value(), it.key(), &index, string);
  }
  return string;
}

void cb_safeSetObject(QVariantMap& dictionary, const QVariant& object, const QString& key)
{
  // Invalid values and null keys are skipped, but an empty non-null key is still inserted.
  if (object.isValid() && !key.isNull())
    dictionary.insert(key, object);
}

void cb_setInteger(QVariantMap& dictionary, qint64 value, const QString& key) { dictionary.insert(key, value); }

void cb_setBool(QVariantMap& dictionary, bool value, const QString& key) { dictionary.insert(key, value); }

QVariant numberIncremented(const QVariant& number)
{
  const qint64 value = integerValue(number).value_or(0);
  // The result saturates at the qint64 maximum. Any value without an integer reading counts as 0,
  // so an invalid value gives 1 and "7" gives 8.
  return QVariant::fromValue<qint64>(value == std::numeric_limits<qint64>::max() ? value : value + 1);
}

void cb_invalidateIfValid(QTimer* timer)
{
  // A null timer is ignored, and only an active timer is stopped.
  if (timer != nullptr && timer->isActive())
    timer->stop();
}
