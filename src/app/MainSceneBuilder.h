#pragma once

class GameObject;
class Scene;

// Builds "MainScene": the managers, the portrait and landscape canvases, the start-up logo, the
// fifteen main panels (named after their MainPanelEnum members, in panelList by value), the menu
// bar and slide-in menu containers, the full-screen video overlay and the notification pop-ups.
void BuildMainScene(Scene& scene);

// The panels of the app shell, each filled into its (empty, full-screen) panel object.
class WelcomePanelUI;
class TermsAndConditionsPanelUI;
class HomeScreenPanelUI;
WelcomePanelUI* BuildWelcomePanel(GameObject* panel);
TermsAndConditionsPanelUI* BuildTermsAndConditionsPanel(GameObject* panel);
HomeScreenPanelUI* BuildHomeScreenPanel(GameObject* panel);
