/*
 * Destroys the script engine manager first and the autorelease pool manager second when the
 * application object goes away.
 */
#include "ember/platform/ApplicationProtocol.h"

#include "ember/core/AutoreleasePool.h"
#include "ember/core/ScriptEngineManager.h"

namespace ember {

ApplicationProtocol::~ApplicationProtocol() {
    ScriptEngineManager::destroyInstance();
    PoolManager::destroyInstance();
}

} // namespace ember
