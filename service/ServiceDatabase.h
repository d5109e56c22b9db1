#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/Result.h"

// The service's own database, shared by every module that keeps state (the analytics store, the
// mail relay's ledger, any other that adds tables). Two kinds behind one interface:
//
//   SQLite      the embedded default: root/data/service.db, or the file the `database` setting
//               names. One process; WAL journal, `synchronous=FULL`, so a transaction that has
//               returned from Transaction is on disk and survives a kill or a power cut.
//   PostgreSQL  `databaseUrl` (postgresql://user:password@host:port/name): several replicas of
//               the service share it. Committed means the server has it (its own durability).
//
// Modules write one SQL text for both: `?` for parameters (turned into `$1`, `$2`, ... for
// PostgreSQL), `INSERT ... ON CONFLICT`, `RETURNING`, types both understand. Only what they do not
// share has its own form here: schemas (identity columns, 64-bit integers), bulk inserts
// (InsertRows: COPY on PostgreSQL), locks between replicas (LockForTransaction) and table checks.
// Outside text only ever reaches a statement as a bound parameter.
//
// Sharing. Every use goes through Transaction() (or Read()), which hands the work a Session and
// commits when it returns true, rolls back otherwise. SQLite has one connection behind a lock and
// begins IMMEDIATE transactions, so writers queue rather than fail with SQLITE_BUSY; PostgreSQL
// keeps a pool of connections, one per transaction at a time, READ COMMITTED, so work that must
// not interleave with another replica's takes LockForTransaction (an advisory lock held until the
// commit). A module that wants tables of its own calls EnsureSchema once at start-up:
//
//   db.EnsureSchema("mail", 1, {.sqlite = "CREATE TABLE mail_queue (id INTEGER PRIMARY KEY, ...)",
//                               .postgres = "CREATE TABLE mail_queue (id BIGINT GENERATED ..."},
//                   &error);
//   db.Transaction([&](ServiceDatabase::Session& s) {
//       auto insert = s.Prepare("INSERT INTO mail_queue (recipient, body) VALUES (?, ?)");
//       insert.Bind(1, to).Bind(2, body);
//       return insert.Run();
//   }, &error);
//
// Versions live in the table `schema_versions (component TEXT PRIMARY KEY, version INTEGER)`; a
// component's statements run once, when the stored version is lower than the one given (call
// EnsureSchema once per migration step: version 1, then 2, ...). On PostgreSQL the steps run under
// a session advisory lock, so replicas starting together migrate one at a time and the others
// find the work done.
//
// Availability. The service must not go down because its database cannot be reached (a full or
// read-only disk, a broken file, a PostgreSQL server that is down or restarting): OpenOrDefer
// always gives a database, which connects on first use and again at every use until it succeeds;
// meanwhile Transaction fails (the handler answers 500 or 503 and clients retry), and the schemas
// asked for are applied once it connects. A PostgreSQL connection that breaks is dropped with
// every idle one, and the next use connects afresh.
//
// Secrets. The password of a `databaseUrl` is never logged nor put in an error text: Describe()
// and every message show the address with the password as "***".
class ServiceDatabase {
public:
    enum class Kind { Sqlite, Postgres };

    // A statement's own part of a backend.
    class StatementBackend {
    public:
        virtual ~StatementBackend() = default;
        virtual void Bind(int index, std::int64_t value) = 0;
        virtual void Bind(int index, std::string_view text) = 0;
        virtual void BindNull(int index) = 0;
        virtual bool Next() = 0;
        virtual bool Run() = 0;
        virtual void Reset() = 0;
        virtual bool failed() const = 0;
        virtual std::int64_t Int(int column) const = 0;
        virtual std::string Text(int column) const = 0;
        virtual bool IsNull(int column) const = 0;
    };

    class Statement {
    public:
        explicit Statement(std::unique_ptr<StatementBackend> backend) : backend_(std::move(backend)) {}

