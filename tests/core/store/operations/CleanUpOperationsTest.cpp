/*
 * Runs the two store clean-up operations, one for articles marked for deletion and one for
 * enclosures without an article, against a real store. It checks what they delete, in which
 * batches, and what survives. The fixture sets up the data controller through the test delegate.
 * It records each will-delete announcement's object IDs under a mutex and passes them to an
 * optional onAnnounced callback, which lets a test act between batches. addArticles saves articles
 * through the main context, settle waits for the store queue to drain, and count reads the results
 * back through the main context.
 */
#include "platform/ZPHMainThread.h"
#include "platform/ZPHNotificationCenter.h"
#include "store/CBDataController.h"
#include "store/entities/ArticleMetadata.h"
#include "store/entities/CBDataArticle.h"
#include "store/entities/CBDataArticleContent.h"
#include "store/entities/CBDataModel.h"
#include "store/graph/ZPHFetchRequest.h"
#include "store/graph/ZPHManagedObjectContext.h"
#include "store/operations/ZPHDeleteEnclosuresWithoutArticlesOperation.h"
#include "store/operations/ZPHDeleteMarkedArticlesOperation.h"
#include "support/ZPHTestApplicationDelegate.h"
#include "support/ZPHTestSupport.h"

#include <QtCore/QMutex>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString FeedURL = QStringLiteral("https://example.com/feed");

// The guid, link and metadata guid of article n all come from this, so linkFor(0) is also the base
// URL the image purge receives for article 0.
QString linkFor(int i) { return QStringLiteral("https://example.com/a/%1").arg(i); }

// A real store with its store queue, forwarded to by the test delegate as the
// application does.
class CleanUpOperationsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    delegate.useDataController(&controller);
    ZPHError error;
    ASSERT_TRUE(controller.setupCoreDataStackWithClass({}, false, &error)) << error.toString().toStdString();
    main = delegate.mainThreadManagedObjectContext();
    // Announcements may arrive from the store queue while the test thread reads announced, so the
    // list and the callback are only touched under mutex.
    deletions = ZPHNotificationCenter::defaultCenter().addObserver(
        ZPHWillDeleteCoreDataObjectsInBackgroundNotification, QVariant(), [this](const ZPHNotification& n) {
          const auto objectIDs = n.userInfo.value(ZPHManagedObjectObjectIDsKey).value<QList<ZPHManagedObjectID>>();
          // The callback is copied under the lock and called after it is released, so a callback
          // that queues store work does not run while mutex is held.
          std::function<void(const QList<ZPHManagedObjectID>&)> handler;
          {
            QMutexLocker locker(&mutex);
            announced.append(objectIDs);
            handler = onAnnounced;
          }
          if (handler)
            handler(objectIDs);
        });
  }

  // The purge hooks that tests install capture locals of the test body, which are gone by now, so
  // the hook is cleared first. Dropping the token stops announcements from reaching this fixture
  // while the final settle drains the queue.
  void TearDown() override
  {
    ZPHDeleteMarkedArticlesOperation::setCachedImagesPurge({});
    deletions.reset();
    settle();
  }

  // The store queue ran dry (a run queues its batches one by one) and the
  // main-thread work it posted has run.
  void settle()
  {
    ASSERT_TRUE(ZPHTestWaitUntilQuiet([&] { return controller.coreDataQueueHasOperations(); }));
  }

  // Articles of the feed, read, each holding metadata under its link and an
  // image in its HTML; `marked` of them marked for deletion.
  QList<ZPHManagedObjectID> addArticles(int count, bool marked)
  {
    QList<CBDataArticle*> articles;
    for (int i = 0; i < count; ++i) {
      const int n = nextArticle++;
      CBDataArticle* article = CBDataArticle::insertArticleWithFeedURL(QUrl(FeedURL), main);
      article->setGuid(linkFor(n));
      article->setLink(linkFor(n));
      article->setMarkedForDeletion(marked);
      ArticleMetadata* metadata = ArticleMetadata::insertArticleMetadataForGUID(linkFor(n), main);
      metadata->setRead(true);
      article->setMetadata(metadata);
      CBDataArticleContent* content = article->insertArticleContentWithMOC(main);
      content->setHtmlText(QStringLiteral("<p><img src=\"https://example.com/i/%1.png\"></p>").arg(n));
      article->insertEnclosureWithURL(QUrl(QStringLiteral("https://example.com/e/%1.mp3").arg(n)), main);
      articles.append(article);
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(main->save());
    QList<ZPHManagedObjectID> objectIDs;
    for (const CBDataArticle* article : articles) objectIDs.append(article->objectID());
    return objectIDs;
  }

  // With the default predicate, every object of the entity is counted.
  qint64 count(const QString& entity, const ZPHPredicate& predicate = ZPHPredicate())
  {
    return main->countForFetchRequest(ZPHFetchRequest(entity, predicate));
  }

  // Only Article IDs are counted per announcement, because an announcement also names the
  // contents, enclosures and metadata that go with the articles. For 1234 marked articles this
  // gives 500, 500, 234.
  QList<int> articlesPerAnnouncement()
  {
    QMutexLocker locker(&mutex);
    QList<int> counts;
    for (const QList<ZPHManagedObjectID>& objectIDs : announced) {
      int articles = 0;
      for (const ZPHManagedObjectID& objectID : objectIDs) {
        if (objectID.entity()->name() == CBDataEntityNameArticle)
          ++articles;
      }
      counts.append(articles);
    }
    return counts;
  }

  ZPHTestApplicationDelegate delegate;
  CBDataController controller;
  ZPHManagedObjectContext* main = nullptr;
  int nextArticle = 0;

  QMutex mutex;
  QList<QList<ZPHManagedObjectID>> announced;
  // Set before a run starts. It is called once per announcement with that announcement's IDs, on
  // whatever thread announced.
  std::function<void(const QList<ZPHManagedObjectID>&)> onAnnounced;
  ZPHObserverToken deletions;
};

}  // namespace

