#pragma once

#include "store/graph/ZPHSQLiteConnection.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QWaitCondition>

#include <sqlite3.h>

// Holds a save of the store queue inside its transaction at chosen rows: a
// temporary trigger of the queue's own connection calls a function that
// waits there until the test lets the row go.
class ZPHTestSaveGate {
public:
  // On the queue's thread, before its save: `rows` are the guids of the
  // articles whose insertion waits for `release(guid)`.
  bool install(ZPHSQLiteConnection* connection, const QStringList& rows)
  {
    if (sqlite3_create_function_v2(connection->handle(), "zph_test_gate", 1, SQLITE_UTF8, this, &ZPHTestSaveGate::call,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
    return connection->exec("CREATE TEMP TRIGGER zph_test_gate AFTER INSERT ON \"Article\" WHEN NEW.\"guid\" IN ('" +
                            rows.join(QStringLiteral("', '")).toUtf8() +
                            "') BEGIN SELECT zph_test_gate(NEW.\"guid\"); END");
  }
  // Or: the deletion of the row `rowID` of `table` waits for
  // release(QString::number(rowID)).
  bool installOnDeletion(ZPHSQLiteConnection* connection, const QByteArray& table, qint64 rowID)
  {
    if (sqlite3_create_function_v2(connection->handle(), "zph_test_gate", 1, SQLITE_UTF8, this, &ZPHTestSaveGate::call,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
    return connection->exec("CREATE TEMP TRIGGER zph_test_gate AFTER DELETE ON \"" + table + "\" WHEN OLD.\"id\" = " +
                            QByteArray::number(rowID) + " BEGIN SELECT zph_test_gate(CAST(OLD.\"id\" AS TEXT)); END");
  }
  // The row the save waits at now; null while it waits at none.
  QString waitingAt() const
  {
    QMutexLocker locker(&m_mutex);
    return m_waitingAt;
  }
  void release(const QString& row)
  {
    QMutexLocker locker(&m_mutex);
    m_released.append(row);
    m_changed.wakeAll();
  }

private:
  static void call(sqlite3_context* context, int, sqlite3_value** values)
  {
    auto* gate = static_cast<ZPHTestSaveGate*>(sqlite3_user_data(context));
    const QString row = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(values[0])));
    QMutexLocker locker(&gate->m_mutex);
    gate->m_waitingAt = row;
    // Bounded only against a broken test; the test releases every row.
    QDeadlineTimer giveUp(120000);
    while (!gate->m_released.contains(row) && !giveUp.hasExpired()) gate->m_changed.wait(&gate->m_mutex, giveUp);
    gate->m_waitingAt.clear();
    sqlite3_result_null(context);
  }

  mutable QMutex m_mutex;
  QWaitCondition m_changed;
  QString m_waitingAt;
  QStringList m_released;
};
