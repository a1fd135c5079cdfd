/*
 * Copies the render type on top of the base attributes and gives renderers typed access to their
 * technique.
 */
#include "ember/particles3d/runtime/PSRender.h"

#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

void PSRender::copyAttributesTo(PSRender* render) {
    Particle3DRender::copyAttributesTo(render);
    render->_renderType = _renderType;
}

PSParticleSystem3D* PSRender::getTechnique() const { return static_cast<PSParticleSystem3D*>(_particleSystem); }

} // namespace ember
