#pragma once

#include <rapidjson/fwd.h>

namespace studio {

class BinaryLayoutLoader;
class BinaryLayoutNode;

// What a component of a legacy scene file is read from (Component::serialize): its JSON
// object, or its child nodes in a legacy binary file with the loader that owns them.
struct LegacySceneData {
    const rapidjson::Value* json = nullptr;
    // The first of the component's child nodes; the others follow it.
    BinaryLayoutNode* nodes = nullptr;
    // How many child nodes there are: positions past it read as absent.
    int nodeCount = 0;
    BinaryLayoutLoader* loader = nullptr;
};

} // namespace studio
