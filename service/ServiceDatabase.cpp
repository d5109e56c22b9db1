#include "service/ServiceDatabase.h"

#include <sqlite3.h>

#include <mutex>
#include <system_error>
#include <vector>

namespace {

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

class SqliteStatement final : public ServiceDatabase::StatementBackend {
public:
    explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void Bind(int index, std::int64_t value) override { sqlite3_bind_int64(stmt_, index, value); }
    void Bind(int index, std::string_view text) override {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void BindNull(int index) override { sqlite3_bind_null(stmt_, index); }
    bool Next() override {
        last_ = sqlite3_step(stmt_);
        return last_ == SQLITE_ROW;
    }
    bool Run() override {
        last_ = sqlite3_step(stmt_);
        return last_ == SQLITE_DONE || last_ == SQLITE_ROW;
    }
    void Reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        last_ = SQLITE_OK;
    }
    bool failed() const override { return last_ != SQLITE_OK && last_ != SQLITE_ROW && last_ != SQLITE_DONE; }
    std::int64_t Int(int column) const override { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const override {
        const auto* p = sqlite3_column_text(stmt_, column);
        int n = sqlite3_column_bytes(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }
    bool IsNull(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    sqlite3_stmt* stmt_;
    int last_ = SQLITE_OK;
};

class SqliteSession final : public ServiceDatabase::Session {
public:
    explicit SqliteSession(sqlite3* db) : db_(db) {}
    ServiceDatabase::Kind kind() const override { return ServiceDatabase::Kind::Sqlite; }
    ServiceDatabase::Statement Prepare(std::string_view sql) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return ServiceDatabase::Statement(nullptr);
        }
        return ServiceDatabase::Statement(std::make_unique<SqliteStatement>(stmt));
    }
    bool Exec(std::string_view sql) override {
        return sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    std::string error() const override { return sqlite3_errmsg(db_); }
    bool InsertRows(std::string_view table, std::span<const std::string_view> columns,
                    std::span<const ServiceDatabase::Value> values) override {
        if (columns.empty() || values.size() % columns.size() != 0) return false;
        std::string sql = "INSERT INTO " + std::string(table) + " (";
        std::string marks;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? ", " : "") + std::string(columns[i]);
            marks += i ? ", ?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        auto insert = Prepare(sql);
        if (!insert.ok()) return false;
        for (std::size_t row = 0; row < values.size(); row += columns.size()) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const int index = static_cast<int>(c + 1);
                std::visit(
                    [&](const auto& v) {
                        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>) {
                            insert.BindNull(index);
                        } else {
                            insert.Bind(index, v);
                        }
                    },
                    values[row + c]);
            }
            if (!insert.Run()) return false;
            insert.Reset();
        }
        return true;
    }
    // A write transaction is BEGIN IMMEDIATE: it holds the database's one write lock already.
    bool LockForTransaction(std::string_view) override { return true; }
    Result<bool> HasTable(std::string_view table) override {
        auto find = Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        find.Bind(1, table);
        const bool found = find.Next();
        if (find.failed()) return ::Fail(error());
        return found;
    }

private:
    sqlite3* db_;
};

class SqliteDatabase final : public ServiceDatabase {
public:
    SqliteDatabase(std::filesystem::path file, bool readOnly) : file_(std::move(file)), readOnly_(readOnly) {}
    ~SqliteDatabase() override { sqlite3_close(db_); }

    Kind kind() const override { return Kind::Sqlite; }
    std::string Describe() const override { return file_.string(); }

    bool Transaction(const std::function<bool(Session&)>& work, std::string* error) override {
        std::lock_guard lock(mutex_);
        if (!Connect(error)) return false;
        return RunTransaction(work, error);
    }

    bool Read(const std::function<bool(Session&)>& work, std::string* error) override {
        std::lock_guard lock(mutex_);
        if (!Connect(error)) return false;
        SqliteSession session(db_);
        if (!session.Exec("BEGIN")) return Fail(error, session.error());
        bool ok = false;
        try {
            ok = work(session);
        } catch (...) {
            ok = false;
        }
        std::string message = ok ? std::string() : session.error();
        session.Exec("COMMIT");
        return ok || Fail(error, message);
    }

    bool EnsureSchema(std::string_view component, int version, Schema schema, std::string* error) override {
        std::lock_guard lock(mutex_);
        migrations_.push_back({std::string(component), version, std::string(schema.sqlite)});
        if (!db_) return Connect(error);
        return Apply(migrations_.back(), error);
    }

