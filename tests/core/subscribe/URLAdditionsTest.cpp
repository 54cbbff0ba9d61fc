#include "subscribe/ZPHURLAdditions.h"
#include "support/ZPHTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string str(const QUrl& url) { return url.isValid() ? url.toString().toStdString() : "(invalid)"; }

}  // namespace

TEST(URLAdditions, TypedTextBecomesAWebAddressOrNothing)
{
  struct Case {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"example", "http://example.com/"},
      {"  example.org/news  ", "http://example.org/news"},
      {"example.org", "http://example.org/"},
      {"example.org/a//b///c?x=http://y//z", "http://example.org/a/b/c?x=http://y//z"},
      {"https://example.org//feed", "https://example.org/feed"},
      {"HTTP://Example.org/Feed", "http://example.org/Feed"},
      {"localhost:8080/feed", "http://localhost:8080/feed"},
      {"feed://example.org/rss", "http://example.org/rss"},
      {"feed:https://example.org/rss", "https://example.org/rss"},
      {"rss://example.org/rss", "http://example.org/rss"},
      {"file:///etc/passwd", "(invalid)"},
      {"javascript:alert(1)", "(invalid)"},
      {"mailto:someone@example.org", "(invalid)"},
      {"data:text/html,x", "(invalid)"},
      {"ftp://example.org/", "(invalid)"},
      {"feed:javascript://x", "(invalid)"},
      {"", "(invalid)"},
      {"   ", "(invalid)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(str(zph_cleanedUpURLWithUserInputString(QString::fromUtf8(c.typed))), c.expected) << c.typed;
}

TEST(URLAdditions, FeedSchemesBecomeWebAddresses)
{
  struct Case {
    const char* url;
    const char* expected;
  } cases[] = {
      {"http://example.org/x", "http://example.org/x"},
      {"HTTPS://example.org/x", "https://example.org/x"},
      {"feed://example.org/x", "http://example.org/x"},
      {"FEED://example.org/x", "http://example.org/x"},
      {"feed:http://example.org/x", "http://example.org/x"},
      {"feed:https://example.org/x", "https://example.org/x"},
      {"rss://example.org/x?next=feed://y", "http://example.org/x?next=feed://y"},
      {"feed:example.org/x", "(invalid)"},
      {"feed://", "(invalid)"},
      {"mailto:someone@example.org", "(invalid)"},
      {"file:///tmp/x", "(invalid)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(str(zph_urlWithRationalizedSchemeForFeed(QUrl(QString::fromUtf8(c.url)))), c.expected) << c.url;
  EXPECT_FALSE(zph_urlWithRationalizedSchemeForFeedCheckingForScheme(QUrl("feed://x/y"), QString()).isValid());
}

TEST(URLAdditions, CleanedPresentableAndLocalForms)
{
  struct Case {
    const char* url;
    const char* expected;
  } cases[] = {
      {"http://example.org/a/./b/../c", "http://example.org/a/c"},
      {"http://example.org/a/b/../../../c/.", "http://example.org/c/"},
      {"http://example.org//a//b/./c?x=./y", "http://example.org//a//b/c?x=./y"},
      {"http://example.org/v1.2/feed.xml", "http://example.org/v1.2/feed.xml"},
      {"feed:https://example.org/a/../b", "feed:https://example.org/b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(str(zph_cleanedUpAbsoluteStandardizedURL(QUrl(QString::fromUtf8(c.url)))), c.expected) << c.url;
  EXPECT_FALSE(zph_cleanedUpAbsoluteStandardizedURL(QUrl()).isValid());
  EXPECT_TRUE(zph_urlIsHTTPOrHTTPS(QUrl("HTTPS://x")));
  EXPECT_FALSE(zph_urlIsHTTPOrHTTPS(QUrl("feed://x")));

  EXPECT_EQ(zph_userPresentableStringFromURL(QUrl("https://example.org/feed")), "example.org/feed");
  EXPECT_EQ(zph_userPresentableStringFromURL(QUrl("feed://example.org/feed")), "example.org/feed");
  EXPECT_EQ(zph_userPresentableStringFromURL(QUrl("http://user:secret@example.org/")), "example.org/");

  ZPHTestTempDir folder;
  const QString existing = folder.writeFile(QStringLiteral("here.xml"), "x");
  EXPECT_FALSE(zph_isRelativeURLThatWillLikelyFail(QUrl::fromLocalFile(existing)));
  EXPECT_TRUE(zph_isRelativeURLThatWillLikelyFail(QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.xml")))));
  EXPECT_FALSE(zph_isRelativeURLThatWillLikelyFail(QUrl("http://example.org/gone")));
}
