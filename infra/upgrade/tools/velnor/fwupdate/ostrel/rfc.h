// The remote flash client: the host side of the card firmware's flash service
// (endpoint 12). Its requests (erase, write, verify, card information,
// versions, boot options, transceiver images) share what is here: the thread's
// channel to the card, the client's set-up, and the exchange.
//
// Every request of a thread goes to the card the thread's channel serves; the
// channel opens with the first request (fwupdate_ipc_open) and stays open
// until rfc_cleanup. All client state is per thread, so each card's worker
// talks to its own card without locks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_trace.h"
#include "sdk/include/sdk/sdk_ret.h"

constexpr size_t RFC_BDF_MAX = 32;
constexpr size_t RFC_OPER_DIR_MAX = 4095;

// Filled by the session set-up, read once by rfc_init.
struct rfc_init_params_s {
    char bdf[RFC_BDF_MAX + 1];
    char oper_dir[RFC_OPER_DIR_MAX + 1];
    uint32_t trace_level;
    fwupdate_trace_cb_t trace_cb;
    void* trace_cb_ctxt;
};

// The card's output directory ("<oper>/<bdf>/") and the test switch of the
// calling thread, both set by rfc_init.
extern thread_local std::string g_dev_oper_dir;
extern thread_local uint8_t g_rfc_test_env;

// Sets the thread's output directory and trace, and the test switch from
// RFC_TEST_ENV (low 8 bits; unset keeps the thread's earlier value). 0, or 255
// when the switch is 1 (simulated failure; the rest stays set). Opens nothing.
sdk::sdk_ret_t rfc_init(const rfc_init_params_s* params);

// Opens <g_dev_oper_dir><file_name> for writing, created or emptied, as an
// answer file of a request: no symlink followed, no FIFO, regular files only.
// Null after the level-1 trace "Failed to open file <path>".
FILE* rfc_output_file_open(const std::string& file_name);
