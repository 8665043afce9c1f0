/*
 * Shows each card's identity. card_device_info_get_cb opens the card's IPC channel, asks for
 * DEVICE_INFO and then, on the same channel, for the health monitor state. card_device_info_row
 * turns one context into fields, which card_view_run lays out as a table, a detail block or JSON.
 * The helpers turn the reply's codes, timestamp and BDFs into text, and other views reuse them.
 */
#include "commands/card/show_card.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "api/jvx_common.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/card_info.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/card_run.h"
#include "cardmsg/jvx_env_msg.h"

using Cobalt::detail::Command;

const char* card_asic_name(uint8_t asic_type) {
    // Any code outside these five reads "Unknown".
    switch (asic_type) {
        case DEVICE_ASIC_MALTOR: return "maltor";
        case DEVICE_ASIC_BRISEN: return "brisen";
        case DEVICE_ASIC_DUNVEL: return "dunvel";
        case DEVICE_ASIC_QUENRA: return "quenra";
        case DEVICE_ASIC_OSTREL: return "ostrel";
        default: return "Unknown";
    }
}

const char* card_fw_partition_name(uint8_t partition) {
    // Any partition code other than A, B or Gold reads "Unknown".
    switch (partition) {
        case DEVICE_FW_PARTITION_A: return "A";
        case DEVICE_FW_PARTITION_B: return "B";
        case DEVICE_FW_PARTITION_GOLD: return "Gold";
        default: return "Unknown";
    }
}

std::string card_mfg_date_str(const std::string& text) {
    // strtoull sets errno only on failure, so errno is cleared first to keep an older value from
    // passing as a range error.
    errno = 0;
    // Base 0 accepts decimal, "0x" hex and leading-zero octal. For example, "86400" gives
    // 1970-Jan-02.
    const unsigned long long secs = strtoull(text.c_str(), nullptr, 0);
    // Beyond time_t, or a year gmtime cannot hold: no date to show.
    if (errno == ERANGE || secs > static_cast<unsigned long long>(INT64_MAX)) return "Unknown";
    const time_t t = static_cast<time_t>(secs);
    struct tm tm;
    char buf[64];
    // A return of 0 from strftime means the text did not fit the buffer.
    if (!gmtime_r(&t, &tm) || strftime(buf, sizeof(buf), "%Y-%b-%d", &tm) == 0) return "Unknown";
    return buf;
}

std::string card_ipc_bdf_str(const card_s& card) {
    // With both BDFs empty, the result is the empty core BDF.
    if (card.grell_bdf.empty()) return card.core_bdf;
    if (card.core_bdf.empty()) return card.grell_bdf;
    return card.core_bdf + ", " + card.grell_bdf;
}

void ShowCardCommand::RegisterFlags() {
    Command::AddFlag(this, &detail, "detail", {.shorthand = "d", .usage = "Show NIC/card information in detail"});
    register_card_flags(this, {.nic_card = true, .json = "Show NIC/card information in json format"});
}

void card_device_info_get_cb(card_device_info_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    device_info_get_rsp_s rsp{};
    ctxt.error = card_ipc_open(&ch, ctxt.card);
    // The DEVICE_INFO request is sent only if the open succeeded. Throughout, an empty error text
    // means success.
    if (ctxt.error.empty()) ctxt.error = device_info_reply(&ch, ctxt.card, k_device_info_get_msg, &rsp);
    if (!ctxt.error.empty()) {
        ctxt.status = -1;
        return;
    }
    ctxt.status = 0;
    // The info is copied only on success, so a failed card keeps a zeroed device_info_s.
    ctxt.info = rsp.info;

    // The health monitor state is extra: a card that cannot tell keeps its
    // view, without the line.
    health_monitor_rsp_s hm{};
    // If the extra request fails or reports a nonzero status, both health monitor fields keep
    // their false defaults.
    if (card_ipc_extra(&ch, k_health_monitor_msg, health_monitor_req_s{HEALTH_MONITOR_READ}, &hm) && hm.status == 0) {
        ctxt.health_monitor_valid = true;
        ctxt.health_monitor = hm.enabled != 0;
    }
}

