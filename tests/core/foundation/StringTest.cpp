#include "foundation/CBString.h"
#include "support/ZPHTestSupport.h"

#include <QtCore/QStringDecoder>

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A null expectation is written as nullptr in the case tables below.
QString expected(const char* text) { return text == nullptr ? QString() : QString::fromUtf8(text); }

void expectSameString(const QString& actual, const QString& want, const QString& input)
{
  EXPECT_EQ(actual.isNull(), want.isNull()) << "input: " << input.toStdString();
  EXPECT_EQ(actual, want) << "input: " << input.toStdString();
}

}  // namespace

TEST(CBString, BasicComparisonsKeepNilApartFromEmpty)
{
  EXPECT_TRUE(CBStringIsEmpty(QString()));
  EXPECT_TRUE(CBStringIsEmpty(QString("")));
  EXPECT_FALSE(CBStringIsEmpty("a"));

  EXPECT_TRUE(CBEqualStrings(QString(), QString()));
  EXPECT_FALSE(CBEqualStrings(QString(), QString("")));
  EXPECT_FALSE(CBEqualStrings(QString(""), QString()));
  EXPECT_TRUE(CBEqualStrings(QString(""), QString("")));
  EXPECT_TRUE(CBEqualStrings("abc", "abc"));

  EXPECT_FALSE(CBEqualNotEmptyStrings("", ""));
  EXPECT_FALSE(CBEqualNotEmptyStrings(QString(), QString()));
  EXPECT_TRUE(CBEqualNotEmptyStrings("a", "a"));

  EXPECT_EQ(CBAddStrings(QString(), "b"), "b");
  EXPECT_EQ(CBAddStrings("a", QString()), "a");
  EXPECT_TRUE(CBAddStrings(QString(), QString()).isNull());
  EXPECT_EQ(CBAddStrings("a", "b"), "ab");

  EXPECT_TRUE(CBStringReplaceAll(QString(), "a", "b").isNull());
  EXPECT_EQ(CBStringReplaceAll("aXa", "a", QString()), "aXa");
  EXPECT_EQ(CBStringReplaceAll("aXa", QString(), "b"), "aXa");
  EXPECT_EQ(CBStringReplaceAll("aXa", "", "b"), "aXa");
  EXPECT_EQ(CBStringReplaceAll("aXa", "a", "bb"), "bbXbb");
  EXPECT_EQ(cb_replaceAll("aXa", "X", ""), "aa");

  EXPECT_EQ(cb_stringByAddingStrings("a", "b"), "ab");
  EXPECT_EQ(cb_mutableStringByAddingThreeStrings("a", QString(), "c"), "ac");
  EXPECT_FALSE(cb_mutableStringByAddingThreeStrings(QString(), QString(), QString()).isNull());

  QString text = "a";
  cb_safeAppendString(text, QString());
  cb_safeAppendString(text, "b");
  cb_replaceOccurrencesOfString(text, "b", QString());
  EXPECT_EQ(text, "ab");
  cb_replaceOccurrencesOfString(text, "b", "c");
  EXPECT_EQ(text, "ac");
}

