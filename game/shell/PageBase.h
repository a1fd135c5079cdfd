#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Vector.h"
#include "ember/scene/Layer.h"

// The base of every page and page-like popup: a tick every 0.1 s, a stack of popups ordered
// in depth, a modal "Loading..." indicator and a short toast message.
class PageBase : public ember::Layer {
public:
    ~PageBase() override;

    bool init() override;
    void update(float dt) override;
    // Fits the popups' covers to the visible area before they are drawn and touched again.
    void visit(ember::Renderer* renderer, const ember::Mat4& parentTransform, uint32_t parentFlags) override;

    // A layout's full-screen cover ("btnBlock", "imgBack", "imgCover") is made at the design
    // size; a wider or taller window shows bands beside it whose taps would reach the page.
    // Stretches each such cover of the node over the visible area; a background picture
    // ("imgBackground") as large as the design grows over it keeping its shape.
    static void coverVisibleArea(ember::Node* root);

    // The caller adds the node to the scene graph; pushing sets its z-order to 200 + depth.
    bool pushPopup(ember::Node* popup);
    void addPopup(ember::Node* popup);
    void closePopup();
    virtual void close();
    // The back key closes one layer: the top popup of the page open on top of this one, or that
    // page itself when it has nothing open over its own layout. False when this page has nothing
    // open to close.
    virtual bool closeTopLayer();

    void showLoading();
    void hideLoading();
    void showInstanceMessage(const std::string& text, float y);

    // Set by other code to have the next tick hide the loading indicator.
    bool hideLoadingRequested = false;

    size_t getPopupCount() const { return _popups.size(); }

protected:
    PageBase() = default;
    // Pushes the page's own layout: the back key closes it with the page, never alone.
    void pushFace(ember::Node* face);
    // Leaves the page as its own close button does, when the back key closes it.
    virtual void leave() { close(); }

    ember::Size _winSize;
    ember::Vector<ember::Node*> _popups;
    ember::Node* _face = nullptr;
};
