// Month files into a database, the same cases into an SQLite file and into a real PostgreSQL
// server (started by the test command, see tests/support/postgres.sh): syncing twice adds
// nothing, a growing file adds its new calls, a changed file is synced again whole and never
// half, stations keep apart, and a connection cut in the middle of a sync loses nothing.
#include <gtest/gtest.h>

#include <thread>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include "ThrowAwayPostgres.h"
#include "core/base/Clock.h"
#include "core/costs/AlertRules.h"
#include "core/costs/SubscriberDirectory.h"
#include "core/costs/Tariffs.h"
#include "core/files/CallExport.h"
#include "core/files/CallRecords.h"
#include "core/files/DataFiles.h"
#include "core/files/TextFiles.h"
#include "core/sync/CallSync.h"
#include "core/sync/Sha256.h"

// How the test names show the database.
void PrintTo(DatabaseTarget::Kind kind, std::ostream* out) {
  *out << (kind == DatabaseTarget::Kind::kSqlite ? "SQLite" : "PostgreSQL");
}

namespace {

// Lists compared as text, so that a failure shows the rows.
std::string Text(const QStringList& rows) {
  return rows.join(u'\n').toStdString();
}

QByteArray Line(int day, int hour, int minute, int subscriber, int duration, int cityLine,
                const char* number, int month = 12) {
  CallRecord r;
  r.StartTime = MakeDateTime(QDate(2026, month, day), QTime(hour, minute));
  r.Subscriber = static_cast<quint8>(subscriber);
  r.Duration = duration;
  r.CityLine = static_cast<quint8>(cityLine);
  r.CallType = 1;
  r.DialledNumber = QString::fromLatin1(number);
  return EncodeCp1251(CallRecordToText(r) + QStringLiteral("\r\n"));
}

QByteArray Heading() {
  return EncodeCp1251(kDataFileHeader + QStringLiteral("\r\n"));
}

// A connection of the test's own, to look at what the sync left.
class Look {
 public:
  explicit Look(const DatabaseTarget& target) : name_(QUuid::createUuid().toString()) {
    QSqlDatabase db = QSqlDatabase::addDatabase(target.kind == DatabaseTarget::Kind::kSqlite
                                                    ? QStringLiteral("QSQLITE")
                                                    : QStringLiteral("QPSQL"),
                                                name_);
    if (target.kind == DatabaseTarget::Kind::kSqlite) {
      db.setDatabaseName(target.path);
    } else {
      db.setHostName(target.host);
      if (target.port > 0) db.setPort(target.port);
      db.setUserName(target.user);
      db.setDatabaseName(target.database);
    }
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
  }
  ~Look() {
    QSqlDatabase::database(name_).close();
    QSqlDatabase::removeDatabase(name_);
  }
  // The rows of a query, fields joined by "|".
  QStringList Rows(const QString& sql) {
    QSqlQuery query(QSqlDatabase::database(name_));
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": "
                                 << query.lastError().text().toStdString();
    QStringList rows;
    while (query.next()) {
      QStringList fields;
      for (int i = 0; i < query.record().count(); ++i) {
        fields << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
      }
      rows << fields.join(u'|');
    }
    return rows;
  }
  QString One(const QString& sql) { return Rows(sql).value(0); }
  QSqlDatabase Db() { return QSqlDatabase::database(name_); }

 private:
  QString name_;
};

struct CallSync : ::testing::TestWithParam<DatabaseTarget::Kind> {
  QTemporaryDir dir;
  QTemporaryDir dbDir;
  DatabaseTarget target;
  QString adminUrl;
  QString database;
  SyncResult result;

  void SetUp() override {
    if (GetParam() == DatabaseTarget::Kind::kSqlite) {
      target.kind = DatabaseTarget::Kind::kSqlite;
      target.path = dbDir.filePath(QStringLiteral("calls.db"));
      return;
    }
    adminUrl = PostgresUrl();
    if (adminUrl.isEmpty()) {
      GTEST_SKIP() << "PostgreSQL cases run under ctest, whose fixture starts the server";
    }
    QString error;
    DatabaseTarget admin;
    ASSERT_TRUE(ParseDatabaseTarget(adminUrl, admin, &error)) << error.toStdString();
    // A database of the test's own, so that tests running side by side never meet.
    database = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
    Look look(admin);
    ASSERT_TRUE(look.Db().isOpen()) << "no PostgreSQL server at " << adminUrl.toStdString();
    look.Rows(QStringLiteral("CREATE DATABASE %1").arg(database));
    target = admin;
    target.database = database;
  }
  void TearDown() override {
    if (database.isEmpty()) return;
    DatabaseTarget admin;
    QString error;
    ParseDatabaseTarget(adminUrl, admin, &error);
    Look(admin).Rows(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database));
  }

