/*
 * Checks which events the script engine manager hands to its engine and what they carry. The
 * manager is a shared instance that owns the engine given to it, and the recording engine unpacks
 * each event into a plain record. While the engine reports that it was called from script, node
 * events are held back: the plain send also clears that flag, the subclass send leaves it set, and
 * the "always" send goes through regardless.
 */
#include "ember/core/ScriptEngineManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ember;

struct Sent {
    ScriptEventType type;
    void* object;
    int code;
    void* param;
};

class RecordingEngine : public ScriptEngine {
public:
    RecordingEngine(std::vector<Sent>* log, bool* destroyed, int result)
        : _log(log), _destroyed(destroyed), _result(result) {}
    // The flag lives in the fixture, so it can be read after the engine is gone.
    ~RecordingEngine() override { *_destroyed = true; }
    int sendEvent(ScriptEvent* event) override {
        // The type decides which struct data points to, so it must be checked before the cast.
        if (event->type == kNodeEvent) {
            auto* data = static_cast<BasicScriptData*>(event->data);
            _log->push_back({event->type, data->nativeObject, *static_cast<int*>(data->value), nullptr});
        } else {
            auto* data = static_cast<ActionObjectScriptData*>(event->data);
            _log->push_back({event->type, data->nativeObject, *data->eventType, data->param});
        }
        return _result;
    }
    void setCalledFromScript(bool called) override { calledFromScript = called; }
    bool isCalledFromScript() const override { return calledFromScript; }
    bool calledFromScript = false;

private:
    std::vector<Sent>* _log;
    bool* _destroyed;
    int _result;
};

class ScriptEngineManagerTest : public testing::Test {
protected:
    void SetUp() override {
        engine = new RecordingEngine(&sent, &destroyed, 7);
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
    }
    // Deletes the engine as well, so tests must not.
    void TearDown() override { ScriptEngineManager::destroyInstance(); }

    std::vector<Sent> sent;
    bool destroyed = false;
    RecordingEngine* engine = nullptr;
    // Only an address to compare; it must never be dereferenced.
    Node* node = reinterpret_cast<Node*>(0x10);
};

TEST_F(ScriptEngineManagerTest, NodeEventsHonourCalledFromScript) {
    EXPECT_TRUE(ScriptEngineManager::sendNodeEvent(node, 3));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, kNodeEvent);
    EXPECT_EQ(sent[0].object, node);
    EXPECT_EQ(sent[0].code, 3);

    engine->calledFromScript = true;
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventFromSubclass(node, 4));
    EXPECT_TRUE(engine->calledFromScript); // left for the subclass's own send
    EXPECT_FALSE(ScriptEngineManager::sendNodeEvent(node, 5));
    EXPECT_FALSE(engine->calledFromScript);
    EXPECT_EQ(sent.size(), 1u);

    engine->calledFromScript = true;
    // Returns the engine's own result, 7, where the other sends turn it into true.
    EXPECT_EQ(ScriptEngineManager::sendNodeEventAlways(node, 6), 7);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ScriptEngineManagerTest, ActionEventCarriesTypeAndParameter) {
    int param = 0;
    Action* action = reinterpret_cast<Action*>(0x20);
    EXPECT_TRUE(ScriptEngineManager::sendActionEvent(action, 2, &param));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, kActionEvent);
    EXPECT_EQ(sent[0].object, action);
    EXPECT_EQ(sent[0].code, 2);
    EXPECT_EQ(sent[0].param, &param);
}

TEST_F(ScriptEngineManagerTest, DestroyDeletesTheEngine) {
    ScriptEngineManager::destroyInstance();
    EXPECT_TRUE(destroyed);
    // getInstance makes a fresh manager without an engine, which TearDown then destroys.
    EXPECT_EQ(ScriptEngineManager::getInstance()->getScriptEngine(), nullptr);
}

} // namespace
