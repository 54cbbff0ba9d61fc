#include "platform/ZPHSettingsText.h"

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QStringList>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

bool isHexDigit(char16_t ch)
{
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// A key or a section name: ASCII letters, digits, "_", "-" and "." as they
// are, "/" as "\", every other character as %XX (up to U+00FF) or %UXXXX
// (each UTF-16 unit).
void appendEscapedKey(const QString& key, QByteArray& out)
{
  for (const QChar c : key) {
    const char16_t ch = c.unicode();
    if (ch == '/') {
      out += '\\';
    } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
               ch == '-' || ch == '.') {
      out += char(ch);
    } else if (ch <= 0xFF) {
      out += '%';
      out += HexDigits[ch / 16];
      out += HexDigits[ch % 16];
    } else {
      out += "%U";
      for (int shift = 12; shift >= 0; shift -= 4) out += HexDigits[(ch >> shift) & 0xF];
    }
  }
}

// One value's text. Characters other than controls go out as UTF-8, but in
// the "@" forms that carry bytes (one character per byte), where every byte
// from 0x7F up is escaped. A digit after a numeric escape is escaped too, as
// the reader would take it as part of the number. The text is quoted when it
// holds a separator or starts or ends with a space.
void appendEscapedString(const QString& text, QByteArray& out)
{
  const bool carriesBytes = text.startsWith(QLatin1String("@ByteArray(")) ||
                            text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime("));
  const qsizetype start = out.size();
  bool needsQuotes = false;
  bool escapeNextIfDigit = false;
  QString plain;  // characters that go out as UTF-8, kept whole for surrogate pairs
  auto flushPlain = [&] {
    out += plain.toUtf8();
    plain.clear();
  };
  auto escape = [&](const char* sequence) {
    flushPlain();
    out += sequence;
  };
  for (const QChar c : text) {
    const char16_t ch = c.unicode();
    if (ch == ';' || ch == ',' || ch == '=')
      needsQuotes = true;
    if (escapeNextIfDigit && isHexDigit(ch)) {
      flushPlain();
      out += "\\x" + QByteArray::number(ch, 16);
      continue;
    }
    escapeNextIfDigit = false;
    switch (ch) {
      case '\0':
        escape("\\0");
        escapeNextIfDigit = true;
        break;
      case '\a':
        escape("\\a");
        break;
      case '\b':
        escape("\\b");
        break;
      case '\f':
        escape("\\f");
        break;
      case '\n':
        escape("\\n");
        break;
      case '\r':
        escape("\\r");
        break;
      case '\t':
        escape("\\t");
        break;
      case '\v':
        escape("\\v");
        break;
      case '"':
        escape("\\\"");
        break;
      case '\\':
        escape("\\\\");
        break;
      default:
        if (ch <= 0x1F || (ch >= 0x7F && carriesBytes)) {
          flushPlain();
          out += "\\x" + QByteArray::number(ch, 16);
          escapeNextIfDigit = true;
        } else if (carriesBytes) {
          out += char(ch);
        } else {
          plain += c;
        }
    }
  }
  flushPlain();
  if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
    out.insert(start, '"');
    out += '"';
  }
}

QString dataStreamForm(const QVariant& value)
{
  const bool dateTime = value.typeId() == QMetaType::QDateTime;
  QByteArray bytes;
  {
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
    stream << value;
  }
  return (dateTime ? QLatin1String("@DateTime(") : QLatin1String("@Variant(")) + QLatin1String(bytes) + u')';
}

QString valueText(const QVariant& value)
{
  switch (value.typeId()) {
    case QMetaType::UnknownType:
      return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
      return QLatin1String("@ByteArray(") + QLatin1String(value.toByteArray()) + u')';
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
      QString text = value.toString();
      if (text.contains(QChar::Null))
        return QLatin1String("@String(") + text + u')';
      if (text.startsWith(u'@'))
        text.prepend(u'@');
      return text;
    }
    case QMetaType::QRect: {
      const QRect r = value.toRect();
      return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
      const QSize s = value.toSize();
      return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
      const QPoint p = value.toPoint();
      return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    default:
      return dataStreamForm(value);
  }
}

// A list of other than one item is written as its items (an empty one as
// "@Invalid()", which reads back as no value, as from QSettings); a list of
// one item could not be told from a plain value, so it goes whole.
void appendValue(const QVariant& value, QByteArray& out)
{
  const int type = value.typeId();
  if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
    const QVariantList items = value.toList();
    if (items.isEmpty())
      out += "@Invalid()";
    for (qsizetype i = 0; i < items.size(); ++i) {
      if (i != 0)
        out += ", ";
      appendEscapedString(valueText(items.at(i)), out);
    }
    return;
  }
  appendEscapedString(valueText(value), out);
}

}  // namespace

QString ZPHSettingsText::normalizedKey(const QString& key) { return key.split(u'/', Qt::SkipEmptyParts).join(u'/'); }

QByteArray ZPHSettingsText::iniText(const QMap<QString, QVariant>& values)
{
  // Section by section, the keys outside any group ([General]) first.
  QMap<QString, QList<QMap<QString, QVariant>::const_iterator>> sections;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const qsizetype slash = it.key().indexOf(u'/');
    sections[slash < 0 ? QString() : it.key().left(slash)].append(it);
  }
  QByteArray text;
  for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
    if (!text.isEmpty())
      text += '\n';
    const QString& name = section.key();
    if (name.isEmpty()) {
      text += "[General]";
    } else if (name.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
      // [General] holds the keys outside any group; a group of that name
      // is marked.
      text += "[%" + name.toLatin1() + ']';
    } else {
      text += '[';
      appendEscapedKey(name, text);
      text += ']';
    }
    text += '\n';
    for (const auto& entry : section.value()) {
      appendEscapedKey(name.isEmpty() ? entry.key() : entry.key().mid(name.size() + 1), text);
      text += '=';
      appendValue(entry.value(), text);
      text += '\n';
    }
  }
  return text;
}