  void WriteMonth(int month, const QByteArray& bytes, const QString& in = QString()) {
    QFile file(QDir(in.isEmpty() ? dir.path() : in).filePath(DataFileName(month)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  void AppendMonth(int month, const QByteArray& bytes) {
    QFile file(dir.filePath(DataFileName(month)));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
  }
  SyncOptions Options(const QString& station = QStringLiteral("office1"),
                      const QString& in = QString()) {
    SyncOptions options;
    options.dir = in.isEmpty() ? dir.path() : in;
    options.station = {station, QStringLiteral("id-") + station};
    options.target = target;
    options.init = true;
    return options;
  }
  void Sync(const SyncOptions& options) { SyncCalls(options, result); }
  void Sync() { Sync(Options()); }
  qint64 Count(const QString& where = QStringLiteral("1=1")) {
    return Look(target)
        .One(QStringLiteral("SELECT COUNT(*) FROM calls WHERE ") + where)
        .toLongLong();
  }
};

const QByteArray kA = Line(1, 9, 0, 20, 3, 1, "2345678");
const QByteArray kB = Line(1, 9, 5, 21, 4, 2, "2345679");
const QByteArray kC = Line(2, 10, 0, 22, -1, 3, "84951234567");

}  // namespace

TEST_P(CallSync, SyncingAgainAddsNothingAndACallMadeTwiceStaysTwoRows) {
  // The same minute, subscriber and number twice: two calls.
  WriteMonth(12, Heading() + kA + kA + kB);
  WriteMonth(11, Heading() + Line(30, 23, 59, 43, 0, 8, "*#12", 11));
  Sync();
  EXPECT_EQ(result.added, 4);
  ASSERT_EQ(result.files.size(), 2u);
  EXPECT_EQ(result.files[0].file, QStringLiteral("Data11.txt"));
  Sync();
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(result.unchanged, 2);
  EXPECT_TRUE(result.files.empty());
  Look look(target);
  // Each call is kept by what it is: its start, its record, and which of its exact repeats.
  EXPECT_EQ(
      Text(look.Rows(QStringLiteral(
          "SELECT month_file, record, occurrence, subscriber, duration_min, city_line, "
          "call_type, number FROM calls ORDER BY start, record, occurrence"))),
      Text((QStringList{
          "11|43 0 8 1 *#12|1|43|0|8|1|*#12", "12|20 3 1 1 2345678|1|20|3|1|1|2345678",
          "12|20 3 1 1 2345678|2|20|3|1|1|2345678", "12|21 4 2 1 2345679|1|21|4|2|1|2345679"})));
  EXPECT_EQ(look.One(QStringLiteral("SELECT zone FROM calls WHERE subscriber = 20 AND "
                                    "occurrence = 1")),
            QStringLiteral("NULL"));
  EXPECT_TRUE(look.One(QStringLiteral("SELECT start FROM calls WHERE month_file = 11"))
                  .startsWith(QStringLiteral("2026-11-30")));
}

// Every run is recorded, one with nothing new too, so the last time a station was seen is one
// query.
TEST_P(CallSync, EveryRunIsRecordedSoAStationsLastSightIsOneQuery) {
  WriteMonth(12, Heading() + kA);
  Sync();
  Sync();  // nothing new
  Look look(target);
  EXPECT_EQ(Text(look.Rows(QStringLiteral("SELECT station, result, added, months_changed FROM "
                                          "sync_runs ORDER BY added DESC"))),
            Text((QStringList{"office1|synced|1|1", "office1|synced|0|0"})));
  EXPECT_FALSE(look.One(QStringLiteral("SELECT MAX(finished_at) FROM sync_runs WHERE station = "
                                       "'office1'"))
                   .isEmpty());
}

// Only the latest start's records are counted while the calls come in time order: a call going
// back in time has every call before it counted, its exact repeat among them.
TEST_P(CallSync, ACallRepeatedAfterTheFileWentBackInTimeIsTheSecondOfItsKey) {
  WriteMonth(12, Heading() + kA + kB + kA + kB);
  Sync();
  EXPECT_EQ(result.added, 4);
  EXPECT_EQ(Text(Look(target).Rows(
                QStringLiteral("SELECT record, occurrence FROM calls ORDER BY start, occurrence"))),
            Text((QStringList{"20 3 1 1 2345678|1", "20 3 1 1 2345678|2", "21 4 2 1 2345679|1",
                              "21 4 2 1 2345679|2"})));
}

TEST_P(CallSync, AGrowingFileAddsOnlyItsNewCallsAndWaitsForAHalfWrittenLine) {
  WriteMonth(12, Heading() + kA);
  Sync();
  EXPECT_EQ(result.added, 1);
  // A reception appends two calls; the second is still being written.
  AppendMonth(12, kB + kC.left(10));
  Sync();
  EXPECT_EQ(result.added, 1);
  EXPECT_FALSE(result.files.at(0).resynced);
  EXPECT_EQ(result.notes, QStringList{UnfinishedLineNote(12, 4)});
  AppendMonth(12, kC.mid(10));
  Sync();
  EXPECT_EQ(result.added, 1);
  EXPECT_FALSE(result.files.at(0).resynced);
  EXPECT_TRUE(result.notes.isEmpty());
  // The first call made again exactly, in a later reception: a call of its own, the second of
  // its key, though only the new bytes are read in full.
  AppendMonth(12, kA);
  Sync();
  EXPECT_EQ(result.added, 1);
  Look look(target);
  EXPECT_EQ(Text(look.Rows(QStringLiteral("SELECT subscriber, duration_min, occurrence FROM calls "
                                          "ORDER BY start, subscriber, occurrence"))),
            Text((QStringList{"20|3|1", "20|3|2", "21|4|1", "22|NULL|1"})));
  EXPECT_EQ(look.One(QStringLiteral("SELECT calls FROM synced_files")), QStringLiteral("4"));
}

// A month file whose state the database lost is written as a new one, straight in where the
// database can; the calls the table holds already make that fail, and the month is written
// again the careful way: the new call added, the old ones kept once.
TEST_P(CallSync, AMonthWhoseStateWasLostAddsOnlyWhatIsNew) {
  WriteMonth(12, Heading() + kA + kB);
  Sync();
  {
    Look look(target);
    look.Rows(QStringLiteral("DELETE FROM synced_files"));
  }
  AppendMonth(12, kC);
  Sync();
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(Count(), 3);
  Sync();
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(result.unchanged, 1);
}

// The database is an archive: a month file edited, cut back, deleted or started afresh next
// year adds what it holds that is new, and takes nothing away.
TEST_P(CallSync, AMonthFileChangedOrStartedAfreshNeverTakesRowsAway) {
  WriteMonth(12, Heading() + kA + kB + kC);
  Sync();
  // The middle call edited by hand: its duration 4 becomes 9. Read again whole, the file adds
  // only the call it did not hold; the one it held stays.
  WriteMonth(12, Heading() + kA + Line(1, 9, 5, 21, 9, 2, "2345679") + kC);
  Sync();
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_TRUE(result.files[0].resynced);
  EXPECT_EQ(result.files[0].removed, 0);
  EXPECT_EQ(result.files[0].added, 1);
  EXPECT_EQ(Count(), 4);
  // The same far from the end of a longer file, the size unchanged: the whole file's hash
  // tells, not the last 4 KiB's.
  QByteArray longer = Heading() + kA;
  for (int i = 0; i < 200; ++i) longer += Line(3, 9, 0, 22, i % 50, 3, "2345678");
  WriteMonth(12, longer);
  Sync();
  WriteMonth(12, QByteArray(longer).replace(kA, Line(1, 9, 0, 20, 4, 1, "2345678")));
  Sync();
  EXPECT_TRUE(result.files.at(0).resynced);
  EXPECT_EQ(result.added, 1);

  EXPECT_EQ(Count(), 205);

  // Cut back to one call, then deleted: the rows stay.
  WriteMonth(12, Heading() + kA);
  Sync();
  EXPECT_EQ(Count(), 205);
  QFile::remove(dir.filePath(DataFileName(12)));
  Sync();
  EXPECT_EQ(Count(), 205);

  // January of 2026 synced, then next year's January started afresh in the same file: last
  // year's calls stay, this year's are added.
  WriteMonth(1, Heading() + Line(5, 9, 0, 20, 3, 1, "2345678", 1));
  Sync();
  QByteArray nextYear = Heading() + Line(5, 9, 0, 20, 3, 1, "2345678", 1);
  nextYear.replace("05.01.2026", "05.01.2027");
  WriteMonth(1, nextYear);
  Sync();
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(Count(QStringLiteral("month_file = 1")), 2);

  // A damaged line: the sync stops naming it, and the month stays as it was, state included.
  WriteMonth(12, Heading() + Line(5, 8, 0, 25, 1, 1, "1") + "не разговор\r\n");
  try {
    Sync();
    FAIL() << "a damaged line was taken";
  } catch (const ConvertError& error) {
    EXPECT_TRUE(error.Message().contains(QStringLiteral("Data12.txt, строка 3")))
        << error.Message().toStdString();
  }
  EXPECT_EQ(Count(QStringLiteral("subscriber = 25")), 0);
  WriteMonth(12, Heading() + Line(5, 8, 0, 25, 1, 1, "1"));
  Sync();
  EXPECT_EQ(Count(QStringLiteral("subscriber = 25")), 1);
}

// Retention is explicit: a prune deletes the station's calls before a day and is recorded, and
// no later sync of a month file that still holds them adds them back.
TEST_P(CallSync, APruneIsRecordedAndNeverUndoneByASync) {
  WriteMonth(11, Heading() + Line(30, 8, 0, 20, 7, 1, "3", 11));
  WriteMonth(12, Heading() + kA + kB);
  Sync();
  SyncOptions prune = Options();
  prune.pruneBefore = QDate(2026, 12, 1);
  Sync(prune);
  EXPECT_EQ(result.pruned, 1);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Look(target).One(QStringLiteral("SELECT removed FROM prunes")), QStringLiteral("1"));
  // November's file changed: read again whole, it adds nothing from before the prune.
  WriteMonth(11, Heading() + Line(30, 8, 0, 20, 7, 1, "3", 11) + Line(30, 9, 0, 21, 1, 1, "4", 11));
  Sync();
  EXPECT_EQ(Count(), 2);
  // A call at the prune's very day, from its first minute, is kept.
  AppendMonth(12, Line(1, 0, 0, 22, 1, 1, "5"));
  Sync();
  EXPECT_EQ(result.added, 1);
}

TEST_P(CallSync, StationsKeepApartAndOneQueryGivesTheirMonthlyMinutes) {
  QTemporaryDir second;
  QTemporaryDir third;
  WriteMonth(12, Heading() + kA + kB);
  WriteMonth(12, Heading() + kA + Line(3, 12, 0, 20, 10, 1, "2"), second.path());
  WriteMonth(12, Heading() + kC, third.path());
  WriteMonth(11, Heading() + Line(30, 8, 0, 20, 7, 1, "3", 11), third.path());
  Sync(Options(QStringLiteral("office1")));
  Sync(Options(QStringLiteral("office2"), second.path()));
  Sync(Options(QStringLiteral("store"), third.path()));
  Sync(Options(QStringLiteral("office2"), second.path()));
  EXPECT_EQ(result.added, 0);

  const QString month = target.kind == DatabaseTarget::Kind::kSqlite
                            ? QStringLiteral("strftime('%Y-%m', start)")
                            : QStringLiteral("to_char(start, 'YYYY-MM')");
  EXPECT_EQ(Text(Look(target).Rows(QStringLiteral("SELECT station, %1 AS month, subscriber, "
                                                  "COUNT(*), COALESCE(SUM(duration_min), 0) "
                                                  "FROM calls GROUP BY station, month, subscriber "
                                                  "ORDER BY station, month, subscriber")
                                       .arg(month))),
            Text((QStringList{"office1|2026-12|20|1|3", "office1|2026-12|21|1|4",
                              "office2|2026-12|20|2|13", "store|2026-11|20|1|7",
                              "store|2026-12|22|1|0"})));

  // A fourth directory that claims a name already taken is refused, and adds nothing.
  QTemporaryDir fourth;
  WriteMonth(12, Heading() + kA, fourth.path());
  SyncOptions clash = Options(QStringLiteral("office1"), fourth.path());
  clash.station.id = QStringLiteral("another");
  try {
    Sync(clash);
    FAIL() << "two directories shared a name";
  } catch (const ConvertError& error) {
    EXPECT_TRUE(error.Message().contains(QStringLiteral("«office1»")))
        << error.Message().toStdString();
  }
  EXPECT_EQ(Count(QStringLiteral("station = 'office1'")), 2);
}

// The README's queries are served by an index, as the database's own planner says (PostgreSQL
// told to avoid a table scan wherever an index can serve): a station's calls by date by the key,
// every station's by date by calls_start (on PostgreSQL only, by choice), the last sight of each
// station by sync_runs_station.
TEST_P(CallSync, TheReadmesQueriesAreServedByAnIndex) {
  WriteMonth(12, Heading() + kA + kB);
  Sync();
  const bool sqlite = target.kind == DatabaseTarget::Kind::kSqlite;
  struct Query {
    const char* name;
    const char* sql;
    bool servedInSqlite;
  };
  const Query queries[] = {
      {"a station's calls by date",
       "SELECT * FROM calls WHERE station = 'office1' AND start >= '2026-12-01' ORDER BY start",
       true},
      {"every station's calls by date",
       "SELECT station, subscriber, COUNT(*) FROM calls WHERE start >= '2026-12-01' "
       "GROUP BY station, subscriber",
       false},
      {"last seen", "SELECT station, MAX(finished_at) FROM sync_runs GROUP BY station", true},
  };
  Look look(target);
  if (!sqlite) look.Rows(QStringLiteral("SET enable_seqscan = off"));
  for (const Query& query : queries) {
    if (sqlite && !query.servedInSqlite) continue;
    const QString plan =
        look.Rows((sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) +
                  QString::fromLatin1(query.sql))
            .join(u'\n');
    const bool scanned = sqlite ? plan.contains(QRegularExpression(QStringLiteral(
                                      "SCAN (calls|sync_runs)(?! USING COVERING INDEX)")))
                                : plan.contains(QStringLiteral("Seq Scan"));
    EXPECT_FALSE(scanned) << query.name << ":\n" << plan.toStdString();
  }
}

TEST_P(CallSync, TheSchemaIsMadeOnRequestWithItsVersionAndIndex) {
  WriteMonth(12, Heading() + kA);
  SyncOptions options = Options();
  options.init = false;
  try {
    Sync(options);
    FAIL() << "synced into a database without the tables";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Reachable());
    EXPECT_TRUE(error.Message().contains(QStringLiteral("--init")))
        << error.Message().toStdString();
  }
  options.init = true;
  Sync(options);
  Sync(options);  // a second --init changes nothing
  Look look(target);
  EXPECT_EQ(Text(look.Rows(QStringLiteral("SELECT version FROM norvel_schema"))),
            Text(QStringList{"4"}));
  const QString indexes = target.kind == DatabaseTarget::Kind::kSqlite
                              ? QStringLiteral(
                                    "SELECT name FROM sqlite_master WHERE type = 'index' "
                                    "AND tbl_name = 'calls' AND sql IS NOT NULL")
                              : QStringLiteral(
                                    "SELECT indexname FROM pg_indexes WHERE "
                                    "tablename = 'calls' AND indexname NOT LIKE '%pkey'");
  EXPECT_EQ(Text(look.Rows(indexes + QStringLiteral(" ORDER BY 1"))),
            Text(target.kind == DatabaseTarget::Kind::kSqlite ? QStringList{}
                                                              : QStringList{"calls_start"}));
  EXPECT_EQ(Count(), 1);
  // Version 3 lacks the table of alerts: a sync asks for --init, which adds it.
  look.Rows(QStringLiteral("DROP TABLE alerts"));
  look.Rows(QStringLiteral("UPDATE norvel_schema SET version = 3"));
  options.init = false;
  EXPECT_THROW(Sync(options), DatabaseError);
  options.init = true;
  Sync(options);
  EXPECT_EQ(look.One(QStringLiteral("SELECT COUNT(*) FROM alerts")), QStringLiteral("0"));
  EXPECT_EQ(look.One(QStringLiteral("SELECT version FROM norvel_schema")), QStringLiteral("4"));
  // A database made by a newer program is left alone.
  look.Rows(QStringLiteral("UPDATE norvel_schema SET version = 5"));
  EXPECT_THROW(Sync(options), DatabaseError);
}

