#include "foundation/CBString.h"
#include "foundation/CBStringExtras.h"
#include "support/ZPHTestSupport.h"

#include <QtCore/QLocale>

#include <initializer_list>

#include <gtest/gtest.h>

namespace CE = CobbletonExtras;

namespace {

// The user's locale for one test, put back afterwards.
class ScopedDefaultLocale {
public:
  explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedDefaultLocale() { QLocale::setDefault(m_saved); }

private:
  QLocale m_saved;
};

}  // namespace

TEST(StringExtras, PasteboardTypes)
{
  EXPECT_EQ(URLCorePboardType, "CorePasteboardFlavorType 0x75726C20");
  EXPECT_EQ(URLNameCorePboardType, "CorePasteboardFlavorType 0x75726C6E");
  EXPECT_EQ(WebURLsWithTitlesPboardType, "WebURLsWithTitlesPboardType");
}

TEST(StringExtras, SubstringTests)
{
  EXPECT_TRUE(CE::contains("breaking news", "NEWS"));
  EXPECT_TRUE(CE::caseInsensitiveContains("breaking news", "NEWS"));
  EXPECT_TRUE(CBStringContains("breaking news", "NEWS"));
  EXPECT_FALSE(CE::caseSensitiveContains("breaking news", "NEWS"));
  EXPECT_TRUE(CE::caseSensitiveContains("breaking news", "news"));
  EXPECT_FALSE(CE::contains("breaking news", ""));
  EXPECT_FALSE(CE::contains(QString(), "x"));

  EXPECT_EQ(CE::stripSuffix("Feed.XML", ".xml"), "Feed");
  EXPECT_EQ(CE::stripSuffix("Feed.rss", ".xml"), "Feed.rss");
  EXPECT_EQ(CE::stripPrefix("HTTP://example.org", "http://"), "example.org");
  EXPECT_EQ(CE::stripPrefix("example.org", "http://"), "example.org");

  EXPECT_TRUE(CE::substringToFirstOccurenceOfString("abc", "a").isNull());
  EXPECT_TRUE(CE::substringToFirstOccurenceOfString("abc", "x").isNull());
  EXPECT_EQ(CE::substringToFirstOccurenceOfString("key=value=x", "="), "key");
  EXPECT_EQ(CE::substringAfterFirstOccurenceOfString("key=value=x", "="), "value=x");
  EXPECT_TRUE(CE::substringAfterFirstOccurenceOfString("key=", "=").isNull());
}

TEST(StringExtras, QueryStripping)
{
  // The older method cuts at the last "?", the C function at the first.
  EXPECT_EQ(CE::stringWithQueryStripped("http://x/a?b=1?c=2"), "http://x/a?b=1");
  EXPECT_EQ(CBURLStringWithStrippedQueryString("http://x/a?b=1?c=2"), "http://x/a");
  EXPECT_EQ(CE::stringWithQueryStripped("http://x/a"), "http://x/a");
  EXPECT_EQ(CBURLStringWithStrippedQueryString("http://x/a"), "http://x/a");
  EXPECT_TRUE(CE::stringWithQueryStripped(QString()).isNull());
  // Only a "?" strictly inside the string counts for the C function.
  EXPECT_EQ(CBURLStringWithStrippedQueryString("http://x/a?"), "http://x/a?");
  EXPECT_EQ(CBURLStringWithStrippedQueryString("?a=1"), "?a=1");
}

