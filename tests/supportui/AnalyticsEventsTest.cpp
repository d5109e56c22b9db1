// The six analytics events: names, parameters in order, their values and types, as the collector
// stores them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "CollectorService.h"
#include "analytics/AnalyticsClient.h"
#include "catalogue/JsonManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "support/AnalyticsEvents.h"
#include "support/TestSupport.h"

using supportui::CollectorService;

namespace {

// Sends analytics events through a real client to a collector started for the test, then compares
// the JSON the collector stored with what was sent. SetUp gives the JsonManager one product and
// one model, which supply the names that the product and step events carry without being passed
// them. The client posts to the collector's URL in its own time, so the tests read results through
// Stored, which polls until enough events are there. The order of stored events matters, because
// they are matched with the sent ones by index.
class AnalyticsEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both classes hold class-level state that outlives an engine, so it is cleared before new
        // components are created and again in TearDown.
        JsonManager::ResetForTests();
        AnalyticsEvents::ResetForTests();
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
        Scene& scene = engine->CreateScene("Events");
        json = GameObject::Create("JsonManager", scene)->AddComponent<JsonManager>();
        events = GameObject::Create("AnalyticsEvents", scene)->AddComponent<AnalyticsEvents>();
        Product product;
        product.ProductName = "AuroraDesk";
        product.ProductDisplayName = "Aurora Desk";
        json->productModule.ProductList.push_back(product);
        json->productIndex = 0;
        // The catalogue name "AT3500" and the display name "Aurora AT 3500" differ, so an event
        // that used the wrong one would fail the comparison.
        ModelType model;
        model.ModelName = "AT3500";
        model.ModelDisplayName = "Aurora AT 3500";
        json->currentModelType = model;

        // A failure here ends SetUp with the client still null. GoogleTest then skips the test
        // body but still runs TearDown, where resetting a null pointer does nothing.
        ASSERT_TRUE(collector.Start());
        AnalyticsClient::Options options;
        options.directory = dir.path();
        options.collectorUrl = collector.AnalyticsUrl();
        options.linger = 0;
        client = std::make_unique<AnalyticsClient>(options);
    }
    void TearDown() override {
        // The client goes first, while the collector it posts to and its directory still exist;
        // those two are members and are destroyed after TearDown.
        client.reset();
        engine.reset();
        JsonManager::ResetForTests();
        AnalyticsEvents::ResetForTests();
    }
    // The stored events once `count` have arrived.
    std::vector<nlohmann::ordered_json> Stored(std::size_t count) {
        // After 20 seconds the wait gives up and returns whatever has arrived, possibly nothing.
        // Callers therefore check the size before they index the result.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (collector.StoredEvents().size() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return collector.StoredEvents();
    }

    CollectorService collector;
    testsupport::TempDir dir;
    std::unique_ptr<AnalyticsClient> client;
    std::unique_ptr<Engine> engine;
    // Non-owning pointers to components in the engine's scene; they must not be used once the
    // engine is reset.
    JsonManager* json = nullptr;
    AnalyticsEvents* events = nullptr;
};

TEST_F(AnalyticsEventsTest, EachEventCarriesItsParametersInOrderWithTheirValuesAndTypes) {
    using Json = nlohmann::ordered_json;
    struct Case {
        std::function<void(AnalyticsEvents&)> send;
        std::string name;
        // An ordered_json keeps insertion order, so its dump shows order and type together:
        // StepIndex 0 prints as 0, while the rating count prints as "0" in quotes.
        Json parameters;
    } cases[] = {
        {[](AnalyticsEvents& e) { e.ProductDowloadEvent(); }, "ProductDownload",
         Json{{"ProductName", "Aurora Desk"}, {"ProductModel", "Aurora AT 3500"}}},
        {[](AnalyticsEvents& e) { e.ProductOpenEvent(); }, "ProductOpen",
         Json{{"ProductName", "Aurora Desk"}, {"ProductModel", "Aurora AT 3500"}}},
        // The step event names the model by its catalogue name.
        {[](AnalyticsEvents& e) {
             e.Procedure_StepEvent("Fan Removal", "Side Cover", "Removal", 3, 1, "Screw2");
         },
         "ProcedureSteps",
         Json{{"ProductName", "Aurora Desk"},
              {"ProductModel", "AT3500"},
              {"ProcedureName", "Fan Removal"},
              {"SequenceName", "Side Cover"},
              {"ProcedureType", "Removal"},
              {"StepIndex", 3},
              {"NestedIndex", 1},
              {"StepName", "Screw2"}}},
        {[](AnalyticsEvents& e) { e.PhoneDownEvent("Fan Install", "Fan", "Install", 0, 0, "Latch"); },
         "PhoneDown",
         Json{{"ProductName", "Aurora Desk"},
              {"ProductModel", "Aurora AT 3500"},
              {"ProcedureName", "Fan Install"},
              {"SequenceName", "Fan"},
              {"ProcedureType", "Install"},
              {"StepIndex", 0},
              {"NestedIndex", 0},
              {"StepName", "Latch"}}},
        {[](AnalyticsEvents& e) { e.ServiceTagEvent("ABC1234", "Aurora Desk", "Aurora AT 3500"); },
         "ServiceTag",
         Json{{"ServiceTag", "ABC1234"}, {"ProductName", "Aurora Desk"}, {"ModelName", "Aurora AT 3500"}}},
        {[](AnalyticsEvents& e) { e.RatingEvent("0", "Klare Schritte, danke!"); }, "Rating",
         Json{{"RatingCount", "0"}, {"Comments", "Klare Schritte, danke!"}}},
    };
    // All the events are sent before the wait, in table order, so stored[i] belongs to cases[i].
    for (const auto& c : cases) c.send(*AnalyticsEvents::Instance());
    auto stored = Stored(std::size(cases));
    ASSERT_EQ(stored.size(), std::size(cases)) << collector.Log();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(stored[i]["name"], cases[i].name);
        // Same members, same order, same types (the integers stay integers).
        EXPECT_EQ(stored[i]["parameters"].dump(), cases[i].parameters.dump());
    }
}

// The step index stays 2 while the nested index runs 0, 1, 2. Three stored events show that
// repeats of one step are not merged.
TEST_F(AnalyticsEventsTest, ASubStepShownThreeTimesSendsThreeStepEventsWithTheNestedIndices) {
    for (int nested = 0; nested < 3; ++nested)
        events->Procedure_StepEvent("Fan Removal", "Fan", "Removal", 2, nested, "Cable");
    auto stored = Stored(3);
    ASSERT_EQ(stored.size(), 3u);
    for (int nested = 0; nested < 3; ++nested) {
        EXPECT_EQ(stored[nested]["parameters"]["StepIndex"], 2);
        EXPECT_EQ(stored[nested]["parameters"]["NestedIndex"], nested);
    }
}

TEST_F(AnalyticsEventsTest, WithoutAChosenModelTheModelValuesAreEmptyText) {
    // The product index stays 0 while the list becomes empty, so it now points past the end. The
    // event still has to go out, with both keys present and "" as their values.
    json->currentModelType.reset();
    json->productModule.ProductList.clear();
    events->ProductOpenEvent();
    auto stored = Stored(1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["parameters"].dump(), R"({"ProductName":"","ProductModel":""})");
}

}  // namespace
