/*
 * Keeps analytics events in two tables, one row per batch and one per event, reached through
 * ServiceDatabase. Prepare sets up the tables and has to succeed before Store or the import can
 * write. Store checks the whole JSON body before it opens a transaction, so one bad event refuses
 * the batch and nothing is written. ImportLegacyFile takes over a file of JSON lines once and
 * groups its events back into batches; Export writes stored events out as lines of the same shape.
 * Store and the import share EventProblem, so both hold events to the same rules.
 */
#include "service/AnalyticsStore.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// UNIQUE lets any number of rows have a NULL batch_id, so batches sent without an id do not
// collide. The parameters column holds the JSON object as text.
constexpr std::string_view kSqliteSchema = R"sql(
CREATE TABLE analytics_batches (
    id INTEGER PRIMARY KEY,
    batch_id TEXT UNIQUE,
    received_at INTEGER NOT NULL,
    event_count INTEGER NOT NULL
);
CREATE TABLE analytics_events (
    id INTEGER PRIMARY KEY,
    batch INTEGER NOT NULL REFERENCES analytics_batches (id),
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    parameters TEXT NOT NULL
);
CREATE INDEX analytics_events_batch ON analytics_events (batch);
)sql";

// The same tables with identity columns and 64-bit times.
constexpr std::string_view kPostgresSchema = R"sql(
CREATE TABLE analytics_batches (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    batch_id TEXT UNIQUE,
    received_at BIGINT NOT NULL,
    event_count INTEGER NOT NULL
);
CREATE TABLE analytics_events (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    batch BIGINT NOT NULL REFERENCES analytics_batches (id),
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    timestamp BIGINT NOT NULL,
    parameters TEXT NOT NULL
);
CREATE INDEX analytics_events_batch ON analytics_events (batch);
)sql";

// Store lays out its values in exactly this order, five per event; a change here needs the same
// change there.
constexpr std::string_view kEventColumns[] = {"batch", "position", "name", "timestamp", "parameters"};

// Checks one event; empty when it is fine, otherwise what is wrong with it.
std::string EventProblem(const Json& e) {
    // The checks run from the type inwards, because get_ref throws on a value that is not a
    // string. Callers read name, timestamp and parameters without looking again, so they may do so
    // only after an empty answer.
    if (!e.is_object()) return "is not an object";
    auto name = e.find("name");
    if (name == e.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
        return "needs a non-empty string \"name\"";
    if (name->get_ref<const std::string&>().size() > 200) return "has a name longer than 200 bytes";
    // Text columns of a shared database cannot hold one, and the batch would fail for good.
    if (name->get_ref<const std::string&>().find('\0') != std::string::npos)
        return "has a NUL byte in its name";
    auto ts = e.find("timestamp");
    // A number above the signed 64-bit range is refused as well: 9223372036854775808 is held
    // unsigned and turns negative when read as int64.
    if (ts == e.end() || !ts->is_number_integer() || (ts->is_number_integer() && ts->get<std::int64_t>() < 0))
        return "needs a non-negative integer \"timestamp\"";
    auto params = e.find("parameters");
    if (params == e.end() || !params->is_object()) return "needs an object \"parameters\"";
    for (const auto& [key, value] : params->items()) {
        if (key.empty()) return "has a parameter without a name";
        if (!value.is_string() && !value.is_number_integer())
            return "has parameter \"" + key + "\" that is neither text nor an integer";
    }
    return {};
}

std::string StoredAnswer(std::int64_t n) {
    return "{\"stored\":" + std::to_string(n) + "}";
}

// The event count of an already stored batch with this id, or -1.
std::int64_t StoredCount(ServiceDatabase::Session& s, const std::string& batchId) {
    auto find = s.Prepare("SELECT event_count FROM analytics_batches WHERE batch_id = ?");
    find.Bind(1, batchId);
    return find.Next() ? find.Int(0) : -1;
}

}  // namespace

AnalyticsStore::AnalyticsStore(ServiceDatabase& database, std::size_t maxEvents)
    : database_(database), maxEvents_(maxEvents) {}

