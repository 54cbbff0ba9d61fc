/*
 * Defines the object-graph error domain and user-info key strings, builds errors of that domain
 * with a readable description, and sorts them by code into damaged-store, disk-failure and
 * retry-later cases. Each classifier checks the domain first, so errors of any other domain answer
 * false.
 */
#include "store/graph/ZPHObjectGraphErrors.h"

const QString ZPHObjectGraphErrorDomain = QStringLiteral("ZPHObjectGraphErrorDomain");
const QString ZPHSQLiteErrorCodeKey = QStringLiteral("sqliteErrorCode");
const QString ZPHSQLiteErrorMessageKey = QStringLiteral("sqliteErrorMessage");
const QString ZPHSystemErrnoKey = QStringLiteral("errno");
const QString ZPHObjectGraphRefusedObjectsKey = QStringLiteral("refusedObjects");

// The extra entries are kept, and the description goes in under ZPHLocalizedDescriptionKey,
// replacing any value that extra gave for that key.
ZPHError ZPHObjectGraphError(ZPHObjectGraphErrorCode code, const QString& description, const QVariantMap& extra)
{
  QVariantMap userInfo = extra;
  userInfo.insert(ZPHLocalizedDescriptionKey, description);
  return ZPHError(ZPHObjectGraphErrorDomain, code, userInfo);
}

bool ZPHObjectGraphErrorSaysStoreIsDamaged(const ZPHError& error)
{
  return error.domain() == ZPHObjectGraphErrorDomain &&
         (error.code() == ZPHObjectGraphNotADatabaseError || error.code() == ZPHObjectGraphIntegrityCheckError);
}

bool ZPHObjectGraphErrorSaysDiskFailed(const ZPHError& error)
{
  return error.domain() == ZPHObjectGraphErrorDomain &&
         (error.code() == ZPHObjectGraphDiskFullError || error.code() == ZPHObjectGraphReadOnlyError ||
          error.code() == ZPHObjectGraphIOError);
}

// A busy error counts here, alongside the disk failures.
bool ZPHObjectGraphErrorIsTheDisks(const ZPHError& error)
{
  return ZPHObjectGraphErrorSaysDiskFailed(error) ||
         (error.domain() == ZPHObjectGraphErrorDomain && error.code() == ZPHObjectGraphBusyError);
}

// Code 12, with `why` set inside the parentheses of the message.
ZPHError ZPHObjectGraphCheckNotFinished(const QString& why)
{
  return ZPHObjectGraphError(ZPHObjectGraphCheckNotFinishedError,
                             QStringLiteral("Zephlin could not finish checking the store (%1).").arg(why));
}
