// The settings file: written by ZPHUserDefaults in the form QSettings reads,
// so that existing files, hand-edited ones and the tests that read them with
// QSettings see the same values; and a write the disk does not take leaves
// the file as it was until a later write can store the values.

#include "platform/ZPHUserDefaults.h"
#include "support/ZPHTestSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRect>
#include <QtCore/QSettings>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct Setting {
  const char* key;
  QVariant value;
};

QList<Setting> settingsOfEveryKind()
{
  QByteArray everyByte;
  for (int i = 0; i < 256; ++i) everyByte += char(i);
  const QString controls = QString::fromUtf8(
      "tab\there\nline\rreturn\x01"
      "12\x1f"
      "a\x7f"
      "end\a\b\f\v");
  return {
      {"plain", QStringLiteral("text")},
      {"at", QStringLiteral("@home")},
      {"atAt", QStringLiteral("@@twice")},
      {"atForm", QStringLiteral("@Invalid()")},
      {"atByteArrayForm", QStringLiteral("@ByteArray(x)")},
      {"separators", QStringLiteral("a;b,c=d")},
      {"quotes", QStringLiteral("say \"hi\" and \"")},
      {"backslashes", QStringLiteral("C:\\folder\\ and \\\\ \\x41 \\n")},
      {"spaces", QStringLiteral("  lead and trail  ")},
      {"oneSpace", QStringLiteral(" ")},
      {"nonASCII", QStringLiteral("Grüße, 日本語, émoji 😀 and é")},
      {"controls", controls},
      {"nul", QString::fromUtf8("a\0"
                                "12b",
                                5)},
      {"empty", QString("")},
      {"comment", QStringLiteral("#not ;a comment")},
      {"section", QStringLiteral("[Section]")},
      {"list0", QStringList{}},
      {"list1", QStringList{QStringLiteral("only")}},
      {"listMany", QStringList{"a", "b,c", "@d", " e ", "", "f;g", "h\"i"}},
      {"int", 42},
      {"negative", -7},
      {"longLong", qint64(1) << 40},
      {"unsigned", 4000000000U},
      {"double", 0.1},
      {"bigDouble", 1e300},
      {"float", 1.5F},
      {"true", true},
      {"false", false},
      {"bytes", everyByte},
      {"emptyBytes", QByteArray("")},
      {"dateTimeUTC", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC)},
      {"dateTimeLocal", QDateTime(QDate(1999, 12, 31), QTime(1, 2, 3))},
      {"map", QVariantMap{{"k", 1},
                          {"s", "v,w"},
                          {"list", QVariantList{1, "two"}},
                          {"inner", QVariantMap{{"deep", QStringList{"x", "y"}}}}}},
      {"variantList", QVariantList{1, "two", 3.5, true, QStringList{"x", "y"}, QVariantList{}}},
      {"variantList1", QVariantList{3}},
      {"variantList0", QVariantList{}},
      {"rect", QRect(1, -2, 30, 40)},
      {"size", QSize(640, 480)},
      {"point", QPoint(-5, 6)},
      {"url", QUrl(QStringLiteral("https://example.com/ä?q=1"))},
      {"General", QStringLiteral("a key of the general section")},
      {"General/inside", QStringLiteral("a key of a group named General")},
      {"%General/x", 1},
      {"group/key", QStringLiteral("grouped")},
      {"group/sub/key", QStringLiteral("deeper")},
      {"parent", QStringLiteral("value of a group's name")},
      {"parent/child", QStringLiteral("child")},
      {"odd key=;#[]%\\é日本😀", QStringLiteral("odd")},
      {" spaced key ", QStringLiteral("spaced")},
      {"odd group ä/odd key ö", QStringLiteral("odd group")},
  };
}

// What QSettings reads from the file, read through a copy at a path it has
// never seen: it keeps what it read and wrote by path, and a file rewritten
// within the same millisecond with the same size would not be read again.
QMap<QString, QVariant> readWithQSettings(const QString& file)
{
  static int copies = 0;
  const QString copy = QStringLiteral("%1.read%2").arg(file).arg(++copies);
  EXPECT_TRUE(QFile::copy(file, copy));
  QSettings settings(copy, QSettings::IniFormat);
  EXPECT_EQ(settings.status(), QSettings::NoError);
  QMap<QString, QVariant> values;
  const QStringList keys = settings.allKeys();
  for (const QString& key : keys) values.insert(key, settings.value(key));
  return values;
}