// Each station's calls are read in the zone of its clock, given once and kept with it: on
// PostgreSQL a start is a moment, so stations in two zones compare on one time line; SQLite
// keeps the clock time and the zone beside it. Another zone for a registered station is refused.
TEST_P(CallSync, EachStationsStartsAreReadInItsOwnTimeZone) {
  QTemporaryDir east;
  for (const QString& in : {dir.path(), east.path()}) WriteMonth(12, Heading() + kA, in);
  SyncOptions moscow = Options(QStringLiteral("moscow"));
  moscow.timezone = QStringLiteral("Europe/Moscow");
  Sync(moscow);
  SyncOptions vladivostok = Options(QStringLiteral("vladivostok"), east.path());
  vladivostok.timezone = QStringLiteral("Asia/Vladivostok");
  Sync(vladivostok);
  EXPECT_EQ(result.timezone, QStringLiteral("Asia/Vladivostok"));
  Look look(target);
  EXPECT_EQ(Text(look.Rows(QStringLiteral("SELECT name, timezone FROM stations ORDER BY name"))),
            Text(QStringList{"moscow|Europe/Moscow", "vladivostok|Asia/Vladivostok"}));
  const QString utc = target.kind == DatabaseTarget::Kind::kSqlite
                          ? QStringLiteral("SELECT station, start FROM calls ORDER BY station")
                          : QStringLiteral(
                                "SELECT station, to_char(start AT TIME ZONE 'UTC', "
                                "'YYYY-MM-DD HH24:MI') FROM calls ORDER BY station");
  EXPECT_EQ(Text(look.Rows(utc)),
            Text(target.kind == DatabaseTarget::Kind::kSqlite
                     ? QStringList{"moscow|2026-12-01 09:00:00", "vladivostok|2026-12-01 09:00:00"}
                     : QStringList{"moscow|2026-12-01 06:00", "vladivostok|2026-11-30 23:00"}));
  // A prune is a day of the station's own clock: 09:00 on 1 December is kept by a prune
  // before that day, whatever the zone.
  vladivostok.pruneBefore = QDate(2026, 12, 1);
  Sync(vladivostok);
  EXPECT_EQ(result.pruned, 0);
  vladivostok.timezone = QStringLiteral("Europe/Moscow");
  EXPECT_THROW(Sync(vladivostok), ConvertError);
}

