#include "SubscriptionsStoreFixture.h"

#include "feeds/parsers/CBParsedNewsItem.h"
#include "feeds/refresh/ZPHCoreDataArticleSaverOperation.h"
#include "feeds/refresh/ZPHRefreshFeedOperation.h"
#include "store/entities/ArticleMetadata.h"
#include "store/entities/CBDataArticle.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHObjectGraphErrors.h"
#include "store/graph/ZPHPersistentStore.h"
#include "subscriptions/ZPHImportPostProcessor.h"
#include "subscriptions/ZPHZephlin3LocalFeedImporter.h"

#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>

#include <plist/plist.h>

#include <memory>

namespace {

QByteArray xmlPlist(const QByteArray& body)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">" +
         body + "</plist>\n";
}

QByteArray binaryPlist(const QByteArray& xml)
{
  plist_t root = nullptr;
  plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
  EXPECT_NE(root, nullptr);
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  const QByteArray data(bytes, qsizetype(length));
  plist_to_bin_free(bytes);
  plist_free(root);
  return data;
}

QByteArray feedEntry(const QByteArray& name, const QByteArray& rss, const QByteArray& extra = {})
{
  return "<dict><key>name</key><string>" + name + "</string><key>rss</key><string>" + rss + "</string>" + extra +
         "</dict>";
}

const QByteArray Subscriptions =
    "<array>"
    "<dict><key>isContainer</key><true/><key>name</key><string>Tech</string><key>childrenArray</key><array>" +
    feedEntry("Alpha", "http://alpha.test/feed") + feedEntry("", "http://noname.test/") + feedEntry("No address", "") +
    feedEntry("Smart", "http://smart.test/", "<key>isSmartFeed</key><true/>") +
    feedEntry("Script", "http://script.test/", "<key>isScript</key><true/>") + feedEntry("File", "file:///etc/passwd") +
    feedEntry("Scheme", "javascript:alert(1)") + feedEntry("Feedy", "feed://feedy.test/rss") +
    "<string>not a dictionary</string>"
    "</array></dict>"
    "<dict><key>isContainer</key><true/><key>name</key><string></string><key>childrenArray</key><array>" +
    feedEntry("Lost", "http://lost.test/") + "</array></dict>" +
    feedEntry("Known elsewhere", "http://known.test/feed") + feedEntry("Alpha again", "HTTP://alpha.test/feed") +
    feedEntry("Top", "http://top.test/") + "</array>";

QByteArray newsItem(const QByteArray& fields) { return "<dict>" + fields + "</dict>"; }

const QByteArray AlphaArticles =
    "<dict><key>newsItems</key><array>" +
    newsItem(
        "<key>title</key><string>One</string><key>permalink</key><string>http://alpha.test/1</string>"
        "<key>guid</key><string>g1</string><key>datePublished</key><date>2020-01-02T10:00:00Z</date>"
        "<key>content</key><string>&lt;p&gt;First&lt;/p&gt;</string><key>flag</key><true/>") +
    newsItem(
        "<key>title</key><string>Two</string><key>link</key><string>http://alpha.test/2</string>"
        "<key>datePublished</key><date>2020-01-01T10:00:00Z</date><key>authorName</key><string>Ann</string>") +
    newsItem(
        "<key>title</key><string>Three</string><key>guid</key><string>g3</string>"
        "<key>datePublished</key><date>2020-01-03T10:00:00Z</date>") +
    newsItem("<key>title</key><string>No key</string>") + "<string>not an item</string></array></dict>";

// A binary property list written byte by byte: the objects as encoded (their
// references to other objects, by index, `referenceSize` bytes each, already
// in them), the first one the top one.
QByteArray handMadeBinaryPlist(const QList<QByteArray>& objects, int referenceSize)
{
  const auto bigEndian = [](quint64 value, int width) {
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[i] = char(value & 0xFF);
    return bytes;
  };
  QByteArray data = "bplist00";
  QList<quint64> offsets;
  for (const QByteArray& object : objects) {
    offsets.append(quint64(data.size()));
    data += object;
  }
  const quint64 table = quint64(data.size());
  for (const quint64 offset : offsets) data += bigEndian(offset, 4);
  data += QByteArray(6, '\0') + char(4) + char(referenceSize);
  data += bigEndian(quint64(objects.size()), 8) + bigEndian(0, 8) + bigEndian(table, 8);
  return data;
}