TEST_F(CleanUpOperationsTest, MarkedArticlesGoInBatchesOf500AndABookmarkSetMeanwhileSurvives)
{
  // 1234 marked articles make three batches: 500, 500 and 234. The 7 kept articles are not marked
  // and must stay.
  const QList<ZPHManagedObjectID> marked = addArticles(1234, true);
  const QList<ZPHManagedObjectID> kept = addArticles(7, false);

  QMutex purgedMutex;
  QSet<QUrl> purgedBaseURLs;
  int purgesOffMainThread = 0;
  ZPHDeleteMarkedArticlesOperation::setCachedImagesPurge([&](const QString& html, const QUrl& baseURL) {
    QMutexLocker locker(&purgedMutex);
    // This also counts a purge whose HTML lacks the image that addArticles put in, so a purge
    // handed the wrong HTML fails the same final check as one off the main thread.
    if (!ZPHMainThread::isMainThread() || !html.contains(QLatin1String("<img")))
      ++purgesOffMainThread;
    purgedBaseURLs.insert(baseURL);
  });

  // While the first batch runs, the user bookmarks an article of a later
  // batch: it is bookmarked on the store queue before that batch runs.
  ZPHManagedObjectID bookmarked;
  std::atomic<bool> bookmarkSaved{false};
  std::atomic<bool> bookmarking{false};
  // exchange lets only the first announcement act, even if a later one arrives while this is still
  // running.
  onAnnounced = [&](const QList<ZPHManagedObjectID>& first) {
    if (bookmarking.exchange(true))
      return;
    // marked is in insertion order; the first ID missing from the first announcement belongs to a
    // batch that has not run yet.
    for (const ZPHManagedObjectID& objectID : marked) {
      if (!first.contains(objectID)) {
        bookmarked = objectID;
        break;
      }
    }
    // The block runs later on the store queue. It flags the article's metadata through a temporary
    // context of its own and saves before the later batch deletes that article.
    delegate.addCoreDataQueueBlock(
        [&, objectID = bookmarked] {
          std::shared_ptr<ZPHManagedObjectContext> context = delegate.temporaryManagedObjectContext();
          auto* article = dynamic_cast<CBDataArticle*>(context->existingObjectWithID(objectID));
          ASSERT_NE(article, nullptr);
          ASSERT_NE(article->metadata(), nullptr);
          article->metadata()->setFlagged(true);
          ASSERT_TRUE(context->save());
          bookmarkSaved = true;
        },
        {});
  };

  ZPHDeleteMarkedArticlesOperation::asynchronouslyDeleteArticlesMarkedForDeletion();
  settle();

  // Per announcement, the number of articles: 500, then 500, then the remaining 234.
  EXPECT_EQ(articlesPerAnnouncement(), (QList<int>{500, 500, 234}));
  EXPECT_TRUE(bookmarkSaved);
  EXPECT_EQ(count(CBDataEntityNameArticle), kept.size());
  EXPECT_EQ(count(CBDataEntityNameArticle, ZPHPredicate::equal(QStringLiteral("markedForDeletion"), 1)), 0);
  // Contents and enclosures went with their articles.
  EXPECT_EQ(count(CBDataEntityNameArticleContent), kept.size());
  EXPECT_EQ(count(CBDataEntityNameEnclosure), kept.size());
  // The metadata of the kept articles and the bookmark stay; the rest went.
  EXPECT_EQ(count(CBDataEntityNameArticleMetadata), kept.size() + 1);
  const QList<ZPHManagedObject*> flagged = main->executeFetchRequest(
      ZPHFetchRequest(CBDataEntityNameArticleMetadata, ZPHPredicate::equal(ArticleMetadataFlaggedKey, 1)));
  ASSERT_EQ(flagged.size(), 1);
  EXPECT_TRUE(static_cast<ArticleMetadata*>(flagged.first())->flagged());
  EXPECT_TRUE(
      static_cast<ArticleMetadata*>(flagged.first())->guid().startsWith(QLatin1String("https://example.com/a/")));
  // Every deleted article's images were purged, on the main thread.
  QMutexLocker locker(&purgedMutex);
  // Each deleted article has a distinct link, so 1234 purges give 1234 distinct base URLs.
  EXPECT_EQ(purgedBaseURLs.size(), marked.size());
  EXPECT_TRUE(purgedBaseURLs.contains(QUrl(linkFor(0))));
  EXPECT_EQ(purgesOffMainThread, 0);
}

