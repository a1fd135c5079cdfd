/*
 * Splits the descriptors left after a reserve in two halves, one for the relays and one divided
 * among the HTTP servers, reading the limit afresh at each call.
 */
#include "DescriptorShares.h"

#include <sys/resource.h>

#include <algorithm>

namespace skirmora {

namespace {

// For the databases, their logs, the listeners and the standard streams.
constexpr size_t kReserved = 64;
constexpr size_t kMostShare = 1u << 20;

} // namespace

void DescriptorShares::raiseLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
}

size_t DescriptorShares::usable() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 2 * kMostShare;
    // The floor of 2 also keeps the unsigned subtraction from wrapping.
    return limit.rlim_cur > kReserved + 2 ? static_cast<size_t>(limit.rlim_cur) - kReserved : 2;
}

unsigned DescriptorShares::relays() const { return static_cast<unsigned>(std::min(usable() / 2, kMostShare)); }

// With a limit of 1024, 960 are usable: 480 for the relays and, with two servers, 240 each.
unsigned DescriptorShares::http() const {
    const size_t all = usable();
    return static_cast<unsigned>(std::max<size_t>(std::min((all - all / 2) / _httpServers, kMostShare), 1));
}

} // namespace skirmora