// An object's marker of `type` and `count` (fewer than 65,536).
QByteArray handMadeMarker(int type, int count)
{
  if (count < 15)
    return QByteArray(1, char(type << 4 | count));
  return QByteArray(1, char(type << 4 | 0xF)) + char(0x11) + char(count >> 8) + char(count & 0xFF);
}

// An array of the objects with those indexes.
QByteArray handMadeArray(const QList<quint64>& references, int referenceSize)
{
  QByteArray array = handMadeMarker(0xA, int(references.size()));
  for (const quint64 reference : references)
    array += QByteArray::fromHex(QByteArray::number(reference, 16).rightJustified(referenceSize * 2, '0'));
  return array;
}

// An array holding the string after it `count` times: `length` bytes each
// time it is parsed.
QByteArray sharedString(int count, int length)
{
  return handMadeBinaryPlist(
      {handMadeArray(QList<quint64>(count, 1), 1), handMadeMarker(0x5, length) + QByteArray(length, 'x')}, 1);
}

// An array holding `outer` times an array that holds `inner` times one
// boolean: `outer` times `inner` nodes once parsed, from a file of about
// `outer` + `inner` bytes.
QByteArray sharedBooleans(int outer, int inner)
{
  return handMadeBinaryPlist(
      {handMadeArray(QList<quint64>(outer, 1), 1), handMadeArray(QList<quint64>(inner, 2), 1), QByteArray("\x09", 1)},
      1);
}

// `stages` chains of `length` arrays, each held by the top array in turn:
// the first one's last array holds a string, every later one's last array
// holds the first array of the chain before. No chain is walked deeper than
// `length` + 1 arrays (the top one's included), but as parsed they nest
// `length` times `stages` deep, and the top one.
QByteArray sharedChains(int stages, int length)
{
  const auto first = [length](int stage) { return quint64(1 + stage * length); };
  QList<quint64> heads;
  for (int stage = 0; stage < stages; ++stage) heads.append(first(stage));
  QList<QByteArray> objects{handMadeArray(heads, 2)};
  for (int stage = 0; stage < stages; ++stage) {
    for (int i = 0; i + 1 < length; ++i) objects.append(handMadeArray({first(stage) + quint64(i) + 1}, 2));
    objects.append(handMadeArray({stage == 0 ? first(stages) : first(stage - 1)}, 2));
  }
  objects.append(QByteArray("\x51x", 2));
  return handMadeBinaryPlist(objects, 2);
}

// Parsed on a thread of a small stack: nesting thousands deep in the parser
// would overflow it.
QVariant propertyListOnASmallStack(const QByteArray& data, ZPHError* error)
{
  QVariant value;
  std::unique_ptr<QThread> thread(
      QThread::create([&] { value = ZPHZephlin3LocalFeedImporter::propertyListFromData(data, error); }));
  thread->setStackSize(256 * 1024);
  thread->start();
  thread->wait();
  return value;
}

// `count` arrays, each holding the next; the last one holds a string.
QByteArray nestedArrays(int count)
{
  QList<QByteArray> objects;
  for (int i = 0; i < count; ++i) objects.append(handMadeArray({quint64(i + 1)}, 4));
  objects.append(QByteArray("\x51x", 2));
  return handMadeBinaryPlist(objects, 4);
}

class PreviousVersionImport : public SubscriptionsStoreFixture, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override
  {
    SubscriptionsStoreFixture::SetUp();
    oldFolder = dir.filePath(QStringLiteral("old/Zephlin"));
    QDir().mkpath(oldFolder + QStringLiteral("/Feeds.noindex"));
    ZPHZephlin3LocalFeedImporter::setPreviousVersionDataFolder(oldFolder);
  }
  void TearDown() override
  {
    ZPHImportPostProcessor::sharedImportPostProcessor()->removeAllRequests();
    ZPHZephlin3LocalFeedImporter::setPreviousVersionDataFolder(QString());
    SubscriptionsStoreFixture::TearDown();
  }

  void writeOld(const QString& name, const QByteArray& body)
  {
    const QByteArray xml = xmlPlist(body);
    QFile file(QDir(oldFolder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam() ? binaryPlist(xml) : xml);
  }

  QList<CBDataArticle*> articlesOf(const QString& url)
  {
    return CBDataArticle::articlesForFeedWithURL(QUrl(url), mainContext());
  }

  QString oldFolder;
};

}  // namespace

