/*
 * Holds the storage for the GL call counts, starting at zero.
 */
#include "ember/renderer/GLCallCounter.h"

namespace ember {

uint64_t GLCallCounter::s_counts[GLCallCounter::CALL_COUNT] = {};

} // namespace ember
