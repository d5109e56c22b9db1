#pragma once

// Class-wide state of the app's managers and scene controllers, forgotten between tests that each
// build the main scene anew (header only: the support library itself links no app code).
#include "app/AppManager.h"
#include "app/DeepLinkingManager.h"
#include "app/PanelManager_Main.h"
#include "app/UIManager_Main.h"
#include "catalogue/JsonManager.h"
#include "content/AssertBundleDownloadManager.h"
#include "content/AssertBundleLoad.h"
#include "content/AssertBundleManager.h"
#include "content/BinaryFormatterUtlitity.h"
#include "content/DataStat.h"
#include "content/MD5Encryption.h"
#include "content/OfflineManager.h"
#include "localisation/LanguageManager.h"
#include "localisation/NotificationUIManager.h"
#include "localisation/NotificationUIManager_LandScape.h"
#include "support/AnalyticsEvents.h"
#include "support/AnalyticsStartup.h"
#include "support/CloudEmailConfig.h"

namespace testsupport {

inline void ResetAppClassState() {
    AppManager::ResetForTests();
    JsonManager::ResetForTests();
    AssertBundleManager::ResetForTests();
    AssertBundleLoad::ResetForTests();
    BinaryFormatterUtlitity::ResetForTests();
    OfflineManager::ResetForTests();
    AssertBundleDownloadManager::ResetForTests();
    MD5Encryption::ResetForTests();
    DataStat::ResetForTests();
    LanguageManager::ResetForTests();
    PanelManager_Main::Instance.reset();
    UIManager_Main::Instance.reset();
    NotificationUIManager::Instance.reset();
    NotificationUIManager_LandScape::Instance.reset();
    DeepLinkingManager::Instance.reset();
    AnalyticsStartup::ResetForTests();
    AnalyticsEvents::ResetForTests();
    CloudEmailConfig::ResetForTests();
}

}  // namespace testsupport