TEST_P(PreviousVersionImport, FoldersFeedsAndArticlesComeOverAndBadEntriesAreSkipped)
{
  addFeed(QStringLiteral("http://known.test/feed"), nullptr, QStringLiteral("Known"));
  writeOld(QStringLiteral("Subscriptions.plist"), Subscriptions);
  writeOld(QStringLiteral("Feeds.noindex/alpha_test_feed"), AlphaArticles);
  auto importer = std::make_shared<ZPHZephlin3LocalFeedImporter>();
  ASSERT_TRUE(importer->importIsCurrentlyPossible());

  const ImportOutcome outcome = runImport(importer);
  ASSERT_TRUE(outcome.error.isNull()) << outcome.error.toString().toStdString();
  EXPECT_EQ(outcome.imported.size(), 3);
  ASSERT_EQ(outcome.duplicates.size(), 1);
  EXPECT_EQ(outcome.duplicates.first()->nameForDisplay(), "Known");
  EXPECT_TRUE(outcome.progress.isEmpty());
  EXPECT_EQ(storedTree(),
            "Known http://known.test/feed, Tech[Alpha http://alpha.test/feed, Feedy "
            "http://feedy.test/rss], Top http://top.test/");

  // The articles, keyed by permalink, else link, else guid.
  QStringList guids;
  for (CBDataArticle* article : articlesOf(QStringLiteral("http://alpha.test/feed"))) guids.append(article->guid());
  guids.sort();
  EXPECT_EQ(guids, (QStringList{QStringLiteral("ZPH3ImportedArticle/g3"),
                                QStringLiteral("ZPH3ImportedArticle/http://alpha.test/1"),
                                QStringLiteral("ZPH3ImportedArticle/http://alpha.test/2")}));
  ArticleMetadata* flagged =
      ArticleMetadata::findExistingArticleMetadataWithGUID(QStringLiteral("http://alpha.test/1"), mainContext());
  ASSERT_NE(flagged, nullptr);
  EXPECT_TRUE(flagged->flagged());
  EXPECT_FALSE(flagged->read());
  // One second before the oldest article: none arrives read.
  CBFeed* alpha = CBFeed::feedWithURL(QStringLiteral("http://alpha.test/feed"), mainContext());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->markAllAsReadLastArticleDate(),
            double(QDateTime(QDate(2020, 1, 1), QTime(9, 59, 59), Qt::UTC).toSecsSinceEpoch()));

  // Run again: everything is a duplicate now.
  const ImportOutcome again = runImport(std::make_shared<ZPHZephlin3LocalFeedImporter>());
  EXPECT_TRUE(again.imported.isEmpty());
  EXPECT_EQ(again.duplicates.size(), 4);
}

TEST_P(PreviousVersionImport, AFileThatCannotBeReadChangesNothing)
{
  addFeed(QStringLiteral("http://known.test/feed"), nullptr, QStringLiteral("Known"));
  const QString before = storedTree();
  struct Case {
    const char* what;
    QByteArray bytes;  // null: as a property list of `body`
    QByteArray body;
  };
  const Case cases[] = {
      {"a dictionary at the root", QByteArray(), "<dict><key>name</key><string>x</string></dict>"},
      {"not a property list", QByteArray("neither XML nor binary"), {}},
      {"cut off", xmlPlist(Subscriptions).left(300), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes.isNull()) {
      writeOld(QStringLiteral("Subscriptions.plist"), c.body);
    } else {
      dir.writeFile(QStringLiteral("old/Zephlin/Subscriptions.plist"), c.bytes);
    }
    const ImportOutcome outcome = runImport(std::make_shared<ZPHZephlin3LocalFeedImporter>());
    EXPECT_FALSE(outcome.error.isNull());
    EXPECT_TRUE(outcome.imported.isEmpty());
    EXPECT_EQ(storedTree(), before);
  }
  QFile::remove(QDir(oldFolder).filePath(QStringLiteral("Subscriptions.plist")));
  EXPECT_FALSE(ZPHZephlin3LocalFeedImporter::importIsPossibleNow());
}