// The version belongs to the component "analytics". The import keeps its own marker under another
// component name, so the two do not disturb each other.
bool AnalyticsStore::Prepare(std::string* error) {
    return database_.EnsureSchema("analytics", 1, {.sqlite = kSqliteSchema, .postgres = kPostgresSchema},
                                  error);
}

// Answers with an HTTP status and a text: 400 for a malformed batch, 413 for too many events, 500
// when the database fails, 200 with the stored count. A batch sent again under the same id also
// gets 200, with the count from the first time, so a sender can repeat a request whose answer was
// lost.
AnalyticsStore::Answer AnalyticsStore::Store(std::string_view body, std::int64_t receivedMs) {
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
    // tests.
    auto batch = Json::parse(body, nullptr, false);
    if (batch.is_discarded() || !batch.is_object()) return {400, "batch is not a JSON object"};
    auto events = batch.find("events");
    if (events == batch.end() || !events->is_array() || events->empty())
        return {400, "batch needs a non-empty array \"events\""};
    if (events->size() > maxEvents_)
        return {413, "batch holds more than " + std::to_string(maxEvents_) + " events"};
    std::optional<std::string> batchId;
    // A missing batchId is fine, but one that is present must be a string; an explicit null is
    // refused. An empty string counts as an id like any other.
    if (auto it = batch.find("batchId"); it != batch.end()) {
        if (!it->is_string() || it->get_ref<const std::string&>().size() > 200 ||
            it->get_ref<const std::string&>().find('\0') != std::string::npos)
            return {400, "batchId must be a string of at most 200 bytes without NUL"};
        batchId = it->get<std::string>();
    }
    struct Row {
        std::string name;
        std::int64_t timestamp;
        std::string parameters;
    };
    // Everything is copied out and checked here, before the transaction, which then has only
    // database work to do.
    std::vector<Row> rows;
    rows.reserve(events->size());
    for (std::size_t i = 0; i < events->size(); ++i) {
        const Json& e = (*events)[i];
        std::string problem = EventProblem(e);
        // The index counts from 0, so a fault in the first event is reported as "event 0".
        if (!problem.empty()) return {400, "event " + std::to_string(i) + " " + problem};
        // The parameters are written compactly with non-ASCII text kept as it is; the replace
        // handler puts in a substitute character for invalid UTF-8 where dump would otherwise
        // throw.
        rows.push_back({e["name"].get<std::string>(), e["timestamp"].get<std::int64_t>(),
                        e["parameters"].dump(-1, ' ', false, Json::error_handler_t::replace)});
    }

    std::int64_t stored = -1;
    std::string error;
    bool ok = database_.Transaction(
        [&](ServiceDatabase::Session& s) {
            // The batch id is the key: a batch another request (here or at another replica) has
            // stored or is storing leaves this insert without a row, after waiting for its commit.
            auto insertBatch = s.Prepare(
                "INSERT INTO analytics_batches (batch_id, received_at, event_count) VALUES (?, ?, ?) "
                "ON CONFLICT (batch_id) DO NOTHING RETURNING id");
            if (batchId) {
                insertBatch.Bind(1, *batchId);
            } else {
                // NULL conflicts with no other row, so a batch without an id is stored anew each
                // time it is sent.
                insertBatch.BindNull(1);
            }
            insertBatch.Bind(2, receivedMs).Bind(3, static_cast<std::int64_t>(rows.size()));
            if (!insertBatch.Next()) {
                // No row can mean an error or a conflict. Without an id there is nothing to
                // conflict with, so that case is a failure too.
                if (insertBatch.failed() || !batchId) return false;
                stored = StoredCount(s, *batchId);  // a retry
                return stored >= 0;
            }
            const std::int64_t id = insertBatch.Int(0);
            // The id is already copied out, so the statement can be released before the session is
            // used for the event rows.
            insertBatch.Reset();
            std::vector<ServiceDatabase::Value> values;
            values.reserve(rows.size() * std::size(kEventColumns));
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // The string views point into rows, which must stay unchanged until InsertRows has
                // returned. The index i becomes the position, which keeps the order of events
                // within the batch.
                values.insert(values.end(), {id, static_cast<std::int64_t>(i), std::string_view(rows[i].name),
                                             rows[i].timestamp, std::string_view(rows[i].parameters)});
            }
            if (!s.InsertRows("analytics_events", kEventColumns, values)) return false;
            stored = static_cast<std::int64_t>(rows.size());
            return true;
        },
        &error);
    if (!ok) return {500, "cannot write the analytics store"};
    return {200, StoredAnswer(stored)};
}

