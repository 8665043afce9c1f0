// tarvok show card: each card's identity as its device service reports it,
// as a table, a block per card (--detail) or JSON; and the parent of every
// card view, which inherit its --card and --bdf.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "app/output.h"
#include "cardmsg/jvx_device_msg.h"
#include "cli/cobalt.h"

class ShowCardCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool detail;

    static constexpr Cobalt::CommandInfo info{.use = "card", .description = "Show NIC/card information"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};

struct card_device_info_ctxt_s : card_thread_ctxt_s {
    device_info_s info{};         // DEVICE_INFO reply bytes 4 to 385
    bool health_monitor = false;  // enabled, when health_monitor_valid
    bool health_monitor_valid = false;
};

// DEVICE_INFO, then the health monitor state on the same channel.
void card_device_info_get_cb(card_device_info_ctxt_s& ctxt);
// The fields of one card: the table's columns, the detail lines and the JSON
// keys, in their order; the health monitor is a line of the detail view only.
void card_device_info_row(out_fields_s& out, const card_device_info_ctxt_s& c);

// Texts of the view, shared with the views that show the same fields.
const char* card_asic_name(uint8_t asic_type);
const char* card_fw_partition_name(uint8_t partition);
// "%Y-%b-%d" (UTC) of a seconds count in C notation; "Unknown" when the count
// is no calendar date.
std::string card_mfg_date_str(const std::string& text);
// The card's IPC functions: core, grell, or both as "core, grell".
std::string card_ipc_bdf_str(const card_s& card);
