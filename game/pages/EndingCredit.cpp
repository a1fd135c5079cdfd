/*
 * Plays rolling credits and then goes back to the title. Each entry of a fixed table becomes a
 * label that waits out its own delay below the screen and then rises past the top. All the labels
 * are created at once, so the delays alone space them. One more timed action, on the layer itself,
 * changes the scene when the last label has finished.
 */
#include "game/pages/EndingCredit.h"

#include <new>

#include "ember/director/Director.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/pages/Title.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"

namespace {

// The delay counts in seconds from the start of the credits, not from the line before: "Art" waits
// 12 s in all, 3 s longer than the name above it.
struct CreditLine {
    const char* text;
    float delay;
};

// The step between delays is 3 s before the studio, a heading or a closing line, 1.5 s
// before a name, the blank line or the note.
constexpr CreditLine kLines[] = {
    {"SKIRMORA", 0.0f},
    {"Orvendale in 1506", 3.0f},
    {"", 4.5f},
    {"Programing", 7.5f},
    {"Mira Talvenheim", 9.0f},
    {"Art", 12.0f},
    {"Jonas Okabe-Reyes", 13.5f},
    {"Music & Sound", 16.5f},
    {"Ilse Marrow", 18.0f},
    {"(lobby music: the Orvendale tavern band)", 19.5f},
    {"Special Thanks to", 22.5f},
    {"Pell Sandqvist", 24.0f},
    {"And of course you", 27.0f},
    {"Thanks for playing", 30.0f},
};

} // namespace

EndingCredit* EndingCredit::create() {
    auto* page = new (std::nothrow) EndingCredit();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

EndingCredit::~EndingCredit() = default;

bool EndingCredit::init() {
    if (!Layer::init()) return false;
    _winSize = ember::Director::getInstance()->getWinSize();
    // Both ends lie outside the window, 50 below and 100 above. Every label covers the same path
    // in the same time, so the gap between two lines stays constant and follows from the
    // difference of their delays.
    const ember::Vec2 start(_winSize.width / 2.0f, -50.0f);
    const ember::Vec2 end(_winSize.width / 2.0f, _winSize.height + 100.0f);
    for (const CreditLine& line : kLines) {
        ember::Label* label = ember::Label::createWithTTF(line.text, "BMDOHYEON.ttf", 27.0f, ember::Size(0, 0),
                                                          ember::TextHAlignment::LEFT, ember::TextVAlignment::TOP);
        if (!label) label = ember::Label::create();
        label->setScale(4.0f);
        label->setPosition(start);
        label->runAction(ember::Sequence::createWithTwoActions(ember::DelayTime::create(line.delay),
                                                               ember::MoveTo::create(kRiseSeconds, end)));
        addChild(label);
    }
    // Reads the final entry's delay, 30 s, so the page ends at 30 + kRiseSeconds. This holds only
    // while the table's last entry has the longest delay; a later one placed higher up would be
    // cut off.
    const float last = kLines[sizeof kLines / sizeof kLines[0] - 1].delay;
    runAction(ember::Sequence::createWithTwoActions(ember::DelayTime::create(last + kRiseSeconds),
                                                    ember::CallFunc::create([this]() { returnToTitle(); })));
    GameManager::getInstance()->playSound(1);
    return true;
}

void EndingCredit::returnToTitle() {
    ember::Node* title = Title::create();
    ember::Scene* scene = ember::Scene::create();
    // Without a title the change still goes ahead, to an empty scene.
    if (title) scene->addChild(title);
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
}

void EndingCredit::installLinks() {
    // Registers the factory in the shared GameLinks object, so a caller can open the credits
    // through it without naming this class. It has to run before the first such call.
    GameLinks::get().createEndingCredit = []() -> ember::Node* { return EndingCredit::create(); };
}