void expectSameValues(const QMap<QString, QVariant>& actual, const QMap<QString, QVariant>& expected)
{
  EXPECT_EQ(actual.keys(), expected.keys());
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    const QVariant value = actual.value(it.key());
    EXPECT_EQ(value.typeId(), it.value().typeId()) << it.key().toStdString();
    EXPECT_EQ(value, it.value()) << it.key().toStdString() << ": " << value.toString().toStdString() << " and "
                                 << it.value().toString().toStdString();
  }
}

}  // namespace

// Every kind of value and key written here reads back through QSettings as
// what QSettings reads from the file it writes itself; strings and keys
// come back as they were given.
TEST(SettingsFile, ReadsBackThroughQSettingsAsAFileQSettingsWrote)
{
  ZPHTestTempDir dir;
  const QString ours = dir.filePath(QStringLiteral("ours.conf"));
  const QString theirs = dir.filePath(QStringLiteral("theirs.conf"));
  {
    ZPHUserDefaults defaults(ours);
    QSettings settings(theirs, QSettings::IniFormat);
    for (const Setting& setting : settingsOfEveryKind()) {
      defaults.setObject(QString::fromUtf8(setting.key), setting.value);
      settings.setValue(QString::fromUtf8(setting.key), setting.value);
    }
    ASSERT_TRUE(defaults.synchronize());
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError);
  }
  const QMap<QString, QVariant> read = readWithQSettings(ours);
  expectSameValues(read, readWithQSettings(theirs));
  for (const Setting& setting : settingsOfEveryKind()) {
    if (setting.value.typeId() == QMetaType::QString || setting.value.typeId() == QMetaType::QByteArray ||
        setting.value.typeId() == QMetaType::QVariantMap || setting.value.typeId() == QMetaType::QDateTime)
      EXPECT_EQ(read.value(QString::fromUtf8(setting.key)), setting.value) << setting.key;
  }
  // And so does ZPHUserDefaults itself at the next start.
  ZPHUserDefaults reopened(ours);
  for (auto it = read.cbegin(); it != read.cend(); ++it)
    EXPECT_EQ(reopened.objectForKey(it.key()), it.value()) << it.key().toStdString();
}

// A file QSettings wrote (an existing user's, or one edited by hand in its
// form) keeps every value it held when a change is written here.
TEST(SettingsFile, AFileQSettingsWroteKeepsItsValuesThroughAChange)
{
  ZPHTestTempDir dir;
  const QString path = dir.filePath(QStringLiteral("Zephlin.conf"));
  {
    QSettings settings(path, QSettings::IniFormat);
    for (const Setting& setting : settingsOfEveryKind())
      settings.setValue(QString::fromUtf8(setting.key), setting.value);
  }
  QMap<QString, QVariant> expected = readWithQSettings(path);
  {
    ZPHUserDefaults defaults(path);
    defaults.setString(QStringLiteral("changed"), QStringLiteral("yes"));
    ASSERT_TRUE(defaults.synchronize());
  }
  expected.insert(QStringLiteral("changed"), QStringLiteral("yes"));
  expectSameValues(readWithQSettings(path), expected);
}

// A removal takes the key's group with it, as in QSettings; keys are
// QSettings keys, doubled and outer slashes aside; a group named "general"
// in any case keeps its case.
TEST(SettingsFile, KeysAreQSettingsKeys)
{
  ZPHTestTempDir dir;
  const QString path = dir.filePath(QStringLiteral("Zephlin.conf"));
  ZPHUserDefaults defaults(path);
  defaults.setString(QStringLiteral("/a//b/"), QStringLiteral("1"));
  defaults.setString(QStringLiteral("a"), QStringLiteral("2"));
  defaults.setString(QStringLiteral("ab"), QStringLiteral("3"));
  defaults.setString(QStringLiteral("general/lower"), QStringLiteral("4"));
  EXPECT_EQ(defaults.stringForKey(QStringLiteral("a/b")), QStringLiteral("1"));
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(readWithQSettings(path).keys(), (QStringList{"a", "a/b", "ab", "general/lower"}));
  defaults.removeObject(QStringLiteral("a"));
  EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("a/b")));
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(readWithQSettings(path).keys(), (QStringList{"ab", "general/lower"}));
}