TEST(CBString, SubstringPrefixAndWordHelpers)
{
  EXPECT_TRUE(cb_contains("abc", "b"));
  EXPECT_FALSE(cb_contains("abc", "B"));
  EXPECT_FALSE(cb_contains("abc", ""));
  EXPECT_TRUE(cb_caseInsensitiveContains("abc", "B"));

  EXPECT_EQ(cb_stringByStrippingPrefix("http://x", "http://"), "x");
  EXPECT_EQ(cb_stringByStrippingPrefix("HTTP://x", "http://"), "HTTP://x");
  EXPECT_EQ(cb_stringByStrippingCaseInsensitivePrefix("HTTP://x", "http://"), "x");
  EXPECT_EQ(cb_stringByStrippingSuffix("a.xml", ".xml"), "a");
  EXPECT_EQ(cb_stringByStrippingSuffix("a.XML", ".xml"), "a.XML");
  EXPECT_EQ(cb_stringByStrippingCaseInsensitiveSuffix("a.XML", ".xml"), "a");

  // A query goes from the last "?" on.
  EXPECT_EQ(cb_stringByStrippingURLQuery("http://x/a?b?c=1"), "http://x/a?b");
  EXPECT_EQ(cb_stringByStrippingURLQuery("http://x/a"), "http://x/a");

  EXPECT_EQ(cb_substringToFirstOccurenceOfString("key=value=x", "="), "key");
  EXPECT_TRUE(cb_substringToFirstOccurenceOfString("=value", "=").isNull());
  EXPECT_TRUE(cb_substringToFirstOccurenceOfString("value", "=").isNull());
  EXPECT_EQ(cb_substringAfterFirstOccurenceOfString("key=value=x", "="), "value=x");
  EXPECT_TRUE(cb_substringAfterFirstOccurenceOfString("key=", "=").isNull());
  EXPECT_TRUE(cb_substringAfterFirstOccurenceOfString("=value", "=").isNull());

  EXPECT_EQ(cb_ellipsizeAfterNWords("one two  three four", 3), "one two ");
  EXPECT_EQ(cb_ellipsizeAfterNWords("one two", 5), "one two");
  EXPECT_EQ(cb_stringByTrimmingCharactersFromEnd("abc", 3), "");
  EXPECT_EQ(cb_stringByTrimmingCharactersFromEnd("abcdef", 2), "abcd");

  EXPECT_TRUE(cb_stringByInserting2XSignifier("image.png").isNull());  // 9 characters
  EXPECT_EQ(cb_stringByInserting2XSignifier("/a/b/img.png"), "/a/b/img@2x.png");
  EXPECT_EQ(cb_stringByInserting2XSignifier("/a.b/img.png"), "/a.b/img@2x.png");
  EXPECT_TRUE(cb_stringByInserting2XSignifier("/a/b/c/image").isNull());

  EXPECT_EQ(cb_stringStrippedForItsURL("Site < http://x/feed >"), "http://x/feed");
  EXPECT_EQ(cb_stringStrippedForItsURL("http://x/feed"), "http://x/feed");
  EXPECT_EQ(cb_stringStrippedForItsURL("a>b<c"), "a>b<c");
  EXPECT_TRUE(cb_stringStrippedForItsURL(QString()).isNull());

  EXPECT_EQ(cb_stringWithCollapsedNonAlphaNumericCharacters("a-b_c 1.2\u00e9!"), "abc12\u00e9");
  EXPECT_EQ(cb_stringWithCollapsedNonNumbericCharacters("tel: +1 (555) 010-99"), "155501099");
  EXPECT_TRUE(cb_stringWithCollapsedNonNumbericCharacters(QString()).isNull());
}

TEST(CBString, WhitespaceCollapsing)
{
  QString text = " \ta\t\tb \r\n c  ";
  cb_collapseWhitespace(text);
  EXPECT_EQ(text, "a b c");
  EXPECT_EQ(cb_stringByCollapsingWhitespace("x \n\n y"), "x y");
  EXPECT_EQ(cb_stringWithCollapsedWhitespace("\n  x \t\t y\n"), "x y");
  EXPECT_TRUE(cb_stringWithCollapsedWhitespace(QString()).isNull());
  EXPECT_EQ(cb_stringByTrimmingWhitespace("  \n x y \t"), "x y");
}