void card_device_info_row(out_fields_s& out, const card_device_info_ctxt_s& c) {
    const device_info_s& d = c.info;
    char mac[18];
    // The buffer holds 17 characters plus the terminating NUL.
    snprintf(mac, sizeof(mac), "%02x:%02x:%02x:%02x:%02x:%02x", d.fru_mac[0], d.fru_mac[1], d.fru_mac[2], d.fru_mac[3],
             d.fru_mac[4], d.fru_mac[5]);
    out_field(out, "Id", "id", uuid_to_str(d.card_id));
    out_field(out, "PCIe BDF", "pcie_bdf", c.card.bdf);
    out_field(out, "Resource BDF", "rsc_bdf", c.card.rsc_bdf);
    out_field(out, "IPC BDF", "ipc_bdf", card_ipc_bdf_str(c.card));
    // A card without an Ethernet controller BDF gets no such line or key.
    if (!c.card.eth_bdf.empty()) out_field(out, "Ethernet controller BDF", "eth_bdf", c.card.eth_bdf);
    out_field(out, "FRU MAC address", "fru_mac_address", mac);
    out_field(out, "Product name", "product_name", jvx_text_field(d.product_name));
    out_field(out, "SKU", "sku", jvx_text_field(d.sku));
    out_field(out, "Serial number", "serial_number", jvx_text_field(d.serial_num));
    out_field(out, "Hardware revision", "hardware_revision", jvx_text_field(d.hw_revision));
    out_field(out, "Manufacturing date", "manufacturing_date", card_mfg_date_str(jvx_text_field(d.mfg_date)));
    out_field(out, "Vendor name", "vendor_name", jvx_text_field(d.vendor_name));
    out_field(out, "ASIC", "asic", card_asic_name(d.asic_type));
    out_field(out, "P4 pipeline", "p4_pipeline", jvx_text_field(d.p4_pipeline));
    out_field(out, "P4 program", "p4_program", jvx_text_field(d.p4_program));
    out_field(out, "Firmware version", "firmware_version", jvx_text_field(d.fw_version));
    out_field(out, "Current firmware partition", "current_firmware_partition",
              card_fw_partition_name(d.cur_fw_partition));
    out_field(out, "Next boot firmware partition", "next_boot_firmware_partition",
              card_fw_partition_name(d.next_fw_partition));
    out_field(out, "Generation id", "generation_id", uuid_to_str(d.generation_id));
    out_field(out, "Reset reason", "reset_reason", jvx_text_field(d.reset_reason));
    if (c.health_monitor_valid) out_field(out, "Health monitor", nullptr, c.health_monitor ? "enabled" : "disabled");
}

int ShowCardCommand::Run(const std::vector<std::string>& args) {
    card_view_s<card_device_info_ctxt_s> view{
        .work = {.cb = card_device_info_get_cb, .timeout_s = 10},
        .errors = {.blank_before_first = true, .blank_after = true},
        .table = {.frame = 93,
                  .cols = {{"Id", -40}, {"PCIe BDF", -15}, {"ASIC", -10},
                           {"F/W partition", -14, -14, "Current firmware partition"}, {"Serial number", -14}}},
        .detail = detail,
        .card_tail = std::string(85, '-') + "\n\n",
        .row = card_device_info_row,
    };
    // The table ends in a blank line, unless a card wrote an error text.
    view.report = [this, plain = view](const std::vector<std::shared_ptr<card_device_info_ctxt_s>>& ctxts) {
        card_report_s rep;
        const int rc = card_view_report(this, ctxts, plain, &rep);
        // The blank line applies to the table only, because the JSON and detail layouts end on
        // their own.
        if (!json && !detail && rep.written == 0) fputs("\n", stdout);
        return rc;
    };
    return card_view_run(this, view);
}
