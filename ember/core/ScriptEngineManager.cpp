/*
 * Passes node and action events to the one script engine that may be attached, through a manager
 * that is created on first use and owns that engine. Each send looks the engine up, wraps the
 * object and the address of a local value in an event, and hands back the engine's answer. With no
 * engine attached, the senders report the event as not handled.
 */
#include "ember/core/ScriptEngineManager.h"

#include <new>

namespace ember {

namespace {

ScriptEngineManager* s_sharedManager = nullptr;

// Widgets send their enter and exit whether or not an engine is attached; the game
// attaches none, so without one nothing is sent and the caller goes on.
ScriptEngine* attachedEngine() {
    ScriptEngineManager* manager = ScriptEngineManager::getInstance();
    return manager ? manager->getScriptEngine() : nullptr;
}

// The event carries the address of this call's own action parameter, so its data is valid only
// until sendEvent returns.
int sendNode(ScriptEngine* engine, Node* node, int action) {
    BasicScriptData data(node, &action);
    ScriptEvent event(kNodeEvent, &data);
    return engine->sendEvent(&event);
}

} // namespace

ScriptEngineManager* ScriptEngineManager::getInstance() {
    if (!s_sharedManager) s_sharedManager = new (std::nothrow) ScriptEngineManager();
    return s_sharedManager;
}

void ScriptEngineManager::destroyInstance() {
    delete s_sharedManager;
    s_sharedManager = nullptr;
}

ScriptEngineManager::~ScriptEngineManager() { removeScriptEngine(); }

void ScriptEngineManager::setScriptEngine(ScriptEngine* engine) {
    // Setting the same engine again must stop here, or removeScriptEngine would delete the engine
    // about to be stored.
    if (_scriptEngine == engine) return;
    removeScriptEngine();
    _scriptEngine = engine;
}

void ScriptEngineManager::removeScriptEngine() {
    delete _scriptEngine;
    _scriptEngine = nullptr;
}

bool ScriptEngineManager::sendNodeEvent(Node* node, int action) {
    ScriptEngine* engine = attachedEngine();
    if (!engine) return false;
    // The called-from-script mark holds back one event: it is cleared here so that the next one
    // can go out.
    if (engine->isCalledFromScript()) {
        engine->setCalledFromScript(false);
        return false;
    }
    return sendNode(engine, node, action) != 0;
}

// Unlike sendNodeEvent, this leaves the mark set, so a following sendNodeEvent still finds it.
bool ScriptEngineManager::sendNodeEventFromSubclass(Node* node, int action) {
    ScriptEngine* engine = attachedEngine();
    if (!engine || engine->isCalledFromScript()) return false;
    return sendNode(engine, node, action) != 0;
}

int ScriptEngineManager::sendNodeEventAlways(Node* node, int action) {
    ScriptEngine* engine = attachedEngine();
    return engine ? sendNode(engine, node, action) : 0;
}

bool ScriptEngineManager::sendActionEvent(Action* action, int eventType, void* param) {
    ScriptEngine* engine = attachedEngine();
    if (!engine) return false;
    ActionObjectScriptData data(action, &eventType, param);
    ScriptEvent event(kActionEvent, &data);
    return engine->sendEvent(&event) != 0;
}

} // namespace ember
