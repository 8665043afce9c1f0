/*
 * Holds the process-wide API state, its one-time start-up, and two translations of status codes.
 * jvx_init creates the operational and configuration directories, stores them through base/dirs.h,
 * copies the IPC-error setting to the card-message layer, and only then marks the state
 * initialized. jvx_oper_dir and jvx_conf_dir read back what base/dirs.h holds. jvx_status_to_str
 * gives the text of an API status, and sdk_ret_to_jvx_status maps SDK return codes to API
 * statuses.
 */
#include "api/jvx_state.h"

#include <cstdio>

#include "base/dirs.h"
#include "base/root_dir.h"
#include "base/sys_util.h"
#include "nic_ipc/card_channel.h"

jvx_state_s g_jvx_state;
// Starts at 0 in every new thread; jvx_init refuses to run when the calling thread has it at 1.
thread_local uint8_t g_jvx_test_env = 0;

jvx_status_e jvx_init(const jvx_init_params_s* params) {
    if (g_jvx_state.initialized) {
        // Already initialized: the new parameters are ignored, directories included, and the call
        // still reports success.
        return JVX_STATUS_OK;
    }
    if (g_jvx_test_env == 1) {
        return JVX_STATUS_INVALID_INPUT;
    }
    std::string err;
    // An existing directory passes; the operational directory stays when the
    // configuration directory then fails. The operational directory (in
    // world-writable /tmp by default) is refused, before any card is asked,
    // when it is a link or not root's alone: everything made in it could
    // otherwise land wherever another user points it.
    if (!root_dir_open(params->oper_dir, "", ROOT_DIR_MAKE, &err) || dir_create(params->conf_dir, &err) != 0) {
        // The creating call's error text goes to stderr and the status is GENERIC_ERR; no
        // directory name has been stored yet.
        fputs(err.c_str(), stderr);
        return JVX_STATUS_GENERIC_ERR;
    }
    dirs_oper_set(params->oper_dir);
    dirs_conf_set(params->conf_dir);
    g_ignore_ipc_err = params->ignore_ipc_err;
    // Set last, after the directories and the IPC setting are stored, so a failed call leaves it
    // false and a later call starts over.
    g_jvx_state.initialized = true;
    return JVX_STATUS_OK;
}

const std::string& jvx_oper_dir() { return dirs_oper(); }

const std::string& jvx_conf_dir() { return dirs_conf(); }

const char* jvx_status_to_str(jvx_status_e status) {
    // Statuses without a case here, such as JVX_STATUS_NOOP or the host-side PCIe ones, read
    // "Unknown error".
    switch (status) {
        case JVX_STATUS_OK: return "OK";
        case JVX_STATUS_CARD_NOT_DETECTED: return "Korvex VELNOR card(s) not detected";
        case JVX_STATUS_RSC_DEV_NOT_FOUND: return "Korvex VELNOR card's resource device not found";
        case JVX_STATUS_GRELL_DEV_NOT_FOUND: return "GRELL IPC device not found";
        case JVX_STATUS_FWCTL_DEV_NOT_FOUND: return "FWCTL IPC device not found";
        case JVX_STATUS_IPC_CONN_ERR: return "Korvex VELNOR card IPC connection error";
        case JVX_STATUS_IPC_OP_ERR: return "Korvex VELNOR card IPC operation error";
        case JVX_STATUS_NOT_SUPPORTED: return "Operation not supported";
        case JVX_STATUS_NOT_FOUND: return "Entry/Object not found";
        case JVX_STATUS_TIMEOUT: return "Operation timed out";
        case JVX_STATUS_INVALID_OP: return "Invalid operation";
        case JVX_STATUS_INVALID_INPUT: return "Invalid input";
        case JVX_STATUS_IO_ERR: return "I/O error";
        case JVX_STATUS_OUT_OF_RESOURCE: return "Out-of-resource error";
        case JVX_STATUS_VERSION_MISMATCH: return "firmware/software version mismatch";
        case JVX_STATUS_SIZE_MISMATCH: return "Message size mismatch";
        case JVX_STATUS_PCIE_DEV_NOT_FOUND: return "PCIe device not found";
        case JVX_STATUS_PCIE_HOST_PORT_ERR: return "PCIe host port get error";
        case JVX_STATUS_PCIE_CAP_GET_ERR: return "PCIe capability get error";
        case JVX_STATUS_PCIE_CAP_SET_ERR: return "PCIe capability set error";
        case JVX_STATUS_PCIE_REMOVE_ERR: return "PCIe device remove error";
        case JVX_STATUS_PCIE_RESCAN_ERR: return "PCIe rescan error";
        case JVX_STATUS_OUT_OF_BOUND: return "Out-of-bound error";
        case JVX_STATUS_INIT_ERR: return "Intialization error";
        case JVX_STATUS_GENERIC_ERR: return "Generic error";
        default: return "Unknown error";
    }
}

jvx_status_e sdk_ret_to_jvx_status(sdk::sdk_ret_t ret) {
    // Every SDK code without a case here becomes JVX_STATUS_GENERIC_ERR.
    switch (ret) {
        case sdk::SDK_RET_OK: return JVX_STATUS_OK;
        case sdk::SDK_RET_INVALID_ARG: return JVX_STATUS_INVALID_INPUT;
        case sdk::SDK_RET_INVALID_OP: return JVX_STATUS_INVALID_OP;
        case sdk::SDK_RET_ENTRY_NOT_FOUND: return JVX_STATUS_NOT_FOUND;
        case sdk::SDK_RET_OOM: return JVX_STATUS_OUT_OF_RESOURCE;
        case sdk::SDK_RET_OOB: return JVX_STATUS_OUT_OF_BOUND;
        case sdk::SDK_RET_NOOP: return JVX_STATUS_NOOP;
        case sdk::SDK_RET_TIMEOUT: return JVX_STATUS_TIMEOUT;
        case sdk::SDK_RET_NOT_SUPPORTED: return JVX_STATUS_NOT_SUPPORTED;
        case sdk::SDK_RET_INIT_ERR: return JVX_STATUS_INIT_ERR;
        case sdk::SDK_RET_READ_SIZE_ERR: return JVX_STATUS_SIZE_MISMATCH;
        case sdk::SDK_RET_IPC_CONN_ERR: return JVX_STATUS_IPC_CONN_ERR;
        case sdk::SDK_RET_IPC_OP_ERR: return JVX_STATUS_IPC_OP_ERR;
        default: return JVX_STATUS_GENERIC_ERR;
    }
}
