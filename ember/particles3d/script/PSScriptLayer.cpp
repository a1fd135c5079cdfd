/*
 * Connects the runtime to the script layer through callbacks that the runtime holds. A static
 * initializer calls the install function, which stores the small wrappers defined here; each
 * wrapper forwards to a singleton that loads materials, compiles and translates a script, or
 * creates a component by type.
 */
#include "ember/particles3d/script/PSScriptLayer.h"

#include "ember/particles3d/runtime/PSObserver.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/script/PSMaterial.h"
#include "ember/particles3d/script/PSScriptCompiler.h"
#include "ember/particles3d/script/PSTranslateManager.h"

namespace ember {

namespace {

void loadMaterialFolder(const std::string& folder) {
    PSMaterialCache::getInstance()->loadMaterialsFromSearchPaths(folder);
}

// isNew is ignored: a cached script is translated again for each system passed in, from the same
// node list. False means the script gave no nodes; the outcome of the translation itself is not
// reported.
bool compileAndTranslate(PSParticleSystem3D* system, const std::string& fullPath) {
    bool isNew = false;
    const PSAbstractNodeList* nodes = PSScriptCompiler::getInstance()->compile(fullPath, isNew);
    if (!nodes) return false;
    PSTranslateManager::getInstance()->translateParticleSystem(system, nodes);
    return true;
}

PSAffector* makeAffector(const std::string& type) { return PSAffectorManager::getInstance()->createAffector(type); }
PSObserver* makeObserver(const std::string& type) { return PSObserverManager::getInstance()->createObserver(type); }
PSEventHandler* makeEventHandler(const std::string& type) {
    return PSEventHandlerManager::getInstance()->createEventHandler(type);
}

// The comma operator discards the call's void result and gives the constant its value.
const bool installed = (psInstallScriptLayer(), true);

} // namespace

void psInstallScriptLayer() {
    (void)installed;
    PSParticleSystem3D::scriptLoader().loadMaterialsFromSearchPaths = &loadMaterialFolder;
    PSParticleSystem3D::scriptLoader().compileAndTranslate = &compileAndTranslate;
    PSParticleSystem3D::componentMakers().affector = &makeAffector;
    PSParticleSystem3D::componentMakers().observer = &makeObserver;
    PSObserver::eventHandlerMaker() = &makeEventHandler;
}

} // namespace ember
