/*
 * Keeps a page's popups in a stack that sets their depth, and closes them from the top down. When
 * the top popup is itself a page, the request to close goes to it first, and a page that closes
 * itself does so through the stack of its parent page. Before each draw the popups' covers and
 * background pictures are measured in world space and enlarged where they fall short of the
 * visible rectangle. Loading indicators are found again by child name, either directly or when the
 * scheduled tick sees a flag. A toast is two sibling nodes that run equal motions and then remove
 * themselves.
 */
#include "game/shell/PageBase.h"

#include <algorithm>
#include <cmath>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Popups count up from here, so the loading indicator at 1000 and 1001 and the toast text at 3000
// stay in front of them.
constexpr int kPopupZOrder = 200;
// Bounds how many children of one name a single hideLoading call removes.
constexpr int kMaxIndicators = 11;
// A cover is laid out at least as large as the design size; panels named alike are smaller.
constexpr float kCoverWidth = 2368.0f;
constexpr float kCoverHeight = 1334.0f;
const char* const kCoverNames[] = {"btnBlock", "imgBack", "imgCover", "imgDim"};
// A page's own picture behind its layout.
const char* const kBackgroundName = "imgBackground";

bool isCoverName(const std::string& name) {
    for (const char* cover : kCoverNames)
        if (name == cover) return true;
    return false;
}

// Scales the cover over the visible rectangle unless it covers it already.
void stretchOverVisibleArea(ember::Node* cover) {
    ember::Node* parent = cover->getParent();
    const ember::Size size = cover->getContentSize();
    // The test uses the unscaled content size, so it gives the same answer after a stretch. It
    // also keeps the divisions by width and height below away from zero.
    if (!parent || size.width < kCoverWidth - 1.0f || size.height < kCoverHeight - 1.0f) return;
    const ember::Director* director = ember::Director::getInstance();
    const ember::Vec2 origin = director->getVisibleOrigin();
    const ember::Size visible = director->getVisibleSize();
    // Two opposite corners are enough, but a negative scale can swap them, hence the min and max
    // below.
    const ember::Vec2 a = cover->convertToWorldSpace(ember::Vec2::ZERO);
    const ember::Vec2 b = cover->convertToWorldSpace(ember::Vec2(size.width, size.height));
    const float slack = 0.5f;
    // This runs at each visit, so a cover that already reaches all four edges, within half a
    // point, is left as it is.
    if (std::min(a.x, b.x) <= origin.x + slack && std::max(a.x, b.x) >= origin.x + visible.width - slack &&
        std::min(a.y, b.y) <= origin.y + slack && std::max(a.y, b.y) >= origin.y + visible.height - slack)
        return;
    // Working in the parent's space lets the new scale replace the old one whatever scale the
    // parent has. With an unscaled parent, a cover 2368 wide under a visible width of 2960 gets
    // 2960 / 2368 = 1.25. Width and height scale separately, so the shape may change.
    const ember::Vec2 low = parent->convertToNodeSpace(origin);
    const ember::Vec2 high = parent->convertToNodeSpace(origin + ember::Vec2(visible.width, visible.height));
    const ember::Vec2 from(std::min(low.x, high.x), std::min(low.y, high.y));
    const ember::Vec2 span(std::abs(high.x - low.x), std::abs(high.y - low.y));
    cover->setScale(span.x / size.width, span.y / size.height);
    const ember::Vec2 anchor = cover->getAnchorPoint();
    cover->setPosition(from + ember::Vec2(anchor.x * span.x, anchor.y * span.y));
}

