#pragma once

#include <string>

#include "ember/platform/GLView.h"

namespace ember {

class EMEAGLView;

// The GL view of this platform: one native view that reports its pixel size,
// presents frames and opens or closes the keyboard.
class GLViewImpl : public GLView {
public:
    static GLViewImpl* createWithEAGLView(void* eaGLView);
    static GLViewImpl* create(const std::string& viewName);
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f);
    static GLViewImpl* createWithFullScreen(const std::string& viewName);

    // Native surface formats the root view controller reads when it makes the native view.
    static std::string nativePixelFormat;
    static unsigned nativeDepthFormat;
    static int nativeSampleCount;
    static void convertAttrs();

    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override;
    bool setContentScaleFactor(float contentScaleFactor) override;
    float getContentScaleFactor() const override;
    bool isRetinaDisplay() const override { return getContentScaleFactor() == 2.0f; }
    void* getEAGLView() const override { return _eaglview; }
    Rect getSafeAreaRect() const override;

protected:
    GLViewImpl() = default;
    ~GLViewImpl() override = default;

    bool initWithEAGLView(void* eaGLView);
    bool initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor);
    bool initWithFullScreen(const std::string& viewName);

    // Not retained: the window owns the native view.
    void* _eaglview = nullptr;
};

} // namespace ember
