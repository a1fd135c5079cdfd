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
    // Stretches each such cover of the node over the visible area.
    static void coverVisibleArea(ember::Node* root);

    // The caller adds the node to the scene graph; pushing sets its z-order to 200 + depth.
    bool pushPopup(ember::Node* popup);
    void addPopup(ember::Node* popup);
    void closePopup();
    virtual void close();

    void showLoading();
    void hideLoading();
    void showInstanceMessage(const std::string& text, float y);

    // Set by other code to have the next tick hide the loading indicator.
    bool hideLoadingRequested = false;

    size_t getPopupCount() const { return _popups.size(); }

protected:
    PageBase() = default;

    ember::Size _winSize;
    ember::Vector<ember::Node*> _popups;
};
