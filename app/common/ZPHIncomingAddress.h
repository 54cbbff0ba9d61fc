#pragma once

// Qt kind: none (static functions).

#include <QtCore/QString>
#include <QtCore/QUrl>

// Addresses that reach the program from outside to be subscribed to: a
// feed: address a browser hands over, the program's own
// "zephlin://add/<address>", an address on the command line. Only an http
// or https address with a host, of bounded length, is ever subscribed to;
// everything else is ignored and logged.
class ZPHIncomingAddress {
public:
  // Longer addresses are not taken.
  static constexpr int LongestAddress = 8192;

  // The address to subscribe to for a get-URL string; empty when the string
  // asks for nothing that may be subscribed to:
  // - "zephlin://add/<address>" (the scheme "zephlin" in any case, host
  //   "add"): the address after the prefix, without a user name and
  //   password (a page's link does not pick them). One without "//" is
  //   none; one whose colon was lost before "//" ("http//host/x") gets it
  //   back. A feed: address there is turned into its web address.
  // - any other string: its feed: or rss: address turned into its web
  //   address; an http or https address as it is.
  // The result is cleaned up (its path's "." and ".." resolved).
  static QString subscriptionAddressForGetURLString(const QString& string);

  // An http or https address with a host, not longer than LongestAddress.
  static bool isSubscribableURL(const QUrl& url);

  // The text with the user name and password of every address in it left
  // out ("zephlin://add/http://user:secret@host/x" gives
  // "zephlin://add/http://host/x"): what the log may show of an address
  // from outside.
  static QString withoutUserInfo(const QString& text);
};
