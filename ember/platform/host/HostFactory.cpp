/*
 * Chooses the backend, settling AUTOMATIC first; a WINDOW asked for outright is built without
 * looking for a display.
 */
#include "ember/platform/host/HostFactory.h"

#include <cstdlib>

#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/host/sdl/SdlHost.h"

namespace ember {
namespace host {

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset, so DISPLAY="" alone still means headless.
    return (x11 && *x11) || (wayland && *wayland);
}

std::unique_ptr<Host> createHost(HostKind kind)
{
    if (kind == HostKind::AUTOMATIC) kind = hasDisplay() ? HostKind::WINDOW : HostKind::HEADLESS;
    if (kind == HostKind::WINDOW) return std::make_unique<SdlHost>();
    return std::make_unique<HeadlessHost>();
}

} // namespace host
} // namespace ember
