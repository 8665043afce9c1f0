// The JTAG back-end, chosen by PAL_J2C_PORT. Its register access through the
// JTAG library is not in this build yet: set-up refuses, so a program that
// asks for it gets a failed set-up rather than a table without register access.
#include "sdk/lib/pal/pal_internal.h"

namespace sdk::lib {

pal_ret_t pal_init_j2c_internal(platform_type_t type, dp_mem_layout_s*) {
    if (type != sdk::platform::PLATFORM_TYPE_JTAG) return PAL_RET_NOK;
    PAL_TRACE(SDK_TRACE_ERR, "JTAG register access is not available in this build");
    return PAL_RET_NOK;
}

pal_ret_t pal_teardown_j2c_internal(platform_type_t) { return PAL_RET_OK; }

}  // namespace sdk::lib
