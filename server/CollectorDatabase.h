#pragma once

// One connection to the collector's database (SQLite or PostgreSQL through Qt SQL) and everything
// that writes to it: the schema and its migrations, storing a report, forgetting a device, deleting
// what is older than the retention. Qt SQL connections belong to the thread that opens them: each
// thread makes its own CollectorDatabase and uses it only there. A connection that fails is closed
// and opened again by the next call, so a database that comes back is used again.
//
// Storing is one transaction per report: the raw body keyed by its SHA-256 (the same body twice is
// one report), the device, and each session keyed by (device, start time) at its longest, latest
// version, whose events, event counts, errors and page views replace the older version's.

#include <mutex>
#include <optional>

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace collector {

struct ReportRows;

class CollectorDatabase {
public:
    // "sqlite:PATH" or "postgresql://USER[:PASSWORD]@HOST[:PORT]/NAME".
    explicit CollectorDatabase(const QString& location);
    ~CollectorDatabase();
    CollectorDatabase(const CollectorDatabase&) = delete;
    CollectorDatabase& operator=(const CollectorDatabase&) = delete;

    // Opens the connection (again) when it is not open; false with error() when that fails.
    bool ensureOpen();
    // Brings the schema to the newest version; false with error() when the database cannot be
    // used (unreachable, not writable, or written by a newer collector).
    bool migrate();

    enum class Stored { Added, AlreadyStored, Failed };
    // Everything or nothing: on Failed nothing of the report is stored (error() says why).
    Stored store(const QByteArray& body, const ReportRows& rows, qint64 receivedMs);

    // Deletes what is stored about one device (its raw id or its hash): the sessions deleted, or
    // nothing when the database failed.
    std::optional<qint64> forget(const QString& device);
    // Deletes reports received and sessions started before `cutoffMs`, and devices not seen since.
    // The sessions deleted, or nothing when the database failed.
    std::optional<qint64> deleteBefore(qint64 cutoffMs);

    // A read transaction: every query until endRead() sees the same committed state.
    bool beginRead();
    void endRead();

    bool isPostgres() const { return m_postgres; }
    QSqlDatabase& connection() { return m_db; }
    QString error() const { return m_error; }
    // Closes the connection after a failure, keeping `what` and the driver's text as error().
    void fail(const QString& what, const QString& driverText);

    static constexpr int schemaVersion = 1;

private:
    bool exec(const QString& sql);
    bool begin(const QString& statement);
    bool begin();
    bool commit();
    void rollback();
    void endWriteTurn();
    // Sessions (and their rows) matching `sessionCondition`, then `DELETE FROM` each of `otherRows`,
    // all bound to `values`, in one transaction: the sessions deleted, or nothing on failure.
    std::optional<qint64> deleteInOneGo(
        const QString& sessionCondition, const QStringList& otherRows, const QVariantList& values);
    bool deleteSessions(const QString& condition, const QVariantList& values, qint64* sessions);

    QString m_location;
    QString m_name; // the Qt SQL connection name, one per object
    QSqlDatabase m_db;
    bool m_postgres { false };
    QString m_error;
    std::unique_lock<std::mutex> m_writeTurn; // held through an SQLite write transaction
};

} // namespace collector