TEST(StringExtras, UserNameAndPasswordInURLs)
{
  QString username = "untouched";
  QString password = "untouched";
  EXPECT_FALSE(CE::usernameAndPasswordFromURL("http://example.org/", &username, &password));
  EXPECT_EQ(username, "untouched");
  EXPECT_EQ(password, "untouched");

  EXPECT_TRUE(CE::usernameAndPasswordFromURL("https://jo%20ann:p%40ss@example.org/feed", &username, &password));
  EXPECT_EQ(username, "jo ann");
  EXPECT_EQ(password, "p@ss");
  EXPECT_TRUE(CE::usernameAndPasswordFromURL("https://jo@example.org/", &username, &password));
  EXPECT_EQ(username, "jo");
  EXPECT_TRUE(password.isNull());

  const struct {
    const char* url;
    const char* expected;
  } cases[] = {
      {"https://jo:secret@example.org/feed", "https://example.org/feed"},
      {"https://jo@example.org/feed", "https://jo@example.org/feed"},
      {"https://:secret@example.org/feed", "https://:secret@example.org/feed"},
      // Escaped credentials go as well.
      {"https://jo%20ann:s%40cret@example.org/", "https://example.org/"},
      {"http://example.org/", "http://example.org/"},
  };
  for (const auto& c : cases) EXPECT_EQ(CE::urlWithUsernameAndPasswordRemoved(c.url), c.expected) << c.url;
}

TEST(StringExtras, URLStringSafeForFileSystem)
{
  const struct {
    const char* url;
    const char* expected;
  } cases[] = {
      {"https://www.example.org/a.b", "www_example_org_a_b"},
      {"http://jo:secret@example.org:8080/feed", "example_org_8080_feed"},
      {"file:///tmp/x.xml", "_tmp_x_xml"},
      {"ftp://example.org/", "ftp___example_org_"},
      {"http://", "http___"},
  };
  for (const auto& c : cases) EXPECT_EQ(CE::URLStringSafeForFileSystem(c.url), c.expected) << c.url;
  EXPECT_TRUE(CE::URLStringSafeForFileSystem(QString()).isNull());
}

TEST(StringExtras, FirstEmailAddress)
{
  const struct {
    QString text;
    QString expected;  // null: none
  } cases[] = {
      {"Write to the editor (news@example.org) today.", "news@example.org"},
      {"From: Jo <jo@example.org>", "jo@example.org"},
      {"a@b@c.org then x@example.org", "x@example.org"},
      {"ends with jo@example.org", "jo@example.org"},
      {"jo@example.org\tnext@example.org", "jo@example.org"},
      {"tab\tsep\njo@ex", "jo@ex"},
      {"no address at all", QString()},
      {"a@b@c", QString()},
      {"@", QString()},
      {"", QString()},
  };
  for (const auto& c : cases) {
    const QString found = CE::firstEmailAddress(c.text);
    EXPECT_EQ(found, c.expected) << c.text.toStdString();
    EXPECT_EQ(found.isNull(), c.expected.isNull()) << c.text.toStdString();
  }
}

TEST(StringExtras, RemovingLeadingArticles)
{
  const struct {
    QString title;
    QString expected;
  } cases[] = {
      {"The Verge", "Verge"},
      {"THE VERGE", "VERGE"},
      {"A List Apart", "list apart"},
      {"An Event Apart", "Event Apart"},
      {"Der Spiegel", "Spiegel"},
      {"Die Zeit", "Zeit"},
      {"Des Nouvelles", "Nouvelles"},
      {"El País", "País"},
      {"Ein Blog", "Blog"},
      {"Eine Zeitung", "Zeitung"},
      {"Einer Welt", "Welt"},
      {"Eines Tages", "Tages"},
      {"L'Equipe", "Equipe"},
      {"L' Express", "Express"},
      {"La Repubblica", "Repubblica"},
      {"Le Monde", "Monde"},
      {"Les Echos", "Echos"},
      {"Los Angeles Times", "Angeles Times"},
      {"Un Blog", "Blog"},
      {"Una Voce", "Voce"},
      {"Une Lettre", "Lettre"},
      {"Il Post", "Post"},
      {"\"The Onion\"", "onion\""},
      {"\"A Tale\"", "tale\""},
      {"\"Quoted\"", "quoted\""},
      // Not an article, or too short to hold more than one.
      {"Theory", "Theory"},
      {"The", "The"},
      {"The ", "The "},
      {"The V", "V"},
      {"A B", "A B"},
      {"A Bc", "bc"},
      {"Ein ", "Ein "},
      {"Eines", "Eines"},
      {"Apple", "Apple"},
      {"Anchor", "Anchor"},
      {"Lesson", "Lesson"},
      {"\"", "\""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CE::zph_stringByRemovingLeadingArticles(c.title), c.expected) << c.title.toStdString();
  EXPECT_TRUE(CE::zph_stringByRemovingLeadingArticles(QString()).isNull());
}

TEST(StringExtras, CompareIgnoringArticles)
{
  // The C locale has no collation of its own: digit runs still compare by value there.
  for (const QLocale& userLocale :
       {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German), QLocale::c()}) {
    ScopedDefaultLocale locale(userLocale);
    const std::string name = userLocale.name().toStdString();
    EXPECT_EQ(CE::zph_ignoringArticleCompare("The Verge", "verge"), 0) << name;
    EXPECT_EQ(CE::zph_ignoringArticleCompare("The Zebra Times", "An Apple Blog"), 1) << name;
    EXPECT_EQ(CE::zph_ignoringArticleCompare("A Bee", "The Cat"), -1) << name;
    EXPECT_EQ(CE::zph_ignoringArticleCompare("Item 9", "Item 10"), -1) << name;
    EXPECT_EQ(CE::zph_ignoringArticleCompare("Item 10", "item 9"), 1) << name;
  }
}

