/*
 * Declares the slider widget together with the state its drawing and touch code share. Public
 * loaders and setters change images, value and insets; the protected overrides are hooks that
 * Widget calls for press states, size changes, fitting and cloning. The value is kept as _percent
 * and the measures as sizes and rectangles of the uncropped images, so the look can be rebuilt
 * from them at a later fit.
 */
#pragma once

#include <string>

#include "ember/widgets/Widget.h"

namespace ember {

class Sprite;

namespace ui {

class Scale9Sprite;

// A horizontal slider: a bar, a progress image that grows with the value and a
// thumb (the ball). The value is an integer percent set by touching or dragging.
class Slider : public Widget {
public:
    // Every report the slider sends carries PERCENT_CHANGED.
    enum class EventType { PERCENT_CHANGED = 0, BALL_DOWN = 1, BALL_UP = 2, BALL_CANCELLED = 3 };

    static Slider* create();
    static void registerClass();

    ~Slider() override;
    std::string getDescription() const override;
    bool init() override;

    // An empty name leaves the bar's current image in place; the same holds for the progress
    // image.
    void loadBarTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void loadProgressBarTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void loadBallTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType texType = TextureResType::LOCAL);
    void loadBallTextureNormal(const std::string& normal, TextureResType texType = TextureResType::LOCAL);
    void loadBallTexturePressed(const std::string& pressed, TextureResType texType = TextureResType::LOCAL);
    void loadBallTextureDisabled(const std::string& disabled, TextureResType texType = TextureResType::LOCAL);

    // Values outside 0..getMaxPercent() are clamped, and the event callback is not called.
    void setPercent(int percent);
    int getPercent() const { return _percent; }
    int getMaxPercent() const { return _maxPercent; }

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    // Insets may be set at any time, but they reach the renderer only while nine-slice is enabled.
    void setBarCapInsets(const Rect& capInsets);
    const Rect& getBarCapInsets() const { return _capInsetsBarRenderer; }
    void setProgressBarCapInsets(const Rect& capInsets);
    const Rect& getProgressBarCapInsets() const { return _capInsetsProgressBarRenderer; }

    // Has an effect only while no pressed image is loaded; it is the amount added to the ball's
    // scale during a press.
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    // True on the thumb or the bar. hitPoint is not written, so callers must not read it.
    bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // Passing true does nothing while nine-slice is enabled.
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    Scale9Sprite* getBarRenderer() const { return _barRenderer; }
    Scale9Sprite* getProgressBarRenderer() const { return _progressBarRenderer; }
    Sprite* getSlidBallNormalRenderer() const { return _slidBallNormalRenderer; }
    Sprite* getSlidBallPressedRenderer() const { return _slidBallPressedRenderer; }
    Sprite* getSlidBallDisabledRenderer() const { return _slidBallDisabledRenderer; }
    Node* getSlidBallRenderer() const { return _slidBallRenderer; }
    // Stays 0 until the first fit, and then follows the content width.
    float getBarLength() const { return _barLength; }

protected:
    Slider();

    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    // The apply methods read measures from a renderer after its image changed; the fit methods use
    // them to scale and place it.
    void applyBarTexture();
    void applyProgressBarTexture();
    void fitBar();
    void fitProgressBar();
    float percentFromTouch(const Vec2& point) const;
    void dispatchPercentEvent();

    // The renderers are added to the node tree in initRenderer, and these plain pointers are for
    // access only.
    Scale9Sprite* _barRenderer = nullptr;
    Scale9Sprite* _progressBarRenderer = nullptr;
    // Measures of the uncropped images, taken when an image is applied and not changed by
    // setPercent.
    Size _barTextureSize;
    Rect _originalBarRect;
    Size _progressBarTextureSize;
    Rect _originalProgressBarRect;
    Sprite* _slidBallNormalRenderer = nullptr;
    Sprite* _slidBallPressedRenderer = nullptr;
    Sprite* _slidBallDisabledRenderer = nullptr;
    Node* _slidBallRenderer = nullptr;
    float _barLength = 0.f;
    int _percent = 0;
    int _maxPercent = 100;
    bool _scale9Enabled = false;
    // The size setting to return to when nine-slice is switched off, since nine-slice forces it to
    // false.
    bool _prevIgnoreSize = true;
    float _zoomScale = 0.1f;
    // The resting scale of the normal ball, to which each press state returns or adds.
    float _sliderBallNormalTextureScaleX = 1.f;
    float _sliderBallNormalTextureScaleY = 1.f;
    // These follow whether the last name given was empty, and they choose between swapping images
    // and altering the normal ball.
    bool _isSliderBallPressedTextureLoaded = false;
    bool _isSliderBallDisabledTexturedLoaded = false;
    Rect _capInsetsBarRenderer;
    Rect _capInsetsProgressBarRenderer;
    TextureResType _barTexType = TextureResType::LOCAL;
    TextureResType _progressBarTexType = TextureResType::LOCAL;
    TextureResType _ballNTexType = TextureResType::LOCAL;
    TextureResType _ballPTexType = TextureResType::LOCAL;
    TextureResType _ballDTexType = TextureResType::LOCAL;
    // Both start true, so the first adaptRenderers fits everything even if no image was loaded.
    bool _barRendererAdaptDirty = true;
    bool _progressBarRendererDirty = true;
    std::string _textureFile;
    std::string _progressBarTextureFile;
    std::string _slidBallNormalTextureFile;
    std::string _slidBallPressedTextureFile;
    std::string _slidBallDisabledTextureFile;
};

} // namespace ui
} // namespace ember