TEST_P(CallSync, ZonesAndCostsComeFromTheTariffFile) {
  WriteMonth(12, Heading() + kA + kB + kC);
  QFile tariffs(dir.filePath(QString::fromLatin1(kTariffFileName)));
  ASSERT_TRUE(tariffs.open(QIODevice::WriteOnly));
  tariffs.write(
      "[Город 'центр']\nprefixes = 2\nsetup = 0.50\nminute = 1.20\n"
      "[Межгород]\nprefixes = 8\nminute = 10\n");
  tariffs.close();
  QFile names(dir.filePath(QString::fromLatin1(kSubscriberFileName)));
  ASSERT_TRUE(names.open(QIODevice::WriteOnly));
  names.write("21 = Петрова Анна; Бухгалтерия\n");
  names.close();
  Sync();
  EXPECT_TRUE(result.costs);
  EXPECT_EQ(Text(Look(target).Rows(
                QStringLiteral("SELECT subscriber_name, department FROM calls ORDER BY start"))),
            Text(QStringList{"NULL|NULL", "Петрова Анна|Бухгалтерия", "NULL|NULL"}));
  EXPECT_EQ(
      Text(Look(target).Rows(QStringLiteral("SELECT zone, charged_min, cost_hundredths FROM calls "
                                            "ORDER BY start"))),
      Text((QStringList{"Город 'центр'|3|410", "Город 'центр'|4|530", "NULL|NULL|NULL"})));
}

// Each changed month's suspicious calls are kept beside its calls, and replaced when the month
// changes, so a central database sees every station's alerts; a rules file with a mistake costs
// only the findings.
TEST_P(CallSync, TheMonthsSuspiciousCallsAreKeptWithIt) {
  // The 5th of December 2026 is a Saturday.
  WriteMonth(12, Heading() + kA + Line(5, 3, 15, 31, 12, 2, "81044207946000"));
  Sync();
  EXPECT_EQ(result.alerts, 1);
  const QString query = QStringLiteral(
      "SELECT station, year, month, first_call, rule, level, subscriber, city_line, calls, "
      "calls_text FROM alerts ORDER BY finding");
  EXPECT_EQ(
      Text(Look(target).Rows(query)),
      Text(QStringList{"office1|2026|12|2026-12-05 03:15|Международные вне рабочего "
                       "времени|alarm|31|2|1|05.12.2026 3:15\t31\t12\t2\t1\t81044207946000"}));
  AppendMonth(12, Line(6, 23, 0, 25, 90, 1, "2345678"));
  QFile rules(dir.filePath(QString::fromLatin1(kAlertRulesFileName)));
  ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
  rules.write("[Долгие]\nlonger_than = 60\n");
  rules.close();
  Sync();
  EXPECT_EQ(Text(Look(target).Rows(QStringLiteral("SELECT rule, level, why FROM alerts"))),
            Text(QStringList{"Долгие|warning|90 мин > 60 мин"}));
  ASSERT_TRUE(rules.open(QIODevice::WriteOnly | QIODevice::Truncate));
  rules.write("[Долгие]\nlonger_than = долго\n");
  rules.close();
  AppendMonth(12, kB);
  Sync();
  EXPECT_TRUE(result.alertsProblem.startsWith(QStringLiteral("Файл NorvelAlerts.txt, строка 2")));
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(Look(target).One(QStringLiteral("SELECT COUNT(*) FROM alerts")), QStringLiteral("1"));
}

// A month of many findings costs a handful of statements, not one per finding: the month's
// figures and its alerts go as multi-row inserts.
TEST_P(CallSync, ManyAlertsAndADaysCallsCostAHandfulOfStatements) {
  QByteArray month = Heading();
  for (int i = 0; i < 600; ++i) {
    month += Line(1 + i % 28, 1 + i % 5, i % 60, 20 + i % 24, 3, 1 + i % 8, "81044207946000");
  }
  WriteMonth(12, month);
  // Every call an alert: the built-in rules would take a subscriber's nightly habit for its
  // own hours.
  QFile rules(dir.filePath(QString::fromLatin1(kAlertRulesFileName)));
  ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
  rules.write("[Заграница ночью]\nlevel = тревога\nprefixes = 810\nwhen = outside_hours\n");
  rules.close();
  Sync();
  EXPECT_EQ(result.added, 600);
  EXPECT_EQ(result.alerts, 600);
  EXPECT_LT(result.statements, 60);
  EXPECT_EQ(Look(target).One(QStringLiteral("SELECT COUNT(*) FROM alerts")), QStringLiteral("600"));
  // A day's hundred new calls after them: as few statements again, not one a call or an alert.
  const qint64 first = result.statements;
  QByteArray day;
  for (int i = 0; i < 100; ++i) day += Line(28, 23, i % 60, 20 + i % 24, 3, 1 + i % 8, "2345678");
  AppendMonth(12, day);
  Sync();
  EXPECT_EQ(result.added, 100);
  EXPECT_LE(result.statements, first);
}