TEST(StringExtras, ByteOrderMarkRemoval)
{
  const auto units = [](std::initializer_list<char16_t> codeUnits, const char* rest) {
    QString text;
    for (const char16_t unit : codeUnits) text += QChar(unit);
    return text + QLatin1String(rest);
  };
  const struct {
    QString text;
    QString expected;
  } cases[] = {
      {units({0xEF, 0xBB, 0xBF}, "x"), "x"},
      {units({0x00, 0x00, 0xFE, 0xFF}, "x"), "x"},
      {units({0xFF, 0xFE, 0x00, 0x00}, "x"), "x"},
      {units({0xFE, 0xFF}, "x"), "x"},
      {units({0xFF, 0xFE}, "x"), "x"},
      // A mark with nothing after it stays.
      {units({0xEF, 0xBB, 0xBF}, ""), units({0xEF, 0xBB, 0xBF}, "")},
      {units({0xFE, 0xFF}, ""), units({0xFE, 0xFF}, "")},
      {units({}, "plain"), "plain"},
      {units({0xEF, 0xBB}, "x"), units({0xEF, 0xBB}, "x")},
  };
  for (const auto& c : cases) EXPECT_EQ(CE::stringWithByteOrderMarkRemoved(c.text), c.expected) << c.text.toStdString();
  EXPECT_TRUE(CE::stringWithByteOrderMarkRemoved(QString()).isNull());
}

TEST(StringExtras, KeyPathsAndSmallBuilders)
{
  EXPECT_EQ(CE::zph_keyPathWithComponents("feed"), "feed");
  EXPECT_EQ(CE::zph_keyPathWithComponents("article", {"feed", "name"}), "article.feed.name");
  EXPECT_EQ(CE::zph_keyPathWithComponents("article", {"feed", QString(), "name"}), "article.feed");
  EXPECT_TRUE(CE::zph_keyPathWithComponents(QString(), {"feed"}).isNull());

  const QString empty = CE::emptyMutableString();
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty.isNull());
  EXPECT_EQ(CE::stringWithThreeParts("a", QString(), "c"), "ac");
  EXPECT_EQ(CBConcatenateStrings("a", "b"), "ab");
  EXPECT_FALSE(CBConcatenateStrings(QString(), QString()).isNull());

  QString text = "one";
  CE::safeAppendString(text, QString());
  CE::safeAppendString(text, " two");
  EXPECT_EQ(text, "one two");
  CE::cb_replaceOccurrencesOfString(text, "o", QString());
  EXPECT_EQ(text, "one two");
  CE::cb_replaceOccurrencesOfString(text, "o", "0");
  EXPECT_EQ(text, "0ne tw0");

  EXPECT_EQ(CBStringWithNamespaceStripped("atom:link"), "link");
  EXPECT_EQ(CBStringWithNamespaceStripped("a:b:c"), "b");
  EXPECT_EQ(CBStringWithNamespaceStripped("title"), "title");
  EXPECT_TRUE(CBStringWithNamespaceStripped(QString()).isNull());
}

