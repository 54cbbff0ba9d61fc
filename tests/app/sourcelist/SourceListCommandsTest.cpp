// The source list's commands and menus: the menus as data for each kind of
// selection, the feed validator's address, the rename field's one-line
// rule, and on the real application the folder's menus, removal after the
// confirmation box and renaming in place.

#include "app/sourcelist/SourceListFixture.h"
#include "sourcelist/ZPHSourceListCommands.h"
#include "sourcelist/ZPHSourceListMenuBuilder.h"
#include "sourcelist/ZPHSourceListTextField.h"
#include "sourcelist/ZPHSourceListTextFieldFormatter.h"
#include "store/entities/CBDataArticle.h"

#include <QtCore/QUrlQuery>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QUndoStack>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

using Builder = ZPHSourceListMenuBuilder;
using Kind = Builder::Kind;

// A menu as one line: "Title" enabled, "(Title)" disabled, "[x]"/"[ ]" for
// check marks, "-" for a separator, "Title>{...}" for a submenu.
QString describe(const QList<Builder::Item>& items)
{
  QStringList parts;
  for (const Builder::Item& item : items) {
    if (item.isSeparator()) {
      parts.append(QStringLiteral("-"));
      continue;
    }
    QString part = item.enabled ? item.title : QStringLiteral("(%1)").arg(item.title);
    if (item.checked.has_value())
      part = (*item.checked ? QStringLiteral("[x]") : QStringLiteral("[ ]")) + part;
    if (!item.submenu.isEmpty())
      part += QStringLiteral(">{%1}").arg(describe(item.submenu));
    parts.append(part);
  }
  return parts.join(QLatin1Char('|'));
}

QString describe(const QMenu* menu)
{
  QStringList parts;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator())
      parts.append(QStringLiteral("-"));
    else
      parts.append(action->isEnabled() ? action->text() : QStringLiteral("(%1)").arg(action->text()));
  }
  return parts.join(QLatin1Char('|'));
}

Builder::Facts folder(bool unread)
{
  Builder::Facts facts;
  facts.selectedNodes = 1;
  facts.folders = 1;
  facts.hasUnread = unread;
  facts.singleFeedOrFolder = true;
  facts.deletable = true;
  return facts;
}

Builder::Facts feeds(int count, int favorites, bool withHomePage = true)
{
  Builder::Facts facts;
  facts.selectedNodes = count;
  facts.feeds = count;
  facts.favoriteFeeds = favorites;
  facts.feedsWithHomePage = withHomePage ? count : 0;
  facts.hasUnread = true;
  facts.singleFeedWithURL = count == 1;
  facts.singleFeedOrFolder = count == 1;
  facts.deletable = true;
  return facts;
}

}  // namespace

