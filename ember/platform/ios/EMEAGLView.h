#pragma once

#include <memory>
#include <string>
#include <thread>

#include "ember/core/Geometry.h"
#include "ember/platform/host/Host.h"

namespace ember {

class EMES2Renderer;

// The native view: its layer's colour buffer is the screen. It owns the renderer and
// its GL context, lays the surface out again when the view changes size, forwards
// touches to the director's GL view and is the text-input client of the keyboard.
class EMEAGLView : public host::HostViewClient {
public:
    static constexpr const char* kEAGLColorFormatRGB565 = "EAGLColorFormat565";
    static constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
    static constexpr int kMaxTouchesPerCall = 10;
    // The small system font's size, which keeps the caret above the keyboard.
    static constexpr float kSmallSystemFontSize = 12.0f;

    // Null when the surface cannot be made. The view belongs to the window once
    // made; removeFromSuperview destroys it.
    static EMEAGLView* viewWithFrame(const Rect& frame);
    static EMEAGLView* viewWithFrame(const Rect& frame, const std::string& format);
    static EMEAGLView* viewWithFrame(const Rect& frame, const std::string& format, unsigned depth);
    static EMEAGLView* viewWithFrame(const Rect& frame, const std::string& format, unsigned depth, bool retained,
                                     host::HostGLContext* sharegroup, bool multisampling, unsigned samples);

    ~EMEAGLView() override;

    // Shows the view on the main screen: it then gets the host's input and layout passes.
    void addToWindow();
    void removeFromSuperview();

    host::HostGLContext* context() const { return context_; }
    EMES2Renderer* renderer() const { return renderer_.get(); }
    const std::string& pixelFormat() const { return pixelformat_; }
    unsigned depthFormat() const { return depthFormat_; }
    Size surfaceSize() const { return size_; }
    bool multiSampling() const { return multiSampling_; }
    bool isKeyboardShown() const { return isKeyboardShown_; }
    const Rect& caretRect() const { return caretRect_; }
    const Rect& frame() const { return frame_; }
    Rect bounds() const { return Rect(0, 0, frame_.size.width, frame_.size.height); }
    float contentScaleFactor() const { return contentScaleFactor_; }
    void setContentScaleFactor(float factor) { contentScaleFactor_ = factor; }
    bool isUseUITextField() const { return isUseUITextField_; }
    const std::string* markedText() const { return markedText_.get(); }
    long autocorrectionType() const { return autocorrectionType_; }

    int getWidth() const;
    int getHeight() const;

    void swapBuffers();
    void setNeedsLayout();
    void layoutSubviews() override;

    // Touches in view points; ids stay fixed while a finger is down.
    void touchesBegan(const host::HostTouch* touches, int count);
    void touchesMoved(const host::HostTouch* touches, int count);
    void touchesEnded(const host::HostTouch* touches, int count);
    void touchesCancelled(const host::HostTouch* touches, int count);
    void touches(host::TouchPhase phase, const host::HostTouch* touches, int count) override;

    bool canBecomeFirstResponder();
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return isFirstResponder_; }
    bool hasText() const { return false; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void keyEvent(int keyCode, bool pressed) override;
    void mouseScroll(float x, float y, float scrollX, float scrollY) override;
    void setMarkedText(const std::string& markedText) override;
    void unmarkText() override;

    void keyboardNotification(host::KeyboardNotification which, const host::HostRect& begin, const host::HostRect& end,
                              double duration) override;
    void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
    void doAnimationWhenAnotherEditBeClicked();

    Vec2 convertPointFromViewToSurface(const Vec2& point) const;
    Rect convertRectFromViewToSurface(const Rect& rect) const;

private:
    EMEAGLView() = default;
    bool initWithFrame(const Rect& frame, const std::string& format, unsigned depth, bool retained,
                       host::HostGLContext* sharegroup, bool multisampling, unsigned samples);
    bool setupSurfaceWithSharegroup(host::HostGLContext* sharegroup);
    static unsigned convertPixelFormat(const std::string& pixelFormat);
    host::HostLayer layer() const;

    struct StoredKeyboardNotification {
        host::HostRect begin;
        host::HostRect end;
        double duration;
    };

    std::unique_ptr<EMES2Renderer> renderer_;
    host::HostGLContext* context_ = nullptr;
    std::string pixelformat_ = kEAGLColorFormatRGB565;
    unsigned depthFormat_ = 0;
    bool preserveBackbuffer_ = false;
    Size size_;
    bool discardFramebufferSupported_ = false;
    bool multiSampling_ = false;
    unsigned requestedSamples_ = 0;
    bool isUseUITextField_ = false;
    std::unique_ptr<std::string> markedText_;
    Rect caretRect_;
    Rect originalRect_;
    Rect frame_;
    std::unique_ptr<StoredKeyboardNotification> keyboardShowNotification_;
    bool isKeyboardShown_ = false;
    long autocorrectionType_ = 0;
    float contentScaleFactor_ = 1.0f;
    bool isFirstResponder_ = false;
    bool inWindow_ = false;
    std::thread::id mainThread_ = std::this_thread::get_id();
};

} // namespace ember