TEST_F(CleanUpOperationsTest, WithoutMarkedArticlesNothingIsDeleted)
{
  addArticles(3, false);
  ZPHDeleteMarkedArticlesOperation::asynchronouslyDeleteArticlesMarkedForDeletion();
  settle();
  // Nothing is marked, so the run announces nothing and deletes nothing.
  EXPECT_TRUE(articlesPerAnnouncement().isEmpty());
  EXPECT_EQ(count(CBDataEntityNameArticle), 3);
}

TEST_F(CleanUpOperationsTest, EnclosuresWithoutArticlesGoAndTheOthersStay)
{
  addArticles(2, false);
  // 620 enclosures with no article, beside the two that addArticles attached. Deleting them takes
  // batches of 500 and 120.
  for (int i = 0; i < 620; ++i) {
    ZPHManagedObject* enclosure = main->insertNewObject(CBDataEntityNameEnclosure);
    enclosure->setValue(QStringLiteral("URL"), QStringLiteral("https://example.com/orphan/%1.mp3").arg(i));
  }
  ASSERT_TRUE(main->save());
  ASSERT_EQ(count(CBDataEntityNameEnclosure), 622);

  ZPHDeleteEnclosuresWithoutArticlesOperation::asynchronouslyDeleteEnclosuresWithoutArticles();
  settle();

  EXPECT_EQ(count(CBDataEntityNameEnclosure), 2);
  // No enclosure with a null article is left.
  EXPECT_EQ(count(CBDataEntityNameEnclosure, ZPHPredicate::equal(QStringLiteral("article"), QVariant())), 0);
  QMutexLocker locker(&mutex);
  ASSERT_EQ(announced.size(), 2);
  EXPECT_EQ(announced[0].size(), 500);
  EXPECT_EQ(announced[1].size(), 120);
}
