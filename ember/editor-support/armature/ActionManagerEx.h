#pragma once

#include <string>
#include <unordered_map>

#include <rapidjson/fwd.h>

#include "ember/core/Ref.h"
#include "ember/core/Vector.h"
#include "ember/editor-support/armature/ActionObject.h"

namespace studio {

class BinaryLayoutLoader;
class BinaryLayoutNode;

// The legacy animations of the layouts read so far, per layout file.
class ActionManagerEx : public ember::Ref {
public:
    static ActionManagerEx* getInstance();
    static void destroyInstance();
    ~ActionManagerEx() override = default;

    void loadActionsFromJson(const std::string& fileName, const rapidjson::Value& animation, ember::Ref* root,
                             int editorVersion);
    void loadActionsFromBinary(const std::string& fileName, ember::Ref* root, BinaryLayoutLoader* loader,
                               BinaryLayoutNode* animation);
    int getEditorVersion() const { return _editorVersion; }
    // The list read from the file (by the part of its name after the last "/"), or null.
    const ember::RefVector<ActionObject*>* getActionList(const std::string& fileName) const;
    ActionObject* getActionByName(const std::string& fileName, const std::string& name) const;

private:
    static ActionManagerEx* s_manager;
    ActionManagerEx() = default;

    std::unordered_map<std::string, ember::RefVector<ActionObject*>> _lists;
    int _editorVersion = 0;
};

} // namespace studio
