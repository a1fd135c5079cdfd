#pragma once

namespace ember {

// The engine's services (scheduler, event dispatcher, texture cache, renderer, GL view)
// are made and owned by the director, which sits above the layers that use them. Those
// layers ask each service's own accessor; when none has been made yet, the accessor runs
// the bootstrap that the director installed, so that the first use brings the engine up.
using EngineBootstrap = void (*)();

void setEngineBootstrap(EngineBootstrap bootstrap);
void runEngineBootstrap();

// Points per pixel of textures and frames. It stays 1.0: no operation of the program changes it.
constexpr float kContentScaleFactor = 1.0f;

} // namespace ember
