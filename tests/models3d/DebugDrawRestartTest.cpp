// The 3D debug drawers kept past an engine's end: their buffers belong to a context that has
// gone, and a later draw or their destruction must not touch the next context's objects.
#include <gtest/gtest.h>

#include <memory>

#include "ember/director/Director.h"
#include "ember/models3d/NavMeshDebugDraw.h"
#include "ember/models3d/Physics3DDebugDrawer.h"
#include "ember/renderer/Renderer.h"
#include "support/GLHolderRestart.h"

using namespace ember;

namespace {

// Queues the drawer's command and runs it, so that it makes (or uses) its buffer.
template <typename Drawer>
void drawNow(Drawer& drawer) {
    Renderer* renderer = Director::getInstance()->getRenderer();
    drawer.draw(renderer);
    renderer->render();
}

template <typename Drawer>
GLHolderKind::Held drawn(std::shared_ptr<Drawer> drawer) {
    drawNow(*drawer);
    Drawer* used = drawer.get();
    return GLHolderKind::Held{drawer, [=] { drawNow(*used); }};
}

} // namespace

TEST(DebugDrawRestartTest, DrawersKeptPastTheirContextNeverTouchTheNextOnesObjects) {
    expectHoldersLetGoAcrossRestart({
        {"navigation mesh drawer",
         [] {
             auto drawer = std::make_shared<NavMeshDebugDraw>();
             drawer->begin(DU_DRAW_LINES);
             drawer->vertex(0.0f, 0.0f, 0.0f, 0xFFFFFFFFu);
             drawer->vertex(1.0f, 1.0f, 0.0f, 0xFFFFFFFFu);
             drawer->end();
             return drawn(drawer);
         }},
        {"physics drawer",
         [] {
             auto drawer = std::make_shared<Physics3DDebugDrawer>();
             drawer->drawLine(btVector3(0, 0, 0), btVector3(1, 1, 0), btVector3(1, 1, 1));
             return drawn(drawer);
         }},
    });
}