TEST(CBString, Md5AndUuid)
{
  EXPECT_EQ(cb_md5HashString(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(cb_md5HashString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(cb_URLStringSafeForFileSystem("http://example.com/a.png"), cb_md5HashString("http://example.com/a.png"));

  const QString uuid = cb_uuidString();
  EXPECT_EQ(uuid.size(), 36);
  EXPECT_EQ(uuid, uuid.toUpper());
  EXPECT_NE(uuid, cb_uuidString());
}

TEST(CBString, FeedURLsBecomeWebAddressesOrNothing)
{
  struct Case {
    const char* input;
    const char* result;
  };
  const Case cases[] = {
      {"FEED://Example.com/rss", "http://Example.com/rss"},
      {"feed://host/path", "http://host/path"},
      {"feed:host/path", "http://host/path"},
      {"feed://host:8080/rss.xml", "http://host:8080/rss.xml"},
      {"feed:https://x/y", "https://x/y"},
      {"feed:http://x/y", "http://x/y"},
      {"feed://https://x", "https://x"},
      {"feed:HTTPS://x/y", "HTTPS://x/y"},
      // A web address inside the query is not a wrapped address.
      {"feed://host/p?u=http://x", "http://host/p?u=http://x"},
      // Other wrapped schemes and hostless results give nothing.
      {"feed:javascript://x", nullptr},
      {"feed://javascript://%0Aalert(1)", nullptr},
      {"feed:javascript:alert(1)", nullptr},
      {"feed:ftp://x/y", nullptr},
      {"feed:file:///etc/passwd", nullptr},
      {"feed:https://", nullptr},
      {"feed:", nullptr},
      {"FEED:", nullptr},
      {"feed://", nullptr},
      // Not a feed: address: unchanged.
      {"http://example.com/", "http://example.com/"},
      {"javascript://x", "javascript://x"},
  };
  for (const Case& c : cases) expectSameString(CBURLWithFeedURL(c.input), expected(c.result), c.input);
  EXPECT_TRUE(CBURLWithFeedURL(QString()).isNull());

  EXPECT_TRUE(CBURLIsFeedURL("Feed:x"));
  EXPECT_FALSE(CBURLIsFeedURL("http://feed:x"));
  EXPECT_FALSE(CBURLIsFeedURL(QString()));
}

TEST(CBString, WebOrFileURLStrings)
{
  EXPECT_TRUE(CBStringIsWebOrFileURLString("http://example.com/a?b=c"));
  EXPECT_TRUE(CBStringIsWebOrFileURLString("https://example.com/"));
  EXPECT_TRUE(CBStringIsWebOrFileURLString("file:///tmp/a.opml"));
  EXPECT_FALSE(CBStringIsWebOrFileURLString("HTTP://example.com/"));
  EXPECT_FALSE(CBStringIsWebOrFileURLString("ftp://example.com/"));
  EXPECT_FALSE(CBStringIsWebOrFileURLString("http://example.com/a b"));
  EXPECT_FALSE(CBStringIsWebOrFileURLString(""));
}

TEST(CBString, URLParametersSplitIntoADictionary)
{
  const auto parameters = CBDictionaryFromURLString("zephlin://subscribe?url=http%3A%2F%2Fx%2Ff&t=a%20b&e=&=v&t2=%zz");
  ASSERT_TRUE(parameters.has_value());
  const QHash<QString, QString> want{{"url", "http://x/f"}, {"t", "a b"}};
  EXPECT_EQ(*parameters, want);

  const auto later = CBDictionaryFromURLParametersString("a=1&a=2&b==c");
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->value("a"), "2");
  EXPECT_EQ(later->value("b"), "=c");

  EXPECT_FALSE(CBDictionaryFromURLString("http://x/").has_value());
  EXPECT_FALSE(CBDictionaryFromURLParametersString(QString()).has_value());
  const auto none = CBDictionaryFromURLParametersString("plain");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->isEmpty());

  // The separating character must lie strictly inside the string.
  EXPECT_EQ(CBStringIndexOfFirstInstanceOfCharacter("a=b", u'='), 1);
  EXPECT_EQ(CBStringIndexOfFirstInstanceOfCharacter("=ab", u'='), -1);
  EXPECT_EQ(CBStringIndexOfFirstInstanceOfCharacter("ab=", u'='), -1);
  EXPECT_EQ(CBStringIndexOfFirstInstanceOfCharacter("=", u'='), -1);
  EXPECT_EQ(CBArraySeparatedByFirstInstanceOfCharacter("k=v=w", u'='), QStringList({"k", "v=w"}));
  EXPECT_TRUE(CBArraySeparatedByFirstInstanceOfCharacter("kv", u'=').isEmpty());
  EXPECT_EQ(CBQueryStringFromURLString("http://x/?a=1"), "a=1");
  EXPECT_TRUE(CBQueryStringFromURLString("http://x/?").isNull());
  EXPECT_TRUE(CBStringStartingAfterCharacter("abc", u'x').isNull());
}

TEST(CBString, PercentEscapingAndDecoding)
{
  EXPECT_EQ(CBStringByAddingPercentEscapes("a b&c=d/e?f#g%h~\"<>[]\u00e9"),
            "a%20b&c=d/e?f#g%25h~%22%3C%3E%5B%5D%C3%A9");
  EXPECT_EQ(cb_stringWithURLEncoding("a b&c=d/e?f#g%h~i(j)*k'l\"m<n>o@p!q,r;s:t+u$v`w^x[y]z{}\u00e9"),
            "a%20b%26c%3Dd%2Fe%3Ff%23g%25h~i(j)%2Ak%27l%22m%3Cn%3Eo%40p%21q%2Cr%3Bs%3At%2Bu%24v%60w%5Ex%5By%5Dz%7B%7D%"
            "C3%A9");
  EXPECT_EQ(cb_stringWithURLEncodedNameValuePair("q", "a&b"), "q=a%26b");
  EXPECT_EQ(cb_stringWithURLEncodedNameValuePairsFromDictionarySortedByKey({{"b", "2 3"}, {"a", "x&y"}, {"C", "1"}}),
            "C=1&a=x%26y&b=2%203");

  EXPECT_EQ(CBURLDecodedString("a%20b%C3%A9+c"), "a b\u00e9+c");
  EXPECT_EQ(CBURLDecodedString("plain"), "plain");
  EXPECT_TRUE(CBURLDecodedString("%zz").isNull());
  EXPECT_TRUE(CBURLDecodedString("100%").isNull());
  EXPECT_TRUE(CBURLDecodedString("%FF").isNull());

  EXPECT_EQ(CBStringMailToLinkWithTitleAndBody("Tom & Jerry", "http://x/?a=1&b=2"),
            "mailto:?subject=Tom%20%26%20Jerry&body=http%3A%2F%2Fx%2F%3Fa%3D1%26b%3D2");
  // A "#" would end the link and drop the body; "+" would read as a space.
  EXPECT_EQ(CBStringMailToLinkWithTitleAndBody("C# + F#?", "https://x/#top"),
            "mailto:?subject=C%23%20%2B%20F%23%3F&body=https%3A%2F%2Fx%2F%23top");
  EXPECT_EQ(CBStringMailToLinkWithTitleAndBody(QString(), "b"), "mailto:?&body=b");
}

TEST(CBString, CredentialsInURLs)
{
  QString user = "unchanged";
  QString password = "unchanged";
  EXPECT_TRUE(cb_usernameAndPasswordFromURL("http://us%40er:p%3Ass@host/path?x=a@b", &user, &password));
  EXPECT_EQ(user, "us@er");
  EXPECT_EQ(password, "p:ss");

  EXPECT_TRUE(cb_usernameAndPasswordFromURL("https://reader@host/", &user, &password));
  EXPECT_EQ(user, "reader");
  EXPECT_TRUE(password.isNull());

  user = "unchanged";
  EXPECT_FALSE(cb_usernameAndPasswordFromURL("mailto:a@b", &user, &password));
  EXPECT_FALSE(cb_usernameAndPasswordFromURL("http://host/path", &user, &password));
  EXPECT_EQ(user, "unchanged");

  struct Case {
    const char* input;
    const char* result;
  };
  const Case cases[] = {
      // Escaped credentials are removed as well.
      {"http://us%40er:p%3Ass@host/path", "http://host/path"},
      {"http://user:secret@host/a?b=1#c", "http://host/a?b=1#c"},
      {"https://user@host/x", "https://host/x"},
      {"http://host/p?u=a@b", "http://host/p?u=a@b"},
      {"http://host/path", "http://host/path"},
      {"not a url at all", "not a url at all"},
  };
  for (const Case& c : cases)
    expectSameString(cb_URLStringWithUsernameAndPasswordRemoved(c.input), expected(c.result), c.input);
}

TEST(CBString, ByteCountsTruncateToOneDecimal)
{
  EXPECT_EQ(cb_doubleStringWithOneDecimalPlace(1.99), "1.9");
  EXPECT_EQ(cb_doubleStringWithOneDecimalPlace(0.05), "0.0");
  EXPECT_EQ(cb_byteString(0), "0 bytes");
  EXPECT_EQ(cb_kilobyteString(1023), "1023 bytes");
  EXPECT_EQ(cb_kilobyteString(1024), "1.0 KB");
  EXPECT_EQ(cb_kilobyteString(2047), "1.9 KB");
  EXPECT_EQ(cb_megabyteString(1048575), "1023.9 KB");
  EXPECT_EQ(cb_megabyteString(1048576), "1.0 MB");
  EXPECT_EQ(cb_megabyteString(500), "500 bytes");
  EXPECT_EQ(cb_gigabyteString(1073741823), "1023.9 MB");
  EXPECT_EQ(cb_gigabyteString(4284229878ull), "3.9 GB");  // 3.99 GB
  EXPECT_EQ(cb_gigabyteString(1073741824), "1.0 GB");
}

TEST(CBString, XMLReferencesRoundTrip)
{
  const QString text = "Tom & \"Jerry\" <b>'s</b> &amp; co";
  const QString escaped = cb_stringByReplacingReservedXMLCharactersWithReferences(text);
  EXPECT_EQ(escaped, "Tom &amp; &quot;Jerry&quot; &lt;b&gt;'s&lt;/b&gt; &amp;amp; co");
  EXPECT_EQ(cb_stringByReplacingXMLCharacterReferences(escaped), text);

  struct Case {
    const char* input;
    const char* result;
  };
  const Case cases[] = {
      {"&lt;&#60;&#x3C;&#x3c;", "<<<<"},
      {"&gt;&#x3E;&#62;&#x3e;", ">>>>"},
      {"&quot;&#34;&#x22;&ldquo;&rdquo;", "\"\"\"\"\""},
      {"&apos;&#39;&#x27;", "'''"},
      {"a&nbsp;b&mdash;c", "a b-c"},
      {"&amp;&#38;&#x26;", "&&&"},
      // Ampersand references come last.
      {"&amp;lt;", "&lt;"},
      // Nothing happens without a ";".
      {"&amp &lt", "&amp &lt"},
  };
  for (const Case& c : cases)
    expectSameString(cb_stringByReplacingXMLCharacterReferences(c.input), expected(c.result), c.input);

  QString entity38 = "a&#38;b";
  cb_replaceEntity38WithAmpersand(entity38);
  EXPECT_EQ(entity38, "a&b");
}

TEST(CBString, PlainTextTitles)
{
  // A title's markup read once: tags go (scripts and style sheets with
  // their text), references are decoded last, white space collapses.
  struct Case {
    const char16_t* markup;
    const char16_t* title;
  };
  const Case cases[] = {
      {u"  Caf&eacute; <B>Bold</b> &amp;amp;<BR/>news&#8217;s\n\ttitle  ", u"Caf\u00e9 Bold &amp; news\u2019s title"},
      {u"Fish &amp; Chips &lt;3", u"Fish & Chips <3"},
      {u"<i>Plain</i>", u"Plain"},
      {u"Why I switched to <em>plain</em> Makefiles", u"Why I switched to plain Makefiles"},
      {u"Run <script>alert(1)</script>this<style>b{}</style>", u"Run this"},
      {u"<SCRIPT type=\"x\">evil()</SCRIPT>safe", u"safe"},
      // What references stand for stays text, never markup.
      {u"a &lt;b&gt;c&lt;/b&gt;", u"a <b>c</b>"},
      {u"&lt;script&gt;alert(1)&lt;/script&gt;", u"<script>alert(1)</script>"},
      {u"&amp;lt;b&amp;gt;", u"&lt;b&gt;"},
      // A "<" or ">" that is no markup is text.
      {u"5 < 6 and 7 > 3", u"5 < 6 and 7 > 3"},
      {u"I <3 feeds -> yes", u"I <3 feeds -> yes"},
      {u"<a title=\"x > y\" href='q'>link</a> after", u"link after"},
      {u"before<!-- a <b>comment</b> -->after", u"beforeafter"},
      {u"one<br>two<p>three</p>four", u"one two three four"},
      {u"&frac12; &times; &#X41;", u"\u00BD \u00D7 A"},
      {u"   ", u""},
      {u"<b></b>", u""},
  };
  for (const Case& c : cases) {
    const QString markup = QString::fromUtf16(c.markup);
    EXPECT_EQ(cb_stringByMakingPlainTextTitle(markup), QString::fromUtf16(c.title)) << markup.toStdString();
  }
  EXPECT_TRUE(cb_stringByMakingPlainTextTitle(QString()).isNull());
}

TEST(CBString, StrippingHTMLWithWhitespace)
{
  const QString paragraph = "<p>Hello   big\nworld</p>";
  EXPECT_EQ(cb_mutableStringWithStrippedHTML(paragraph, 0), "Hello big world");
  EXPECT_EQ(cb_mutableStringWithStrippedHTML(paragraph, 11), "Hello big...");
  EXPECT_EQ(cb_stringWithStrippedHTML(paragraph, 11), "Hello big w");
  EXPECT_EQ(cb_stringWithStrippedHTML(paragraph, 0), "Hello big world");

  EXPECT_EQ(cb_mutableStringWithStrippedHTML("no tags at all", 6), "no tag");
  EXPECT_EQ(cb_stringWithStrippedHTML("no tags at all", 6), "no tag");
  EXPECT_EQ(cb_mutableStringWithStrippedHTML("<b>unbroken</b>", 4), "unbr");
  // The maximum counts written characters (collapsed blanks and tags do
  // not count); reaching it with the last character still counts as cut.
  EXPECT_EQ(cb_stringWithStrippedHTML("a  \n <b>b</b>   c", 3), "a b");
  EXPECT_EQ(cb_stringWithStrippedHTML("a  \n <b>b</b>   c", 5), "a b c");
  EXPECT_EQ(cb_mutableStringWithStrippedHTML("<i>one</i> two", 7), "one...");
  EXPECT_EQ(cb_mutableStringWithStrippedHTML("<i>one</i> two", 8), "one two");
  EXPECT_TRUE(cb_mutableStringWithStrippedHTML("", 0).isNull());
  EXPECT_TRUE(cb_mutableStringWithStrippedHTML(QString(), 0).isNull());
  EXPECT_TRUE(cb_stringWithStrippedHTML(QString(), 0).isNull());

  // A stray ">" neither hides the text after it nor lets tag contents leak;
  // it is text, as is a "<" that begins no markup.
  EXPECT_EQ(cb_stringWithStrippedHTML("a > b <i>c</i>", 0), "a > b c");
  EXPECT_EQ(cb_mutableStringWithStrippedHTML("x >> y<span class=\"s\">z</span>", 0), "x >> yz");
  EXPECT_EQ(cb_stringWithStrippedHTML("1 < 2 <3 <<b>x</b>", 0), "1 < 2 <3 <x");
  EXPECT_EQ(cb_stringWithStrippedHTML("<img alt=\"a>b\" src='c>d'>e<a href=x'y>f</a>", 0), "ef");
  EXPECT_EQ(cb_stringWithStrippedHTML("a<!-- <p>x</p> -->b<!DOCTYPE html>c<?pi x?>d</ 3>e", 0), "abcde");
  EXPECT_EQ(cb_stringWithStrippedHTML("open <b class=\"never closed", 0), "open ");
}

TEST(CBString, StrippedBlocksLeaveABlankBetweenTheirWords)
{
  // Paragraphs, list items, table cells and line breaks separate words;
  // inline markup does not. No blank at either end, none doubled.
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"<p>footnote[1].</p><p>RELATIVE-LINK</p>Filler", "footnote[1]. RELATIVE-LINK Filler"},
      {"<table><tr><td>simpler.</td><td>Tool</td></tr><tr><th>Lines</th><td>make</td><td>42</td></tr></table>",
       "simpler. Tool Lines make 42"},
      {"<ul><li>one</li><li>two</li></ul><ol><LI>three</ol>", "one two three"},
      {"a<br>b<br/>c<BR />d<hr>e", "a b c d e"},
      {"<h1>Head</h1><div>body</div><blockquote>quote</blockquote>", "Head body quote"},
      {"<p> spaced </p> <p>out</p>", " spaced out"},
      {"Hel<b>lo</b> w<span>or</span><a href=\"x\">ld</a>", "Hello world"},
      {"<p></p><div></div>", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cb_stringWithStrippedHTML(c.html, 0), QString::fromLatin1(c.text)) << c.html;
    EXPECT_EQ(cb_mutableStringWithStrippedHTML(c.html, 0), QString::fromLatin1(c.text)) << c.html;
  }
  // The blank counts toward the maximum like any character written.
  EXPECT_EQ(cb_stringWithStrippedHTML("<p>ab</p><p>cd</p>", 3), "ab ");
  EXPECT_EQ(cb_mutableStringWithStrippedHTML("<p>ab</p><p>cd</p>", 4), "ab...");

  EXPECT_EQ(CBStringStripHTML("<p>Hello  <b>big</b>\tworld</p>"), " Hello  big \tworld ");
  EXPECT_EQ(CBStringStripHTML("a > b<br>c"), "a b c");
  EXPECT_EQ(CBStringStripHTML("<a href=\"x\">>link</a>"), " link ");
  EXPECT_EQ(CBStringStripHTML("plain  text"), "plain  text");
  EXPECT_TRUE(CBStringStripHTML(QString()).isNull());
}