    // Under the lock: connects when not connected, applying the registered schemas.
    bool Connect(std::string* error) {
        if (db_) return true;
        std::error_code ec;
        if (!readOnly_) std::filesystem::create_directories(file_.parent_path(), ec);
        sqlite3* db = nullptr;
        int flags = (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_FULLMUTEX;
        if (sqlite3_open_v2(file_.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            Fail(error, "cannot open the database " + file_.string() + ": " +
                            (db ? sqlite3_errmsg(db) : "no memory"));
            sqlite3_close(db);
            return false;
        }
        // Another process (an export, a second instance) may hold the lock for a moment.
        sqlite3_busy_timeout(db, 5000);
        const char* setup = readOnly_
                                ? "PRAGMA foreign_keys=ON;"
                                : "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; "
                                  "CREATE TABLE IF NOT EXISTS schema_versions (component TEXT PRIMARY KEY, "
                                  "version INTEGER NOT NULL);";
        if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail(error, "cannot set up the database " + file_.string() + ": " + sqlite3_errmsg(db));
            sqlite3_close(db);
            return false;
        }
        db_ = db;
        for (const auto& m : migrations_) {
            if (!Apply(m, error)) {
                sqlite3_close(db_);
                db_ = nullptr;
                return false;
            }
        }
        return true;
    }

private:
    struct Migration {
        std::string component;
        int version;
        std::string statements;
    };

    bool Apply(const Migration& m, std::string* error) {
        return RunTransaction(
            [&](Session& s) {
                auto current = s.Prepare("SELECT version FROM schema_versions WHERE component = ?");
                current.Bind(1, m.component);
                if (current.Next() && current.Int(0) >= m.version) return true;
                if (!s.Exec(m.statements)) return false;
                auto store = s.Prepare(
                    "INSERT INTO schema_versions (component, version) VALUES (?, ?) "
                    "ON CONFLICT (component) DO UPDATE SET version = excluded.version");
                store.Bind(1, m.component).Bind(2, static_cast<std::int64_t>(m.version));
                return store.Run();
            },
            error);
    }

    bool RunTransaction(const std::function<bool(Session&)>& work, std::string* error) {
        SqliteSession session(db_);
        if (!session.Exec("BEGIN IMMEDIATE")) return Fail(error, session.error());
        bool ok = false;
        try {
            ok = work(session);
        } catch (...) {
            ok = false;
        }
        if (!ok) {
            std::string message = session.error();
            session.Exec("ROLLBACK");
            return Fail(error, message);
        }
        if (!session.Exec("COMMIT")) {
            std::string message = session.error();
            session.Exec("ROLLBACK");
            return Fail(error, message);
        }
        return true;
    }

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    bool readOnly_;
    std::vector<Migration> migrations_;
    std::mutex mutex_;
};

}  // namespace

ServiceDatabase::Statement& ServiceDatabase::Statement::Bind(int index, std::int64_t value) {
    if (backend_) backend_->Bind(index, value);
    return *this;
}

ServiceDatabase::Statement& ServiceDatabase::Statement::Bind(int index, std::string_view text) {
    if (backend_) backend_->Bind(index, text);
    return *this;
}

ServiceDatabase::Statement& ServiceDatabase::Statement::BindNull(int index) {
    if (backend_) backend_->BindNull(index);
    return *this;
}

bool ServiceDatabase::Statement::Next() {
    return backend_ && backend_->Next();
}

bool ServiceDatabase::Statement::Run() {
    return backend_ && backend_->Run();
}

void ServiceDatabase::Statement::Reset() {
    if (backend_) backend_->Reset();
}

std::int64_t ServiceDatabase::Statement::Int(int column) const {
    return backend_ ? backend_->Int(column) : 0;
}

std::string ServiceDatabase::Statement::Text(int column) const {
    return backend_ ? backend_->Text(column) : std::string();
}

bool ServiceDatabase::Statement::IsNull(int column) const {
    return !backend_ || backend_->IsNull(column);
}

std::unique_ptr<ServiceDatabase> ServiceDatabase::Open(const std::filesystem::path& file, std::string* error,
                                                       bool readOnly) {
    auto out = std::make_unique<SqliteDatabase>(file, readOnly);
    if (!out->Connect(error)) return nullptr;
    return out;
}

std::unique_ptr<ServiceDatabase> ServiceDatabase::OpenOrDefer(const std::filesystem::path& file,
                                                              std::string* error) {
    auto out = std::make_unique<SqliteDatabase>(file, false);
    out->Connect(error);
    return out;
}