TEST(SourceListMenus, EachSelectionGetsItsCommandsWithTheirEnabledStates)
{
  Builder::Facts smartFeed;
  smartFeed.selectedNodes = 1;
  smartFeed.smartFeeds = 1;
  smartFeed.smartFeedsOrFavoritesGroup = 1;
  smartFeed.hasUnread = true;
  Builder::Facts suspended = feeds(1, 0);
  suspended.suspendedFeeds = 1;
  Builder::Facts favoriteUnderFavorites = feeds(1, 1);
  favoriteUnderFavorites.deletable = false;

  struct Case {
    const char* name;
    Kind kind;
    Builder::Facts facts;
    bool optionAndControl;
    QString expected;
  };
  const QList<Case> cases = {
      {"smart feed", Kind::Contextual, smartFeed, false, "Mark All as Read|-|(Rename)"},
      {"folder with unread", Kind::Contextual, folder(true), false, "Mark All as Read|-|Rename|-|Remove"},
      {"folder without unread", Kind::Contextual, folder(false), false, "(Mark All as Read)|-|Rename|-|Remove"},
      {"folder, site menu", Kind::Site, folder(true), false, "(Add to Favorites)|-|Rename"},
      {"one feed", Kind::Contextual, feeds(1, 0), false,
       "Open Site in Browser|-|Add to Favorites|Mark All as Read|-|Copy Site News Link|Rename|-|Remove"},
      {"one feed, gear menu has no copy", Kind::Gear, feeds(1, 0), false,
       "Open Site in Browser|-|Add to Favorites|Mark All as Read|-|Rename|-|Remove"},
      {"one feed with Option and Control", Kind::Contextual, feeds(1, 0), true,
       "Open Site in Browser|-|Add to Favorites|Mark All as Read|-|Copy Site News Link|Validate Site News "
       "Link|Rename|-|Remove"},
      {"feed without home page", Kind::Contextual, feeds(1, 0, false), false,
       "(Open Site in Browser)|-|Add to Favorites|Mark All as Read|-|Copy Site News Link|Rename|-|Remove"},
      {"two favourites", Kind::Contextual, feeds(2, 2), false,
       "Open Site in Browser|-|Remove from Favorites|Mark All as Read|-|(Rename)|-|Remove"},
      {"a favourite and another", Kind::Contextual, feeds(2, 1), false,
       "Open Site in Browser|-|Add to Favorites|Mark All as Read|-|(Rename)|-|Remove"},
      {"a favourite under Favorites is not removed from there", Kind::Contextual, favoriteUnderFavorites, false,
       "Open Site in Browser|-|Remove from Favorites|Mark All as Read|-|Copy Site News Link|Rename"},
      {"suspended feed", Kind::Contextual, suspended, false,
       "Open Site in Browser|-|Add to Favorites|Mark All as Read|Activate|-|Copy Site News Link|Rename|-|Remove"},
      {"nothing", Kind::Contextual, Builder::Facts{}, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(Builder::itemsForSelection(c.kind, c.facts, c.optionAndControl)), c.expected) << c.name;

  // The gear menu ends with the sorting submenu; manual order turns the
  // folders-only item off.
  EXPECT_EQ(describe(Builder::gearMenuItems(folder(true), 0, true)),
            "Mark All as Read|-|Rename|-|Remove|-|Arrange Sites>{[x]Automatically by Name|[ ]Manually|-|[x]Within "
            "Folders Only}");
  EXPECT_EQ(describe(Builder::gearMenuItems(Builder::Facts{}, 1, true)),
            "Arrange Sites>{[ ]Automatically by Name|[x]Manually|-|[ ](Within Folders Only)}");
  // The add menu's items are on while their commands can run.
  EXPECT_EQ(describe(Builder::addMenuItems([](const QString&) { return true; })),
            QStringLiteral("New Site\u2026|New Folder\u2026"));
  EXPECT_EQ(describe(Builder::addMenuItems([](const QString& action) { return action == "addFeed:"; })),
            QStringLiteral("New Site\u2026|(New Folder\u2026)"));
  EXPECT_EQ(describe(Builder::addMenuItems({})), QStringLiteral("(New Site\u2026)|(New Folder\u2026)"));

  // Commands nobody listed never validate.
  for (const char* action : {"frobnicate:", "delete:", "", "sortByName"})
    EXPECT_FALSE(Builder::validate(QString::fromLatin1(action), feeds(1, 0))) << action;
}

TEST(SourceListMenus, TheFeedValidatorNeverSeesTheUserInfo)
{
  struct Case {
    const char* feed;
    const char* expectedURLParameter;  // null: no check page
  };
  const QList<Case> cases = {
      {"http://example.com/feed.xml", "http://example.com/feed.xml"},
      {"https://user:secret@example.com/f?a=1&b=2", "https://example.com/f?a=1&b=2"},
      {"http://user@example.com/f", "http://example.com/f"},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"http:///nohost", nullptr},
  };
  for (const Case& c : cases) {
    const QUrl check = ZPHSourceListCommands::feedValidatorURL(QUrl(QString::fromLatin1(c.feed)));
    if (c.expectedURLParameter == nullptr) {
      EXPECT_FALSE(check.isValid()) << c.feed;
      continue;
    }
    ASSERT_TRUE(check.isValid()) << c.feed;
    EXPECT_EQ(check.scheme(), QStringLiteral("https"));
    EXPECT_EQ(QUrlQuery(check).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
              QString::fromLatin1(c.expectedURLParameter))
        << c.feed;
    EXPECT_FALSE(check.toString().contains(QStringLiteral("secret"))) << c.feed;
    EXPECT_FALSE(check.toString().contains(QStringLiteral("user"))) << c.feed;
  }
}

