// Outcome of every API operation, its text, and the translation of the status
// word a card puts in its replies.
#pragma once

#include <cstdint>

#include "sdk/include/sdk/sdk_ret.h"

enum jvx_status_e : uint32_t {
    JVX_STATUS_OK = 0,
    JVX_STATUS_CARD_NOT_DETECTED = 1,
    JVX_STATUS_RSC_DEV_NOT_FOUND = 2,
    JVX_STATUS_GRELL_DEV_NOT_FOUND = 3,
    JVX_STATUS_FWCTL_DEV_NOT_FOUND = 4,
    JVX_STATUS_IPC_CONN_ERR = 5,
    JVX_STATUS_IPC_OP_ERR = 6,
    JVX_STATUS_NOT_SUPPORTED = 7,
    JVX_STATUS_NOT_FOUND = 8,
    JVX_STATUS_TIMEOUT = 9,
    JVX_STATUS_INVALID_OP = 10,
    JVX_STATUS_INVALID_INPUT = 11,
    JVX_STATUS_IO_ERR = 12,
    JVX_STATUS_OUT_OF_RESOURCE = 13,
    JVX_STATUS_VERSION_MISMATCH = 14,
    JVX_STATUS_SIZE_MISMATCH = 15,
    JVX_STATUS_PCIE_DEV_NOT_FOUND = 16,
    JVX_STATUS_PCIE_HOST_PORT_ERR = 17,
    JVX_STATUS_PCIE_CAP_GET_ERR = 18,
    JVX_STATUS_PCIE_CAP_SET_ERR = 19,
    JVX_STATUS_PCIE_REMOVE_ERR = 20,
    JVX_STATUS_PCIE_RESCAN_ERR = 21,
    // 22, 23 (capability probes) and 27, 28 (functions back badly after a
    // reset) come from the host-side PCIe operations and have no text.
    JVX_STATUS_PCIE_AER_ABSENT = 22,
    JVX_STATUS_PCIE_DPC_ABSENT = 23,
    JVX_STATUS_NOOP = 24,
    JVX_STATUS_OUT_OF_BOUND = 25,
    JVX_STATUS_INIT_ERR = 26,
    JVX_STATUS_PCIE_BAR_ERR = 27,
    JVX_STATUS_PCIE_FUNC_ERR = 28,
    JVX_STATUS_GENERIC_ERR = 255,
};

const char* jvx_status_to_str(jvx_status_e status);

jvx_status_e sdk_ret_to_jvx_status(sdk::sdk_ret_t ret);