        // False when the SQL did not compile (the session's error() says why).
        bool ok() const { return backend_ != nullptr; }
        // Parameters count from 1.
        Statement& Bind(int index, std::int64_t value);
        Statement& Bind(int index, std::string_view text);
        Statement& BindNull(int index);
        // One step: true while a row is ready (read it with the Column methods).
        bool Next();
        // Runs a statement whose rows, if any, are not read; true when it succeeded.
        bool Run();
        // Makes the statement ready to run again with new parameters.
        void Reset();
        // After Next() returned false: true when that was an error rather than the end of the rows.
        bool failed() const { return !backend_ || backend_->failed(); }
        std::int64_t Int(int column) const;
        std::string Text(int column) const;
        bool IsNull(int column) const;

    private:
        std::unique_ptr<StatementBackend> backend_;
    };

    // One value of a row for InsertRows.
    using Value = std::variant<std::nullptr_t, std::int64_t, std::string_view>;

    // The connection as a transaction sees it.
    class Session {
    public:
        virtual ~Session() = default;
        virtual Kind kind() const = 0;
        // A statement that is not ok() when the SQL does not compile (the message: error()).
        virtual Statement Prepare(std::string_view sql) = 0;
        // SQL of our own without parameters (several statements separated by ';').
        virtual bool Exec(std::string_view sql) = 0;
        virtual std::string error() const = 0;
        // Adds rows to `table`: `values` holds each row's values for `columns`, row after row. The
        // names are this program's own, never outside text.
        virtual bool InsertRows(std::string_view table, std::span<const std::string_view> columns,
                                std::span<const Value> values) = 0;
        // Holds the lock named `name` until this transaction ends, so transactions of every process
        // on the database that take it run one after another (on SQLite every write transaction
        // already does).
        virtual bool LockForTransaction(std::string_view name) = 0;
        // Whether the table exists.
        virtual Result<bool> HasTable(std::string_view table) = 0;
    };

    // The statements of one schema step for each kind.
    struct Schema {
        std::string_view sqlite;
        std::string_view postgres;
    };

    // Opens (creating it and its folder when needed) an SQLite file; none with a message.
    static std::unique_ptr<ServiceDatabase> Open(const std::filesystem::path& file, std::string* error,
                                                 bool readOnly = false);
    // The service's SQLite database: open now when possible (else `error` says why), and connected
    // on a later use otherwise.
    static std::unique_ptr<ServiceDatabase> OpenOrDefer(const std::filesystem::path& file,
                                                        std::string* error);
    // A PostgreSQL database at `url` (postgresql:// or postgres://), connected now when possible
    // (else `error` says why, without the password) and on a later use otherwise.
    static std::unique_ptr<ServiceDatabase> ConnectOrDefer(const std::string& url, std::string* error);
    // Whether `url` is a PostgreSQL address this class takes.
    static bool IsPostgresUrl(std::string_view url);
    // `url` with its password replaced by "***" (the form every message uses).
    static std::string RedactUrl(std::string_view url);

    virtual ~ServiceDatabase() = default;
    ServiceDatabase(const ServiceDatabase&) = delete;
    ServiceDatabase& operator=(const ServiceDatabase&) = delete;

    virtual Kind kind() const = 0;
    // The file, or the address without its password: for log lines.
    virtual std::string Describe() const = 0;

    // Runs `work` in one transaction: committed when it returns true, rolled back when it returns
    // false or throws. False (with the database's message) when it was rolled back or the commit
    // failed, and when the database cannot be reached.
    virtual bool Transaction(const std::function<bool(Session&)>& work, std::string* error) = 0;
    // Runs `work` in a read-only transaction (the export command, gauges).
    virtual bool Read(const std::function<bool(Session&)>& work, std::string* error) = 0;
    // Runs `schema` once for `component` up to `version`; false when it failed, or when the database
    // is not connected yet (it then runs once it is).
    virtual bool EnsureSchema(std::string_view component, int version, Schema schema, std::string* error) = 0;

protected:
    ServiceDatabase() = default;
};
