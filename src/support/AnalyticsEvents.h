#pragma once

#include <string>

#include "kit/Singleton.h"

// The app's six analytics events. Each is logged at once through the analytics client with its
// parameters in this order (text unless marked as an integer):
//
//   "ProductDownload"  ProductName, ProductModel
//   "ProductOpen"      ProductName, ProductModel
//   "ProcedureSteps"   ProductName, ProductModel, ProcedureName, SequenceName, ProcedureType,
//                      StepIndex (integer), NestedIndex (integer), StepName
//   "PhoneDown"        the same eight
//   "ServiceTag"       ServiceTag, ProductName, ModelName
//   "Rating"           RatingCount, Comments
//
// ProductName is the chosen product's display name; ProductModel is the chosen model type's
// display name, except in "ProcedureSteps", which carries its catalogue name. Without a chosen
// product or model the value is empty text. Events are fire-and-forget: the client keeps them on
// disk until the collector has them, and nothing is reported back to the caller.
class AnalyticsEvents : public Singleton<AnalyticsEvents> {
    FX_COMPONENT(AnalyticsEvents)
public:
    void ProductDowloadEvent();
    void ProductOpenEvent();
    void Procedure_StepEvent(const std::string& procedureName, const std::string& sequenceName,
                             const std::string& procedureType, int stepIndex, int nestedIndex,
                             const std::string& stepName);
    void PhoneDownEvent(const std::string& procedureName, const std::string& sequenceName,
                        const std::string& procedureType, int stepIndex, int nestedIndex,
                        const std::string& stepName);
    void ServiceTagEvent(const std::string& serviceTag, const std::string& productName,
                         const std::string& modelName);
    void RatingEvent(const std::string& ratingCount, const std::string& comments);

    template <class V>
    void Fields(V&) {}
};
