// tarvok debug update pipeline internal rdma: switches the RDMA workaround(s)
// and the RDMA data-copy skip (both directions, or one) on every selected
// card; its children set the ACK time-out mode (ack-timeout-mode) and take
// the TX ACK coalesce thresholds, which this card does not offer
// (tx-ack-coalesce). The children read this node's --card and --bdf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class DebugUpdateInternalRDMACommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;    // --card and --bdf (persistent) are card_cmd_s's
    std::string workaround;       // --workaround: "enable" or "disable"
    std::string skip_data_copy;   // --skip-data-copy: both directions
    std::string skip_data_copy_tx;
    std::string skip_data_copy_rx;

    static constexpr Cobalt::CommandInfo info{.use = "rdma", .description = "internal rdma commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class DebugUpdateInternalAckTimeoutModeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string mode;  // --mode: "fixed" or "adaptive"

    static constexpr Cobalt::CommandInfo info{.use = "ack-timeout-mode", .description = "ACK timeout mode commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class DebugUpdateInternalTxAckCoalesceCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    // Parsed, then not used: the card has no such setting.
    int32_t pkt_count;
    int32_t pkt_size;
    int32_t wqe_diff_count;

    static constexpr Cobalt::CommandInfo info{.use = "tx-ack-coalesce",
                                              .description = "internal tx-ack-coalesce commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// What one card is sent: each switch given or not, and its value (1 on).
struct rdma_workaround_upd_ctxt_s : card_thread_ctxt_s {
    uint8_t workaround_given = 0;
    uint8_t workaround = 0;
    uint8_t tx_given = 0;
    uint8_t tx = 0;
    uint8_t rx_given = 0;
    uint8_t rx = 0;
};

// The workaround first; a failure there leaves the data-copy skip alone. A
// single direction is a read of both, then a write with the other direction
// as read.
void rdma_workaround_upd_cb(rdma_workaround_upd_ctxt_s& ctxt);

struct ack_timeout_mode_ctxt_s : card_thread_ctxt_s {
    uint8_t mode = 0;  // ACK_TIMEOUT_MODE_*, or whatever the card reports
};

void ack_timeout_mode_upd_cb(ack_timeout_mode_ctxt_s& ctxt);
void ack_timeout_mode_get_cb(ack_timeout_mode_ctxt_s& ctxt);
// "fixed", "adaptive", else "unknown".
const char* ack_timeout_mode_text(uint8_t mode);
