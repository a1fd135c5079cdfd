#pragma once

#include <memory>

#include "ember/platform/host/Host.h"

namespace ember {
namespace host {

enum class HostKind { AUTOMATIC, HEADLESS, WINDOW };

// AUTOMATIC opens a window when a display is there ($DISPLAY or $WAYLAND_DISPLAY), else runs headless.
std::unique_ptr<Host> createHost(HostKind kind);
bool hasDisplay();

} // namespace host
} // namespace ember
