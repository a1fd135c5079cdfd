/*
 * The constructor and destructor are empty; the members initialise and free themselves.
 */
#include "ember/text-tilemap-particles/TMXObjectGroup.h"

namespace ember {

TMXObjectGroup::TMXObjectGroup() {}

TMXObjectGroup::~TMXObjectGroup() {}

} // namespace ember
