#pragma once

#include "ember/core/Types.h"
#include "ember/core/math/Vec2.h"

namespace ember {

// Immediate drawing with one shared colour program, for debug overlays that
// draw while a custom command runs. Main thread only.

// Fetches and retains the shared program on first use; nothing afterwards.
void initDrawPrimitives();
// Draws count points at once as a line loop (closed) or a line strip, in the
// current colour, with the director's current model-view matrix.
void drawPoly(const Vec2* points, unsigned int count, bool closed);
// Releases the shared program; the next draw fetches it again.
void freeDrawPrimitives();

// The colour of the following draws (white until set).
void setDrawColor4F(float r, float g, float b, float a);
Color4F getDrawColor4F();

} // namespace ember
