// The card-message catalogue: every message a card's firmware answers is
// declared once, in the header of its wire records (cardmsg/*_msg.h), with
// where it goes, the words of its failure texts, its request and reply
// records and where its status word is. The API, the commands, the card
// emulator and the tests all use these declarations; the exchange is
// cardmsg/card_channel.h.
//
// Declaring a message, beside its records:
//
//   inline constexpr auto k_device_info_get_msg = card_msg_declare<void, device_info_get_rsp_s>(
//       JVX_EP_DEVICE, DEVICE_INFO_GET_OPCODE, "DEVICE_INFO", "get NIC");
//
// The request record first (void: no request bytes), then the reply record.
// The reply's status word is at offset 0 unless .status_offset says otherwise
// (CARD_MSG_NO_STATUS: none); a status word that would lie outside the reply
// record does not compile. A reply whose length varies has the record of its
// longest form, and says how short it may be with .rsp_min: the record is the
// cap, .rsp_min the fewest bytes that pass. A family whose failure texts are
// worded in a way of their own names its wording function (.wording); a
// command whose texts name the message otherwise uses it .worded(name, verb).
//
// Who sends a message. An operation of the adapter-management API (api/,
// jvx_*) is what a command calls when the API has one: the API validates the
// card handle, words its failures with the API's status texts and is shared
// with every other caller. A command sends a message itself (app/card_ipc.h,
// card_ipc_exchange and card_ipc_request) only where the API has no
// operation for it or the command's texts differ from the API's; it then
// exchanges the message's declared records, a request record out and a reply
// record back, never a buffer and a byte count, and names its wording in the
// exchange's options. Neither calls the transport (nic_ipc_*) or the byte
// form of the exchange (card_msg_exchange with lengths): those belong to this
// layer, to the API's common call and to the chunked transfers below them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

struct card_msg_s;
struct card_msg_result_s;

// One failed exchange, for a wording function: what was sent, what happened,
// and the card it went to.
struct card_msg_fail_s {
    const card_msg_s& msg;
    const card_msg_result_s& result;
    const std::string& uuid;
    const std::string& bdf;
};
// The whole failure text of an exchange, card prefix and final line feed
// included.
using card_msg_wording_fn = std::string (*)(const card_msg_fail_s& fail);

// status_offset of a message whose reply has no status word.
constexpr uint32_t CARD_MSG_NO_STATUS = UINT32_MAX;

// Bits of card_msg_s::flags.
constexpr uint32_t CARD_MSG_STATUS_SIGNED = 1;  // failure texts show the status word as a signed number
constexpr uint32_t CARD_MSG_STATUS_ZERO_ONLY = 2;  // only 0 is success (11, "nothing to do", fails too)

struct card_msg_s {
    uint32_t endpoint;
    uint32_t opcode;             // version in bits 16-31, operation in bits 0-15
    const char* name;            // "DEVICE_INFO": "ERROR - Failed to send DEVICE_INFO, err : ..."
    const char* verb;            // "get NIC": "ERROR - Failed to get NIC, err : ..."
    uint32_t status_offset = 0;  // reply offset of the sdk::sdk_ret_t word; CARD_MSG_NO_STATUS: none
    uint32_t req_size = 0;       // request bytes (the request record; a payload may follow it)
    uint32_t rsp_size = 0;       // the reply record: the most reply bytes kept; 0: not declared
    uint32_t flags = 0;          // CARD_MSG_*
    card_msg_wording_fn wording = nullptr;  // the family's failure texts; null: the caller's
    uint32_t rsp_min = UINT32_MAX;  // the fewest reply bytes that pass; UINT32_MAX: the whole reply buffer

    // The same message under the words another command's texts use for it.
    constexpr card_msg_s worded(const char* other_name, const char* other_verb) const {
        card_msg_s m = *this;
        m.name = other_name;
        m.verb = other_verb;
        return m;
    }
};

// A message declared with its records, which the typed exchanges check.
template <class Req, class Rsp>
struct card_msg_def_s : card_msg_s {
    using req_type = Req;
    using rsp_type = Rsp;

    // Under other words, with the same records.
    constexpr card_msg_def_s worded(const char* other_name, const char* other_verb) const {
        card_msg_def_s m = *this;
        m.name = other_name;
        m.verb = other_verb;
        return m;
    }
};

template <class T>
constexpr uint32_t card_msg_record_size() {
    if constexpr (std::is_void_v<T>) {
        return 0;
    } else {
        return static_cast<uint32_t>(sizeof(T));
    }
}

struct card_msg_decl_opts_s {
    uint32_t status_offset = 0;
    uint32_t flags = 0;
    card_msg_wording_fn wording = nullptr;
    uint32_t rsp_min = UINT32_MAX;  // a reply of varying length: the fewest bytes that pass
};

template <class Req, class Rsp>
constexpr card_msg_def_s<Req, Rsp> card_msg_declare(uint32_t endpoint, uint32_t opcode, const char* name,
                                                    const char* verb, card_msg_decl_opts_s opts = {}) {
    if (opts.status_offset != CARD_MSG_NO_STATUS && opts.status_offset + 4 > card_msg_record_size<Rsp>()) {
        throw "the status word lies outside the reply record";
    }
    if (opts.rsp_min != UINT32_MAX && opts.rsp_min > card_msg_record_size<Rsp>()) {
        throw "the shortest reply is longer than the reply record";
    }
    card_msg_def_s<Req, Rsp> m{};
    m.endpoint = endpoint;
    m.opcode = opcode;
    m.name = name;
    m.verb = verb;
    m.status_offset = opts.status_offset;
    m.req_size = card_msg_record_size<Req>();
    m.rsp_size = card_msg_record_size<Rsp>();
    m.flags = opts.flags;
    m.wording = opts.wording;
    m.rsp_min = opts.rsp_min == UINT32_MAX ? m.rsp_size : opts.rsp_min;
    return m;
}

// Compile-time check that a call's records are those its message declares;
// a message declared on the spot (a plain card_msg_s) is not checked.
template <class M, class Req, class Rsp>
constexpr void card_msg_records_check() {
    if constexpr (requires {
                      typename M::req_type;
                      typename M::rsp_type;
                  }) {
        static_assert(std::is_same_v<typename M::req_type, Req>, "not the request record the message declares");
        static_assert(std::is_same_v<typename M::rsp_type, Rsp>, "not the reply record the message declares");
    }
}
