/*
 * Turns the coded numbers of the RDMA queue records into display words and builds the two lines
 * that open, or stand in for, a LIF's queue output. Every function here is stateless: each returns
 * a string literal or a new string, or appends to the caller's string.
 */
#include "commands/rdma/rdma_qstate_names.h"

#include <cstdio>

#include "base/card_prefix.h"
#include "base/text_field.h"
#include "cardmsg/jvx_rdma_qstate_msg.h"

const char* congestion_mgmt_type_to_str(uint8_t type) {
    switch (type) {
        case 1: return "DCQCN";
        case 2: return "ROME";
        default: return "none";
    }
}

const char* qtype_to_str(uint8_t type) {
    switch (type) {
        case RDMA_QTYPE_ADMIN: return "admin";
        case RDMA_QTYPE_SEND: return "send";
        case RDMA_QTYPE_RECV: return "receive";
        case RDMA_QTYPE_COMPLETION: return "completion";
        default: return "unknown";
    }
}

// The card keeps three codes for an error state (2, 5, 7); every text shows
// them alike.
const char* qstate_to_str(uint8_t state) {
    // Codes 2, 5 and 7 share one word, so the text cannot tell them apart; any value above 7 falls
    // through to "unknown".
    switch (state) {
        case 0: return "reset";
        case 1: return "init";
        case 2:
        case 5:
        case 7: return "error";
        case 3: return "ready-to-receive";
        case 4: return "ready-to-send";
        case 6: return "queue-drained";
        default: return "unknown";
    }
}

const char* qp_state_to_str(uint8_t state) {
    // Matches qstate_to_str case for case, so a new state code has to be added to both switches.
    switch (state) {
        case 0: return "RST";
        case 1: return "INIT";
        case 2:
        case 5:
        case 7: return "ERR";
        case 3: return "RTR";
        case 4: return "RTS";
        case 6: return "DR";
        default: return "UNK";
    }
}

void print_nic_lif_header(const card_s& card, const jvx_lif_info_s& lif, std::string& out) {
    // A 256-byte line: snprintf cuts a longer header short rather than overrunning it, so very
    // long identifiers lose their tail and possibly the line feed.
    char line[256];
    snprintf(line, sizeof(line), "NIC/Lif : %s (%s) / %s (%u)\n", card.uuid.c_str(), card.bdf.c_str(),
             text_safe(lif.lif_uuid).c_str(), lif.lif_id);
    out += line;
}

std::string nic_lif_qstate_error(const card_s& card, const std::string& lif_uuid, uint16_t lif_id, int32_t rc) {
    // The lif id appears inside the message text as well as being passed to nic_lif_error_msg with
    // the card and uuid.
    return nic_lif_error_msg(
        card, lif_uuid, lif_id,
        "Failed to get lif qstate " + std::to_string(lif_id) + ", err " + std::to_string(rc) + "\n");
}
