#include "ember/core/EngineBootstrap.h"

namespace ember {

namespace {
EngineBootstrap s_bootstrap = nullptr;
bool s_running = false;
} // namespace

void setEngineBootstrap(EngineBootstrap bootstrap) { s_bootstrap = bootstrap; }

void runEngineBootstrap() {
    // A service asked for while the engine is being made is simply not there yet.
    if (!s_bootstrap || s_running) return;
    s_running = true;
    s_bootstrap();
    s_running = false;
}

} // namespace ember