TEST_P(PreviousVersionImport, ARefreshThatFetchesAnImportedArticleAgainLeavesTheFetchedOne)
{
  writeOld(QStringLiteral("Subscriptions.plist"),
           "<array>" + feedEntry("Alpha", "http://alpha.test/feed") + "</array>");
  writeOld(QStringLiteral("Feeds.noindex/alpha_test_feed"), AlphaArticles);
  ASSERT_TRUE(runImport(std::make_shared<ZPHZephlin3LocalFeedImporter>()).error.isNull());
  ZPHImportPostProcessor* processor = ZPHImportPostProcessor::sharedImportPostProcessor();
  ASSERT_TRUE(processor->hasPendingRequestForURL(QUrl(QStringLiteral("http://alpha.test/feed"))));

  // The feed's first refresh brings article 1 again (and a new one).
  QList<std::shared_ptr<CBParsedNewsItem>> items;
  for (const char* link : {"http://alpha.test/1", "http://alpha.test/new"}) {
    auto item = std::make_shared<CBParsedNewsItem>();
    item->setTitle(QStringLiteral("Fetched"));
    item->setPermalink(QString::fromLatin1(link));
    item->setGuid(QStringLiteral("fresh ") + QString::fromLatin1(link));
    item->setPubDate(QDateTime(QDate(2020, 2, 1), QTime(8, 0), Qt::UTC));
    items.append(item);
  }
  auto saver =
      std::make_shared<ZPHCoreDataArticleSaverOperation>(items, QUrl(QStringLiteral("http://alpha.test/feed")));
  controller->addCoreDataQueueOperation(saver);
  settle();
  CBFeed* alpha = CBFeed::feedWithURL(QStringLiteral("http://alpha.test/feed"), mainContext());
  ASSERT_NE(alpha, nullptr);
  ZPHNotificationCenter::defaultCenter().post(ZPHFeedRefreshArticleSavingCompleteNotification,
                                              QVariant::fromValue(static_cast<ZPHManagedObject*>(alpha)));
  ASSERT_TRUE(ZPHTestWaitUntil(
      [&] { return !processor->hasPendingRequestForURL(QUrl(QStringLiteral("http://alpha.test/feed"))); }, 30000));
  settle();

  // Articles marked for deletion are no longer the feed's.
  QStringList kept;
  for (CBDataArticle* article : articlesOf(QStringLiteral("http://alpha.test/feed"))) kept.append(article->guid());
  kept.sort();
  EXPECT_EQ(
      kept,
      (QStringList{QStringLiteral("ZPH3ImportedArticle/g3"), QStringLiteral("ZPH3ImportedArticle/http://alpha.test/2"),
                   QStringLiteral("fresh http://alpha.test/1"), QStringLiteral("fresh http://alpha.test/new")}));
  // Served once: a second refresh does nothing more.
  EXPECT_FALSE(processor->hasPendingRequestForURL(QUrl(QStringLiteral("http://alpha.test/feed"))));
}

INSTANTIATE_TEST_SUITE_P(XMLAndBinary, PreviousVersionImport, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Binary" : "XML");
                         });

TEST(PreviousVersionImportRules, MarkAllAsReadDates)
{
  const QDateTime now(QDate(2021, 6, 1), QTime(12, 0), Qt::UTC);
  const auto at = [](int day) { return QDateTime(QDate(2020, 1, day), QTime(0, 0), Qt::UTC); };
  struct Case {
    const char* what;
    QList<std::pair<int, bool>> items;  // day (0: no date), read
    QDateTime date;
  };
  const QList<Case> cases = {
      {"none read: a second before the oldest", {{5, false}, {2, false}, {9, false}}, at(2).addSecs(-1)},
      {"a run of read ones from the first read", {{1, false}, {2, true}, {3, true}, {4, false}, {5, true}}, at(3)},
      {"the oldest read alone", {{3, false}, {1, true}, {2, false}}, at(1)},
      {"all read", {{2, true}, {1, true}}, at(2)},
      {"no date counts as now", {{0, false}}, now.addSecs(-1)},
      {"no items", {}, QDateTime()},
  };
  for (const Case& c : cases) {
    QList<std::shared_ptr<CBParsedNewsItem>> items;
    for (const auto& [day, read] : c.items) {
      auto item = std::make_shared<CBParsedNewsItem>();
      if (day > 0)
        item->setPubDate(at(day));
      item->setRead(read);
      items.append(item);
    }
    EXPECT_EQ(ZPHZephlin3LocalFeedImporter::markAllAsReadDateForItems(items, now), c.date) << c.what;
  }
}

