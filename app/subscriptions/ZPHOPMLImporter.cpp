/*
 * Imports an OPML file into the local account as the base importer's work. The file is read whole
 * up to MaximumFileBytes and parsed. Its tree is then filtered by webFormOfAddress into Items,
 * without feeds the store has (these become the duplicates), feeds listed earlier in the file and
 * folders left empty. importItems builds folders and feeds in the temporary context while progress
 * goes from 10 after parsing up to 100, and one all-or-nothing save decides between success and
 * the save's error.
 */
#include "subscriptions/ZPHOPMLImporter.h"

#include "common/ZPHAppServices.h"
#include "feeds/parsers/ZPHOPMLParser.h"
#include "foundation/ZPHCoreApplicationDelegate.h"
#include "store/entities/CBFeed.h"
#include "store/entities/CBFolder.h"
#include "store/entities/ZPHFeedStub.h"
#include "store/entities/ZPHFolderStub.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/graph/ZPHObjectGraphErrors.h"
#include "subscriptions/ZPHSubscriptionsLog.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <algorithm>
#include <exception>

const QString ZPHOPMLImporterErrorDomain = QStringLiteral("OPMLImporterErrorDomain");
const QString ZPHURLErrorKey = QStringLiteral("NSErrorFailingURLKey");

namespace {

// A CannotRead error whose underlying error carries the reason as its description and the path
// under ZPHURLErrorKey.
ZPHError readError(const QString& path, const QString& reason)
{
  const ZPHError underlying(QStringLiteral("ZPHFileErrorDomain"), 0,
                            {{ZPHLocalizedDescriptionKey, reason}, {ZPHURLErrorKey, path}});
  return ZPHError(ZPHOPMLImporterErrorDomain, ZPHOPMLImporterErrorCannotRead,
                  {{ZPHUnderlyingErrorKey, QVariant::fromValue(underlying)}});
}

QString forLog(const QString& value) { return QStringLiteral("\"%1\"").arg(value); }

// An address as the log shows it: without its login.
QString addressForLog(const QString& address)
{
  // Parsed tolerantly so even a malformed address gives some text; the user name and password are
  // removed.
  return QUrl(address, QUrl::TolerantMode).toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

}  // namespace

// The tree of the file as it is imported: folders and the feeds that are
// neither in the store already nor listed before in the file.
struct ZPHOPMLImporter::Item {
  QString title;                      // folders
  std::shared_ptr<ZPHFeedStub> feed;  // feeds
  QList<Item> children;
  bool isFolder() const { return feed == nullptr; }
};

ZPHOPMLImporter::ZPHOPMLImporter(const QString& opmlFilePath) : m_opmlFilePath(opmlFilePath) {}

bool ZPHOPMLImporter::fileURLIsProbablyOPMLData(const QString& path)
{
  return ZPHAppServices::isProbablyOPMLFile(path);
}

void ZPHOPMLImporter::runImportOnImportQueueWithTemporaryImportMOC(ZPHManagedObjectContext* context)
{
  Q_ASSERT_X(!m_opmlFilePath.isEmpty(), Q_FUNC_INFO, "OPML File URL should exist");

  // Read it whole, within bounds.
  QByteArray data;
  {
    const QFileInfo info(m_opmlFilePath);
    if (!info.exists())
      return finishImportOnImportQueueWithError(readError(m_opmlFilePath, QStringLiteral("The file does not exist.")),
                                                {}, {});
    if (info.isDir())
      return finishImportOnImportQueueWithError(readError(m_opmlFilePath, QStringLiteral("It is a folder.")), {}, {});
    QFile file(m_opmlFilePath);
    if (!file.open(QIODevice::ReadOnly))
      return finishImportOnImportQueueWithError(readError(m_opmlFilePath, file.errorString()), {}, {});
    // Refused before reading, so an oversized file is never loaded.
    if (file.size() > MaximumFileBytes)
      return finishImportOnImportQueueWithError(readError(m_opmlFilePath, QStringLiteral("The file is too large.")), {},
                                                {});
    // One byte past the limit is read, so a file that grew after the size check is caught as too
    // large below.
    data = file.read(MaximumFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
      return finishImportOnImportQueueWithError(readError(m_opmlFilePath, file.errorString()), {}, {});
    if (data.size() > MaximumFileBytes)
      return finishImportOnImportQueueWithError(readError(m_opmlFilePath, QStringLiteral("The file is too large.")), {},
                                                {});
  }
  if (data.isEmpty())
    return finishImportOnImportQueueWithError(
        ZPHError(ZPHOPMLImporterErrorDomain, ZPHOPMLImporterErrorEmptyFile, {{ZPHURLErrorKey, m_opmlFilePath}}), {},
        {});

  // Parse it; any error is the end.
  std::unique_ptr<ZPHOPMLParser> parser = ZPHOPMLParser::xmlParser();
  ZPHError parseError;
  bool parsed = true;
  // A thrown exception becomes the same NotOPML error as a reported parse error, only without an
  // underlying error.
  try {
    parser->parseData(data, &parseError);
  } catch (const std::exception& exception) {
    qCWarning(zphSubscriptions).noquote() << "Exception parsing OPML file" << m_opmlFilePath << exception.what();
    parsed = false;
  }
  data.clear();
  if (!parsed || !parseError.isNull()) {
    QVariantMap userInfo;
    if (!parseError.isNull())
      userInfo.insert(ZPHUnderlyingErrorKey, QVariant::fromValue(parseError));
    return finishImportOnImportQueueWithError(
        ZPHError(ZPHOPMLImporterErrorDomain, ZPHOPMLImporterErrorNotOPML, userInfo), {}, {});
  }
  // Parsing counts as the first 10 percent; advanceProgress spreads the other 90 over the feeds.
  m_reportedProgressValue = 10;
  reportProgressOnImportQueueWithProgressValue(m_reportedProgressValue);

  // Feeds the store has, by web form.
  QHash<QString, CBFeed*> existing;
  // When two stored feeds share a web form the first is kept; feeds with no web form are not
  // indexed and never match.
  for (CBFeed* feed : CBFeed::feedsWithMOC(context)) {
    const QString key = webFormOfAddress(feed->URL().toString(QUrl::FullyEncoded));
    if (!key.isEmpty() && !existing.contains(key))
      existing.insert(key, feed);
  }

  // The file's tree without duplicates and without folders left empty.
  QSet<QString> seen;
  QSet<CBFeed*> reported;
  // A folder is kept only when something survives inside it, so one holding only subscribed feeds
  // or only empty folders vanishes, possibly emptying its parent too. A feed matching a stored
  // feed enters m_duplicatedFeeds once however often it is listed; a feed repeated in the file
  // stays at its first position; a feed whose address has no web form skips both checks and is
  // always kept.
  const std::function<QList<Item>(const ZPHFolderStub&)> collect = [&](const ZPHFolderStub& folder) {
    QList<Item> items;
    for (const ZPHStubItem& stub : folder.items()) {
      if (const auto* child = std::get_if<std::shared_ptr<ZPHFolderStub>>(&stub)) {
        Item item;
        item.title = (*child)->title();
        item.children = collect(**child);
        if (!item.children.isEmpty())
          items.append(std::move(item));
        continue;
      }
      const std::shared_ptr<ZPHFeedStub> feed = std::get<std::shared_ptr<ZPHFeedStub>>(stub);
      const QString key = webFormOfAddress(feed->urlString());
      if (!key.isEmpty()) {
        if (CBFeed* known = existing.value(key)) {
          if (!reported.contains(known)) {
            reported.insert(known);
            m_duplicatedFeeds.append(known);
          }
          continue;
        }
        if (seen.contains(key)) {
          qCInfo(zphSubscriptions).noquote() << "listed twice in the file; placed once:" << addressForLog(key);
          continue;
        }
        seen.insert(key);
      }
      feed->setUrlString(feed->urlString().trimmed());
      Item item;
      item.feed = feed;
      items.append(std::move(item));
    }
    return items;
  };
  const QList<Item> items = collect(*parser->rootFolder());
  // Items hold shared pointers to the stubs, so the stubs outlive the parser.
  parser.reset();

  const std::function<qsizetype(const QList<Item>&)> countFeeds = [&](const QList<Item>& list) {
    qsizetype count = 0;
    for (const Item& item : list) count += item.isFolder() ? countFeeds(item.children) : 1;
    return count;
  };
  m_feedsToImport = countFeeds(items);

  importItems(items, nullptr, context);
  const QList<CBFeed*> imported = std::exchange(m_importedFeeds, {});
  const QList<CBFeed*> duplicates = std::exchange(m_duplicatedFeeds, {});
  // All of the file or none of it, however large: one transaction. A save
  // that fails (a full disk) leaves the store as it was, and the import
  // ends with its error; only a store found damaged takes the failure path.
  context->setSavesAllOrNothing(true);
  ZPHError saveError;
  if (!saveImportContext(context, &saveError, "none of it was kept:"))
    return finishImportOnImportQueueWithError(saveError, {}, {});
  finishImportSuccessfullyOnImportQueueWithImportedFeeds(imported, duplicates);
}

// A folder reuses the first folder of that name under `parent`, keeping its child index, or is
// created with the next one; an empty title becomes the untranslated "Untitled". When creation
// fails the folder's whole subtree is skipped, and its feeds never reach advanceProgress.
void ZPHOPMLImporter::importItems(const QList<Item>& items, CBFolder* parent, ZPHManagedObjectContext* context)
{
  for (const Item& item : items) {
    if (item.isFolder()) {
      const QString title = item.title.isEmpty() ? QStringLiteral("Untitled") : item.title;
      const QList<CBFolder*> named = CBFolder::foldersWithName(title, parent, context);
      CBFolder* folder = named.isEmpty() ? nullptr : named.first();
      if (folder == nullptr) {
        const int index = proposedChildIndexForNextItemInFolderAndIncrement(parent, context);
        folder = CBFolder::addFolderWithName(title, parent, nullptr, context);
        if (folder == nullptr)
          continue;
        folder->setChildindex(index);
      }
      importItems(item.children, folder, context);
      continue;
    }
    ZPHFeedStub& stub = *item.feed;
    // Compared with the store's and the file's addresses already.
    CBFeed* feed = stub.buildFeedWithManagedObjectContext(context, nullptr, false);
    // A stub that builds no feed is logged with its fields, the address without its login, and
    // still counts toward progress.
    if (feed == nullptr) {
      qCWarning(zphSubscriptions).noquote()
          << "Failed to create a Feed from parsed data:\n url:" << forLog(addressForLog(stub.urlString()))
          << "\n website:" << forLog(stub.homePageURLString()) << "\n favicon:" << forLog(stub.faviconURLString())
          << "\n name:" << forLog(stub.feedSpecifiedName()) << "\n display:" << forLog(stub.userSpecifiedName())
          << "\n login:" << forLog(stub.username()) << "\n";
    } else {
      const int index = proposedChildIndexForNextItemInFolderAndIncrement(parent, context);
      CBFeed::addFeed(feed, nullptr, parent, context);
      feed->setChildindex(index);
      m_importedFeeds.append(feed);
    }
    advanceProgress();
  }
}

// Reports 10 + 90 × done ÷ total, capped at 100, only when it rose. Example: 3 of 12 feeds gives
// 10 + 22.5 = 32.5. With no feeds to import it counts but reports nothing.
void ZPHOPMLImporter::advanceProgress()
{
  ++m_feedsDone;
  if (m_feedsToImport <= 0)
    return;
  const double value = std::min(100.0, 10.0 + 90.0 * double(m_feedsDone) / double(m_feedsToImport));
  if (value > m_reportedProgressValue) {
    m_reportedProgressValue = value;
    reportProgressOnImportQueueWithProgressValue(value);
  }
}
