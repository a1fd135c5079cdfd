/*
 * Supplies the default table check, used by readers that do not override it, by verifying against
 * the single-node option type.
 */
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

#include "ember/editor-support/layout-loader/schema/NodeOptions_generated.h"

namespace studio {

bool NodeReaderProtocol::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybSingleNodeOptions*>(options));
}

} // namespace studio
