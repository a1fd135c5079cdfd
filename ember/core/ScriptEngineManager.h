#pragma once

namespace ember {

class Node;
class Action;

enum ScriptEventType {
    kNodeEvent = 0,
    kActionEvent = 12,
    kCommonEvent = 14,
};

// The node actions a subclass reports through sendNodeEventFromSubclass.
enum ScriptNodeAction { kScriptOnEnter = 0, kScriptOnExit = 1 };

struct BasicScriptData {
    void* nativeObject;
    void* value;
    BasicScriptData(void* object, void* data = nullptr) : nativeObject(object), value(data) {}
};

struct ActionObjectScriptData {
    void* nativeObject;
    int* eventType;
    void* param;
    ActionObjectScriptData(void* object, int* type, void* parameter)
        : nativeObject(object), eventType(type), param(parameter) {}
};

struct ScriptEvent {
    ScriptEventType type;
    void* data;
    ScriptEvent(ScriptEventType eventType, void* eventData) : type(eventType), data(eventData) {}
};

// An attachable script engine; none is attached in this program.
class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    // Non-zero when the script handled the event.
    virtual int sendEvent(ScriptEvent* event) = 0;
    virtual void setCalledFromScript(bool calledFromScript) = 0;
    virtual bool isCalledFromScript() const = 0;
};

class ScriptEngineManager {
public:
    static ScriptEngineManager* getInstance();
    static void destroyInstance();

    ~ScriptEngineManager();

    ScriptEngine* getScriptEngine() const { return _scriptEngine; }
    // Takes ownership; a previous engine is deleted.
    void setScriptEngine(ScriptEngine* engine);
    void removeScriptEngine();

    // These need an attached engine.
    static bool sendNodeEvent(Node* node, int action);
    static bool sendNodeEventFromSubclass(Node* node, int action);
    static int sendNodeEventAlways(Node* node, int action);
    static bool sendActionEvent(Action* action, int eventType, void* param);

private:
    ScriptEngineManager() = default;

    ScriptEngine* _scriptEngine = nullptr;
};

} // namespace ember
