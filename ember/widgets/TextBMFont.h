/*
 * Declares a text widget whose font file and string are set separately, in either order. Both are
 * kept as the widget's own copies, which the getters return and cloning reads, while the label
 * does the drawing.
 */
#pragma once

#include <string>

#include "ember/widgets/Widget.h"

namespace ember {

class Label;

namespace ui {

// A text widget drawing a bitmap font through one label.
class TextBMFont : public Widget {
public:
    static TextBMFont* create();
    static void registerClass();
    static Ref* createInstance();

    ~TextBMFont() override;
    std::string getDescription() const override;

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    void setFntFile(const std::string& fileName);
    const std::string& getFntFile() const { return _fntFileName; }
    void setString(const std::string& value);
    const std::string& getString() const { return _stringValue; }
    // Text set directly on the label does not reach _stringValue, so getString() and clones would
    // miss it.
    Label* getLabelRenderer() const { return _labelBMFontRenderer; }

protected:
    TextBMFont();

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void labelContentChanged();

    Label* _labelBMFontRenderer = nullptr;
    std::string _fntFileName;
    std::string _stringValue;
    // Starts true so that the first layout pass fits the label; content and size changes raise it
    // again.
    bool _labelBMFontRendererAdaptDirty = true;
};

} // namespace ui
} // namespace ember
