// The PostgreSQL kind of the service database (see ServiceDatabase.h): a pool of libpq
// connections, parameters bound apart from the SQL text, bulk rows through COPY, migrations under
// a session advisory lock, and a connection that breaks replaced at the next use.
#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <vector>

#include "service/ServiceDatabase.h"

namespace {

// Type numbers of the parameters we bind (pg_type.oid of int8 and text).
constexpr Oid kInt8 = 20;
// Parameters travel as text, so the type number tells the server how to read each one.
constexpr Oid kText = 25;
// More idle connections than this are closed when handed back.
constexpr std::size_t kMaxIdle = 32;
// How long connecting may take before the use that needs it fails (a server that does not answer
// must not hold a worker thread for minutes); the address may set its own `connect_timeout`.
constexpr const char* kConnectSeconds = "5";

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// A 64-bit key for an advisory lock, the same in every process (FNV-1a of the name).
std::int64_t LockKey(std::string_view name) {
    // Unsigned arithmetic makes the multiplication wrap modulo 2^64, which the hash relies on.
    // Replicas exclude each other only while they derive the same key, so a change to these
    // constants or to a lock's name would let old and new processes run side by side.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return static_cast<std::int64_t>(h);
}
// The key of the lock migrations run under.
const std::int64_t kMigrationLock = LockKey("fixlane schema migrations");

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" without two hex digits after it is copied as it stands, so "p%40s" becomes "p@s" while
// "50%" stays "50%".
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Where the password of `url` lies: in the user part of the authority, or a `password=` query
// parameter; each as {offset, length}.
std::vector<std::pair<std::size_t, std::size_t>> PasswordSpans(std::string_view url) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return spans;
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(url.find_first_of("/?", start), url.size());
    const std::string_view authority = url.substr(start, end - start);
    // The last "@" ends the user part, so an unescaped "@" within the password still falls inside
    // the span.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (const std::size_t colon = user.find(':'); colon != std::string_view::npos)
            spans.emplace_back(start + colon + 1, user.size() - colon - 1);
    }
    if (const std::size_t query = url.find('?', start); query != std::string_view::npos) {
        std::size_t at = query + 1;
        while (at < url.size()) {
            const std::size_t amp = std::min(url.find('&', at), url.size());
            const std::string_view param = url.substr(at, amp - at);
            // Nine is the length of "password=", so the span covers the value without its key.
            if (param.rfind("password=", 0) == 0) spans.emplace_back(at + 9, param.size() - 9);
            at = amp + 1;
        }
    }
    return spans;
}

