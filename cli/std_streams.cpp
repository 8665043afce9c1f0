#include "cli/std_streams.h"

#include "cli/cobalt.h"

namespace Cobalt::detail {

void std_streams_ready() {
    // The library counts these objects: the first sets the streams up, and
    // its end (at exit) flushes them.
    static const std::ios_base::Init init;
}

std::ostream& std_err() {
    std_streams_ready();
    return std::cerr;
}

std::ostream& Command::Out() {
    std_streams_ready();
    return *out_;
}

}  // namespace Cobalt::detail
