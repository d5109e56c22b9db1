/*
 * Turns app events into named parameter lists and hands them to the running analytics client. Most
 * methods read the chosen product and model from JsonManager when they are called, so an event
 * describes the selection of that moment. Every path ends in Send, which holds no queue of its
 * own: without a current client the event is dropped and an error line is logged.
 */
#include "support/AnalyticsEvents.h"

#include <cstdint>
#include <vector>

#include "analytics/AnalyticsClient.h"
#include "catalogue/JsonManager.h"
#include "core/Debug.h"

namespace {

using Params = std::vector<AnalyticsParameter>;

void Send(const char* name, Params params) {
    if (AnalyticsClient* client = AnalyticsClient::Current()) {
        client->LogEvent(name, std::move(params));
        return;
    }
    Debug::LogError(std::string("Analytics: no client is running; event \"") + name + "\" is not recorded");
}

// Gives empty text both when there is no JsonManager and when it has no display name, so the
// ProductName parameter is present in either case.
std::string ProductDisplayName() {
    JsonManager* json = JsonManager::Instance();
    if (!json) return {};
    return json->ProductDisplayName().value_or("");
}

std::string ModelTypeDisplayName() {
    JsonManager* json = JsonManager::Instance();
    return json && json->currentModelType ? json->currentModelType->ModelDisplayName : std::string();
}

// Differs from ModelTypeDisplayName only in the field it reads; the two texts need not be equal
// for the same model.
std::string ModelTypeCatalogueName() {
    JsonManager* json = JsonManager::Instance();
    return json && json->currentModelType ? json->currentModelType->ModelName : std::string();
}

// Builds the eight parameters shared by the step and phone-down events. The caller passes
// productModel because those two events use different names for the model. The indices are widened
// to 64 bits so they travel as integers, not as text.
Params StepParams(std::string productModel, const std::string& procedureName, const std::string& sequenceName,
                  const std::string& procedureType, int stepIndex, int nestedIndex,
                  const std::string& stepName) {
    return {{"ProductName", ProductDisplayName()},
            {"ProductModel", std::move(productModel)},
            {"ProcedureName", procedureName},
            {"SequenceName", sequenceName},
            {"ProcedureType", procedureType},
            {"StepIndex", static_cast<std::int64_t>(stepIndex)},
            {"NestedIndex", static_cast<std::int64_t>(nestedIndex)},
            {"StepName", stepName}};
}

}  // namespace

void AnalyticsEvents::ProductDowloadEvent() {
    Send("ProductDownload",
         {{"ProductName", ProductDisplayName()}, {"ProductModel", ModelTypeDisplayName()}});
}

void AnalyticsEvents::ProductOpenEvent() {
    Send("ProductOpen", {{"ProductName", ProductDisplayName()}, {"ProductModel", ModelTypeDisplayName()}});
}

void AnalyticsEvents::Procedure_StepEvent(const std::string& procedureName, const std::string& sequenceName,
                                          const std::string& procedureType, int stepIndex, int nestedIndex,
                                          const std::string& stepName) {
    Send("ProcedureSteps", StepParams(ModelTypeCatalogueName(), procedureName, sequenceName, procedureType,
                                      stepIndex, nestedIndex, stepName));
}

void AnalyticsEvents::PhoneDownEvent(const std::string& procedureName, const std::string& sequenceName,
                                     const std::string& procedureType, int stepIndex, int nestedIndex,
                                     const std::string& stepName) {
    Send("PhoneDown", StepParams(ModelTypeDisplayName(), procedureName, sequenceName, procedureType,
                                 stepIndex, nestedIndex, stepName));
}

// The names come from the caller and not from JsonManager, so they need not match the product
// chosen in the app.
void AnalyticsEvents::ServiceTagEvent(const std::string& serviceTag, const std::string& productName,
                                      const std::string& modelName) {
    Send("ServiceTag", {{"ServiceTag", serviceTag}, {"ProductName", productName}, {"ModelName", modelName}});
}

void AnalyticsEvents::RatingEvent(const std::string& ratingCount, const std::string& comments) {
    Send("Rating", {{"RatingCount", ratingCount}, {"Comments", comments}});
}
