// The telnet back-end, chosen by PAL_TELNET_PORT with PAL_TELNET_IPADDR. The
// console session is not in this build yet: set-up refuses.
#include "sdk/lib/pal/pal_internal.h"

namespace sdk::lib {

pal_ret_t pal_init_telnet_internal(platform_type_t type, dp_mem_layout_s*) {
    if (type != 3 && type != sdk::platform::PLATFORM_TYPE_X86_64) return PAL_RET_NOK;
    PAL_TRACE(SDK_TRACE_ERR, "Telnet register access is not available in this build");
    return PAL_RET_NOK;
}

pal_ret_t pal_teardown_telnet_internal(platform_type_t) { return PAL_RET_OK; }

}  // namespace sdk::lib
