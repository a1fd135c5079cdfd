/*
 * Allocates and frees the setup record of a path constraint; the record owns its name copy and its
 * bone list, not the bones listed.
 */
#include "ember/editor-support/skeleton/PathConstraintData.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
PathConstraintData* PathConstraintData::create(const char* name) {
    PathConstraintData* data = SKEL_NEW(PathConstraintData);
    data->name = SKEL_STRDUP(name);
    return data;
}

void PathConstraintData::dispose(PathConstraintData* data) {
    if (!data) return;
    SKEL_FREE(data->name);
    SKEL_FREE(data->bones);
    SKEL_FREE(data);
}

} // namespace skel
