#pragma once

#include <string>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/Types.h"
#include "ember/core/math/Vec4.h"

namespace ember {

// One material of a material script: what a technique and its renderer take from it.
class PSMaterial : public Ref {
public:
    static PSMaterial* create();

    std::string fileName;
    std::string name;
    bool lightingEnabled = true;
    Vec4 ambientColor{1.0f, 1.0f, 1.0f, 1.0f};
    Vec4 diffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
    Vec4 specularColor{0.0f, 0.0f, 0.0f, 0.0f};
    Vec4 emissiveColor{0.0f, 0.0f, 0.0f, 0.0f};
    float shininess = 0.0f;
    BlendFunc blendFunc;
    bool depthTest = true;
    bool depthWrite = true;
    std::string textureFile;
    uint32_t wrapMode;

protected:
    PSMaterial();
};

// Every material loaded so far, by name; the first of a name stays.
class PSMaterialCache {
public:
    static PSMaterialCache* getInstance();
    ~PSMaterialCache();

    PSMaterial* getMaterial(const std::string& name) const;
    void addMaterial(PSMaterial* material);
    bool loadMaterials(const std::string& filePath);
    bool loadMaterialsFromSearchPaths(const std::string& folder);

private:
    PSMaterialCache() = default;
    std::vector<PSMaterial*> _materials;
};

} // namespace ember
