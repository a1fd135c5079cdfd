/*
 * Feeds gamepad changes in at the host's end and checks the controller events that come out at the
 * game's end. A HeadlessHost connects pads and changes their elements, the Controller layer turns
 * this into events, and the listener's callbacks append one line per event to a shared list. Tests
 * compare the entire list, so a missing, extra or misplaced event fails them. They do so without
 * stepping a frame, which means the events must arrive before the host call returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ember/platform/Controller.h"
#include "ember/director/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/platform/EventListenerController.h"
#include "ember/platform/host/headless/HeadlessHost.h"

using namespace ember;
using host::ControllerElement;

namespace {

// A gamepad driven through the host's entry points, with a listener recording what the game sees.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host must be in place before startDiscovery below, and is a fixture member, so
        // TearDown takes it out again before the fixture dies.
        host::Host::set(&host);
        dispatcher = Director::getInstance()->getEventDispatcher();
        dispatcher->setEnabled(true);
        listener = EventListenerController::create();
        listener->onConnected = [this](Controller* c, Event*) { seen.push_back("connected " + c->getDeviceName()); };
        listener->onDisconnected = [this](Controller*, Event*) { seen.push_back("disconnected"); };
        listener->onKeyDown = [this](Controller*, int code, Event*) { seen.push_back("down " + std::to_string(code)); };
        listener->onKeyUp = [this](Controller*, int code, Event*) { seen.push_back("up " + std::to_string(code)); };
        listener->onKeyRepeat = [this](Controller*, int code, Event*) {
            seen.push_back("repeat " + std::to_string(code));
        };
        listener->onAxisEvent = [this](Controller* c, int code, Event*) {
            // std::to_string writes six decimals, hence texts such as "axis 1001 -1.000000" in the
            // tests.
            seen.push_back("axis " + std::to_string(code) + " " + std::to_string(c->getKeyStatus(code).value));
        };
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
        Controller::startDiscovery();
    }

    // Pads go first, while discovery still runs, so that the Controller layer sees them leave and
    // its global list is empty for the next test. Each disconnect shortens the host's list, which
    // is why the loop takes the front one again. The listener is removed because its callbacks
    // hold the fixture's pointer.
    void TearDown() override {
        while (!host.getControllers().empty()) host.disconnectController(host.getControllers().front().get());
        Controller::stopDiscovery();
        dispatcher->removeEventListener(listener);
        host::Host::set(nullptr);
    }

    void press(host::HostGameController* pad, ControllerElement element, bool pressed, float value) {
        // The value comes before the pressed flag here, the reverse of this helper's parameters.
        pad->changeElement({element, value, pressed, true});
    }

    host::HeadlessHost host;
    EventDispatcher* dispatcher = nullptr;
    EventListenerController* listener = nullptr;
    std::vector<std::string> seen;
};

} // namespace

TEST_F(ControllerTest, ButtonPressHoldAndRelease) {
    host::HostGameController* pad = host.connectController("Pad", true);
    press(pad, ControllerElement::BUTTON_A, true, 1.0f);
    // Still pressed, with another value: this counts as a repeat, not as a second key down.
    press(pad, ControllerElement::BUTTON_A, true, 0.7f);
    press(pad, ControllerElement::BUTTON_A, false, 0.0f);
    press(pad, ControllerElement::DPAD_LEFT, true, 1.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"connected Pad", "down 1004", "repeat 1004", "up 1004", "down 1012"}));
    ASSERT_EQ(Controller::getAllController().size(), 1u);
    EXPECT_EQ(Controller::getAllController()[0]->getTag(), -1);
}

TEST_F(ControllerTest, SticksReportYDownAndTriggersAsAxes) {
    host::HostGameController* pad = host.connectController("Pad", true);
    // The stick's +1 comes out as -1, since the game's Y axis points down. The trigger below gives
    // an axis event with its value although it is marked as pressed.
    press(pad, ControllerElement::LEFT_STICK_Y, false, 1.0f);
    press(pad, ControllerElement::RIGHT_TRIGGER, true, 0.5f);
    EXPECT_EQ(seen, (std::vector<std::string>{"connected Pad", "axis 1001 -1.000000", "axis 1018 0.500000"}));
}

TEST_F(ControllerTest, PlainGamepadHasNoSticksOrTriggers) {
    // The false asks for a pad without sticks and triggers; their changes are dropped, while
    // buttons still get through.
    host::HostGameController* pad = host.connectController("Basic", false);
    press(pad, ControllerElement::LEFT_STICK_X, false, 1.0f);
    press(pad, ControllerElement::LEFT_TRIGGER, true, 1.0f);
    press(pad, ControllerElement::BUTTON_Y, true, 1.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"connected Basic", "down 1008"}));
}

TEST_F(ControllerTest, PauseIsPressedAndReleasedAtOnce) {
    host::HostGameController* pad = host.connectController("Pad", true);
    // One call must yield both events, as no separate release follows.
    pad->pressPause();
    EXPECT_EQ(seen, (std::vector<std::string>{"connected Pad", "down 1023", "up 1023"}));
}

TEST_F(ControllerTest, DisconnectOfAnUnknownControllerIsOnlyLogged) {
    // The pad connects while discovery is off, and starting discovery again does not adopt it. Its
    // disconnect therefore finds no controller and must produce a log line but no event.
    Controller::stopDiscovery();
    host::HostGameController* early = host.connectController("Early", true);
    Controller::startDiscovery();
    testing::internal::CaptureStderr();
    host.disconnectController(early);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("disconnect:Could not find the controller"), std::string::npos);
    EXPECT_TRUE(seen.empty());

    // The failed lookup must not upset later pads: this one connects and disconnects as usual.
    host::HostGameController* pad = host.connectController("Pad", true);
    host.disconnectController(pad);
    EXPECT_EQ(seen, (std::vector<std::string>{"connected Pad", "disconnected"}));
    EXPECT_TRUE(Controller::getAllController().empty());
}
