/*
 * Adds three manager components to the given scene, each on a newly created object; a second call
 * on the same scene would add another set.
 */
#include "support/SupportSceneBuilder.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "support/AnalyticsEvents.h"
#include "support/AnalyticsStartup.h"
#include "support/CloudEmailConfig.h"

void BuildSupportManagers(Scene& scene) {
    GameObject::Create("AnalyticsStartup", scene)->AddComponent<AnalyticsStartup>();
    GameObject::Create("AnalyticsEvents", scene)->AddComponent<AnalyticsEvents>();
    GameObject::Create("CloudEmailConfig", scene)->AddComponent<CloudEmailConfig>();
}