// Two identical calls abroad at night are two calls and two alerts; the month is stored, and
// stored again when it grows, instead of stopping on the alerts' key.
TEST_P(CallSync, TwoIdenticalCallsRaiseTwoAlertsAndTheMonthIsStored) {
  const auto night = Line(5, 3, 15, 31, 12, 2, "81044207946000");
  WriteMonth(12, Heading() + night + night);
  Sync();
  EXPECT_EQ(result.added, 2);
  EXPECT_EQ(result.alerts, 2);
  AppendMonth(12, kA);
  Sync();
  EXPECT_EQ(result.added, 1);
  Look look(target);
  EXPECT_EQ(look.One(QStringLiteral("SELECT COUNT(*) FROM alerts")), QStringLiteral("2"));
  EXPECT_EQ(look.One(QStringLiteral("SELECT COUNT(*) FROM month_reports")), QStringLiteral("1"));
  // No NorvelWin.ini: the line count is assumed, and said to be.
  EXPECT_EQ(look.One(QStringLiteral("SELECT lines_assumed FROM month_reports")),
            QStringLiteral("1"));
}

// Alerts the database refuses cost only themselves: the calls and the month's figures are
// stored, the refusal is told, and the next sync writes the findings though nothing is new.
TEST_P(CallSync, RefusedAlertsLeaveTheCallsAndFiguresStoredAndComeNextTime) {
  WriteMonth(12, Heading() + Line(5, 3, 15, 31, 12, 2, "81044207946000") + kA);
  Sync();  // the tables
  WriteMonth(11, Heading() + Line(5, 3, 15, 31, 12, 2, "81044207946000", 11));
  {
    Look look(target);
    const bool sqlite = GetParam() == DatabaseTarget::Kind::kSqlite;
    for (const char* sql :
         sqlite ? std::vector<const char*>{"CREATE TRIGGER refuse BEFORE INSERT ON alerts BEGIN "
                                           "SELECT RAISE(ABORT, 'refused here'); END"}
                : std::vector<const char*>{
                      "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                      "'refused here'; END $$ LANGUAGE plpgsql",
                      "CREATE TRIGGER refuse BEFORE INSERT ON alerts FOR EACH ROW EXECUTE "
                      "FUNCTION refuse()"}) {
      look.Rows(QString::fromLatin1(sql));
    }
  }
  Sync();
  EXPECT_EQ(result.added, 1);
  ASSERT_EQ(result.alertsNotStored.size(), 1);
  EXPECT_TRUE(result.alertsNotStored[0].startsWith(QStringLiteral("Data11.txt: ")));
  EXPECT_TRUE(result.alertsNotStored[0].contains(QStringLiteral("refused here")));
  EXPECT_EQ(result.alerts, 0);
  {
    Look look(target);
    EXPECT_EQ(look.One(QStringLiteral("SELECT COUNT(*) FROM month_reports WHERE month = 11")),
              QStringLiteral("1"));
    look.Rows(QStringLiteral("DROP TRIGGER refuse") + (GetParam() == DatabaseTarget::Kind::kSqlite
                                                           ? QString()
                                                           : QStringLiteral(" ON alerts")));
  }
  Sync();
  EXPECT_EQ(result.added, 0);
  EXPECT_TRUE(result.alertsNotStored.isEmpty());
  EXPECT_EQ(result.alerts, 1);
  EXPECT_EQ(Look(target).One(QStringLiteral("SELECT COUNT(*) FROM alerts WHERE month = 11")),
            QStringLiteral("1"));
}

// Stored calls are re-rated with the tariff file as it is now, one month or all, the calls
// themselves untouched; without a tariff file nothing is done and the sync says why.
TEST_P(CallSync, ReRatingGivesStoredCallsTheCostsOfTheTariffFileNow) {
  WriteMonth(1, Heading() + Line(11, 9, 0, 20, 3, 1, "2345678", 1));
  WriteMonth(12, Heading() + kA + kB);
  Sync();
  SyncOptions rerate = Options();
  rerate.rerate = true;
  EXPECT_THROW(Sync(rerate), ConvertError);
  const auto costs = [&] {
    return Text(Look(target).Rows(
        QStringLiteral("SELECT month_file, cost_hundredths FROM calls ORDER BY start")));
  };
  EXPECT_EQ(costs(), Text(QStringList{"1|NULL", "12|NULL", "12|NULL"}));
  // The zone of the calls at a price a minute, and what follows it.
  const auto tariff = [&](const char* minute, const char* more = "") {
    QFile file(dir.filePath(QString::fromLatin1(kTariffFileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("[Город]\nprefixes = 2\nminute = ") + minute + "\n" + more);
  };
  tariff("1.00");
  rerate.rerateMonth = 12;
  Sync(rerate);
  EXPECT_EQ(result.rerated, 2);
  EXPECT_EQ(costs(), Text(QStringList{"1|NULL", "12|300", "12|400"}));
  tariff("2.00");
  // A subscriber directory written since: the stored calls get its names too.
  QFile names(dir.filePath(QString::fromLatin1(kSubscriberFileName)));
  ASSERT_TRUE(names.open(QIODevice::WriteOnly));
  names.write("20 = Иванов Иван; Бухгалтерия\n21 = Склад\n");
  names.close();
  rerate.rerateMonth = 0;
  Sync(rerate);
  EXPECT_EQ(result.rerated, 3);
  EXPECT_EQ(costs(), Text(QStringList{"1|600", "12|600", "12|800"}));
  EXPECT_EQ(Text(Look(target).Rows(QStringLiteral(
                "SELECT subscriber, subscriber_name, department FROM calls ORDER BY start"))),
            Text(QStringList{"20|Иванов Иван|Бухгалтерия", "20|Иванов Иван|Бухгалтерия",
                             "21|Склад|NULL"}));
  EXPECT_EQ(Count(), 3);
  // A price from 9:03 on: the call at 9:05 is rated by its stored minute, the one at 9:00 not.
  tariff("1", "band = all 09:03-24:00 3\n");
  rerate.rerateMonth = 12;
  Sync(rerate);
  EXPECT_EQ(costs(), Text(QStringList{"1|600", "12|300", "12|1200"}));
}

// Two syncs of one station at once, as two timers may start them: both end well, the first
// stores the calls and the second finds them stored; no row twice, no station twice.
TEST_P(CallSync, TwoSyncsAtOnceNeitherFailsNorStoresTwice) {
  QByteArray month = Heading();
  for (int i = 0; i < 20000; ++i)
    month += Line(1 + i % 28, 9, i % 60, 20 + i % 24, 3, 1, "2345678");
  WriteMonth(12, month);
  SyncResult results[2];
  std::string failures[2];
  std::vector<std::thread> syncs;
  for (int i = 0; i < 2; ++i) {
    syncs.emplace_back([&, i] {
      try {
        SyncCalls(Options(), results[i]);
      } catch (const NorvelError& error) {
        failures[i] = error.Message().toStdString();
      }
    });
  }
  for (std::thread& sync : syncs) sync.join();
  EXPECT_EQ(failures[0], "");
  EXPECT_EQ(failures[1], "");
  EXPECT_EQ(results[0].added + results[1].added, 20000);
  EXPECT_EQ(Count(), 20000);
  EXPECT_EQ(Look(target).One(QStringLiteral("SELECT COUNT(*) FROM stations")), QStringLiteral("1"));
}

// A server's connection and its roles, so PostgreSQL alone.
struct PostgresSync : CallSync {};

// A role without the rights it needs is refused, in the database's own words, and never taken
// for a server to try again later: without CREATE (PostgreSQL 15's default) for --init, with
// SELECT only for a sync, with no grant at all for the first look at the tables.
TEST_P(PostgresSync, ARoleWithoutRightsIsRefusedNotTriedAgain) {
  const QString role = QStringLiteral("r_") + QUuid::createUuid().toString(QUuid::Id128);
  Look(target).Rows(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
  SyncOptions asRole = Options();
  asRole.target.user = role;
  const auto refusal = [&] {
    try {
      SyncCalls(asRole, result);
    } catch (const DatabaseError& error) {
      return std::pair{error.Reachable(), error.Message()};
    }
    return std::pair{false, QStringLiteral("no refusal")};
  };
  WriteMonth(12, Heading() + kA);
  auto [refused, words] = refusal();
  EXPECT_TRUE(refused) << words.toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("permission denied"))) << words.toStdString();

  Sync();  // the owner makes the tables
  asRole.init = false;
  std::tie(refused, words) = refusal();
  EXPECT_TRUE(refused) << words.toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("permission denied"))) << words.toStdString();
  EXPECT_FALSE(words.contains(QStringLiteral("нет таблиц"))) << words.toStdString();

  Look(target).Rows(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(role));
  AppendMonth(12, kB);
  std::tie(refused, words) = refusal();
  EXPECT_TRUE(refused) << words.toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("permission denied"))) << words.toStdString();
  Look(target).Rows(QStringLiteral("DROP OWNED BY %1").arg(role));
  Look(target).Rows(QStringLiteral("DROP ROLE %1").arg(role));
}

