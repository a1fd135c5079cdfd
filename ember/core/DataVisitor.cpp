/*
 * Sends strings on to visitObject unless a visitor overrides this overload.
 */
#include "ember/core/DataVisitor.h"

#include "ember/core/EMString.h"

namespace ember {

void DataVisitor::visit(const __String* value) { visitObject(value); }

} // namespace ember
