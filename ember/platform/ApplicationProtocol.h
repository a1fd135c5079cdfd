#pragma once

#include <string>

#include "ember/core/EngineLoop.h"
#include "ember/core/LanguageType.h"

namespace ember {

// How the engine talks to the application: life-cycle hooks the game implements,
// platform queries the platform's Application implements.
class ApplicationProtocol {
public:
    enum class Platform : int {
        IPHONE = 4,
        IPAD = 5,
    };

    virtual ~ApplicationProtocol();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(float interval) = 0;
    virtual void setAnimationInterval(float interval, SetIntervalReason reason) = 0;
    virtual void initGLContextAttrs() {}
    virtual LanguageType getCurrentLanguage() = 0;
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    virtual std::string getVersion() = 0;
    virtual bool openURL(const std::string& url) = 0;
};

} // namespace ember
