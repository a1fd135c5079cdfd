/*
 * Links the game's application object to the host. run() registers for app notifications, launches
 * the game and hands the frame loop to EMDirectorCaller; background and foreground notifications
 * then reach the game's own callbacks. Queries about language, device, version and URLs go to the
 * host, with a fixed answer when there is none.
 */
#include "ember/platform/ios/Application.h"

#include <cstring>

#include "ember/core/Utils.h"
#include "ember/platform/ios/EMDirectorCaller.h"

namespace ember {

Application* Application::sm_pSharedApplication = nullptr;

namespace {
// The language part of a locale identifier such as "pt-BR" or "zh_Hans_CN".
std::string languageCodeOf(const std::string& locale) { return locale.substr(0, locale.find_first_of("-_")); }
} // namespace

Application::Application() { sm_pSharedApplication = this; }

Application::~Application() {
    if (host::Host* platform = host::Host::get()) platform->removeAppObserver(this);
    sm_pSharedApplication = nullptr;
}

Application* Application::getInstance() { return sm_pSharedApplication; }

int Application::run() {
    // Registered before the launch call, so a notification sent while the game starts up still
    // reaches it.
    if (host::Host* platform = host::Host::get()) platform->addAppObserver(this);
    if (applicationDidFinishLaunching()) EMDirectorCaller::sharedDirectorCaller()->startMainLoop();
    return 0;
}

void Application::appNotification(host::AppNotification which) {
    if (which == host::AppNotification::DID_ENTER_BACKGROUND)
        applicationDidEnterBackground();
    else if (which == host::AppNotification::WILL_ENTER_FOREGROUND)
        applicationWillEnterForeground();
}

void Application::setAnimationInterval(float interval) {
    EMDirectorCaller::sharedDirectorCaller()->setAnimationInterval(static_cast<double>(interval));
}

void Application::setAnimationInterval(float interval, SetIntervalReason reason) { setAnimationInterval(interval); }

const char* Application::getCurrentLanguageCode() {
    // Every call shares this buffer, so the returned pointer stays valid but its text is
    // overwritten by the next call. A locale of "zh-Hans" yields "zh".
    static char code[3] = {0};
    host::Host* platform = host::Host::get();
    std::string language = languageCodeOf(platform ? platform->getPreferredLanguage() : "en");
    std::strncpy(code, language.c_str(), 2);
    // strncpy writes no terminator when the source has two or more characters.
    code[2] = 0;
    return code;
}

LanguageType Application::getCurrentLanguage() {
    host::Host* platform = host::Host::get();
    std::string language = languageCodeOf(platform ? platform->getPreferredLanguage() : "en");
    return utils::getLanguageTypeByIso2(language.c_str());
}

ApplicationProtocol::Platform Application::getTargetPlatform() {
    host::Host* platform = host::Host::get();
    // Idiom 1 selects the iPad; any other value, or no host at all, counts as an iPhone.
    if (platform && platform->getUserInterfaceIdiom() == 1) return Platform::IPAD;
    return Platform::IPHONE;
}

std::string Application::getVersion() {
    host::Host* platform = host::Host::get();
    return platform ? platform->getBundleShortVersion() : "";
}

bool Application::openURL(const std::string& url) {
    host::Host* platform = host::Host::get();
    return platform && platform->openURL(url);
}

} // namespace ember