// A page's background picture drawn over the whole design area grows, keeping its shape, about
// its middle until it covers the visible rectangle too.
void growOverVisibleArea(ember::Node* picture) {
    if (!picture->getParent()) return;
    const ember::Size size = picture->getContentSize();
    const ember::Vec2 a = picture->convertToWorldSpace(ember::Vec2::ZERO);
    const ember::Vec2 b = picture->convertToWorldSpace(ember::Vec2(size.width, size.height));
    const ember::Vec2 low(std::min(a.x, b.x), std::min(a.y, b.y));
    const ember::Vec2 high(std::max(a.x, b.x), std::max(a.y, b.y));
    // Here the size on screen counts, not the content size, so a small picture scaled up to the
    // design area qualifies too.
    if (high.x - low.x < kCoverWidth - 1.0f || high.y - low.y < kCoverHeight - 1.0f) return;
    const ember::Director* director = ember::Director::getInstance();
    const ember::Vec2 origin = director->getVisibleOrigin();
    const ember::Size visible = director->getVisibleSize();
    const ember::Vec2 middle = (low + high) / 2.0f;
    // The distance to the farther edge is taken, so a picture that is off centre still reaches
    // both sides.
    const float halfWidth = std::max(middle.x - origin.x, origin.x + visible.width - middle.x);
    const float halfHeight = std::max(middle.y - origin.y, origin.y + visible.height - middle.y);
    // One factor serves both axes. A centred picture 2368 wide in a visible width of 2960 needs
    // 1480 / 1184 = 1.25, and its height grows by 1.25 as well even if it was tall enough.
    const float grow = std::max(halfWidth / ((high.x - low.x) / 2.0f), halfHeight / ((high.y - low.y) / 2.0f));
    // The tolerance stops rounding errors from enlarging the picture a little more at each frame.
    if (grow <= 1.0f + 1e-4f) return;
    // About the middle: the anchor moves with the scale unless it is the middle.
    const ember::Vec2 middleInParent = picture->getParent()->convertToNodeSpace(middle);
    // The scale must be set first, because the offset below reads the new one. With an anchor of 0
    // the offset is minus half the grown width, which puts the middle back where it was.
    picture->setScale(picture->getScaleX() * grow, picture->getScaleY() * grow);
    const ember::Vec2 anchorOffset((picture->getAnchorPoint().x - 0.5f) * size.width * picture->getScaleX(),
                                   (picture->getAnchorPoint().y - 0.5f) * size.height * picture->getScaleY());
    picture->setPosition(middleInParent + anchorOffset);
}

// Rises into view by `rise` points, stays 2 s, sinks back and removes the node.
ember::FiniteTimeAction* toastMotion(ember::Node* node, float rise) {
    // Both moves are relative, so they cancel out and the node ends where it started. The removal
    // comes last, after about 2.6 s.
    return ember::Sequence::create(ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0, rise)), 3.0f),
                                   ember::DelayTime::create(2.0f),
                                   ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0, -rise)), 3.0f),
                                   ember::CallFunc::create([node]() { node->removeFromParent(); }), nullptr);
}

} // namespace

PageBase::~PageBase() = default;

bool PageBase::init() {
    if (!Layer::init()) return false;
    _winSize = ember::Director::getInstance()->getWinSize();
    schedule(EMBER_SCHEDULE_SELECTOR(PageBase::update), 0.1f);
    ember::logDebug("init done");
    return true;
}

void PageBase::update(float dt) {
    if (!hideLoadingRequested) return;
    // Cleared before hiding, so one request is served once; a request waits for the next tick.
    hideLoadingRequested = false;
    hideLoading();
}

void PageBase::visit(ember::Renderer* renderer, const ember::Mat4& parentTransform, uint32_t parentFlags) {
    // Popups are placed after they are pushed, and some slide in: fitted at every frame.
    for (ember::Node* popup : _popups) coverVisibleArea(popup);
    Layer::visit(renderer, parentTransform, parentFlags);
}

void PageBase::coverVisibleArea(ember::Node* root) {
    if (!root) return;
    // The cover is the layout's own child or, for a page built around a layout, its grandchild.
    auto fit = [](ember::Node* node) {
        if (isCoverName(node->getName()))
            stretchOverVisibleArea(node);
        else if (node->getName() == kBackgroundName)
            growOverVisibleArea(node);
    };
    for (ember::Node* child : root->getChildren()) {
        fit(child);
        for (ember::Node* grandchild : child->getChildren()) fit(grandchild);
    }
}

bool PageBase::pushPopup(ember::Node* popup) {
    _popups.pushBack(popup);
    // The size is read after the push, so the first popup gets 201 and the second 202.
    popup->setLocalZOrder(kPopupZOrder + static_cast<int>(_popups.size()));
    return true;
}

void PageBase::addPopup(ember::Node* popup) {
    addChild(popup, kPopupZOrder);
    pushPopup(popup);
}

void PageBase::closePopup() {
    if (!_popups.empty()) {
        ember::Node* top = _popups.back();
        // Holds the node through its removal from the scene, since it is still needed to find its
        // entry in the stack.
        top->retain();
        top->removeFromParent();
        _popups.eraseObject(top);
        top->release();
    }
    // Reached with an empty stack too, so a call that closes nothing can still show the world
    // again.
    if (!_popups.empty()) return;
    // A page that hid the battle world behind its popups shows it again with the last one.
    HelloWorld* registered = GameManager::getInstance()->getWorld();
    GameLinks& links = GameLinks::get();
    ember::Node* world = registered && links.worldNode ? links.worldNode(registered) : nullptr;
    if (world && !world->isVisible()) world->setVisible(true);
}

