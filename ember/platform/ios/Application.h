#pragma once

#include "ember/platform/ApplicationProtocol.h"
#include "ember/platform/host/Host.h"

namespace ember {

// The one application object; the game derives its delegate from it.
class Application : public ApplicationProtocol, private host::HostAppObserver {
public:
    Application();
    ~Application() override;

    static Application* getInstance();

    // Launches the game and, when that succeeds, starts the display link. Always 0.
    int run();

    void setAnimationInterval(float interval) override;
    void setAnimationInterval(float interval, SetIntervalReason reason) override;
    LanguageType getCurrentLanguage() override;
    const char* getCurrentLanguageCode() override;
    Platform getTargetPlatform() override;
    std::string getVersion() override;
    bool openURL(const std::string& url) override;
    virtual void applicationScreenSizeChanged(int newWidth, int newHeight) {}

private:
    void appNotification(host::AppNotification which) override;

    static Application* sm_pSharedApplication;
};

} // namespace ember
