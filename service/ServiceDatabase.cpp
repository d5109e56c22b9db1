/*
 * Wraps one SQLite connection that is opened when needed and shared under a mutex. Transaction and
 * Read lock it, connect if necessary and pass the caller's function a Session, which prepares
 * Statements. EnsureSchema remembers each component's schema, and Connect applies the remembered
 * ones whenever it opens the file, so tables can be registered before the database is reachable.
 * Connect, RunTransaction and Apply take no lock themselves and expect their caller to hold it.
 */
#include "service/ServiceDatabase.h"

#include <system_error>

namespace {

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

// Parameters count from 1, while result columns count from 0. On a statement that failed to
// prepare this does nothing, so a chain of binds can run on and the failure shows in Next or Run.
ServiceDatabase::Statement& ServiceDatabase::Statement::Bind(int index, std::int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

ServiceDatabase::Statement& ServiceDatabase::Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the
    // statement runs.
    if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

ServiceDatabase::Statement& ServiceDatabase::Statement::BindNull(int index) {
    if (stmt_) sqlite3_bind_null(stmt_, index);
    return *this;
}

// False means either no more rows or an error; last_ keeps the SQLite code that tells them apart.
bool ServiceDatabase::Statement::Next() {
    if (!stmt_) return false;
    last_ = sqlite3_step(stmt_);
    return last_ == SQLITE_ROW;
}

bool ServiceDatabase::Statement::Run() {
    if (!stmt_) return false;
    last_ = sqlite3_step(stmt_);
    // A row also counts as success, for statements that return something.
    return last_ == SQLITE_DONE || last_ == SQLITE_ROW;
}

void ServiceDatabase::Statement::Reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values, so they are cleared separately and every parameter is
    // NULL again.
    sqlite3_clear_bindings(stmt_);
}

// Valid only after Next returned true. NULL reads as 0, as with MIN over no rows; IsNull tells the
// two apart.
std::int64_t ServiceDatabase::Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string ServiceDatabase::Statement::Text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    // Asked for after the text, because fetching the text may convert the value and change its
    // length.
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

bool ServiceDatabase::Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// SQL that doesn't compile gives an empty Statement, and error() on the session holds the reason.
// Only the first statement in the text is prepared; Exec runs several.
ServiceDatabase::Statement ServiceDatabase::Session::Prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    return Statement(stmt);
}

bool ServiceDatabase::Session::Exec(std::string_view sql) {
    // The copy supplies the terminating zero that sqlite3_exec needs and a string_view may lack.
    return sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string ServiceDatabase::Session::error() const {
    return sqlite3_errmsg(db_);
}

std::int64_t ServiceDatabase::Session::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

std::unique_ptr<ServiceDatabase> ServiceDatabase::Open(const std::filesystem::path& file, std::string* error,
                                                       bool readOnly) {
    std::unique_ptr<ServiceDatabase> out(new ServiceDatabase(file, readOnly));
    // Declared after out, so on failure the mutex is released before the object that owns it is
    // destroyed.
    std::lock_guard lock(out->mutex_);
    if (!out->Connect(error)) return nullptr;
    return out;
}

// Returns the object even when connecting fails; error then holds the reason, and the next
// Transaction or Read tries again.
std::unique_ptr<ServiceDatabase> ServiceDatabase::OpenOrDefer(const std::filesystem::path& file,
                                                              std::string* error) {
    std::unique_ptr<ServiceDatabase> out(new ServiceDatabase(file, false));
    std::lock_guard lock(out->mutex_);
    out->Connect(error);
    return out;
}

bool ServiceDatabase::Connect(std::string* error) {
    if (db_) return true;
    std::error_code ec;
    // The error code is ignored because a missing directory makes the open below fail with its own
    // message.
    if (!readOnly_) std::filesystem::create_directories(file_.parent_path(), ec);
    sqlite3* db = nullptr;
    int flags = (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file_.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        Fail(error,
             "cannot open the database " + file_.string() + ": " + (db ? sqlite3_errmsg(db) : "no memory"));
        // SQLite usually hands out a handle even when opening fails, and it must still be closed.
        sqlite3_close(db);
        return false;
    }
    // Another process (an export, a second instance) may hold the lock for a moment.
    sqlite3_busy_timeout(db, 5000);
    // A read-only connection cannot create the version table or switch the journal mode, so it
    // only sets foreign keys.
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
    // Set before the migrations run, because they go through RunTransaction, which uses db_. If
    // one fails, the connection is closed and cleared so that a later call starts afresh.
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

ServiceDatabase::~ServiceDatabase() {
    sqlite3_close(db_);
}

bool ServiceDatabase::Transaction(const std::function<bool(Session&)>& work, std::string* error) {
    std::lock_guard lock(mutex_);
    if (!Connect(error)) return false;
    return RunTransaction(work, error);
}

// BEGIN IMMEDIATE takes the write lock at the start, so no other connection can write between what
// the work reads and what it writes.
bool ServiceDatabase::RunTransaction(const std::function<bool(Session&)>& work, std::string* error) {
    Session session(db_);
    if (!session.Exec("BEGIN IMMEDIATE")) return Fail(error, session.error());
    bool ok = false;
    // An exception from the work is treated like a false return: it is rolled back and doesn't
    // reach the caller.
    try {
        ok = work(session);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // Copied before ROLLBACK, which would replace the connection's error message.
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

bool ServiceDatabase::Read(const std::function<bool(Session&)>& work, std::string* error) {
    std::lock_guard lock(mutex_);
    if (!Connect(error)) return false;
    Session session(db_);
    // A plain BEGIN takes no write lock, yet all queries in the work see the same state of the
    // database.
    if (!session.Exec("BEGIN")) return Fail(error, session.error());
    bool ok = work(session);
    std::string message = ok ? std::string() : session.error();
    session.Exec("COMMIT");
    return ok || Fail(error, message);
}

bool ServiceDatabase::EnsureSchema(std::string_view component, int version, std::string_view statements,
                                   std::string* error) {
    std::lock_guard lock(mutex_);
    // Stored before connecting, since Connect applies everything in the list, this entry included.
    // With a connection already open, only the new entry is applied.
    migrations_.push_back({std::string(component), version, std::string(statements)});
    if (!db_) return Connect(error);
    return Apply(migrations_.back(), error);
}

// The statements and the version number are committed together, so a failure leaves neither
// behind.
bool ServiceDatabase::Apply(const Migration& m, std::string* error) {
    return RunTransaction(
        [&](Session& s) {
            auto current = s.Prepare("SELECT version FROM schema_versions WHERE component = ?");
            current.Bind(1, m.component);
            // With version 1 stored, a migration of version 1 ends here and one of version 2 runs.
            // A component without a row runs its statements too.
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
