#pragma once

namespace ember {

// The engine's name and version, as the configuration and the console report it.
const char* getEngineVersion();

} // namespace ember