namespace {

constexpr char SmallDiskVariable[] = "ZPH_SETTINGS_SMALL_DISK";

// Stores `value` under "value" and writes the file at once; answers whether
// the write went through.
bool writeSetting(ZPHUserDefaults& defaults, const QString& value)
{
  defaults.setString(QStringLiteral("value"), value);
  return defaults.synchronize();
}

}  // namespace

// Runs on a small disk of its own, started by the test below.
TEST(SettingsFileOnASmallDisk, ChildWritesOnAFullDisk)
{
  const QString disk = qEnvironmentVariable(SmallDiskVariable);
  if (disk.isEmpty())
    GTEST_SKIP() << "runs only as the child of SettingsFile.AWriteOnAFullDiskKeepsTheFileAndTheNextStoresTheValues";
  const QString path = QDir(disk).filePath(QStringLiteral("Fernhollow/Zephlin.conf"));
  ZPHUserDefaults defaults(path);
  defaults.setString(QStringLiteral("FirstRunDate"), QStringLiteral("kept"));
  ASSERT_TRUE(writeSetting(defaults, QStringLiteral("old")));
  const QByteArray old = ZPHTestReadFile(path);
  ASSERT_FALSE(old.isEmpty());

  // Full to the last byte: small writes and one larger than a page.
  ASSERT_EQ(ZPHTestFillDisk(disk), 0);
  ZPHTestLogCapture log;
  EXPECT_FALSE(writeSetting(defaults, QStringLiteral("new")));
  EXPECT_FALSE(writeSetting(defaults, QString(100000, u'n')));
  EXPECT_EQ(ZPHTestReadFile(path), old);
  EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"Zephlin.conf"});
  // Told once, with the reason, for a run of failed writes.
  const QStringList told = log.linesContaining(QStringLiteral("cannot write the settings"));
  EXPECT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
  EXPECT_TRUE(told.value(0).contains(QLatin1String("No space left on device"))) << told.value(0).toStdString();

  // Room again: the next write stores what the failed ones could not.
  ASSERT_TRUE(QFile::remove(QDir(disk).filePath(QStringLiteral("filler"))));
  defaults.setString(QStringLiteral("other"), QStringLiteral("later"));
  ASSERT_TRUE(defaults.synchronize());
  QSettings read(path, QSettings::IniFormat);
  EXPECT_EQ(read.value(QStringLiteral("value")).toString(), QString(100000, u'n'));
  EXPECT_EQ(read.value(QStringLiteral("other")).toString(), QStringLiteral("later"));
  EXPECT_EQ(read.value(QStringLiteral("FirstRunDate")).toString(), QStringLiteral("kept"));
  std::fputs("kept the settings on a full disk\n", stdout);
}

TEST(SettingsFile, AWriteOnAFullDiskKeepsTheFileAndTheNextStoresTheValues)
{
  const ZPHTestSmallDiskRun child =
      ZPHTestRunOnASmallDisk(SmallDiskVariable, QStringLiteral("SettingsFileOnASmallDisk.ChildWritesOnAFullDisk"), 1);
  if (!child.ran)
    GTEST_SKIP() << "no mount namespace with a tmpfs here: " << child.output.toStdString();
  EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
  EXPECT_TRUE(child.output.contains("kept the settings on a full disk")) << child.output.toStdString();
}

// The same when the file may not grow (a quota, a size limit): no byte of
// the file changes until the values fit.
TEST(SettingsFile, AWriteOverTheFileSizeLimitKeepsTheFile)
{
  ZPHTestTempDir dir;
  const QString path = dir.filePath(QStringLiteral("Zephlin.conf"));
  ZPHUserDefaults defaults(path);
  ASSERT_TRUE(writeSetting(defaults, QStringLiteral("old")));
  const QByteArray old = ZPHTestReadFile(path);
  {
    ZPHTestFileSizeLimit limit(old.size() + 10);
    ASSERT_TRUE(limit.applied());
    EXPECT_FALSE(writeSetting(defaults, QString(100, u'n')));
    EXPECT_EQ(ZPHTestReadFile(path), old);
  }
  defaults.setString(QStringLiteral("other"), QStringLiteral("later"));
  ASSERT_TRUE(defaults.synchronize());
  QSettings read(path, QSettings::IniFormat);
  EXPECT_EQ(read.value(QStringLiteral("value")).toString(), QString(100, u'n'));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Zephlin.conf"});
}
