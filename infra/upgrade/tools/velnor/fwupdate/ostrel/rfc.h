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

#include "cardmsg/jvx_flash_msg.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_trace.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc_records.h"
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

// Makes sure the thread's channel serves the card bdf names: 0 when it is
// open (already, or now), 255 after the level-1 trace "device open failed,
// ret <n>". "00.0.0" stands for $HYVO_BDF (the first card when unset). A
// channel open to another card is closed first, so a request never reaches
// a card other than the one it names.
sdk::sdk_ret_t fwupdate_ipc_open(const char* bdf);

// Closes the thread's channel if it is open; 0.
sdk::sdk_ret_t rfc_cleanup();

// One exchange of a request operation with the card bdf names, on the
// thread's channel (opened here). buf holds the request on entry and the
// reply on return, and must have room for both (rfc_xchg_buf_s). A failure
// is traced at level 1 with one text: the card refused it (the card's errno),
// the exchange failed (the system's error text), or the reply is shorter than
// the message's expected size. IGNORE_IPC_ERR does not apply.
struct rfc_xchg_s {
    uint64_t req_len = 0;      // request bytes; 0: the message's fixed length
    uint64_t capacity = 0;     // reply bytes accepted; 0: the message's
    const char* object = "";   // follows the message's verb ("soc-dtb" after "... for ")
    int64_t result = -1;       // out: reply length, or -1 when the exchange failed
    uint32_t card_err = 0;     // out: the card's errno for the request
    bool opened = true;        // out: false when the channel could not be opened
};
bool rfc_exchange(const char* bdf, const fwupdate_msg_s& msg, void* buf, rfc_xchg_s& x);

// A buffer for one exchange of a message whose request and reply both fit
// the grell payload.
struct alignas(8) rfc_xchg_buf_s {
    uint8_t bytes[1024];
};

// The card information (CARD_INFO_GET). Without a file name fills info when
// one is given; with one writes <g_dev_oper_dir><file_name>.txt. 0; 63 when
// the exchange failed or the file could not be opened; 255 when the channel
// could not be opened or the card names an unknown SOC running bank (the
// record then filled as far as board_id and asic).
sdk::sdk_ret_t rfc_card_info_get(const char* bdf, const char* file_name, rfc_card_info_s* info);
