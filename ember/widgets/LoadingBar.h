/*
 * Declares a bar widget that stores its percentage, direction and insets apart from the sprite
 * that displays them. The public setters change that state, and the protected helpers translate it
 * into the sprite's rectangle, size, scale and position.
 */
#pragma once

#include <string>

#include "ember/widgets/Widget.h"

namespace ember {
namespace ui {

class Scale9Sprite;

// Shows a percentage of one bar image, growing from the left or the right edge:
// cropped when plain, stretched slices when nine-slice.
class LoadingBar : public Widget {
public:
    enum class Direction { LEFT = 0, RIGHT = 1 };

    static LoadingBar* create();
    static void registerClass();

    ~LoadingBar() override;
    std::string getDescription() const override;

    void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }

    void loadTexture(const std::string& texture, TextureResType texType = TextureResType::LOCAL);

    void setPercent(float percent);
    float getPercent() const { return _percent; }

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }

    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    Scale9Sprite* getBarRenderer() const { return _barRenderer; }
    float getTotalLength() const { return _totalLength; }
    const std::string& getTextureFile() const { return _textureFile; }

protected:
    LoadingBar();

    void onSizeChanged() override;
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void applyTexture();
    void fitBarToSize();
    void showPercent();
    void stretchSlicedBar();

    Direction _direction = Direction::LEFT;
    // Kept within 0 to 100 by setPercent.
    float _percent = 100.f;
    // Length of the bar at 100 percent, set by fitBarToSize; setPercent does not redraw while it
    // is zero.
    float _totalLength = 0.f;
    Scale9Sprite* _barRenderer = nullptr;
    TextureResType _renderBarTexType = TextureResType::LOCAL;
    // Size of the uncropped image, the base for cropping, scaling and clamping insets.
    Size _barRendererTextureSize;
    // Uncropped texture rectangle. Crops start from it, so a bar can grow again after shrinking.
    Rect _fullRect;
    bool _scale9Enabled = false;
    // The ignore-size setting to return to when nine-slice is turned off.
    bool _prevIgnoreSize = true;
    Rect _capInsets;
    // Set when the sprite must be fitted again; adaptRenderers clears it.
    bool _barRendererAdaptDirty = true;
    std::string _textureFile;
};

} // namespace ui
} // namespace ember
