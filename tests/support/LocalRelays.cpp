#include "support/LocalRelays.h"

#include "support/TestPaths.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace testing_support {

LocalRelays::LocalRelays(const std::vector<std::string>& extraArguments, int descriptorLimit) {
    static int count = 0;
    _portFile = makeTempDir("relays-" + std::to_string(++count)) + "/relay-ports";
    std::vector<std::string> arguments = {"--pvp-port", "0", "--chat-port", "0", "--relay-port-file", _portFile};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    _server = std::make_unique<LocalServer>(arguments, descriptorLimit);
    if (!_server->isRunning()) return;
    // The relays' port file is written before the HTTP one the server waited for.
    for (int i = 0; i < 500 && !_pvpPort; ++i) {
        std::ifstream in(_portFile);
        if (!(in >> _pvpPort >> _chatPort)) {
            _pvpPort = _chatPort = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

} // namespace testing_support
