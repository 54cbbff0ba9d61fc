/*
 * Drives the empty-contents placeholder controller through its states against a real store and
 * checks what each shows: the uppercased headline, the optional explanation, the button title and
 * action, the theme glyph and the layout mode. The fixture builds a store holding a folder with
 * one feed, an empty folder, and a feed whose last refresh error carries recovery options answered
 * by a recording attempter. It then places the controller's view in a window using the light
 * theme. The tests cover the table of states, what a button click runs, following the shown feed's
 * error, thumbnail caching, and inactive-window glyphs and overlay across themes, while teardown
 * removes changed settings and waits for the store's queue to drain.
 */
#include "articlelist/ZPHEmptyContentsViewController.h"
#include "foundation/CBPrefs.h"
#include "kit/ZPHElidingLabel.h"
#include "kit/ZPHSimpleColorView.h"
#include "kit/ZPHWindowShouldDrawActive.h"
#include "platform/ZPHNotificationCenter.h"
#include "platform/ZPHUserDefaults.h"
#include "store/CBDataController.h"
#include "store/accounts/CBGlobalFeed.h"
#include "store/entities/CBFeed.h"
#include "store/entities/CBFolder.h"
#include "store/tree/ZPHModel.h"
#include "support/ZPHTestApplicationDelegate.h"
#include "support/ZPHTestSupport.h"
#include "themes/ZPHEmptyContentsViewButton.h"
#include "themes/ZPHRegisterThemes.h"
#include "themes/ZPHTheme.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <functional>

namespace {

using State = ZPHEmptyContentsViewControllerState;
using Action = ZPHEmptyContentsViewController::ButtonAction;

// Remembers which recovery option it was asked for.
class RecordingAttempter : public ZPHErrorRecoveryAttempter {
public:
  // Records the option index and the error's description, then reports success; the button test
  // reads both lists to learn which option a click chose and for which error.
  bool attemptRecovery(const ZPHError& error, int optionIndex) override
  {
    attempts.append(optionIndex);
    errorDescriptions.append(error.localizedDescription());
    return true;
  }
  // Option indices in the order they were asked for; with the fixture's three options, index 2 is
  // "Try Again".
  QList<int> attempts;
  QStringList errorDescriptions;
};

// Builds a refresh error in a fixed domain with code 404. The suggestion and options keys are
// added only when non-empty, so callers can make errors with a description only or with no
// options, which the table shows lead to different placeholders.
ZPHError feedError(const QString& description, const QString& suggestion, const QStringList& options,
                   std::shared_ptr<ZPHErrorRecoveryAttempter> attempter)
{
  QVariantMap info{{ZPHLocalizedDescriptionKey, description}};
  if (!suggestion.isEmpty())
    info.insert(ZPHLocalizedRecoverySuggestionKey, suggestion);
  if (!options.isEmpty())
    info.insert(ZPHLocalizedRecoveryOptionsKey, options);
  ZPHError error(QStringLiteral("ZPHRefreshFeedOperationErrorDomain"), 404, info);
  // The attempter is shared, so every error built here reports to the one recorder the fixture
  // reads back.
  error.setRecoveryAttempter(std::move(attempter));
  return error;
}

// A real store with a folder holding a feed, an empty folder and a feed
// that failed to refresh; the placeholder in a window, light theme.
class EmptyContentsViewTest : public ::testing::Test {
protected:
  // Themes are registered before one is chosen, and the controller is wired to the delegate before
  // the stack is set up; the main-thread context is fetched only once the stack exists.
  void SetUp() override
  {
    ZPHRegisterThemes();
    ZPHTheme::switchToThemeWithIdentifier(ZPHLightThemeIdentifier);
    // The model's flags live for the process; an application an earlier
    // test ran may have left them set.
    ZPHModel::sharedModel()->updateHasFeedsOtherThanGlobalFeeds();
    ZPHModel::sharedModel()->updateHasFavoriteFeeds();
    delegate.useDataController(&controller);
    ZPHError error;
    // A failing ASSERT in SetUp ends SetUp at once, and the streamed text prints the store's
    // error.
    ASSERT_TRUE(controller.setupCoreDataStackWithClass({}, false, &error)) << error.toString().toStdString();
    ZPHManagedObjectContext* main = delegate.mainThreadManagedObjectContext();
    fullFolder = CBFolder::insertFolderWithName("News", main);
    emptyFolder = CBFolder::insertFolderWithName("Nothing", main);
    feed = CBFeed::insertFeedWithURL(QUrl("http://127.0.0.1:1/feed.xml"), main);
    // Parenting the feed under "News" is what puts fullFolder in state 7 and leaves emptyFolder in
    // state 6 in the table.
    feed->setParent(fullFolder);
    failingFeed = CBFeed::insertFeedWithURL(QUrl("http://127.0.0.1:1/missing.xml"), main);
    // The description holds markup that tests expect uppercased yet shown literally; three options
    // put "Try Again" at index 2.
    failingFeed->setLastFeedRefreshError(feedError("<b>x</b><img src=x>", "The site said <i>404</i>.",
                                                   {"Cancel", "Unsubscribe", "Try Again"}, attempter));
    // Each test starts with read articles shown; the key is removed again in TearDown.
    setHideRead(false);
    window.resize(700, 500);
  }

