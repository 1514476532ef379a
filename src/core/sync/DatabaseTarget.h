#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "core/base/Errors.h"

// Where the calls go, from "sqlite:PATH" or "postgresql://user[:password]@host[:port]/db"
// (also "postgres://"; a host that is a directory, or "?host=/dir", means a Unix socket there).
struct DatabaseTarget {
  enum class Kind { kSqlite, kPostgres };
  Kind kind = Kind::kSqlite;
  QString path;  // SQLite: the file
  QString host;
  int port = -1;
  QString user;
  QString password;
  QString database;
  // The URL's other libpq connection parameters (sslmode, sslrootcert, application_name,
  // connect_timeout, ...), in their order: passed on as they are, never dropped.
  QList<QPair<QString, QString>> parameters;
  QString Describe() const;  // the target without its password, for messages
};

// A database the sync cannot use: its own error text is part of the message. `reachable` is
// false when the server could not be reached or the connection was lost (try again later).
class DatabaseError : public NorvelError {
 public:
  DatabaseError(const QString& message, bool reachable)
      : NorvelError(message), reachable_(reachable) {}
  bool Reachable() const { return reachable_; }

 private:
  bool reachable_;
};

// Reads a target; false with the reason for anything else.
bool ParseDatabaseTarget(const QString& url, DatabaseTarget& target, QString* error);
