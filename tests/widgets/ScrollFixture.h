#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ember/core/Utils.h"
#include "ember/widgets/ScrollView.h"
#include "widgets/WidgetFixture.h"

namespace widget_test {

// A scene fixture whose wall clock (the engine's milliseconds) only moves when the test
// says so, with helpers to build scroll views and to log their events by name.
class ScrollFixture : public WidgetSceneFixture {
protected:
    using ScrollView = ember::ui::ScrollView;
    using EventType = ScrollView::EventType;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WidgetSceneFixture::SetUp());
        s_now = 1000;
        ember::utils::setTimeInMillisecondsSourceForTesting(&clock);
    }
    void TearDown() override {
        ember::utils::setTimeInMillisecondsSourceForTesting(nullptr);
        WidgetSceneFixture::TearDown();
    }

    static int64_t clock() { return s_now; }
    static void advanceClock(int64_t ms) { s_now += ms; }

    static const char* eventName(EventType type) {
        static const char* const names[] = {"SCROLL_TO_TOP",   "SCROLL_TO_BOTTOM", "SCROLL_TO_LEFT",  "SCROLL_TO_RIGHT",
                                            "SCROLLING",       "BOUNCE_TOP",       "BOUNCE_BOTTOM",   "BOUNCE_LEFT",
                                            "BOUNCE_RIGHT",    "CONTAINER_MOVED",  "SCROLLING_BEGAN", "SCROLLING_ENDED",
                                            "AUTOSCROLL_ENDED"};
        const int index = static_cast<int>(type);
        return index >= 0 && index < 13 ? names[index] : "?";
    }

    // A view of the given size at position (anchor bottom-left), added to the scene.
    ScrollView* makeView(ember::Size size, ember::Size inner, ScrollView::Direction direction,
                         ember::Vec2 position = ember::Vec2::ZERO) {
        ScrollView* view = ScrollView::create();
        view->setDirection(direction);
        view->setContentSize(size);
        view->setInnerContainerSize(inner);
        view->setPosition(position);
        scene->addChild(view);
        return view;
    }

    // Logs every event of the view into `events`.
    void record(ScrollView* view) {
        view->addEventListener([this](ember::Ref*, EventType type) { events.push_back(eventName(type)); });
    }

    // Number of logged events with this name.
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& e : events) n += e == name;
        return n;
    }

    // Runs director frames of 1/60 s.
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    // A frame of ms milliseconds, on the frame clock and the wall clock alike; none for 0.
    void after(int64_t ms) {
        if (ms <= 0) return;
        advanceClock(ms);
        frame(static_cast<float>(ms) / 1000.f);
    }
    // A touch move, ms milliseconds after the previous step.
    void moveAfter(int64_t ms, float x, float y) {
        after(ms);
        touch('m', x, y);
    }
    void endAfter(int64_t ms, float x, float y) {
        after(ms);
        touch('e', x, y);
    }

    std::vector<std::string> events;

private:
    static inline int64_t s_now = 0;
};

} // namespace widget_test
