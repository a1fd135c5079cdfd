/*
 * Holds IK setup values, starting at full mix and bend direction 1; dispose frees the name and the
 * bone list but not the bones listed.
 */
#include "ember/editor-support/skeleton/IkConstraintData.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
IkConstraintData* IkConstraintData::create(const char* name) {
    IkConstraintData* data = SKEL_NEW(IkConstraintData);
    data->name = SKEL_STRDUP(name);
    data->bendDirection = 1;
    data->mix = 1;
    return data;
}

void IkConstraintData::dispose(IkConstraintData* data) {
    if (!data) return;
    SKEL_FREE(data->name);
    SKEL_FREE(data->bones);
    SKEL_FREE(data);
}

} // namespace skel
