/*
 * Finds the language to use from the saved setting, or from the device when none is saved.
 */
#include "game/server/LanguageManager.h"

#include "ember/platform/UserDefault.h"
#include "ember/platform/ios/Application.h"

namespace skirmora {

LanguageManager* LanguageManager::getInstance() {
    static LanguageManager instance;
    return &instance;
}

int LanguageManager::getSelectedLanguage() {
    int selected = ember::UserDefault::getInstance()->getIntegerForKey("SelectedLanguage", -1);
    if (selected >= 0) return selected;
    ember::Application* application = ember::Application::getInstance();
    if (!application) return 0;
    int device = static_cast<int>(application->getCurrentLanguage());
    // Device value 8 stays 8, while 1 or 16 lies outside the accepted range and becomes 0.
    return device >= 2 && device <= 15 ? device : 0;
}

} // namespace skirmora