TEST(PreviousVersionImportRules, HostileBinaryPropertyListsAreRefusedBeforeTheyAreParsed)
{
  // 40 arrays, each holding the next twice: 2^40 nodes once copied.
  QList<QByteArray> laughs;
  for (int i = 0; i < 40; ++i) laughs.append(handMadeArray({quint64(i + 1), quint64(i + 1)}, 1));
  laughs.append(QByteArray("\x51x", 2));
  struct Case {
    const char* what;
    QByteArray data;
    const char* error;  // null: read
  };
  const Case cases[] = {
      {"100,000 nested arrays", nestedArrays(100000), "The property list nests too deep."},
      {"65 nested arrays", nestedArrays(65), "The property list nests too deep."},
      {"64 nested arrays", nestedArrays(64), nullptr},
      {"an array that holds itself", handMadeBinaryPlist({handMadeArray({0}, 1)}, 1),
       "The property list contains itself."},
      {"shared arrays that multiply", handMadeBinaryPlist(laughs, 1), "The property list is too large."},
      {"1,000 references to a string of 4 KiB", sharedString(1000, 4096), "The property list is too large."},
      {"1,000 references to a string of 512 bytes", sharedString(1000, 512), nullptr},
      {"3,990,000 shared booleans in 5 KB", sharedBooleans(1000, 3990), "The property list is too large."},
      {"200,000 shared booleans in 5 KB", sharedBooleans(1000, 200), nullptr},
      {"shared chains nested 20,461 deep", sharedChains(330, 62), "The property list nests too deep."},
      {"shared chains nested 64 deep", sharedChains(3, 21), nullptr},
      {"a reference past the table", handMadeBinaryPlist({handMadeArray({7}, 1)}, 1), "The property list is damaged."},
      {"a table past the end", nestedArrays(3).chopped(8) + QByteArray(8, '\x7F'), "The property list is damaged."},
      {"cut off", QByteArray("bplist00"), "The property list is cut off."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZPHError error;
    const QVariant value = propertyListOnASmallStack(c.data, &error);
    if (c.error == nullptr) {
      EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
      EXPECT_EQ(value.typeId(), QMetaType::QVariantList);
    } else {
      EXPECT_FALSE(value.isValid());
      EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(c.error));
    }
  }
}

class PreviousVersionNesting : public SubscriptionsStoreFixture {};

TEST_F(PreviousVersionNesting, AFileNestedTooDeepEndsTheImportWithItsError)
{
  ZPHZephlin3LocalFeedImporter::setPreviousVersionDataFolder(dir.filePath(QStringLiteral("old")));
  dir.writeFile(QStringLiteral("old/Subscriptions.plist"), nestedArrays(100000));
  addFeed(QStringLiteral("http://known.test/feed"), nullptr, QStringLiteral("Known"));
  const QString before = storedTree();
  const ImportOutcome outcome = runImport(std::make_shared<ZPHZephlin3LocalFeedImporter>());
  ZPHZephlin3LocalFeedImporter::setPreviousVersionDataFolder(QString());
  EXPECT_EQ(outcome.error.localizedDescription(), QStringLiteral("The property list nests too deep."));
  EXPECT_TRUE(outcome.imported.isEmpty());
  EXPECT_EQ(storedTree(), before);
}

class PreviousVersionOnAFullDisk : public SubscriptionsStoreFixture {
protected:
  void SetUp() override
  {
    SubscriptionsStoreFixture::SetUp();
    ZPHZephlin3LocalFeedImporter::setPreviousVersionDataFolder(dir.filePath(QStringLiteral("old")));
  }
  void TearDown() override
  {
    ZPHImportPostProcessor::sharedImportPostProcessor()->removeAllRequests();
    ZPHZephlin3LocalFeedImporter::setPreviousVersionDataFolder(QString());
    SubscriptionsStoreFixture::TearDown();
  }
};