// Returns how many events were taken, 0 when there is no such file or it was imported before, and
// -1 on failure. All rows and the marker that says the import is done are written in one
// transaction; the file is renamed only after that has succeeded.
long AnalyticsStore::ImportLegacyFile(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + file.string();
        return -1;
    }
    long taken = 0;
    bool ok = database_.Transaction(
        [&](ServiceDatabase::Session& s) {
            // Done before (the rename after it may have failed): nothing to take again.
            auto done = s.Prepare("SELECT 1 FROM schema_versions WHERE component = 'analytics-legacy-file'");
            if (done.Next()) return true;
            struct Batch {
                std::int64_t row;
                std::int64_t receivedAt;
                std::int64_t count;
            };
            // Batches started by this run, by id. They are looked up here before the database is
            // asked, so a batch's second line is not mistaken for one that was stored earlier.
            std::map<std::string, Batch> byId;
            // The current batch without an id. A row of -1 means none has been started yet.
            Batch anonymous{-1, -1, 0};
            auto newBatch = s.Prepare(
                "INSERT INTO analytics_batches (batch_id, received_at, event_count) VALUES (?, ?, 0) "
                "RETURNING id");
            auto insertEvent = s.Prepare(
                "INSERT INTO analytics_events (batch, position, name, timestamp, parameters) VALUES (?, ?, "
                "?, ?, ?)");
            auto setCount = s.Prepare("UPDATE analytics_batches SET event_count = ? WHERE id = ?");
            auto exists = s.Prepare("SELECT 1 FROM analytics_batches WHERE batch_id = ?");
            // Inserts a batch row with a count of 0, since the number of its lines is known only
            // later, and fills b with the new row's id. The first Reset makes the statement ready
            // again whatever its last use left behind.
            auto startBatch = [&](const Json* id, std::int64_t receivedAt, Batch& b) {
                newBatch.Reset();
                if (id) {
                    newBatch.Bind(1, id->get_ref<const std::string&>());
                } else {
                    newBatch.BindNull(1);
                }
                newBatch.Bind(2, receivedAt);
                if (!newBatch.Next()) return false;
                b = {newBatch.Int(0), receivedAt, 0};
                newBatch.Reset();
                return true;
            };
            std::string line;
            while (std::getline(in, line)) {
                auto e = Json::parse(line, nullptr, false);
                // A line that cannot be read or breaks the event rules is passed over and not
                // counted in the result; it does not stop the import.
                if (e.is_discarded() || !e.is_object() || !EventProblem(e).empty()) continue;
                auto received = e.find("receivedAt");
                if (received == e.end() || !received->is_number_integer()) continue;
                const std::int64_t receivedAt = received->get<std::int64_t>();
                auto id = e.find("batchId");
                const Json* batchId = id != e.end() && id->is_string() ? &*id : nullptr;
                Batch* batch = &anonymous;
                if (batchId) {
                    auto it = byId.find(batchId->get<std::string>());
                    // The first line of an id decides the batch's time. With lines for "a"
                    // received at 100, 100 and 250, the first two are taken as positions 0 and 1,
                    // and the third is skipped.
                    if (it == byId.end()) {
                        exists.Reset();
                        exists.Bind(1, batchId->get_ref<const std::string&>());
                        if (exists.Next()) continue;  // already in the database
                        Batch b{};
                        if (!startBatch(batchId, receivedAt, b)) return false;
                        it = byId.emplace(batchId->get<std::string>(), b).first;
                    } else if (it->second.receivedAt != receivedAt) {
                        continue;  // the same batch stored again by a retry
                    }
                    batch = &it->second;
                } else if (anonymous.receivedAt != receivedAt) {
                    // Lines without an id that arrived together were one batch.
                    if (anonymous.row >= 0) {
                        // Only one anonymous batch is remembered at a time, so its count must be
                        // written before startBatch overwrites it. Times 5, 5, 7 give a batch of
                        // two, closed here, and a batch of one, closed after the loop.
                        setCount.Reset();
                        setCount.Bind(1, anonymous.count).Bind(2, anonymous.row);
                        if (!setCount.Run()) return false;
                    }
                    if (!startBatch(nullptr, receivedAt, anonymous)) return false;
                }
                insertEvent.Reset();
                // The batch's running count serves as the event's position, so it is raised only
                // after the insert has worked.
                insertEvent.Bind(1, batch->row)
                    .Bind(2, batch->count)
                    .Bind(3, e["name"].get<std::string>())
                    .Bind(4, e["timestamp"].get<std::int64_t>())
                    .Bind(5, e["parameters"].dump(-1, ' ', false, Json::error_handler_t::replace));
                if (!insertEvent.Run()) return false;
                ++batch->count;
                ++taken;
            }
            std::vector<Batch> all;
            // The batches with an id and the last anonymous one still have the count of 0 they
            // were inserted with.
            for (const auto& entry : byId) all.push_back(entry.second);
            if (anonymous.row >= 0) all.push_back(anonymous);
            for (const auto& b : all) {
                setCount.Reset();
                setCount.Bind(1, b.count).Bind(2, b.row);
                if (!setCount.Run()) return false;
            }
            // The marker goes in with the events, so a later run finds either both or neither.
            return s.Exec(
                "INSERT INTO schema_versions (component, version) VALUES ('analytics-legacy-file', 1)");
        },
        error);
    if (!ok) return -1;
    // Closed before the rename, since some platforms refuse to rename an open file.
    in.close();
    std::filesystem::path done = file;
    done += ".imported";
    // A failed rename is not reported: the next run finds the marker, takes nothing and tries the
    // rename again.
    std::filesystem::rename(file, done, ec);
    return taken;
}

