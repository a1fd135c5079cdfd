#include "ember/renderer/GLContextGeneration.h"

namespace ember {

// Starts above the unmarked value, so a holder that never made names is never current.
uint32_t GLContextGeneration::s_current = 1;

void GLContextGeneration::advance() { ++s_current; }

} // namespace ember