// The disk fills during the import: it ends with the disk's reason, and only
// the feeds stored before, each with all its articles, are the import's and
// the source list's.
TEST_F(PreviousVersionOnAFullDisk, TheImportEndsWithTheDisksReasonAndAddsOnlyTheFeedsStored)
{
  constexpr int Feeds = 12;
  constexpr int ArticlesPerFeed = 10;
  addFeed(QStringLiteral("http://known.test/feed"), nullptr, QStringLiteral("Known"));
  QByteArray subscriptions = "<array>";
  for (int f = 0; f < Feeds; ++f) {
    const QByteArray number = QByteArray::number(f);
    const QByteArray address = "http://site" + number + ".test/feed";
    subscriptions += feedEntry("Site " + number, address);
    QByteArray items = "<dict><key>newsItems</key><array>";
    for (int a = 0; a < ArticlesPerFeed; ++a)
      items += newsItem("<key>title</key><string>Article</string><key>permalink</key><string>" + address + "/" +
                        QByteArray::number(a) + "</string><key>content</key><string>" +
                        QByteArray(16 * 1024, char('a' + (f + a) % 26)) + "</string>");
    dir.writeFile(QStringLiteral("old/Feeds.noindex/site%1_test_feed").arg(f), xmlPlist(items + "</array></dict>"));
  }
  dir.writeFile(QStringLiteral("old/Subscriptions.plist"), xmlPlist(subscriptions + "</array>"));

  struct Case {
    const char* what;
    qint64 room;  // bytes the store's files may still grow by
    bool someStored;
  };
  const Case cases[] = {
      {"no room: nothing stored", 0, false},
      {"room for a few feeds", 2 * 1024 * 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportOutcome outcome;
    {
      const QString store = QDir(delegate.pathToDataFolder()).filePath(QStringLiteral("Articles"));
      const ZPHTestFileSizeLimit full(
          std::max(QFileInfo(store).size(), QFileInfo(store + QStringLiteral("-wal")).size()) + c.room);
      ASSERT_TRUE(full.applied());
      outcome = runImport(std::make_shared<ZPHZephlin3LocalFeedImporter>());
    }
    EXPECT_EQ(outcome.error.domain(), ZPHObjectGraphErrorDomain) << outcome.error.toString().toStdString();
    EXPECT_EQ(outcome.error.localizedDescription(), QStringLiteral("The disk is full."));
    if (c.someStored) {
      EXPECT_GT(outcome.imported.size(), 0);
      EXPECT_LT(outcome.imported.size(), Feeds);
    } else {
      EXPECT_TRUE(outcome.imported.isEmpty());
    }
    // The source list shows what the store holds, no more.
    const QString live = liveTree();
    EXPECT_EQ(live, storedTree());
    EXPECT_EQ(CBFeed::feedsWithMOC(mainContext()).size(), 1 + outcome.imported.size());
    for (CBFeed* feed : std::as_const(outcome.imported))
      EXPECT_EQ(CBDataArticle::articlesForFeedWithURL(feed->URL(), mainContext()).size(), ArticlesPerFeed);
  }
  ZPHError error;
  EXPECT_TRUE(ZPHPersistentStore::checkIntegrityOfConnection(mainContext()->persistentStore()->connection(), &error))
      << error.toString().toStdString();
}

TEST(PreviousVersionImportRules, FileNamesOfFeedArticles)
{
  struct Case {
    const char* url;
    const char* safe;
  };
  const Case cases[] = {
      {"http://example.com/feed.xml", "example_com_feed_xml"},
      {"https://user:secret@host.test:8080/a/b", "host_test_8080_a_b"},
      {"file:///tmp/x.rss", "_tmp_x_rss"},
      {"http://", "http___"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZPHZephlin3LocalFeedImporter::urlStringSafeForFileSystem(QString::fromLatin1(c.url)),
              QString::fromLatin1(c.safe))
        << c.url;
}
