// The status word that leads most card replies and that the firmware update
// engine returns. Any 32-bit value can arrive from a card; the names are the
// ones host code acts on.
#pragma once

#include <cstdint>

namespace sdk {

enum sdk_ret_t : uint32_t {
    SDK_RET_OK = 0,
    SDK_RET_INVALID_ARG = 2,
    SDK_RET_INVALID_OP = 3,
    SDK_RET_ENTRY_NOT_FOUND = 4,
    SDK_RET_HW_PROGRAM_ERR = 5,  // the card refused to erase a flash sector
    SDK_RET_OOM = 6,
    SDK_RET_OOB = 8,
    SDK_RET_NOOP = 11,  // nothing to do: counts as success for card replies
    SDK_RET_TIMEOUT = 39,
    SDK_RET_NOT_SUPPORTED = 44,
    SDK_RET_FILE_OPEN_ERR = 51,  // a host file could not be opened
    SDK_RET_INIT_ERR = 54,
    SDK_RET_READ_SIZE_ERR = 56,
    SDK_RET_IPC_CONN_ERR = 62,
    SDK_RET_IPC_OP_ERR = 63,
    SDK_RET_ERR = 255,  // unspecified failure
    // The firmware update engine's answer to a flash partition or option it
    // does not know.
    SDK_RET_INVALID = 0xFFFFFFFFu,
};

}  // namespace sdk