// Writes one JSON object per line, in the order the events were inserted, and returns the number
// of lines. On -1 the stream may already hold part of them.
long AnalyticsStore::Export(ServiceDatabase& database, std::ostream& out, std::string* error) {
    long lines = 0;
    bool ok = database.Read(
        [&](ServiceDatabase::Session& s) {
            auto table = s.HasTable("analytics_events");
            if (!table) return false;
            if (!table.Value()) return true;  // nothing stored yet
            // In pages, so a large store is never held in memory whole (a PostgreSQL answer
            // arrives complete); the read transaction keeps every page of the same moment.
            constexpr std::int64_t kPage = 10000;
            auto rows = s.Prepare(
                "SELECT b.received_at, b.batch_id, e.name, e.timestamp, e.parameters, e.id FROM "
                "analytics_events e "
                "JOIN analytics_batches b ON b.id = e.batch WHERE e.id > ? ORDER BY e.id LIMIT ?");
            if (!rows.ok()) return false;
            // Each page starts after the last id of the one before, so no rows are skipped by
            // counting. With 25000 events the pages hold 10000, 10000 and 5000 rows, and the short
            // one ends the loop; with exactly 20000 a third, empty page does.
            for (std::int64_t after = 0;;) {
                rows.Reset();
                rows.Bind(1, after).Bind(2, kPage);
                std::int64_t inPage = 0;
                while (rows.Next()) {
                    Json line = Json::object();
                    line["receivedAt"] = rows.Int(0);
                    // The key is left out for a batch without an id, which the import reads as
                    // anonymous again.
                    if (!rows.IsNull(1)) line["batchId"] = rows.Text(1);
                    line["name"] = rows.Text(2);
                    line["timestamp"] = rows.Int(3);
                    line["parameters"] = Json::parse(rows.Text(4), nullptr, false);
                    out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
                    after = rows.Int(5);
                    ++lines;
                    ++inPage;
                }
                // Next also returns false on an error, so without this check a broken read would
                // pass for a short last page.
                if (rows.failed()) return false;
                if (inPage < kPage) return true;
            }
        },
        error);
    out.flush();
    // Flushing first brings out write errors that buffering had held back, so a full disk gives -1
    // too.
    return ok && out ? lines : -1;
}
