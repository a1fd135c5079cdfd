/*
 * Creates materials and keeps them in a cache that is filled by compiling and translating material
 * scripts, either one file or a folder tree. The cache holds a reference to each material it
 * stores, and the first material of a name wins.
 */
#include "ember/particles3d/script/PSMaterial.h"

#include <GLES2/gl2.h>
#include <ftw.h>

#include <new>

#include "ember/particles3d/script/PSScriptCompiler.h"
#include "ember/particles3d/script/PSTranslateManager.h"
#include "ember/platform/FileUtils.h"

namespace ember {

PSMaterial::PSMaterial() : blendFunc{GL_ONE, GL_ZERO}, wrapMode(GL_CLAMP_TO_EDGE) {}

// The material is autoreleased, so a caller that wants to keep it must retain it. Returns null if
// the allocation fails.
PSMaterial* PSMaterial::create() {
    PSMaterial* material = new (std::nothrow) PSMaterial();
    if (material) material->autorelease();
    return material;
}

PSMaterialCache* PSMaterialCache::getInstance() {
    static PSMaterialCache instance;
    return &instance;
}

PSMaterialCache::~PSMaterialCache() {
    for (PSMaterial* material : _materials) material->release();
}

PSMaterial* PSMaterialCache::getMaterial(const std::string& name) const {
    for (PSMaterial* material : _materials) {
        if (material->name == name) return material;
    }
    return nullptr;
}

// The name must be set beforehand, because it decides whether the material counts as a duplicate.
// The retain here is balanced by the release in the destructor.
void PSMaterialCache::addMaterial(PSMaterial* material) {
    if (!material || getMaterial(material->name)) return;
    material->retain();
    _materials.push_back(material);
}

bool PSMaterialCache::loadMaterials(const std::string& filePath) {
    bool isNew = true;
    const PSAbstractNodeList* nodes = PSScriptCompiler::getInstance()->compile(filePath, isNew);
    if (!nodes || nodes->empty()) return false;
    // Nodes that compile does not report as new are not translated again, yet the load still
    // counts as successful.
    if (isNew) PSTranslateManager::getInstance()->translateMaterialSystem(this, nodes);
    return true;
}

namespace {

// nftw passes no user data to its callback, so the cache being filled is handed over here for the
// duration of the walk.
PSMaterialCache* walkingCache = nullptr;

int visitMaterialFile(const char* path, const struct stat*, int kind, struct FTW*) {
    if (kind == FTW_F && FileUtils::getInstance()->getFileExtension(path) == ".material")
        walkingCache->loadMaterials(path);
    // Zero tells nftw to go on, so a script that fails to load does not end the walk.
    return 0;
}

} // namespace

bool PSMaterialCache::loadMaterialsFromSearchPaths(const std::string& folder) {
    walkingCache = this;
    nftw(folder.c_str(), visitMaterialFile, 500, FTW_PHYS);
    walkingCache = nullptr;
    return false;
}

} // namespace ember
