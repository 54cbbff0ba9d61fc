// What an address from outside subscribes to, and links on the clipboard.

#include "common/CBPasteboard.h"
#include "common/ZPHIncomingAddress.h"
#include "foundation/CBStringExtras.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

TEST(IncomingAddressTest, WhatAGetURLSubscribesTo)
{
  struct Case {
    const char* string;
    const char* address;  // empty: ignored
  };
  const Case cases[] = {
      {"zephlin://add/http://example.com/feed", "http://example.com/feed"},
      {"zephlin://add/https://example.com/a/../feed.xml?x=1", "https://example.com/feed.xml?x=1"},
      {"ZEPHLIN://ADD/http://example.com/feed", "http://example.com/feed"},
      {"zephlin://add/http//example.com/feed", "http://example.com/feed"},  // the lost colon
      {"zephlin://add/feed://example.com/rss", "http://example.com/rss"},
      {"zephlin://add/feed:https://example.com/rss", "https://example.com/rss"},
      {"zephlin://add/example.com/feed", ""},  // no "//"
      {"zephlin://add/", ""},
      {"zephlin://other/http://example.com/feed", ""},
      {"zephlinx://add/http://example.com/feed", ""},
      {"zephlin-extra://add/http://example.com/feed", ""},
      {"zephlin://add/http://user:secret@example.com/feed", "http://example.com/feed"},
      {"zephlin://add/feed://user@example.com/rss", "http://example.com/rss"},
      {"zephlin:add/http://example.com/feed", ""},
      {"zephlin://add/file:///etc/passwd", ""},
      {"zephlin://add/file//etc/passwd", ""},
      {"zephlin://add/javascript://%0Aalert(1)", ""},
      {"zephlin://add/ftp://example.com/feed", ""},
      {"zephlin://add///example.com/feed", ""},
      {"zephlin://add/http:///feed", ""},  // no host
      {"feed://example.com/rss", "http://example.com/rss"},
      {"feed:https://example.com/rss", "https://example.com/rss"},
      {"feed:http://example.com/rss", "http://example.com/rss"},
      {"FEED://example.com/rss", "http://example.com/rss"},
      {"feed://user:secret@example.com/rss", "http://user:secret@example.com/rss"},
      {"feed:javascript:alert(1)", ""},
      {"feed:file:///etc/passwd", ""},
      {"feed://", ""},
      {"feed:", ""},
      {"rss://example.com/rss", "http://example.com/rss"},
      {"http://example.com/feed", "http://example.com/feed"},
      {"mailto:someone@example.com", ""},
      {"file:///etc/passwd", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.string);
    EXPECT_EQ(ZPHIncomingAddress::subscriptionAddressForGetURLString(QString::fromUtf8(c.string)),
              QString::fromUtf8(c.address));
  }
  const QString longPath(ZPHIncomingAddress::LongestAddress, QLatin1Char('a'));
  EXPECT_TRUE(ZPHIncomingAddress::subscriptionAddressForGetURLString(QStringLiteral("feed://example.com/") + longPath)
                  .isEmpty());
}

TEST(IncomingAddressTest, TheLogShowsAddressesWithoutUserNameOrPassword)
{
  struct Case {
    const char* text;
    const char* logged;
  };
  const Case cases[] = {
      {"http://user:secret@example.com/x.xml", "http://example.com/x.xml"},
      {"zephlin://add/http://user:secret@example.com/x.xml", "zephlin://add/http://example.com/x.xml"},
      {"feed://user@example.com/rss", "feed://example.com/rss"},
      {"feed:https://user:p@ss@example.com:8080/rss?a=1", "feed:https://example.com:8080/rss?a=1"},
      {"asked for http://a:b@one.example/ and https://c:d@two.example/x",
       "asked for http://one.example/ and https://two.example/x"},
      {"http://example.com/x.xml", "http://example.com/x.xml"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"/home/someone/subs.opml", "/home/someone/subs.opml"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ZPHIncomingAddress::withoutUserInfo(QString::fromUtf8(c.text)), QString::fromUtf8(c.logged));
  }
}

TEST(PasteboardTest, LinksGoInEveryFormatAndComeBackCheckedOnly)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  CBCopyURLAndTitleToPasteboard(QStringLiteral("https://example.com/a"), QStringLiteral("An article"));
  const QMimeData* data = clipboard->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QStringLiteral("https://example.com/a"));
  EXPECT_EQ(data->urls(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});
  EXPECT_EQ(data->data(URLCorePboardType), QByteArray("https://example.com/a"));
  EXPECT_EQ(data->data(URLNameCorePboardType), QByteArray("An article"));
  EXPECT_EQ(QJsonDocument::fromJson(data->data(WebURLsWithTitlesPboardType)).toJson(QJsonDocument::Compact),
            QByteArray("[[\"https://example.com/a\"],[\"An article\"]]"));

  // Without a title, no title formats.
  CBCopyURLAndTitleToPasteboard(QStringLiteral("https://example.com/b"), QString());
  data = clipboard->mimeData();
  EXPECT_EQ(data->text(), QStringLiteral("https://example.com/b"));
  EXPECT_FALSE(data->hasFormat(URLNameCorePboardType));
  EXPECT_FALSE(data->hasFormat(WebURLsWithTitlesPboardType));
  // Nothing for nothing.
  CBCopyURLStringToPasteboard(QString());
  EXPECT_EQ(clipboard->text(), QStringLiteral("https://example.com/b"));

  struct Case {
    const char* text;
    bool allowFeeds;
    const char* result;  // null: none
  };
  const Case cases[] = {
      {"  https://example.com/feed \n", false, "https://example.com/feed"},
      {"http://example.com/", true, "http://example.com/"},
      {"feed://example.com/rss", true, "http://example.com/rss"},
      {"feed://example.com/rss", false, nullptr},
      {"feed:javascript:alert(1)", true, nullptr},
      {"httpx://example.com/", false, nullptr},
      {"http-evil:alert(1)", false, nullptr},
      {"http:///nohost", false, nullptr},
      {"javascript:alert(1)", true, nullptr},
      {"file:///etc/passwd", true, nullptr},
      {"just some words", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CBCopyStringToPasteboard(QString::fromUtf8(c.text));
    const QString result = CBURLStringFromGeneralPasteboard(c.allowFeeds);
    EXPECT_EQ(result, c.result ? QString::fromUtf8(c.result) : QString());
  }
}
