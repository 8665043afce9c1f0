// The card-message layer: one channel type and one exchange for every card
// message of tarvok. The API (jvx_card_msg*, api/jvx_common.h) and the
// commands (card_ipc_*, app/card_ipc.h) are its two faces; card selection,
// the platform library and the chunked transfers use it directly.
//
// One exchange is one write and one read: the message's request record out,
// its reply record back, each a record of its own. The reply must bring at
// least the bytes the message declares (its reply record, or its rsp_min for
// a reply of varying length; opts.rsp_min for a caller that reads the reply
// only up to a field); a longer reply is accepted and its tail dropped, so
// newer firmware may append fields. The checks, in order:
//
//   the card's errno for the request      CARD_MSG_CARD_ERR   not with IGNORE_IPC_ERR
//   the exchange itself                   CARD_MSG_SEND_ERR   not with IGNORE_IPC_ERR
//   the reply's length                    CARD_MSG_SHORT      a failed exchange is a reply of -1 bytes
//   the status word (0 or 11 pass)        CARD_MSG_STATUS     where the message declares one
//                                                             (0 only: CARD_MSG_STATUS_ZERO_ONLY)
//
// The result carries what happened; the faces turn a failure into a text
// through a wording function, decided in one place (card_msg_text): the one
// the call names (opts.wording), the message family's own
// (card_msg_s::wording), or the face's.
//
//   card_channel_s ch;
//   if (card_channel_open_fns(&ch, card.grell_bdf.c_str(), card.core_bdf.c_str()) != 0) ...
//   device_info_get_rsp_s rsp;
//   card_msg_result_s r = card_msg_exchange(&ch, k_device_info_get_msg, &rsp);
//   if (!r.ok()) err = card_msg_text(k_device_info_get_msg, r, card.uuid, card.bdf);
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "cardmsg/card_msg.h"
#include "nic_ipc/nic_ipc.h"

// IGNORE_IPC_ERR was in the environment (any value, the empty one too): the
// card's errno and a failed exchange do not fail an exchange. The one flag of
// the process: main sets it at start-up before any worker runs, jvx_init from
// its parameter; only read afterwards.
extern bool g_ignore_ipc_err;

// A channel to one card's firmware; closed when it goes out of scope, on every
// path.
struct card_channel_s {
    nic_ipc_handle_s ipc;
    bool is_open = false;
    uint32_t card_err = 0;  // the card's errno of the last exchange
    int send_errno = 0;     // a request card_msg_send could not send, for card_msg_recv to report

    card_channel_s() = default;
    card_channel_s(const card_channel_s&) = delete;
    card_channel_s& operator=(const card_channel_s&) = delete;
    ~card_channel_s() { close(); }
    void close();
};

// Opening a channel: by a BDF of the card (its functions are looked up; an
// empty BDF names the host's default card, nic_ipc_open), by its grell and
// core functions when they are known already (either may be empty), or by
// device node paths. 0, or -1 with the channel closed.
int32_t card_channel_open(card_channel_s* ch, const char* bdf);
int32_t card_channel_open_fns(card_channel_s* ch, const char* grell_bdf, const char* core_bdf);
int32_t card_channel_open_nodes(card_channel_s* ch, const char* grell_path, const char* fwctl_path);
// The grell node alone, whatever transport the thread chose (the board
// configuration store speaks grell only).
int32_t card_channel_open_grell(card_channel_s* ch, const char* grell_path);
// The grell node, only if it takes the channel at once: -1 (ETIMEDOUT) where
// the open would wait for a listener that does not accept.
int32_t card_channel_open_at_once(card_channel_s* ch, const char* grell_path);

enum card_msg_fault_e {
    CARD_MSG_OK = 0,
    CARD_MSG_CARD_ERR,  // the card answered with an errno
    CARD_MSG_SEND_ERR,  // the exchange failed (send_errno)
    CARD_MSG_SHORT,     // fewer reply bytes than needed (len, expected)
    CARD_MSG_STATUS,    // the reply's status word is a failure (status)
};

struct card_msg_result_s {
    card_msg_fault_e fault = CARD_MSG_OK;
    int64_t len = -1;       // reply bytes that arrived; -1 when the exchange failed
    uint32_t card_err = 0;  // the card's errno for the request
    int send_errno = 0;     // errno of a failed exchange
    uint32_t status = 0;    // the status word that failed the reply
    size_t expected = 0;    // reply bytes needed
    bool ok() const { return fault == CARD_MSG_OK; }
};