// The URL's parameters reach the connection: the server sees the application's name, and a
// port where no server listens is a connection that fails (try again), not the default port.
TEST_P(PostgresSync, TheUrlsParametersReachTheConnection) {
  WriteMonth(12, Heading() + kA);
  SyncOptions named = Options();
  named.target.parameters = {{QStringLiteral("application_name"), QStringLiteral("norvel-test")}};
  QString seen;
  named.afterBatch = [&](const QString&, qint64) {
    seen = Look(target).One(QStringLiteral(
        "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'norvel-test'"));
  };
  SyncCalls(named, result);
  EXPECT_EQ(seen, QStringLiteral("1"));

  SyncOptions elsewhere = Options();
  elsewhere.target.port = 1;
  try {
    SyncCalls(elsewhere, result);
    FAIL() << "port 1 reached a server";
  } catch (const DatabaseError& error) {
    EXPECT_FALSE(error.Reachable()) << error.Message().toStdString();
  }
}

// TLS that verifies the server: the server takes TCP connections only with TLS, so the sync that
// works has used it; a server whose certificate the given authority did not sign is refused,
// as a fault for a person, not one to try again.
TEST_P(PostgresSync, TlsWithVerifyFullConnectsAndAnUnknownAuthorityIsRefused) {
  WriteMonth(12, Heading() + kA);
  SyncOptions tls = Options();
  QString error;
  ASSERT_TRUE(ParseDatabaseTarget(PostgresUrl(".tls"), tls.target, &error)) << error.toStdString();
  tls.target.database = database;
  SyncCalls(tls, result);
  EXPECT_EQ(result.added, 1);

  const auto refusal = [&](const QString& key, const QString& value) {
    SyncOptions other = tls;
    for (auto& [k, v] : other.target.parameters) {
      if (k == key) v = value;
    }
    try {
      SyncCalls(other, result);
    } catch (const DatabaseError& error) {
      return std::pair{error.Reachable(), error.Message()};
    }
    return std::pair{false, QStringLiteral("connected")};
  };
  QString otherCa;
  for (const auto& [key, value] : tls.target.parameters) {
    if (key == QLatin1String("sslrootcert")) {
      otherCa = QFileInfo(value).dir().filePath(QStringLiteral("other-ca.crt"));
    }
  }
  auto [refused, words] = refusal(QStringLiteral("sslrootcert"), otherCa);
  EXPECT_TRUE(refused) << words.toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("certificate verify failed"))) << words.toStdString();
  std::tie(refused, words) = refusal(QStringLiteral("sslmode"), QStringLiteral("disable"));
  EXPECT_TRUE(words.contains(QStringLiteral("no encryption"))) << words.toStdString();
}

