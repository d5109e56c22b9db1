// The collector's batch parser behind POST /analytics/events, storing into a real database: every
// answer is one the client understands, and a refused batch stores nothing.
#include <memory>
#include <sstream>
#include "FuzzSupport.h"

#include "service/AnalyticsStore.h"

namespace {

struct Collector {
    std::unique_ptr<ServiceDatabase> database;
    // Declared after database so that it is destroyed first, as it is built on *database.
    std::unique_ptr<AnalyticsStore> store;
    Collector() {
        std::string error;
        database = ServiceDatabase::Open(fuzzing::Scratch("analytics") / "service.db", &error);
        if (!database) fuzzing::Violated("the database does not open: " + error);
        store = std::make_unique<AnalyticsStore>(*database, 1000);
        if (!store->Prepare(&error)) fuzzing::Violated("the tables cannot be made: " + error);
    }
    long Stored() {
        std::ostringstream sink;
        std::string error;
        return AnalyticsStore::Export(*database, sink, &error);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    // Static, so one database serves all inputs of the process and its rows pile up from run to
    // run. That is why the check below compares with the count taken just before instead of with
    // zero.
    static Collector collector;
    long before = collector.Stored();
    AnalyticsStore::Answer answer = collector.store->Store(fuzzing::AsText(data, size), 1'800'000'000'000);
    // Status 500 is not in this list, so a failed database write ends the run too. 413 needs more
    // than the 1000 events the collector was built with.
    if (answer.status != 200 && answer.status != 400 && answer.status != 413)
        fuzzing::Violated("unexpected status " + std::to_string(answer.status) + ": " + answer.body);
    if (answer.status != 200 && collector.Stored() != before)
        fuzzing::Violated("a refused batch stored events");
    return 0;
}