// Text from libpq or the server with every spelling of the password taken out.
std::string Scrubbed(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        // An empty secret would match at every position, so it is skipped.
        if (secret.empty()) continue;
        // The search resumes behind the three asterisks just written. Without that step, a
        // password that is itself "*" would be found again in its own replacement and the loop
        // would never end.
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// `?` placeholders as `$1`, `$2`, ...; quoted text and identifiers are left alone.
std::string NumberedParameters(std::string_view sql) {
    // "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2". A doubled quote
    // inside a literal closes and reopens the quoted state at once, so it needs no case of its
    // own.
    std::string out;
    out.reserve(sql.size() + 16);
    char quote = 0;
    int n = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
            out.push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            out.push_back(c);
        } else if (c == '?') {
            out += "$" + std::to_string(++n);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// One field of a COPY text row: backslash, tab, line breaks escaped. False for a NUL byte, which
// PostgreSQL text cannot hold.
bool AppendCopyField(std::string& row, std::string_view text) {
    // Tabs and line breaks separate fields and rows in COPY text, so an unescaped one would shift
    // the data. Escaping the backslash also keeps a text of "\N" apart from the null marker. On
    // false the row is left half written and must not be sent.
    for (char c : text) {
        switch (c) {
            case '\\':
                row += "\\\\";
                break;
            case '\t':
                row += "\\t";
                break;
            case '\n':
                row += "\\n";
                break;
            case '\r':
                row += "\\r";
                break;
            case '\0':
                return false;
            default:
                row.push_back(c);
        }
    }
    return true;
}

class PgSession;

// A statement that runs at its first Next or Run, not when it is prepared. Bound values are stored
// as text until then, and the result stays in client memory until Reset or destruction. It holds a
// reference to its session, so it must not outlive it.
class PgStatement final : public ServiceDatabase::StatementBackend {
public:
    PgStatement(PgSession& session, std::string sql) : session_(session), sql_(std::move(sql)) {}
    ~PgStatement() override { PQclear(result_); }
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    void Bind(int index, std::int64_t value) override { Slot(index, kInt8) = std::to_string(value); }
    // The NUL byte is remembered here and reported at execution, since Bind has no way to fail.
    // Parameters are passed as C strings, so the text would otherwise be cut off at that byte.
    void Bind(int index, std::string_view text) override {
        if (text.find('\0') != std::string_view::npos) badText_ = true;
        Slot(index, kText) = std::string(text);
    }
    void BindNull(int index) override {
        // Type 0 leaves the server to infer the parameter's type from the SQL around it.
        Slot(index, 0);
        values_[static_cast<std::size_t>(index - 1)].reset();
    }
    // The first call executes and moves from row -1 to row 0. False means either no more rows or a
    // failure, so a caller that must tell them apart asks failed() afterwards.
    bool Next() override {
        if (!executed_ && !Execute()) return false;
        if (failed_) return false;
        ++row_;
        return row_ < PQntuples(result_);
    }
    // Executes at most once until Reset and does not move to a row, so a Next after it still
    // starts at the first one.
    bool Run() override { return (executed_ || Execute()) && !failed_; }
    // Drops the bindings along with the result, so every parameter must be bound again before the
    // next execution.
    void Reset() override {
        PQclear(result_);
        result_ = nullptr;
        executed_ = failed_ = badText_ = false;
        row_ = -1;
        values_.clear();
        types_.clear();
    }
    bool failed() const override { return failed_; }
    // Results arrive as text and are parsed here. Null, a position outside the rows and text
    // without a leading number all give 0, so IsNull is needed where a null must be told from a
    // real 0.
    std::int64_t Int(int column) const override {
        if (!HasValue(column)) return 0;
        const char* text = PQgetvalue(result_, row_, column);
        std::int64_t v = 0;
        std::from_chars(text, text + PQgetlength(result_, row_, column), v);
        return v;
    }
    std::string Text(int column) const override {
        if (!HasValue(column)) return {};
        return std::string(PQgetvalue(result_, row_, column),
                           static_cast<std::size_t>(PQgetlength(result_, row_, column)));
    }
    // Also true before the first Next, past the last row and for a column beyond the result, which
    // keeps Int and Text from asking libpq for a cell that does not exist.
    bool IsNull(int column) const override {
        return !result_ || row_ < 0 || row_ >= PQntuples(result_) || column >= PQnfields(result_) ||
               PQgetisnull(result_, row_, column);
    }

private:
    // Grows both vectors together, so values and types stay the same length. A slot skipped while
    // binding stays empty and is sent as null. The returned reference lasts until a later call
    // grows the vector.
    std::optional<std::string>& Slot(int index, Oid type) {
        const auto i = static_cast<std::size_t>(std::max(index, 1) - 1);
        if (values_.size() <= i) {
            values_.resize(i + 1);
            types_.resize(i + 1, 0);
        }
        types_[i] = type;
        return values_[i];
    }
    bool HasValue(int column) const { return !IsNull(column); }
    bool Execute();

    PgSession& session_;
    std::string sql_;
    std::vector<std::optional<std::string>> values_;
    std::vector<Oid> types_;
    PGresult* result_ = nullptr;
    int row_ = -1;
    bool executed_ = false;
    bool failed_ = false;
    bool badText_ = false;
};

// Wraps a borrowed connection for one piece of work and keeps the last error text. It neither
// closes the connection nor returns it to the pool, and it refers to the database's secret list,
// so the database must outlive it.
class PgSession final : public ServiceDatabase::Session {
public:
    PgSession(PGconn* conn, const std::vector<std::string>& secrets) : conn_(conn), secrets_(secrets) {}

    ServiceDatabase::Kind kind() const override { return ServiceDatabase::Kind::Postgres; }
    // Nothing is sent to the server here; an error in the SQL shows at the first Next or Run.
    ServiceDatabase::Statement Prepare(std::string_view sql) override {
        return ServiceDatabase::Statement(std::make_unique<PgStatement>(*this, NumberedParameters(sql)));
    }
    // PQexec accepts several statements in one string, which a schema step may need; the parameter
    // form used by PgStatement takes a single one. The copy into a std::string supplies the
    // terminating NUL that a string_view does not promise.
    bool Exec(std::string_view sql) override {
        PGresult* r = PQexec(conn_, std::string(sql).c_str());
        const bool ok = Check(r);
        PQclear(r);
        return ok;
    }
    std::string error() const override { return error_; }

    // Values come row after row: with 3 columns, 6 values make two rows. Table and column names
    // enter the SQL as given, so they must already be valid identifiers.
    bool InsertRows(std::string_view table, std::span<const std::string_view> columns,
                    std::span<const ServiceDatabase::Value> values) override {
        if (columns.empty() || values.size() % columns.size() != 0)
            return SetError("rows do not fit the columns");
        if (values.empty()) return true;
        std::string sql = "COPY " + std::string(table) + " (";
        for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + std::string(columns[i]);
        sql += ") FROM STDIN";
        PGresult* start = PQexec(conn_, sql.c_str());
        // Check counts COPY_IN as a failure, so this state is tested separately and Check is
        // called just to record the error.
        const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
        if (!copying) Check(start);
        PQclear(start);
        if (!copying) return false;
        std::string buffer;
        bool ok = true;
        for (std::size_t i = 0; i < values.size() && ok; ++i) {
            const auto& v = values[i];
            if (std::holds_alternative<std::nullptr_t>(v)) {
                buffer += "\\N";
            } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
                buffer += std::to_string(*n);
            } else if (!AppendCopyField(buffer, std::get<std::string_view>(v))) {
                ok = false;
                break;
            }
            // The last column of a row ends with a line break and the others with a tab: with 3
            // columns, indexes 2 and 5 end their rows.
            buffer.push_back((i + 1) % columns.size() == 0 ? '\n' : '\t');
            // Sending in pieces of about 64 KiB keeps memory bounded however many rows there are.
            if (buffer.size() >= 64 * 1024) {
                ok = PQputCopyData(conn_, buffer.data(), static_cast<int>(buffer.size())) == 1;
                buffer.clear();
            }
        }
        if (ok && !buffer.empty())
            ok = PQputCopyData(conn_, buffer.data(), static_cast<int>(buffer.size())) == 1;
        // A non-null message makes the server abandon the COPY, so rows already sent are not kept.
        PQputCopyEnd(conn_, ok ? nullptr : "rows refused by the service");
        bool done = true;
        // libpq accepts no further command until its results have been read to the null pointer,
        // so the loop continues even after an error.
        while (PGresult* r = PQgetResult(conn_)) {
            done = Check(r) && done;
            PQclear(r);
        }
        if (!ok && error_.empty()) SetError("text holds a NUL byte, which PostgreSQL cannot store");
        return ok && done;
    }

    // The server releases this lock at COMMIT or ROLLBACK, so there is no unlock call. It waits
    // for another holder of the same name, and both sides must use that name for it to exclude
    // anything.
    bool LockForTransaction(std::string_view name) override {
        auto lock = Prepare("SELECT pg_advisory_xact_lock(?)");
        lock.Bind(1, LockKey(name));
        return lock.Run();
    }

    Result<bool> HasTable(std::string_view table) override {
        auto find = Prepare(
            "SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND tablename = ?");
        find.Bind(1, table);
        const bool found = find.Next();
        // A false from Next may also mean a failed query, which must not be reported as a missing
        // table.
        if (find.failed()) return ::Fail(error_);
        return found;
    }

    // Takes a result's outcome: true for success, otherwise records the message.
    bool Check(const PGresult* r) {
        // A null result, as when memory runs out, reads as a fatal error here, and its text then
        // comes from the connection.
        const auto status = PQresultStatus(r);
        if (r && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) return true;
        return SetError(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    }
    // Always returns false and leaves a non-empty text, so Run can take an empty error to mean
    // that no database call failed. The text is stored with the password removed, and later
    // successes do not clear it.
    bool SetError(std::string message) {
        error_ =
            Scrubbed(message.empty() ? std::string(PQerrorMessage(conn_)) : std::move(message), secrets_);
        if (error_.empty()) error_ = "the database gave no reason";
        return false;
    }
    PGconn* conn() const { return conn_; }

private:
    PGconn* conn_;
    const std::vector<std::string>& secrets_;
    std::string error_;
};

// Defined after PgSession because it calls into it. Marked as executed before anything can fail,
// so a failed statement is not sent again by the next Next or Run.
bool PgStatement::Execute() {
    executed_ = true;
    if (badText_) {
        failed_ = true;
        session_.SetError("text holds a NUL byte, which PostgreSQL cannot store");
        return false;
    }
    // These pointers lead into values_, which must stay unchanged until the call returns; a null
    // pointer is sent as SQL NULL.
    std::vector<const char*> pointers(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) pointers[i] = values_[i] ? values_[i]->c_str() : nullptr;
    // The null lengths and formats mean text parameters ending at their NUL, and the final 0 asks
    // for text results.
    result_ = PQexecParams(session_.conn(), sql_.c_str(), static_cast<int>(values_.size()), types_.data(),
                           pointers.data(), nullptr, nullptr, 0);
    failed_ = !session_.Check(result_);
    return !failed_;
}

// Two mutexes divide the state: poolMutex_ guards the idle connections, and migrationMutex_ the
// list of schema steps and how many are applied. A connection in use belongs to the call that
// acquired it and is in no list.
class PostgresDatabase final : public ServiceDatabase {
public:
    explicit PostgresDatabase(std::string url) : url_(std::move(url)), described_(RedactUrl(url_)) {
        for (auto [at, length] : PasswordSpans(url_)) {
            std::string raw = url_.substr(at, length);
            // Both spellings are kept because a message may quote the address as written, "p%40s",
            // or the decoded password, "p@s".
            secrets_.push_back(PercentDecoded(raw));
            secrets_.push_back(std::move(raw));
        }
        // The longest first, so a password holding another's spelling is taken out whole.
        std::sort(secrets_.begin(), secrets_.end(),
                  [](const auto& a, const auto& b) { return a.size() > b.size(); });
    }
    // Closes the idle connections; one still in use is not in this list, so no call may be running
    // when the database is destroyed.
    ~PostgresDatabase() override {
        for (PGconn* c : idle_) PQfinish(c);
    }

    Kind kind() const override { return Kind::Postgres; }
    std::string Describe() const override { return described_; }

    bool Transaction(const std::function<bool(Session&)>& work, std::string* error) override {
        // Under READ COMMITTED each statement sees what was committed before it began, so a check
        // followed by a write can be overtaken by another transaction unless LockForTransaction
        // holds them apart.
        return Run("BEGIN ISOLATION LEVEL READ COMMITTED", work, error);
    }
    bool Read(const std::function<bool(Session&)>& work, std::string* error) override {
        // All queries of one read see a single snapshot, so counts and rows fetched separately
        // agree with each other. The server refuses writes in it.
        return Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", work, error);
    }

    bool EnsureSchema(std::string_view component, int version, Schema schema, std::string* error) override {
        {
            // The lock ends with this block because Acquire reaches Migrate, which takes the same
            // non-recursive mutex. The step is recorded before connecting, so it stays pending
            // when this call returns false and a later Acquire applies it.
            std::lock_guard lock(migrationMutex_);
            migrations_.push_back({std::string(component), version, std::string(schema.postgres)});
        }
        PGconn* c = Acquire(error);
        if (!c) return false;
        Release(c);
        return true;
    }

    // A first connection, so a wrong address or password shows at start.
    void Probe(std::string* error) {
        if (PGconn* c = Acquire(error)) Release(c);
    }

private:
    struct Migration {
        std::string component;
        int version;
        std::string statements;
    };

    bool Run(const char* begin, const std::function<bool(Session&)>& work, std::string* error) {
        // An idle connection may have died with a server restart; that shows at BEGIN, which is
        // safe to send again on a new connection.
        for (int attempt = 0;; ++attempt) {
            PGconn* c = Acquire(error);
            if (!c) return false;
            PgSession session(c, secrets_);
            if (!session.Exec(begin)) {
                const bool broken = PQstatus(c) != CONNECTION_OK;
                Release(c);
                // Releasing the broken connection also emptied the idle pool, so the second
                // attempt normally connects anew. The retry happens before work is called, so work
                // runs at most once.
                if (broken && attempt == 0) continue;
                return Fail(error, session.error());
            }
            bool ok = false;
            try {
                ok = work(session);
            } catch (...) {
                // An exception ends here as a rollback and a false return; it does not reach the
                // caller.
                ok = false;
            }
            if (!ok) {
                // Copied before the ROLLBACK, which could replace it with an error of its own.
                std::string message = session.error();
                session.Exec("ROLLBACK");
                Release(c);
                return Fail(error, message.empty() ? "rolled back" : message);
            }
            const bool committed = session.Exec("COMMIT");
            // COMMIT of a transaction that failed inside answers ROLLBACK without an error.
            const bool clean = committed && PQtransactionStatus(c) == PQTRANS_IDLE;
            std::string message = session.error();
            Release(c);
            if (!committed) return Fail(error, message);
            return clean || Fail(error, "the transaction was rolled back");
        }
    }

    PGconn* Acquire(std::string* error) {
        PGconn* c = nullptr;
        {
            // Held just while taking a connection, so a slow connect does not stop other threads
            // from using the pool.
            std::lock_guard lock(poolMutex_);
            if (!idle_.empty()) {
                c = idle_.back();
                idle_.pop_back();
            }
        }
        if (!c && !(c = Connect(error))) return nullptr;
        // Pending schema steps are applied before any caller gets the connection, so work does not
        // run against tables that are still missing.
        if (!Migrate(c, error)) {
            Release(c);
            return nullptr;
        }
        return c;
    }

    // Back to the pool when it is sound and outside a transaction; closed otherwise. A broken one
    // means the server went away, so the idle ones are most likely broken too.
    void Release(PGconn* c) {
        const bool broken = PQstatus(c) != CONNECTION_OK;
        // A connection still inside a transaction is closed instead, which makes the server roll
        // that transaction back.
        if (!broken && PQtransactionStatus(c) == PQTRANS_IDLE) {
            std::lock_guard lock(poolMutex_);
            if (idle_.size() < kMaxIdle) {
                idle_.push_back(c);
                return;
            }
        }
        PQfinish(c);
        if (!broken) return;
        std::vector<PGconn*> stale;
        {
            std::lock_guard lock(poolMutex_);
            // Swapped out under the lock and closed outside it, so other threads do not wait while
            // the connections are shut down.
            stale.swap(idle_);
        }
        for (PGconn* s : stale) PQfinish(s);
    }

    PGconn* Connect(std::string* error) {
        // Later entries win, so the address's own settings override these defaults. Keepalives
        // find a server that vanished without closing (a lost host) within about a minute.
        const char* keys[] = {"connect_timeout",
                              "application_name",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "dbname",
                              nullptr};
        // The entries match the keys by position. After 30 idle seconds come 3 probes 10 seconds
        // apart, so a lost host shows after about 30 + 3 * 10 = 60 seconds.
        const char* values[] = {kConnectSeconds, "fixlane-content-service", "30", "10", "3", url_.c_str(),
                                nullptr};
        // The final 1 lets libpq read the dbname entry as a full connection address instead of a
        // plain name.
        PGconn* c = PQconnectdbParams(keys, values, 1);
        if (!c) {
            Fail(error, "cannot connect to the database " + described_ + ": out of memory");
            return nullptr;
        }
        if (PQstatus(c) != CONNECTION_OK) {
            Fail(error, "cannot connect to the database " + described_ + ": " +
                            Scrubbed(PQerrorMessage(c), secrets_));
            // A failed attempt still returns an object that must be freed, and its message belongs
            // to that object, so the text is copied first.
            PQfinish(c);
            return nullptr;
        }
        // Notices (such as "already exists, skipping") are not the service's to print.
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        return c;
    }

    // Applies the schema steps this connection's database has not seen, one replica at a time.
    bool Migrate(PGconn* c, std::string* error) {
        // Held through the whole migration, so other threads of this process wait here, while the
        // advisory lock below holds back other processes.
        std::lock_guard lock(migrationMutex_);
        // applied_ belongs to the database object, not to a connection, so once all steps are done
        // this costs no query.
        if (applied_ == migrations_.size()) return true;
        PgSession s(c, secrets_);
        auto lockMigrations = s.Prepare("SELECT pg_advisory_lock(?)");
        lockMigrations.Bind(1, kMigrationLock);
        if (!lockMigrations.Run()) return Fail(error, "cannot lock the schema: " + s.error());
        bool ok = s.Exec(
            "CREATE TABLE IF NOT EXISTS schema_versions (component TEXT PRIMARY KEY, "
            "version INTEGER NOT NULL)");
        while (ok && applied_ < migrations_.size()) {
            const Migration& m = migrations_[applied_];
            std::string why;
            ok = Step(s, m, &why);
            if (!ok) {
                // Ends the aborted transaction first, because the server would refuse the unlock
                // query inside it. applied_ still points at the failed step, so the next Acquire
                // tries that one again.
                s.Exec("ROLLBACK");
                Fail(error, "cannot apply the schema of " + m.component + " (version " +
                                std::to_string(m.version) + "): " + why);
                break;
            }
            ++applied_;
        }
        if (!ok && error && error->empty()) *error = "cannot set up the schema: " + s.error();
        auto unlock = s.Prepare("SELECT pg_advisory_unlock(?)");
        // A session lock survives COMMIT and ROLLBACK, so without this the pooled connection would
        // keep it and block other replicas.
        unlock.Bind(1, kMigrationLock);
        unlock.Run();
        return ok;
    }

    // One schema step in its own transaction: nothing when the stored version has it already.
    static bool Step(PgSession& s, const Migration& m, std::string* why) {
        auto failed = [&] { return Fail(why, s.error()); };
        if (!s.Exec("BEGIN")) return failed();
        auto current = s.Prepare("SELECT version FROM schema_versions WHERE component = ?");
        current.Bind(1, m.component);
        const bool found = current.Next();
        if (current.failed()) return failed();
        // With version 3 stored, a step for version 2 does nothing. Steps of one component must
        // therefore be registered in rising order, or a lower one arriving late is passed over.
        if (!found || current.Int(0) < m.version) {
            if (!s.Exec(m.statements)) return failed();
            // The version is stored in the same transaction as the statements, so a failure in
            // between leaves neither behind.
            auto store = s.Prepare(
                "INSERT INTO schema_versions (component, version) VALUES (?, ?) "
                "ON CONFLICT (component) DO UPDATE SET version = excluded.version");
            store.Bind(1, m.component).Bind(2, static_cast<std::int64_t>(m.version));
            if (!store.Run()) return failed();
        }
        if (!s.Exec("COMMIT")) return failed();
        return PQtransactionStatus(s.conn()) == PQTRANS_IDLE || Fail(why, "rolled back");
    }

    std::string url_;
    std::string described_;
    std::vector<std::string> secrets_;
    std::mutex poolMutex_;
    std::vector<PGconn*> idle_;
    std::mutex migrationMutex_;
    std::vector<Migration> migrations_;
    std::size_t applied_ = 0;
};

}  // namespace

bool ServiceDatabase::IsPostgresUrl(std::string_view url) {
    return (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0);
}

std::string ServiceDatabase::RedactUrl(std::string_view url) {
    std::string out(url);
    auto spans = PasswordSpans(url);
    // From the end, so earlier offsets stay right.
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto [at, length] : spans) out.replace(at, length, "***");
    return out;
}

// Returns the database even when the first connection fails; the reason is then in error, and each
// later use tries to connect again.
std::unique_ptr<ServiceDatabase> ServiceDatabase::ConnectOrDefer(const std::string& url, std::string* error) {
    auto db = std::make_unique<PostgresDatabase>(url);
    db->Probe(error);
    return db;
}