TEST_P(PostgresSync, AConnectionLostInTheMiddleRollsBackAndTheNextSyncCompletes) {
  WriteMonth(12, Heading() + kA);
  Sync();
  QByteArray month = Heading() + kA;
  for (int i = 0; i < 25'000; ++i) month += i % 2 ? kB : kC;
  WriteMonth(12, month);
  // The administrator's connection ends the sync's own after 10000 rows.
  Look admin(target);
  SyncOptions options = Options();
  int cuts = 0;
  options.afterBatch = [&](const QString&, qint64 rows) {
    if (rows != 10'000) return;
    ++cuts;
    admin.Rows(
        QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
  };
  try {
    Sync(options);
    FAIL() << "the sync did not notice its connection was gone";
  } catch (const DatabaseError& error) {
    EXPECT_FALSE(error.Reachable()) << error.Message().toStdString();
  }
  EXPECT_EQ(cuts, 1);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(admin.One(QStringLiteral("SELECT calls FROM synced_files")), QStringLiteral("1"));
  Sync();
  EXPECT_EQ(result.added, 25'000);
  EXPECT_EQ(Count(), 25'001);
}

// The month files' hash is SHA-256 to the bit, by libcrypto where it loads: in pieces of any
// size, and read midway while more is still to come.
TEST(Sha256, GivesTheSameHashAsQtsOwnAndMayBeReadMidway) {
  EXPECT_TRUE(Sha256::Accelerated());  // libcrypto is on every machine the tests run on
  QByteArray bytes;
  for (int i = 0; i < 300'000; ++i) bytes += static_cast<char>(i % 251 * 31);
  Sha256 hash;
  hash.Add(bytes.left(1));
  hash.Add(bytes.mid(1, 100'000));
  EXPECT_EQ(hash.Hex(),
            QCryptographicHash::hash(bytes.left(100'001), QCryptographicHash::Sha256).toHex());
  hash.Add(bytes.mid(100'001));
  EXPECT_EQ(hash.Hex(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  hash.Reset();
  EXPECT_EQ(hash.Hex(), QCryptographicHash::hash("", QCryptographicHash::Sha256).toHex());
}

TEST(DatabaseTargets, TheFormsThatAreTakenAndThoseThatAreNot) {
  DatabaseTarget t;
  QString error;
  ASSERT_TRUE(ParseDatabaseTarget(QStringLiteral("sqlite:/var/lib/calls.db"), t, &error));
  EXPECT_EQ(t.kind, DatabaseTarget::Kind::kSqlite);
  EXPECT_EQ(t.path, QStringLiteral("/var/lib/calls.db"));
  ASSERT_TRUE(ParseDatabaseTarget(
      QStringLiteral("postgresql://norvel:s%40cret@db.office:5433/calls"), t, &error));
  EXPECT_EQ(t.kind, DatabaseTarget::Kind::kPostgres);
  EXPECT_EQ(t.host, QStringLiteral("db.office"));
  EXPECT_EQ(t.port, 5433);
  EXPECT_EQ(t.user, QStringLiteral("norvel"));
  EXPECT_EQ(t.password, QStringLiteral("s@cret"));
  EXPECT_EQ(t.database, QStringLiteral("calls"));
  EXPECT_EQ(t.Describe(), QStringLiteral("postgresql://norvel@db.office:5433/calls"));
  ASSERT_TRUE(ParseDatabaseTarget(QStringLiteral("postgres://norvel@/calls?host=/run/postgresql"),
                                  t, &error));
  EXPECT_EQ(t.host, QStringLiteral("/run/postgresql"));
  EXPECT_EQ(t.Describe(), QStringLiteral("postgresql://norvel@/calls?host=/run/postgresql"));
  // Every connection parameter reaches the connection; one norvel does not pass is refused.
  ASSERT_TRUE(ParseDatabaseTarget(
      QStringLiteral("postgresql://norvel@db.office/calls?port=5999&sslmode=verify-full&"
                     "sslrootcert=/etc/ssl/office-ca.pem&application_name=norvel"),
      t, &error))
      << error.toStdString();
  EXPECT_EQ(t.port, 5999);
  EXPECT_EQ(t.parameters, (QList<QPair<QString, QString>>{{"sslmode", "verify-full"},
                                                          {"sslrootcert", "/etc/ssl/office-ca.pem"},
                                                          {"application_name", "norvel"}}));
  EXPECT_EQ(t.Describe(), QStringLiteral("postgresql://norvel@db.office:5999/calls?sslmode=verify-"
                                         "full&sslrootcert=/etc/ssl/office-ca.pem&application_"
                                         "name=norvel"));
  for (const char* bad : {"sqlite:", "mysql://x@y/z", "postgresql://host", "calls.db",
                          "postgresql://u@h/calls?colour=red", "postgresql://u@h/calls?port=x",
                          "postgresql://u@h/calls?sslmode=a;b"}) {
    EXPECT_FALSE(ParseDatabaseTarget(QString::fromLatin1(bad), t, &error)) << bad;
  }
  EXPECT_TRUE(ValidStationName(QStringLiteral("офис-1.склад_2")));
  for (const char* bad : {"", "two words", "a;b", "x'y"}) {
    EXPECT_FALSE(ValidStationName(QString::fromUtf8(bad))) << bad;
  }
}

INSTANTIATE_TEST_SUITE_P(Database, PostgresSync, ::testing::Values(DatabaseTarget::Kind::kPostgres),
                         [](const ::testing::TestParamInfo<DatabaseTarget::Kind>&) {
                           return "PostgreSQL";
                         });
INSTANTIATE_TEST_SUITE_P(Databases, CallSync,
                         ::testing::Values(DatabaseTarget::Kind::kSqlite,
                                           DatabaseTarget::Kind::kPostgres),
                         [](const ::testing::TestParamInfo<DatabaseTarget::Kind>& info) {
                           return info.param == DatabaseTarget::Kind::kSqlite ? "SQLite"
                                                                              : "PostgreSQL";
                         });

// A database of the first version (calls kept by month file and position) is upgraded by --init
// in one transaction: every row stays, exact repeats become occurrences, and the keys are the
// ones the sync makes, so reading the same month file again adds nothing. Without --init it is
// refused with the way to upgrade.
TEST_P(CallSync, AVersion1DatabaseIsUpgradedByInitAndKeepsEveryRow) {
  {
    Look look(target);
    for (const char* sql :
         {"CREATE TABLE norvel_schema (version INTEGER NOT NULL)",
          "INSERT INTO norvel_schema (version) VALUES (1)",
          "CREATE TABLE stations (name VARCHAR(64) PRIMARY KEY, id VARCHAR(64) NOT NULL, host "
          "VARCHAR(255), dir VARCHAR(4096))",
          "CREATE TABLE calls (station VARCHAR(64) NOT NULL, month_file SMALLINT NOT NULL, "
          "position INTEGER NOT NULL, start TIMESTAMP NOT NULL, subscriber SMALLINT NOT NULL, "
          "duration_min INTEGER, city_line SMALLINT NOT NULL, call_type SMALLINT NOT NULL, "
          "number VARCHAR(64) NOT NULL, zone VARCHAR(255), charged_min INTEGER, cost_hundredths "
          "BIGINT, PRIMARY KEY (station, month_file, position))",
          "CREATE TABLE synced_files (station VARCHAR(64) NOT NULL, month_file SMALLINT NOT "
          "NULL, bytes BIGINT NOT NULL, calls INTEGER NOT NULL, sha256 CHAR(64) NOT NULL, "
          "synced_at TIMESTAMP NOT NULL, PRIMARY KEY (station, month_file))",
          "INSERT INTO stations VALUES ('office1', 'id-office1', 'h', '/d')",
          "INSERT INTO calls VALUES ('office1', 12, 1, '2026-12-01 09:00:00', 20, 3, 1, 1, "
          "'2345678', NULL, NULL, NULL)",
          "INSERT INTO calls VALUES ('office1', 12, 2, '2026-12-01 09:00:00', 20, 3, 1, 1, "
          "'2345678', NULL, NULL, NULL)",
          "INSERT INTO calls VALUES ('office1', 12, 3, '2026-12-02 10:00:00', 22, NULL, 3, 1, "
          "'84951234567', NULL, NULL, NULL)"}) {
      look.Rows(QString::fromLatin1(sql));
    }
  }
  WriteMonth(12, Heading() + kA + kA + kC);
  SyncOptions options = Options();
  options.init = false;
  try {
    Sync(options);
    FAIL() << "synced into a database of the first version";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Message().contains(QStringLiteral("--init")))
        << error.Message().toStdString();
  }
  options.init = true;
  Sync(options);
  EXPECT_EQ(result.added, 0);  // the three calls were there, under the keys the sync makes
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Look(target).One(QStringLiteral("SELECT version FROM norvel_schema")),
            QStringLiteral("4"));
  // The station is taken to be in the zone of the machine that upgraded it.
  EXPECT_EQ(Look(target).One(QStringLiteral("SELECT timezone FROM stations")),
            QString::fromLatin1(QTimeZone::systemTimeZoneId()));
  EXPECT_EQ(
      Text(Look(target).Rows(
          QStringLiteral("SELECT record, occurrence FROM calls ORDER BY start, occurrence"))),
      Text((QStringList{"20 3 1 1 2345678|1", "20 3 1 1 2345678|2", "22 -1 3 1 84951234567|1"})));
}

// Someone else's table named calls is left untouched: nothing is created beside it.
TEST_P(CallSync, AForeignCallsTableIsRefusedUntouched) {
  Look(target).Rows(QStringLiteral("CREATE TABLE calls (id INTEGER, who VARCHAR(20))"));
  WriteMonth(12, Heading() + kA);
  try {
    Sync();
    FAIL() << "synced beside a foreign table";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.Message().contains(QStringLiteral("не созданная norvel")))
        << error.Message().toStdString();
  }
  const QString tables = target.kind == DatabaseTarget::Kind::kSqlite
                             ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
                             : QStringLiteral(
                                   "SELECT tablename FROM pg_tables WHERE schemaname = "
                                   "'public'");
  EXPECT_EQ(Text(Look(target).Rows(tables)), Text(QStringList{"calls"}));
}

// A month of many read blocks is summed whole, and goes on from its end.
TEST_P(CallSync, AMonthOfManyBlocksIsSummedWholeAndGoesOnFromItsEnd) {
  QByteArray month = Heading();
  qint64 minutes = 0;
  for (int i = 0; i < 40000; ++i) {
    month += Line(10 + i / 4000, 8 + i % 4000 / 400, i % 400 / 7, 20 + i % 16, i % 9, 1 + i % 8,
                  "2345678");
    minutes += i % 9;
  }
  ASSERT_GT(month.size(), 1 << 20);
  WriteMonth(12, month);
  Sync();
  const auto figures = [&] {
    return Look(target).One(QStringLiteral("SELECT calls, minutes FROM month_reports"));
  };
  EXPECT_EQ(figures(), QStringLiteral("40000|%1").arg(minutes));
  AppendMonth(12, Line(20, 9, 0, 20, 5, 1, "2345678"));
  Sync();
  EXPECT_TRUE(result.files.at(0).resumed);
  EXPECT_EQ(figures(), QStringLiteral("40001|%1").arg(minutes + 5));
}

// A month synced day by day, each sync going on from what the one before kept, stores the same
// figures and findings as the finished month synced once; a call of an earlier day, a later
// year or a run of calls over midnight make the month be read whole, with the same result.
TEST_P(CallSync, AMonthSyncedDayByDayKeepsWhatOneSyncOfItKeeps) {
  // The built-in rules and a burst rule, for a burst running over midnight.
  QFile rules(dir.filePath(QString::fromLatin1(kAlertRulesFileName)));
  ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
  rules.write((AlertRulesText(BuiltInAlertRules()) +
               QStringLiteral("\n[Автодозвон]\nburst = 3 calls in 5 minutes\n"))
                  .toUtf8());
  rules.close();
  quint32 seed = 7;
  const auto next = [&](quint32 below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  const char* const numbers[] = {"2345678", "84951234567", "81044207946000", "3456789"};
  // An office's day: 30 calls in working hours by 20..35, now and then one abroad at night.
  const auto day = [&](int month, int d) {
    QByteArray calls;
    for (int i = 0; i < 30; ++i) {
      calls += Line(d, 8 + int(next(11)), int(next(60)), 20 + int(next(16)), int(next(20)),
                    1 + int(next(8)), numbers[next(4)], month);
    }
    if (next(3) == 0) {
      calls += Line(d, 2, int(next(60)), 20 + int(next(16)), 5, 2, "81044207946000", month);
    }
    return calls;
  };
  QByteArray november = Heading();
  for (int d = 1; d <= 30; ++d) november += day(11, d);
  // A month's last day is checked too: a call abroad at night by a subscriber never heard of.
  november += Line(30, 2, 30, 43, 5, 2, "81044207946000", 11);
  WriteMonth(11, november);
  QByteArray december = Heading();
  std::vector<QByteArray> days;
  for (int d = 1; d <= 24; ++d) {
    QByteArray calls = day(12, d);
    // A call made again exactly on a later day's sync, going back in time: the second of its
    // key, for a sync that reads the month whole too.
    if (d == 5) calls += Line(5, 10, 0, 26, 2, 1, "2345678");
    // A call repeated exactly at the latest start, in the next sync: the second of its key.
    if (d == 7) calls += Line(7, 23, 40, 28, 2, 3, "2345678");
    if (d == 8) calls = Line(7, 23, 40, 28, 2, 3, "2345678") + calls;
    if (d == 10) calls += Line(10, 23, 0, 43, 2, 1, "2345678");  // silent until now
    if (d == 12) calls += Line(12, 3, 15, 31, 12, 2, "81044207946000").repeated(2);
    if (d == 15) {
      for (int i = 0; i < 40; ++i) calls += Line(15, 9, i, 22, 1, 3, "2345678");
    }
    if (d == 18) {
      for (int minute : {57, 58, 59}) calls += Line(18, 23, minute, 25, 1, 4, "3456789");
    }
    // A reception ends in the middle of the burst, and the next brings its further call and
    // the rest of the day.
    if (d == 19) calls = Line(19, 0, 1, 25, 1, 4, "3456789");
    if (d == 20) calls = Line(19, 0, 3, 25, 1, 4, "3456789") + day(12, 19) + calls;
    // That call of an earlier day alone, and then the latest call before it repeated exactly.
    // The day has a finding before its latest call, which the file's end then repeats: the
    // calls at the end are of the latest day again, not later, and the day is read whole.
    if (d == 21) {
      calls += Line(21, 3, 0, 43, 5, 2, "81044207946000");
      calls += Line(21, 23, 30, 27, 3, 2, "2345678").repeated(2);
    }
    if (d == 22) calls = Line(5, 10, 0, 26, 2, 1, "2345678");
    if (d == 23) calls = Line(21, 23, 30, 27, 3, 2, "2345678");
    if (d == 24) calls = day(12, 22) + day(12, 23) + calls;
    days.push_back(calls);
  }
  const auto rows = [&](const QString& station, const QString& table, const QString& columns) {
    return Text(
        Look(target).Rows(QStringLiteral("SELECT %1 FROM %2 WHERE station = '%3' ORDER BY %1")
                              .arg(columns, table, station)));
  };
  const QStringList tables[] = {
      {"calls", "start, record, occurrence"},
      {"month_reports",
       "year, month, city_lines, busy_hour, busy_traffic, working_days, busy_days, "
       "all_busy_minutes, cannot_estimate, blocking, lines_needed, calls, minutes"},
      {"month_subscribers", "year, month, subscriber, calls, minutes, cost_hundredths"},
      {"month_zones", "year, month, subscriber, zone, calls, charged_min"},
      {"alerts",
       "finding, year, month, first_call, rule, level, subscriber, city_line, calls, "
       "why, calls_text"}};
  // After each day's sync, the files as they stand synced once, as a station of their own.
  WriteMonth(12, Heading());
  int resumed = 0;
  QTemporaryDir whole;
  WriteMonth(11, november, whole.path());
  ASSERT_TRUE(QFile::copy(rules.fileName(),
                          QDir(whole.path()).filePath(QString::fromLatin1(kAlertRulesFileName))));
  for (size_t d = 0; d < days.size(); ++d) {
    AppendMonth(12, days[d]);
    december += days[d];
    Sync();
    if (!result.files.empty() && result.files.back().resumed) ++resumed;
    WriteMonth(12, december, whole.path());
    const QString once = QStringLiteral("whole%1").arg(d + 1);
    Sync(Options(once, whole.path()));
    for (const QStringList& table : tables) {
      ASSERT_EQ(rows(QStringLiteral("office1"), table[0], table[1]), rows(once, table[0], table[1]))
          << table[0].toStdString() << " after day " << d + 1;
    }
  }
  // Day 1 is the first read; days 20 (a burst going on over midnight), 22 (the earlier call),
  // 23 (after a read that saw the earlier call last) and 24 (after a read that ended with the
  // latest day again) are read whole.
  EXPECT_EQ(resumed, 19);
  Look look(target);
  EXPECT_EQ(look.One(QStringLiteral("SELECT COUNT(*) FROM alerts WHERE station = 'office1' AND "
                                    "first_call = '2026-11-30 02:30'")),
            QStringLiteral("2"));
  // The findings are there to compare: the night calls, the silent one, the busy day, the burst.
  const QString kinds = look.Rows(QStringLiteral("SELECT DISTINCT rule FROM alerts WHERE "
                                                 "station = 'office1' ORDER BY rule"))
                            .join(u',');
  EXPECT_EQ(kinds, QStringLiteral("Автодозвон,Звонит молчавший абонент,Звонков втрое больше "
                                  "обычного,Международные вне рабочего времени"));
}
