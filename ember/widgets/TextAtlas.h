/*
 * Declares a text widget whose content, map image, cell size and first character are set together
 * in one call, setProperty(). The arguments are stored beside the label so that a clone can be
 * built from them, and a dirty flag delays fitting the label until layout.
 */
#pragma once

#include <string>

#include "ember/widgets/Widget.h"

namespace ember {

class Label;

namespace ui {

// A text widget drawing a character-map image through one label.
class TextAtlas : public Widget {
public:
    static TextAtlas* create();
    static void registerClass();
    static Ref* createInstance();

    ~TextAtlas() override;
    std::string getDescription() const override;

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    void setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth, int itemHeight,
                     const std::string& startCharMap);
    const std::string& getString() const { return _stringValue; }
    Label* getLabelRenderer() const { return _labelAtlasRenderer; }

protected:
    TextAtlas();

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    // To be called after the label's content changes; it passes the new size on and requests a
    // refit.
    void labelContentChanged();

    Label* _labelAtlasRenderer = nullptr;
    std::string _stringValue;
    std::string _charMapFileName;
    int _itemWidth = 0;
    int _itemHeight = 0;
    std::string _startCharMap;
    // Starts true, so the first adaptRenderers() call does the fitting.
    bool _labelAtlasRendererAdaptDirty = true;
};

} // namespace ui
} // namespace ember