TEST(CBString, FilteringElementsByName)
{
  const QString html = "<p>a</p><script type=\"text/javascript\">evil()</script>b<STYLE>x{}</style >c";
  EXPECT_EQ(cb_stringByFilteringHTMLTagContentsWithinTagsWithNames(html, {"script", "style"}), "<p>a</p>bc");
  EXPECT_EQ(cb_stringByFilteringHTMLTagContentsWithinTagsWithNames(html, {}), html);
  EXPECT_TRUE(cb_stringByFilteringHTMLTagContentsWithinTagsWithNames(html, {"("}).isNull());

  const QString multiLine = "a<script\n type=\"text/javascript\">\nvar x = 1;\nevil();\n</script>b";
  EXPECT_EQ(cb_stringByFilteringHTMLTagContentsWithinTagsWithNames(multiLine, {"script"}), "ab");
}

TEST(CBString, FilteringElementsMatchesThePatternItStandsFor)
{
  // Plain tag names take a linear scan; it must remove exactly what the
  // pattern "<\s*NAME.*?>(.*?)</\s*NAME\s*>" removes.
  const QStringList names{"script", "style"};
  QStringList patterns;
  for (const QString& name : names) patterns << "<\\s*" + name + ".*?>(.*?)</\\s*" + name + "\\s*>";
  const QRegularExpression pattern(
      patterns.join('|'), QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const char* const cases[] = {
      "",
      "no tags at all",
      "<p>keep</p>",
      "a<script>x</script>b<script>y</script>c",
      "a< script >x</ script >b",
      "a<SCRIPT src=1>x</Script  >b",
      "a<scripts>x</script>b",                 // the name is a prefix, as in the pattern
      "a<script>x</style>b<style>y</style>c",  // unclosed script, closed style
      "a<style><script>x</script></style>b",
      "a<script>x<script>y</script>z</script>b",  // not nested: the first closing ends it
      "a<script>never closed",
      "a<script never closed either",
      "a</script>b<script>",
      "<<script>>x</script>>",
      "a<script>x</scrip>y</script >z",
      "a<style>x</ style\n>b<script\n>y</script>c",
  };
  for (const char* text : cases) {
    QString expected = QString::fromUtf8(text);
    expected.replace(pattern, QString());
    EXPECT_EQ(cb_stringByFilteringHTMLTagContentsWithinTagsWithNames(QString::fromUtf8(text), names), expected) << text;
  }

  // A page of unclosed tags is one pass, not one pass per tag.
  QString hostile;
  for (int i = 0; i < 100000; ++i) hostile += "<script>x<style>";
  EXPECT_EQ(cb_stringByFilteringHTMLTagContentsWithinTagsWithNames(hostile, names), hostile);
}

TEST(CBString, ImageTagParts)
{
  struct Case {
    const char* tag;
    const char* source;
  };
  const Case sources[] = {
      {"<img src=\"http://e.com/a.png\" alt=\"x\">", "http://e.com/a.png"},
      {"<img class=\"c\" src = 'https://e.com/b.png'>", "https://e.com/b.png"},
      {"<img src=http://e.com/c.png>", "http://e.com/c.png"},
      {"<img alt=\"see http://e.com/d\" src=\"x.png\">", "http://e.com/d"},
      {"<img src=\"\">", ""},
      {"<img alt=\"x\">", nullptr},
  };
  for (const Case& c : sources) expectSameString(cb_sourceOfImageTag(c.tag), expected(c.source), c.tag);

  EXPECT_EQ(cb_widthOfImageTag("<img width=\"100%\" height=20>"), 100);
  EXPECT_EQ(cb_heightOfImageTag("<img width=\"100%\" height=20>"), 20);
  EXPECT_FALSE(cb_widthOfImageTag("<img src=\"x\">").has_value());
  EXPECT_FALSE(cb_widthOfImageTag("<img width=\"\">").has_value());
  EXPECT_EQ(cb_htmlTagAttributeValue("<a title=\"Hello world\" href=\"x\">", "title"), "Hello world");
  EXPECT_TRUE(cb_htmlTagAttributeValue("<a href=\"x\">", "title").isNull());

  EXPECT_TRUE(cb_isIgnorableImgURLString(""));
  EXPECT_TRUE(cb_isIgnorableImgURLString("http://example.com/ads/ZONEID=5.gif"));
  EXPECT_TRUE(cb_isIgnorableImgURLString("https://stats.wordpress.com/b.gif?x=1"));
  EXPECT_TRUE(cb_isIgnorableImgURLString("http://a.example.com/x.png"));
  EXPECT_FALSE(cb_isIgnorableImgURLString("http://example.com/photo.jpg"));
  // Beyond ASCII the comparison still folds case as Unicode does.
  EXPECT_TRUE(cb_isIgnorableImgURLString(QString::fromUtf16(u"https://\u017Ftats.wordpress.com/b.gif")));
  EXPECT_FALSE(cb_isIgnorableImgURLString(QString::fromUtf16(u"http://example.com/caf\u00E9.jpg")));
}

TEST(CBString, FirstImageSkipsTrackersAndTinyImages)
{
  const QString html =
      "<p>Intro</p>"
      "<img src=\"http://example.com/spacer.gif\" width=\"1\" height=\"1\">"
      "<img src=\"http://FEEDS.FEEDBURNER.COM/~r/x.gif\">"
      "<img src=\"http://ads.example.com/zoneid=5/y.png\">"
      "<img src=\"http://example.com/narrow.jpg\" width=\"640\" height=\"16\">"
      "<img src=\"http://example.com/photo.jpg?a=1&amp;b=2\" width=\"640\" height=\"480\">"
      "<img src=\"http://example.com/later.jpg\">";
  EXPECT_EQ(cb_firstImgURLStringInHTML(html), "http://example.com/photo.jpg?a=1&b=2");

  // The first tag without a source ends the search.
  EXPECT_TRUE(cb_firstImgURLStringInHTML("<img alt=\"x\"><img src=\"http://example.com/a.jpg\">").isNull());
  EXPECT_TRUE(cb_firstImgURLStringInHTML("<p>no images</p>").isNull());
  EXPECT_TRUE(cb_firstImgURLStringInHTML("<img src=\"http://example.com/a.jpg\"").isNull());
  EXPECT_EQ(cb_firstImgURLStringInHTML("<IMG SRC=\"http://example.com/big.jpg\">"), "http://example.com/big.jpg");

  EXPECT_EQ(cb_allImgURLStringsInHTML("<img src=\"http://a.com/1.png\" width=1><img alt=x>"
                                      "<img src='https://b.org/2.png?x=1&amp;y=2'><img src=\"\">"),
            QStringList({"http://a.com/1.png", "https://b.org/2.png?x=1&y=2", ""}));
  EXPECT_TRUE(cb_allImgURLStringsInHTML("").isEmpty());
}

TEST(CBString, OverlappingImageTagsEndTheScan)
{
  // Every "<img" here starts a tag that runs to the one ">" at the very end,
  // and every source is ignorable; the scan must give up instead of walking
  // each of these tags to the end.
  QString html;
  for (int i = 0; i < 20000; ++i) html += QLatin1String("<imghttp://a.x");
  html += QLatin1Char('>');
  EXPECT_TRUE(cb_firstImgURLStringInHTML(html).isNull());
  EXPECT_LT(cb_allImgURLStringsInHTML(html).size(), 20000);
}

TEST(CBString, FilesAndBytes)
{
  ZPHTestTempDir dir;
  EXPECT_EQ(cb_stringWithContentsOfUTF8EncodedFile(dir.writeFile("utf8.txt", "caf\xc3\xa9")), "caf\u00e9");
  EXPECT_EQ(cb_stringWithContentsOfUTF8EncodedFile(dir.writeFile("utf16.txt", QByteArray("\xff\xfe"
                                                                                         "c\0a\0f\0\xe9\0",
                                                                                         10))),
            "caf\u00e9");
  EXPECT_TRUE(cb_stringWithContentsOfUTF8EncodedFile(dir.writeFile("latin1.txt", "caf\xe9")).isNull());
  EXPECT_TRUE(cb_stringWithContentsOfUTF8EncodedFile(dir.filePath("missing.txt")).isNull());
  const QString empty = cb_stringWithContentsOfUTF8EncodedFile(dir.writeFile("empty.txt", QByteArray()));
  EXPECT_FALSE(empty.isNull());
  EXPECT_TRUE(empty.isEmpty());

  EXPECT_EQ(cb_stringWithUTF8EncodedData("caf\xc3\xa9"), "caf\u00e9");
  EXPECT_TRUE(cb_stringWithUTF8EncodedData("caf\xe9").isNull());
  EXPECT_TRUE(cb_stringWithUTF8EncodedData(QByteArray()).isNull());
  EXPECT_FALSE(cb_stringWithUTF8EncodedData(QByteArray("")).isNull());

  EXPECT_EQ(CBStringUsefulStringWithData("caf\xe9"), "caf\u00e9");
  EXPECT_TRUE(CBStringUsefulStringWithData(QByteArray()).isNull());
}

// Links are written into article pages: the text and the address are
// escaped, and only web and mail addresses become links.
TEST(CBString, CreateLinkEscapesAndLinksOnlyWebAndMailAddresses)
{
  struct Case {
    const char* text;
    const char* target;
    const char* expected;
  };
  const Case cases[] = {
      {"Home", "http://example.com/", "<a href=\"http://example.com/\">Home</a>"},
      {"Home", "  https://example.com/a?b=1&c=2  ", "<a href=\"https://example.com/a?b=1&amp;c=2\">Home</a>"},
      {"jo@example.org", "mailto:jo@example.org", "<a href=\"mailto:jo@example.org\">jo@example.org</a>"},
      {"Site", "HTTPS://Example.com/", "<a href=\"https://example.com/\">Site</a>"},
      // A quote can't end the attribute, markup in the text stays text.
      {"<b>x</b> & y", "http://example.com/\"onmouseover=\"alert(1)",
       "<a href=\"http://example.com/%22onmouseover=%22alert(1)\">&lt;b&gt;x&lt;/b&gt; &amp; y</a>"},
      {"t", "http://example.com/<script>", "<a href=\"http://example.com/%3Cscript%3E\">t</a>"},
      {"a b", "http://example.com/a b", "<a href=\"http://example.com/a%20b\">a b</a>"},
      // Anything else is text only.
      {"Run", "javascript:alert(1)", "Run"},
      {"Run", " JavaScript:alert(1)", "Run"},
      {"<i>Data</i>", "data:text/html,<script>alert(1)</script>", "&lt;i&gt;Data&lt;/i&gt;"},
      {"File", "file:///etc/passwd", "File"},
      {"Feed", "feed://example.com/rss", "Feed"},
      {"Relative", "/path/page.html", "Relative"},
      {"None", "", "None"},
      {"\"q\"", "vbscript:x", "&quot;q&quot;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CBStringCreateLink(QString::fromUtf8(c.text), QString::fromUtf8(c.target)), QString::fromUtf8(c.expected))
        << c.target;
  }
  EXPECT_EQ(CBStringCreateLink(QString(), QString()), QString());
}
