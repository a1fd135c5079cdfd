/*
 * Allocates a named transform constraint setup and frees it with its name and bone list, leaving
 * the bones themselves alone.
 */
#include "ember/editor-support/skeleton/TransformConstraintData.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
TransformConstraintData* TransformConstraintData::create(const char* name) {
    TransformConstraintData* data = SKEL_NEW(TransformConstraintData);
    data->name = SKEL_STRDUP(name);
    return data;
}

void TransformConstraintData::dispose(TransformConstraintData* data) {
    if (!data) return;
    SKEL_FREE(data->name);
    SKEL_FREE(data->bones);
    SKEL_FREE(data);
}

} // namespace skel
