/*
 * Returns a string literal, so callers must neither free nor change it.
 */
#include "ember/core/EngineVersion.h"

namespace ember {

const char* getEngineVersion() { return "ember-x 4.20"; }

} // namespace ember