void PageBase::pushFace(ember::Node* face) {
    // The layout lies in the stack like a popup, so it is fitted and counted as one; this pointer
    // is what tells it apart.
    _face = face;
    pushPopup(face);
}

bool PageBase::closeTopLayer() {
    if (_popups.empty() || _popups.back() == _face) return false;
    if (auto* page = dynamic_cast<PageBase*>(_popups.back())) {
        // The inner page closes its own top layer first and leaves only when it has none. With a
        // dialog over its layout, the first call closes the dialog and the second closes the page.
        if (!page->closeTopLayer()) page->leave();
        return true;
    }
    closePopup();
    return true;
}

void PageBase::close() {
    if (auto* page = dynamic_cast<PageBase*>(getParent())) {
        // This closes whatever is on top of the parent's stack, so the page must be the top popup
        // there.
        page->closePopup();
        return;
    }
    removeFromParent();
}

void PageBase::showLoading() {
    ember::ui::Button* box = ember::ui::Button::create("uiBoxSmall.png", "", "");
    if (box) {
        box->setName("btnIndicator");
        // The small box is scaled up a hundred times to serve as a dark sheet behind the text.
        box->setScale(100.0f);
        box->setOpacity(150);
        box->setColor(ember::Color3B(0, 0, 0));
        box->setPosition(ember::Vec2(_winSize.width * 0.5f, _winSize.height * 0.5f));
        addChild(box, 1000);
    }
    ember::Label* text =
        LanguageManager::getInstance()->createLabel("Loading...", ember::Color4B(255, 255, 255, 255), 80);
    if (text) {
        text->setName("lblIndicator");
        text->setPosition(ember::Vec2(_winSize.width * 0.5f, _winSize.height * 0.5f));
        addChild(text, 1001);
    }
}

void PageBase::hideLoading() {
    for (const char* name : {"btnIndicator", "lblIndicator"}) {
        // Each showLoading call adds another pair, so the removal repeats until the name is no
        // longer found or the limit is reached.
        for (int i = 0; i < kMaxIndicators; ++i) {
            ember::Node* child = getChildByName(name);
            if (!child) break;
            child->removeFromParent();
        }
    }
}

void PageBase::showInstanceMessage(const std::string& text, float y) {
    ember::Label* label = LanguageManager::getInstance()->createLabel(text, ember::Color4B(255, 255, 255, 255), 50);
    if (!label) return;
    addChild(label, 3000);
    label->setName("lblInstanceMessage");
    label->enableShadow(ember::Color4B(0, 0, 0, 255), ember::Size(2, -2), 0);
    label->enableOutline(ember::Color4B(28, 28, 28, 255), 3);
    label->setTag(77);
    label->setHorizontalAlignment(ember::TextHAlignment::CENTER);
    // The dark box holds the text with a margin and stays inside the screen: it settles 260
    // points above the height asked for, but never with its lower edge under the screen's.
    constexpr float kMarginX = 150.0f, kMarginY = 30.0f;
    const ember::Size words = label->getContentSize();
    // Words 900 wide and 50 high give a box of 1200 by 110; the width stops at that of the screen.
    const ember::Size box(std::min(_winSize.width, words.width + 2.0f * kMarginX), words.height + 2.0f * kMarginY);
    // With that height, y = 0 rests at 260, while y = -300 would give -40 and is raised to 55, so
    // the lower edge sits at 0.
    const float rest = std::max(y + 260.0f, box.height / 2.0f);
    constexpr float kRise = 360.0f;
    label->setPosition(ember::Vec2(_winSize.width * 0.5f, rest - kRise));
    label->runAction(toastMotion(label, kRise));

    ember::Sprite* backdrop = ember::Sprite::create("whiteBigCircle.png");
    if (!backdrop) return;
    backdrop->setColor(ember::Color3B(0, 0, 0));
    addChild(backdrop, 1001);
    // Starting at the label's position with the same rise keeps the box centred on the words.
    backdrop->setPosition(label->getPosition());
    const ember::Size own = backdrop->getContentSize();
    // The picture is stretched separately in each direction to the box size; an empty picture
    // would mean dividing by zero.
    if (own.width > 0.0f && own.height > 0.0f) backdrop->setScale(box.width / own.width, box.height / own.height);
    backdrop->setOpacity(150);
    backdrop->runAction(toastMotion(backdrop, kRise));
}
