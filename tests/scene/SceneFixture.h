#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/scene/Node.h"

namespace scene_test {

// Shared log of what the nodes of one test did, in order.
using Journal = std::vector<std::string>;

// Every test runs as one frame: what it creates and does not retain is freed
// when the pool is cleared at its end, so leaks and dangling pointers show.
class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override { ember::Director::getInstance(); }
    void TearDown() override { ember::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Outlives the pool clear, which may still run hooks that write to it.
    Journal journal;
};

// A node that writes its life-cycle hooks, draws and updates to a journal.
class RecordingNode : public ember::Node {
public:
    static RecordingNode* create(const std::string& name, Journal* journal) {
        auto* node = new RecordingNode();
        node->setName(name);
        node->_journal = journal;
        node->autorelease();
        return node;
    }

    void onEnter() override {
        note("enter");
        ember::Node::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        note("enterDone");
        ember::Node::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        note("exitStart");
        ember::Node::onExitTransitionDidStart();
    }
    void onExit() override {
        note("exit");
        ember::Node::onExit();
    }
    void cleanup() override {
        note("cleanup");
        ember::Node::cleanup();
    }
    void draw(ember::Renderer*, const ember::Mat4&, uint32_t) override { note("draw"); }
    void update(float delta) override {
        ++updates;
        ember::Node::update(delta);
    }
    void tick(float) { ++ticks; }

    int updates = 0;
    int ticks = 0;

private:
    void note(const char* what) { _journal->push_back(std::string(what) + ":" + getName()); }
    Journal* _journal = nullptr;
};

inline ember::Vec3 apply(const ember::Mat4& m, float x, float y, float z = 0.f) {
    ember::Vec3 out;
    m.transformVector(x, y, z, 1.f, &out);
    return out;
}

// What the body wrote to the log (stderr).
inline std::string captureLog(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

} // namespace scene_test