struct card_msg_opts_s {
    // Reply bytes needed, when fewer than the message declares (a reply read
    // only up to a field); SIZE_MAX: what the message declares.
    size_t rsp_min = SIZE_MAX;
    // IGNORE_IPC_ERR does not apply: a transfer that must not go on over a
    // failing channel (a core dump), or a reply that is extra (show card's
    // health monitor), whose failure the caller shows by leaving it out.
    bool strict = false;
    // The caller reads the reply whatever its status word says (card
    // selection's DEVICE_INFO).
    bool status_unchecked = false;
    card_msg_wording_fn wording = nullptr;  // this call's failure texts (over the message's)
    // A reply longer than the reply buffer fails the exchange (EMSGSIZE)
    // instead of losing its tail: the firmware engine's client, whose
    // messages state the most reply bytes they accept.
    bool rsp_bounded = false;
};

// One exchange on an open channel (see the head of this file), in bytes: for
// the faces' common calls and the transfers whose request carries a payload
// after its record (a flash write, a board-configuration chunk). A message of
// the catalogue goes through the typed forms below.
card_msg_result_s card_msg_exchange(card_channel_s* ch, const card_msg_s& msg, const void* req, size_t req_len,
                                    void* rsp, size_t rsp_len, const card_msg_opts_s& opts = {});

// The two halves of one exchange, for requests to several cards in flight at
// once (card selection's reads): card_msg_send sends the request; once the
// channel's descriptor (ch->ipc.dev.fd) is readable, or the thread's deadline
// has passed, card_msg_recv takes the reply and makes the exchange's checks.
// Every send is followed by its receive, which reports a failed send as the
// exchange's failure. Only a channel whose transport can hold a request in
// flight splits (card_channel_splits); on another the send fails.
bool card_channel_splits(const card_channel_s* ch);
void card_msg_send(card_channel_s* ch, const card_msg_s& msg, const void* req, size_t req_len);
card_msg_result_s card_msg_recv(card_channel_s* ch, const card_msg_s& msg, void* rsp, size_t rsp_len,
                                const card_msg_opts_s& opts = {});

// The checks an exchange makes of a reply that arrived (len bytes into rsp,
// which holds rsp_len): its length and its status word. For a reply read
// earlier and used again.
card_msg_result_s card_msg_reply_check(const card_msg_s& msg, const void* rsp, size_t rsp_len, int64_t len,
                                       const card_msg_opts_s& opts = {});

// The typed forms, for messages of the catalogue: request and reply records
// as declared.
template <class Req, class Rsp>
card_msg_result_s card_msg_exchange(card_channel_s* ch, const card_msg_def_s<Req, Rsp>& msg, const Req& req,
                                    Rsp* rsp, const card_msg_opts_s& opts = {}) {
    return card_msg_exchange(ch, msg, &req, sizeof(Req), rsp, sizeof(Rsp), opts);
}
template <class Rsp>
card_msg_result_s card_msg_exchange(card_channel_s* ch, const card_msg_def_s<void, Rsp>& msg, Rsp* rsp,
                                    const card_msg_opts_s& opts = {}) {
    return card_msg_exchange(ch, msg, nullptr, 0, rsp, sizeof(Rsp), opts);
}
template <class Rsp>
void card_msg_send(card_channel_s* ch, const card_msg_def_s<void, Rsp>& msg) {
    card_msg_send(ch, msg, nullptr, 0);
}
template <class Req, class Rsp>
card_msg_result_s card_msg_recv(card_channel_s* ch, const card_msg_def_s<Req, Rsp>& msg, Rsp* rsp,
                                const card_msg_opts_s& opts = {}) {
    return card_msg_recv(ch, msg, rsp, sizeof(Rsp), opts);
}
template <class Req, class Rsp>
card_msg_result_s card_msg_reply_check(const card_msg_def_s<Req, Rsp>& msg, const Rsp& rsp, int64_t len,
                                       const card_msg_opts_s& opts = {}) {
    return card_msg_reply_check(msg, &rsp, sizeof(Rsp), len, opts);
}

// The failure text of a result for the card uuid/bdf names: worded by
// wording, else by the message's own wording, else by fallback, else by the
// layer's (the commands' texts, card_msg_wording_cmd). "" for a success.
std::string card_msg_text(const card_msg_s& msg, const card_msg_result_s& r, const std::string& uuid,
                          const std::string& bdf, card_msg_wording_fn wording = nullptr,
                          card_msg_wording_fn fallback = nullptr);

// The commands' texts, each under the card prefix, ending in a line feed:
//   "ERROR - Failed to <verb>, err : <card errno>"
//   "ERROR - Failed to send <name>, err : <system error text>"
//   "ERROR - <name> IPC response size <received> doesn't match expected size <size>"
//   "ERROR - Failed to <verb>, status : <status word>"   (signed with CARD_MSG_STATUS_SIGNED)
std::string card_msg_wording_cmd(const card_msg_fail_s& fail);
// The system's text for an errno value.
std::string card_msg_errno_text(int err);