TEST(StringExtras, WhiteSpace)
{
  QString text = "  a\t\tb \n";
  CE::collapseWhitespace(text);
  EXPECT_EQ(text, "a b");
  EXPECT_EQ(CE::collapsedWhiteSpaceString(" x \r\n  y "), "x y");
  EXPECT_EQ(CBStringCollapsedWhiteSpaceString("x\t\t\ty"), "x y");
  EXPECT_EQ(CE::cb_trimWhiteSpace("\n x y \t"), "x y");

  EXPECT_TRUE(CBStringIsEmptyOrIsAllWhitespace(QString()));
  EXPECT_TRUE(CBStringIsEmptyOrIsAllWhitespace(""));
  EXPECT_TRUE(CBStringIsEmptyOrIsAllWhitespace(" \t\r\n"));
  EXPECT_FALSE(CBStringIsEmptyOrIsAllWhitespace(" x "));
}

TEST(StringExtras, ByteSizes)
{
  EXPECT_EQ(CBKilobyteString(1023), "1023 bytes");
  EXPECT_EQ(CBKilobyteString(1536), "1.5 KB");
  EXPECT_EQ(CBMegabyteString(1048575), "1023.9 KB");
  EXPECT_EQ(CBMegabyteString(1048576 * 2 + 1048576 / 2), "2.5 MB");
  EXPECT_EQ(CBGigabyteString(1073741823), "1023.9 MB");
  EXPECT_EQ(CBGigabyteString(1073741824ull * 3), "3.0 GB");
  EXPECT_EQ(CBDoubleStringWithOneDecimalPlace(1.99), "1.9");
}

TEST(StringExtras, HTMLHelpers)
{
  EXPECT_EQ(CBStringWithLineBreaksConvertedToBRTags("a\n\n\n\n\nb"), "a<br /><br />b");
  EXPECT_EQ(CBStringWithLineBreaksConvertedToBRTags("a\r\nb\rc\nd"), "a<br />b<br />c<br />d");
  EXPECT_EQ(CBStringWithLineBreaksConvertedToBRTags("a\r\n\r\n\r\nb"), "a<br /><br />b");
  EXPECT_TRUE(CBStringWithLineBreaksConvertedToBRTags(QString()).isNull());

  EXPECT_EQ(CBStringMailToLinkWithTitleAndBodyAndRecipient("Q&A", "see http://x/?a=1&b=2", "jo@example.org"),
            "mailto:jo@example.org?subject=Q%26A&body=see%20http://x/?a=1%26b=2");
  EXPECT_EQ(CBStringMailToLinkWithTitleAndBodyAndRecipient(QString(), QString(), QString()), "mailto:?subject=&body=");

  EXPECT_EQ(CE::createLink("Home", "http://x/"), "<a href=\"http://x/\">Home</a>");
  EXPECT_TRUE(CE::isGoodURLString("https://example.org/"));
  EXPECT_FALSE(CE::isGoodURLString("HTTPS://example.org/"));
  EXPECT_EQ(CBHTMLDiff("<p>old</p>", "<p>new</p>"), "<p>new</p>");
}

TEST(StringExtras, TextFromBytesAndFiles)
{
  EXPECT_EQ(CE::stringWithUTF8EncodedData("caf\xc3\xa9"), "caf\u00e9");
  EXPECT_TRUE(CE::stringWithUTF8EncodedData("caf\xe9").isNull());
  EXPECT_EQ(CE::usefulStringWithData("caf\xe9"), "caf\u00e9");

  ZPHTestTempDir dir;
  EXPECT_EQ(CE::stringWithContentsOfUTF8EncodedFile(dir.writeFile("utf8.txt", "caf\xc3\xa9")), "caf\u00e9");
  EXPECT_EQ(CE::stringWithContentsOfUTF8EncodedFile(dir.writeFile("utf16.txt", QByteArray("\xff\xfeh\0i\0", 6))), "hi");
  EXPECT_TRUE(CE::stringWithContentsOfUTF8EncodedFile(dir.filePath("missing.txt")).isNull());
}