TEST(SourceListRenaming, ANameStaysOnOneLineTypedOrPasted)
{
  for (const char* text : {"a\nb", "a\rb", "line\u2028two", "trailing\n"})
    EXPECT_FALSE(ZPHSourceListTextFieldFormatter::isPartialStringValid(QString::fromUtf8(text))) << text;
  for (const char* text : {"", "News", "Tab\tin", "Ünïcødé"})
    EXPECT_TRUE(ZPHSourceListTextFieldFormatter::isPartialStringValid(QString::fromUtf8(text))) << text;

  ZPHSourceListTextField field;
  field.show();
  field.beginEditingWithName(QStringLiteral("Old"));
  EXPECT_EQ(field.restorationString(), QStringLiteral("Old"));
  QApplication::clipboard()->setText(QStringLiteral("first\nsecond"));
  field.paste();
  EXPECT_EQ(field.text(), QStringLiteral("Old"));  // refused whole
  QApplication::clipboard()->setText(QStringLiteral("New"));
  field.paste();
  EXPECT_EQ(field.text(), QStringLiteral("New"));
  // Cleared, the edit gives the old name back.
  field.clear();
  EXPECT_EQ(field.editedName(), QStringLiteral("Old"));

  // The stored name given again while the field is open: an untouched field
  // shows a new one, a typed name stays.
  ZPHSourceListTextField untouched;
  untouched.show();
  untouched.updateStoredName(QStringLiteral("Old"));
  EXPECT_EQ(untouched.restorationString(), QStringLiteral("Old"));
  untouched.updateStoredName(QStringLiteral("Renamed by a refresh"));
  EXPECT_EQ(untouched.text(), QStringLiteral("Renamed by a refresh"));
  EXPECT_EQ(untouched.restorationString(), QStringLiteral("Renamed by a refresh"));
  untouched.selectAll();
  QTest::keyClicks(&untouched, QStringLiteral("Mine"));
  untouched.updateStoredName(QStringLiteral("Old"));
  EXPECT_EQ(untouched.text(), QStringLiteral("Mine"));
  EXPECT_EQ(untouched.editedName(), QStringLiteral("Mine"));
}

namespace {

class SourceListCommandsTest : public SourceListFixture {
protected:
  void selectFolder(const QString& name)
  {
    const QModelIndex folder = folderIndex(name);
    ASSERT_TRUE(folder.isValid()) << name.toStdString();
    sourceList->selectTreeNode(model->nodeForIndex(folder));
    ASSERT_TRUE(ZPHTestWaitUntil([&] {
      return sourceList->selectedOutlineItems().size() == 1 &&
             sourceList->selectedOutlineItems().first().get() == model->nodeForIndex(folder);
    }));
  }
};

}  // namespace