  void TearDown() override
  {
    // Releases the controller while the window holding its view still exists and before the
    // settings and theme it reads are reset.
    placeholder.reset();
    ZPHUserDefaults::standardUserDefaults().removeObject(ZPHHideReadArticles);
    ZPHUserDefaults::standardUserDefaults().removeObject(ZPHEmptyContentsViewController::ShowNoArticleSelectedTextKey);
    ZPHTheme::switchToThemeWithIdentifier(ZPHLightThemeIdentifier);
    // Waits, up to the helper's 20000 limit, until the store's queue has no operations left, so no
    // queued store work is still pending when the test ends.
    ASSERT_TRUE(ZPHTestWaitUntil([&] { return !controller.coreDataQueueHasOperations(); }, 20000));
  }

  // The placeholder reads this default when configured; the "Show Read Articles" button appears
  // only while it is true.
  static void setHideRead(bool hide) { ZPHUserDefaults::standardUserDefaults().setBool(ZPHHideReadArticles, hide); }

  // Only widgets in a shown window report isVisible() as true, and the explanation and button
  // helpers rely on that.
  void showInWindow()
  {
    auto* view = placeholder->view();
    view->setParent(&window);
    view->setGeometry(window.rect());
    window.show();
  }

  QString headline() const { return placeholder->primaryTextField()->text(); }
  // Yields an empty string when the field is hidden, so a hidden field matches "" in the table
  // whatever stale text it keeps.
  QString explanation() const
  {
    return placeholder->secondaryTextField()->isVisible() ? placeholder->secondaryTextField()->text() : QString();
  }
  QString buttonTitle() const { return placeholder->button()->isVisible() ? placeholder->button()->text() : QString(); }
  // Both glyph and theme image are converted to one format, so QImage equality compares pixels
  // rather than storage format.
  QImage glyph() const
  {
    return placeholder->imageView()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  static QImage themeImage(const QString& name)
  {
    return ZPHTheme::currentTheme()->imageNamed(name).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }

  ZPHTestApplicationDelegate delegate;
  CBDataController controller;
  std::shared_ptr<RecordingAttempter> attempter = std::make_shared<RecordingAttempter>();
  CBFolder* fullFolder = nullptr;
  CBFolder* emptyFolder = nullptr;
  CBFeed* feed = nullptr;
  CBFeed* failingFeed = nullptr;
  QWidget window;
  // Created with the fixture, before SetUp runs; one controller serves every step of a test.
  std::unique_ptr<ZPHEmptyContentsViewController> placeholder = std::make_unique<ZPHEmptyContentsViewController>();
};

TEST_F(EmptyContentsViewTest, EachStateShowsItsTextsGlyphButtonAndLayout)
{
  CBGlobalFeed allUnread(CBGlobalFeedTypeAllUnread);
  CBGlobalFeed today(CBGlobalFeedTypeToday);
  CBGlobalFeed bookmarks(CBGlobalFeedTypeFlagged);
  // Two extra errors: one with a description only, and one with a suggestion but no recovery
  // options.
  const ZPHError descriptionOnly = feedError("Not Found", QString(), {}, attempter);
  const ZPHError noOptions = feedError("Not Found", "Check the address.", {}, attempter);

  // One table row: the state, the texts and button expected, the glyph's theme name and the
  // controller's layout mode number.
  struct Case {
    const char* name;
    bool hideRead;
    std::function<void(ZPHEmptyContentsViewController&)> enter;
    State state;
    QString headline;
    QString explanation;
    QString button;
    Action action;
    const char* glyph;
    int layout;
  };
  // Rows run in order on the same controller, so each also checks the move from the row before;
  // "loading another" re-enters state 15 with a new name.
  const QList<Case> cases = {
      {"all unread", false, [&](auto& c) { c.configureForNoArticlesWithGlobalFeed(&allUnread); }, State(1),
       "NO UNREAD ARTICLES", "", "", Action::None, "emptyUnread", 3},
      {"today, hide read", true, [&](auto& c) { c.configureForNoArticlesWithGlobalFeed(&today); }, State(2),
       "NO UNREAD ARTICLES TODAY", "", "Show Read Articles", Action::ToggleHideReadArticles, "emptyToday", 3},
      {"today", false, [&](auto& c) { c.configureForNoArticlesWithGlobalFeed(&today); }, State(2), "NO ARTICLES TODAY",
       "", "", Action::None, "emptyToday", 3},
      {"bookmarks", false, [&](auto& c) { c.configureForNoArticlesWithGlobalFeed(&bookmarks); }, State(3),
       "NO BOOKMARKS", "", "", Action::None, "emptyBookmarks", 3},
      {"no favourite sites", false, [](auto& c) { c.configureForNoFeedsInFavoriteFeeds(); }, State(4),
       "NO FAVORITE SITES", "Drag any site into Favorites to add it as a favorite.", "", Action::None, "emptyFavorites",
       4},
      {"favourites, hide read", true, [](auto& c) { c.configureForNoArticlesInFavoriteFeeds(); }, State(5),
       "NO UNREAD FAVORITE ARTICLES", "", "Show Read Articles", Action::ToggleHideReadArticles, "emptyFavorites", 3},
      {"favourites", false, [](auto& c) { c.configureForNoArticlesInFavoriteFeeds(); }, State(5),
       "NO  FAVORITE ARTICLES", "", "", Action::None, "emptyFavorites", 3},
      {"empty folder", false, [&](auto& c) { c.configureForNoArticlesSelectedWithFolder(emptyFolder); }, State(6),
       "EMPTY FOLDER", "Move sites to this folder to read articles.", "", Action::None, "emptyFolder", 4},
      {"folder", false, [&](auto& c) { c.configureForNoArticlesSelectedWithFolder(fullFolder); }, State(7),
       "NO UNREAD ARTICLES", "", "", Action::None, "emptyNoArticles", 3},
      {"feed, no article selected", false, [&](auto& c) { c.configureForNoArticleSelectedWithFeed(feed); }, State(8),
       "", "", "", Action::None, "emptyNoArticles", 2},
      {"nothing selected", false, [](auto& c) { c.configureForState(State(9), nullptr, false); }, State(9), "", "", "",
       Action::None, "emptyAll", 2},
      {"no sites", false, [](auto& c) { c.configureForNoSelection(); }, State(10), "NO SITES", "", "Add Some Sites",
       Action::AddSites, "emptyAll", 3},
      {"search", false, [](auto& c) { c.configureForSearchResultsForQuery("café <b>"); }, State(11),
       "RESULTS FOR \"CAFÉ <B>\"", "", "", Action::None, "emptySearch", 3},
      {"no search results", false, [](auto& c) { c.configureForEmptySearchResults(); }, State(12), "NO SEARCH RESULTS",
       "", "", Action::None, "emptySearch", 3},
      {"feed, hide read", true, [&](auto& c) { c.configureForNoArticlesWithFeed(feed); }, State(13),
       "NO UNREAD ARTICLES", "", "Show Read Articles", Action::ToggleHideReadArticles, "emptyNoArticles", 3},
      {"feed", false, [&](auto& c) { c.configureForNoArticlesWithFeed(feed); }, State(13), "NO ARTICLES", "", "",
       Action::None, "emptyNoArticles", 3},
      {"failed feed", false, [&](auto& c) { c.configureForNoArticlesWithFeed(failingFeed); }, State(14),
       "<B>X</B><IMG SRC=X>", "The site said <i>404</i>.", "Try Again", Action::RecoverFromError, "emptyError", 4},
      // A description without a suggestion: the texts of state 13, the
      // error's glyph, and a button that does what it says.
      {"failed feed, description only, hide read", true,
       [&](auto& c) {
         // This sets the error on `feed`, not failingFeed; the loop clears it again before the
         // next row.
         feed->setLastFeedRefreshError(descriptionOnly);
         c.configureForNoArticlesWithFeed(feed);
       },
       State(14), "NO UNREAD ARTICLES", "", "Show Read Articles", Action::ToggleHideReadArticles, "emptyError", 3},
      // No recovery options: no button.
      {"failed feed, no options", false,
       [&](auto& c) {
         feed->setLastFeedRefreshError(noOptions);
         c.configureForNoArticlesWithFeed(feed);
       },
       State(14), "NOT FOUND", "Check the address.", "", Action::None, "emptyError", 4},
      // A selection whose articles are being read: its name, as plain text,
      // and a new name shown anew in the same state.
      {"loading", false, [](auto& c) { c.configureForLoadingWithName("<b>Alpha</b> & co"); }, State(15),
       "<B>ALPHA</B> & CO", "Loading\u2026", "", Action::None, "emptyNoArticles", 4},
      {"loading another", false, [](auto& c) { c.configureForLoadingWithName("Beta"); }, State(15), "BETA",
       "Loading\u2026", "", Action::None, "emptyNoArticles", 4},
  };

  showInWindow();
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    // Clears the feed's error each pass so that only the two rows that set one see it.
    feed->setLastFeedRefreshError(ZPHError());
    // Hide-read is set before entering the state because the texts and button depend on it at
    // configure time.
    setHideRead(entry.hideRead);
    entry.enter(*placeholder);
    EXPECT_EQ(placeholder->state(), entry.state);
    EXPECT_EQ(headline(), entry.headline);
    EXPECT_EQ(explanation(), entry.explanation);
    EXPECT_EQ(buttonTitle(), entry.button);
    EXPECT_EQ(placeholder->buttonAction(), entry.action);
    EXPECT_EQ(glyph(), themeImage(entry.glyph));
    EXPECT_EQ(placeholder->layoutMode(), entry.layout);
    // Both fields must stay plain text so that markup in errors, names and queries appears
    // literally.
    EXPECT_EQ(placeholder->primaryTextField()->textFormat(), Qt::PlainText);
    EXPECT_EQ(placeholder->secondaryTextField()->textFormat(), Qt::PlainText);
  }
}

TEST_F(EmptyContentsViewTest, TheButtonRunsTheRecoveryOptionItShows)
{
  showInWindow();
  placeholder->configureForNoArticlesWithFeed(failingFeed);
  ASSERT_EQ(buttonTitle(), "Try Again");
  EXPECT_EQ(placeholder->secondaryTextFieldMode(), 1);
  QTest::mouseClick(placeholder->button(), Qt::LeftButton);
  // The click asked for index 2, the option the button titled "Try Again", and passed the failing
  // feed's own error.
  EXPECT_EQ(attempter->attempts, QList<int>({2}));
  EXPECT_EQ(attempter->errorDescriptions, QStringList({"<b>x</b><img src=x>"}));

  // Counts the signals the two non-recovery buttons emit.
  int toggles = 0;
  int additions = 0;
  QObject::connect(placeholder.get(), &ZPHEmptyContentsViewController::toggleHideReadArticlesRequested,
                   [&toggles] { ++toggles; });
  QObject::connect(placeholder.get(), &ZPHEmptyContentsViewController::addPopularSitesRequested,
                   [&additions] { ++additions; });
  // With hide-read on, the feed shows "Show Read Articles", which emits the toggle signal; no
  // selection shows "Add Some Sites", which emits the add-sites signal.
  setHideRead(true);
  placeholder->configureForNoArticlesWithFeed(feed);
  QTest::mouseClick(placeholder->button(), Qt::LeftButton);
  placeholder->configureForNoSelection();
  QTest::mouseClick(placeholder->button(), Qt::LeftButton);
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(additions, 1);
  // Still one attempt: the later clicks emitted signals and never reached the attempter.
  EXPECT_EQ(attempter->attempts.size(), 1);
}

TEST_F(EmptyContentsViewTest, TheFeedShownTurnsIntoTheErrorViewAndBack)
{
  showInWindow();
  placeholder->configureForNoArticlesWithFeed(feed);
  ASSERT_EQ(placeholder->state(), State(13));
  // Setting an error on the shown feed moves the placeholder to state 14 without reconfiguring it.
  // Here, as with the fixture's error, the button shows the last of the options.
  feed->setLastFeedRefreshError(feedError("Not Found", "Check the address.", {"Cancel", "Unsubscribe"}, attempter));
  EXPECT_EQ(placeholder->state(), State(14));
  EXPECT_EQ(headline(), "NOT FOUND");
  EXPECT_EQ(buttonTitle(), "Unsubscribe");
  // An empty error returns the same feed to state 13 and its plain texts.
  feed->setLastFeedRefreshError(ZPHError());
  EXPECT_EQ(placeholder->state(), State(13));
  EXPECT_EQ(headline(), "NO ARTICLES");

  // Another feed shown: the first one is no longer followed.
  placeholder->configureForNoArticlesWithFeed(failingFeed);
  // Once another feed is shown, changes to the first no longer reach the display; the headline
  // stays the failing feed's.
  feed->setLastFeedRefreshError(feedError("Gone", "Really.", {}, attempter));
  EXPECT_EQ(placeholder->mostRecentFeedFolderOrGlobalFeed(), failingFeed);
  EXPECT_EQ(headline(), "<B>X</B><IMG SRC=X>");
}

TEST_F(EmptyContentsViewTest, TheSameEntryTwiceChangesNothingButASearchAlwaysRedraws)
{
  CBGlobalFeed today(CBGlobalFeedTypeToday);
  placeholder->configureForNoArticlesWithGlobalFeed(&today);
  // Equal cache keys mean the same image was kept; a new key means the thumbnail was rebuilt.
  const qint64 first = placeholder->tabThumbnailImageForCurrentState().cacheKey();
  placeholder->configureForNoArticlesWithGlobalFeed(&today);
  EXPECT_EQ(placeholder->tabThumbnailImageForCurrentState().cacheKey(), first);

  placeholder->configureForSearchResultsForQuery("x");
  const qint64 search = placeholder->tabThumbnailImageForCurrentState().cacheKey();
  // The same query again still yields a new key, unlike the repeated global feed above.
  placeholder->configureForSearchResultsForQuery("x");
  EXPECT_NE(placeholder->tabThumbnailImageForCurrentState().cacheKey(), search);

  // The thumbnail: 113 x 72 points at scale 1 and 2.
  const QList<QSize> sizes = placeholder->tabThumbnailImageForCurrentState().availableSizes();
  // 113 x 72 at scale 1 and 226 x 144 at scale 2.
  EXPECT_TRUE(sizes.contains(QSize(113, 72)));
  EXPECT_TRUE(sizes.contains(QSize(226, 144)));
  // No glyph: an empty thumbnail and no glyph on screen, nothing worse.
  EXPECT_TRUE(ZPHEmptyContentsViewController::imageForState(State(0), true).isNull());
  EXPECT_FALSE(ZPHEmptyContentsViewController::tabThumbnailImageForState(State(0)).isNull());
}

TEST_F(EmptyContentsViewTest, AnInactiveWindowGetsInactiveGlyphsAndTheDarkThemesOverlay)
{
  ZPHTheme::switchToThemeWithIdentifier(ZPHDarkThemeIdentifier);
  // Opting in to the overlay, which appears only in an inactive window under a theme with an
  // overlay colour.
  placeholder->setUsesInactiveOverlay(true);
  showInWindow();
  placeholder->configureForNoArticlesInFavoriteFeeds();
  EXPECT_EQ(glyph(), themeImage("emptyFavorites"));

  // The placeholder learns of the change only through the posted notification, whose object is
  // this window; the property holds the new value.
  window.setProperty("zph_windowShouldDrawActive", false);
  ZPHNotificationCenter::defaultCenter().post(ZPHActiveTrackingWindowShouldDrawActiveChangedNotification,
                                              QVariant::fromValue<QObject*>(&window));
  EXPECT_EQ(glyph(), themeImage("emptyFavoritesInactive"));
  ASSERT_NE(placeholder->inactiveWindowOverlayView(), nullptr);
  EXPECT_TRUE(placeholder->inactiveWindowOverlayView()->isVisible());
  // The overlay takes the dark theme's detail overlay colour.
  EXPECT_EQ(placeholder->inactiveWindowOverlayView()->backgroundColor(),
            ZPHTheme::currentTheme()->detailWebViewOverlayColor());
  placeholder->view()->resize(300, 200);
  // After the view resizes, the overlay's geometry matches the view's whole rect.
  EXPECT_EQ(placeholder->inactiveWindowOverlayView()->geometry(), QRect(0, 0, 300, 200));

  // The light theme has no overlay colour.
  ZPHTheme::switchToThemeWithIdentifier(ZPHLightThemeIdentifier);
  // Switching to the light theme removes the overlay, but the glyph stays inactive because the
  // window still is.
  EXPECT_EQ(placeholder->inactiveWindowOverlayView(), nullptr);
  EXPECT_EQ(glyph(), themeImage("emptyFavoritesInactive"));

  // The window goes first: the controller lives on and builds a new view.
  delete placeholder->view();
  EXPECT_FALSE(placeholder->viewHasLoaded());
  ZPHTheme::switchToThemeWithIdentifier(ZPHDarkThemeIdentifier);
  placeholder->configureForNoFeedsInFavoriteFeeds();
  ASSERT_NE(placeholder->view(), nullptr);
  EXPECT_EQ(headline(), "NO FAVORITE SITES");
}

}  // namespace
