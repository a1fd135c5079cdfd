// Arbitrary received PvP texts: every part the parser accepts is written back and read
// again to the same record, and the manager takes any text without harm.
#include "game/server/MultiplayManager.h"
#include "game/server/MultiplayMessage.h"
#include "FuzzEngine.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
bool sameRecord(const MultiplayMessage& a, const MultiplayMessage& b) {
    return a.code == b.code && a.subject == b.subject && a.value0 == b.value0 && a.value1 == b.value1 &&
           a.value2 == b.value2 && a.value3 == b.value3 && a.value4 == b.value4 && a.frameStamp == b.frameStamp;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        MultiplayMessage parsed;
        if (!MultiplayMessage::parse(part, parsed)) continue;
        // The kinds this client writes, with a subject that holds no separator, read back the same.
        if (std::string("94mjbd68vt").find(parsed.code) == std::string::npos ||
            parsed.subject.find_first_of("_/") != std::string::npos)
            continue;
        MultiplayMessage again;
        if (!MultiplayMessage::parse(parsed.toBatchText(), again) || !sameRecord(parsed, again)) abort();
    }
    fuzz_support::startEngine();
    auto* manager = MultiplayManager::getInstance();
    manager->onMessage(text);
    std::lock_guard<std::mutex> lock(manager->incomingLock);
    manager->incoming.clear();
    manager->outgoing.clear();
    manager->roomPayloads.clear();
    return 0;
}