TEST_F(SourceListCommandsTest, AFoldersMenusRemovalAfterConfirmationAndRenaming)
{
  RefreshSessionCounter sessions;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(waitForRefresh(sessions));

  // The folder's menus, built for it as it is now.
  selectFolder(QStringLiteral("News"));
  std::unique_ptr<QMenu> context(sourceList->commands()->contextualMenuForRow(-1, nullptr));
  EXPECT_EQ(describe(context.get()), QStringLiteral("Mark All as Read|-|Rename|-|Remove"));
  std::unique_ptr<QMenu> gear(sourceList->commands()->gearButtonMenu(nullptr));
  EXPECT_TRUE(describe(gear.get()).startsWith(QStringLiteral("Mark All as Read|-|Rename|-|Remove|-|Arrange Sites")));

  // Mark All as Read from the menu is undoable.
  context->actions().first()->trigger();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return count(folderIndex(QStringLiteral("News"))) == 0; }, 20000));
  EXPECT_EQ(controller->undoManager()->undoText(), QStringLiteral("Mark All As Read"));
  controller->undoManager()->undo();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return count(folderIndex(QStringLiteral("News"))) == 8; }, 20000));

  // Renaming a feed in its row: a pasted line break is refused, Return
  // stores the name.
  sourceList->selectTreeNode(node(QStringLiteral("/beta.xml")));
  ASSERT_TRUE(sourceList->commands()->validateCommand(QStringLiteral("renameEntry:")));
  controller->window()->show();
  controller->window()->activateWindow();
  ASSERT_TRUE(sourceList->commands()->performCommand(QStringLiteral("renameEntry:")));
  auto* field = qobject_cast<ZPHSourceListTextField*>(QApplication::focusWidget());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->restorationString(), QStringLiteral("Beta"));
  QApplication::clipboard()->setText(QStringLiteral("Two\nLines"));
  field->selectAll();
  field->paste();
  EXPECT_EQ(field->text(), QStringLiteral("Beta"));
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("Bravo"));
  // The row drawn again meanwhile (its unread count or icon changed) keeps
  // what was typed.
  model->refreshRowsForNode(node(QStringLiteral("/beta.xml")));
  ZPHTestSpinEventLoop(50);
  EXPECT_EQ(field->text(), QStringLiteral("Bravo"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return feed(QStringLiteral("/beta.xml"))->nameForDisplay() == "Bravo"; }, 20000));
  // A reload of the list (a refresh's, say) while a name is typed stores it.
  ASSERT_TRUE(sourceList->commands()->performCommand(QStringLiteral("renameEntry:")));
  field = qobject_cast<ZPHSourceListTextField*>(QApplication::focusWidget());
  ASSERT_NE(field, nullptr);
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("Charlie"));
  sourceList->reloadDataPreservingSelectionAndNotify();
  ASSERT_TRUE(
      ZPHTestWaitUntil([&] { return feed(QStringLiteral("/beta.xml"))->nameForDisplay() == "Charlie"; }, 20000));

  // Removing the closed folder "Archive" asks first; Cancel keeps it.
  selectFolder(QStringLiteral("Archive"));
  ASSERT_TRUE(controller->sendAction(QStringLiteral("deleteSelectedFeedsAndFolders:")));
  QMessageBox* sheet = sourceList->commands()->deletionConfirmationSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->text(), QStringLiteral("Remove items?"));  // a folder with a feed in it
  EXPECT_EQ(sheet->informativeText(),
            QStringLiteral("Are you sure you want to remove these items? This can't be undone."));
  QAbstractButton* cancel = nullptr;
  QAbstractButton* remove = nullptr;
  for (QAbstractButton* button : sheet->buttons())
    (button->text() == QStringLiteral("Remove") ? remove : cancel) = button;
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(sheet->defaultButton(), remove);
  cancel->click();
  ZPHTestSpinEventLoop(50);
  app.settle();
  EXPECT_NE(feed(QStringLiteral("/gamma.xml")), nullptr);

  // Remove deletes the folder with its feed and articles; the row after it
  // is selected.
  ASSERT_TRUE(controller->sendAction(QStringLiteral("deleteSelectedFeedsAndFolders:")));
  sheet = sourceList->commands()->deletionConfirmationSheet();
  ASSERT_NE(sheet, nullptr);
  for (QAbstractButton* button : sheet->buttons())
    if (button->text() == QStringLiteral("Remove"))
      button->click();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return feed(QStringLiteral("/gamma.xml")) == nullptr; }, 30000));
  app.settle();
  EXPECT_FALSE(folderIndex(QStringLiteral("Archive")).isValid());
  ASSERT_EQ(sourceList->selectedOutlineItems().size(), 1);
  EXPECT_EQ(sourceList->selectedOutlineItems().first()->representedNode(),
            static_cast<CBNode*>(feed(QStringLiteral("/delta.xml"))));

  // A lone favourite under Favorites cannot be removed from there.
  sourceList->selectTreeNode(node(QStringLiteral("/delta.xml"), true));
  EXPECT_FALSE(sourceList->commands()->validateDelete());
  EXPECT_FALSE(sourceList->commands()->performCommand(QStringLiteral("deleteSelectedFeedsAndFolders:")));
  EXPECT_EQ(sourceList->commands()->deletionConfirmationSheet(), nullptr);

  // An empty folder goes at once.
  app.data()->localAccount()->addFolderWithName(QStringLiteral("Empty"));
  sourceList->refreshDataCacheReloadDataAndPreserveCurrentSelection();
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return folderIndex(QStringLiteral("Empty")).isValid(); }));
  selectFolder(QStringLiteral("Empty"));
  ASSERT_TRUE(sourceList->commands()->performCommand(QStringLiteral("deleteSelectedFeedsAndFolders:")));
  EXPECT_EQ(sourceList->commands()->deletionConfirmationSheet(), nullptr);
  ASSERT_TRUE(ZPHTestWaitUntil([&] { return !folderIndex(QStringLiteral("Empty")).isValid(); }));
}
