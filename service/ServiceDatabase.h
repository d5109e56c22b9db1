#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The service's own SQLite database (root/data/service.db unless the settings name another file),
// shared by every module that keeps state: the analytics store, and any other that adds tables.
//
// Durability: WAL journal, `synchronous=FULL`, so a transaction that has returned from Commit is
// on disk and survives a kill or a power cut; a crash at any moment leaves every earlier commit
// intact (SQLite's journal, not our code, makes a half-written transaction vanish).
//
// Sharing. One connection, used by one thread at a time: every use goes through Transaction(),
// which holds the lock, begins an IMMEDIATE transaction (so writers queue here rather than fail
// with SQLITE_BUSY) and commits when the function returns true, rolls back otherwise. A module
// that wants tables of its own calls EnsureSchema once at start-up with its own component name:
//
//   db.EnsureSchema("mail", 1, "CREATE TABLE mail_queue (id INTEGER PRIMARY KEY, ...);", &error);
//   db.Transaction([&](ServiceDatabase::Session& s) {
//       auto insert = s.Prepare("INSERT INTO mail_queue (recipient, body) VALUES (?, ?)");
//       insert.Bind(1, to).Bind(2, body);
//       return insert.Run();
//   }, &error);
//
// Versions live in the table `schema_versions (component TEXT PRIMARY KEY, version INTEGER)`; a
// component's statements run once, when the stored version is lower than the one given (call
// EnsureSchema once per migration step: version 1, then 2, ...). Other processes (the export
// command, a replica's tools) may open the same file; WAL lets them read while the service writes.
//
// Availability. The service must not go down because its database cannot be opened (a full or
// read-only disk, a broken file): OpenOrDefer always gives a database, which connects on first use
// and again at every use until it succeeds; meanwhile Transaction fails (the handler answers 500
// and clients retry), and the schemas asked for are applied once it connects.
class ServiceDatabase {
public:
    class Statement {
    public:
        explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
        ~Statement() { sqlite3_finalize(stmt_); }
        Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        bool ok() const { return stmt_ != nullptr; }
        // Parameters count from 1.
        Statement& Bind(int index, std::int64_t value);
        Statement& Bind(int index, std::string_view text);
        Statement& BindNull(int index);
        // One step: true while a row is ready (read it with the Column methods).
        bool Next();
        // Runs a statement that returns no rows; true when it succeeded.
        bool Run();
        // Makes the statement ready to run again with new parameters.
        void Reset();
        // The result code of the last step (SQLITE_CONSTRAINT for a UNIQUE violation, ...).
        int lastResult() const { return last_; }
        std::int64_t Int(int column) const;
        std::string Text(int column) const;
        bool IsNull(int column) const;

    private:
        sqlite3_stmt* stmt_;
        int last_ = SQLITE_OK;
    };

    // The connection as a transaction sees it.
    class Session {
    public:
        explicit Session(sqlite3* db) : db_(db) {}
        // A statement that is not ok() when the SQL does not compile (the message: error()).
        Statement Prepare(std::string_view sql);
        bool Exec(std::string_view sql);
        std::string error() const;
        std::int64_t LastInsertId() const;
        sqlite3* handle() const { return db_; }

    private:
        sqlite3* db_;
    };

    // Opens (creating it and its folder when needed) the database file; none with a message.
    static std::unique_ptr<ServiceDatabase> Open(const std::filesystem::path& file, std::string* error,
                                                 bool readOnly = false);
    // The service's database: open now when possible (else `error` says why), and connected on a
    // later use otherwise.
    static std::unique_ptr<ServiceDatabase> OpenOrDefer(const std::filesystem::path& file,
                                                        std::string* error);
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase&) = delete;
    ServiceDatabase& operator=(const ServiceDatabase&) = delete;

    // Runs `work` in one transaction: committed when it returns true, rolled back when it returns
    // false or throws. False (with SQLite's message) when it was rolled back or the commit failed.
    bool Transaction(const std::function<bool(Session&)>& work, std::string* error);
    // Runs `statements` (several, separated by ';') once for `component` up to `version`; false
    // when they failed, or when the database is not connected yet (they then run once it is).
    bool EnsureSchema(std::string_view component, int version, std::string_view statements,
                      std::string* error);
    // Reads without taking a write lock (the export command).
    bool Read(const std::function<bool(Session&)>& work, std::string* error);

    const std::filesystem::path& file() const { return file_; }

private:
    struct Migration {
        std::string component;
        int version;
        std::string statements;
    };
    ServiceDatabase(std::filesystem::path file, bool readOnly)
        : file_(std::move(file)), readOnly_(readOnly) {}
    // Under the lock: connects when not connected, applying the registered schemas.
    bool Connect(std::string* error);
    bool Apply(const Migration& m, std::string* error);
    bool RunTransaction(const std::function<bool(Session&)>& work, std::string* error);

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    bool readOnly_;
    std::vector<Migration> migrations_;
    std::mutex mutex_;
};
