#include "commands/firmware/show_version.h"

#include <sstream>

#include "app/runtime/card_flags.h"
#include "app/runtime/card_run.h"
#include "base/card_prefix.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_version_report.h"
#include "sdk/include/sdk/json_read.h"

using Cobalt::detail::Command;

void ShowVersionFirmwareCommand::RegisterFlags() {
    register_card_flags(this, {.kind = CARD_FLAGS_PERSISTENT});
    Command::AddFlag(this, &detail, "detail",
                     {.shorthand = "d", .usage = "Show firmware version information for all partitions"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show firmware version information in json format"});
}

void show_version_firmware_cb(show_fw_version_ctxt_s& ctxt) {
    show_firmware_version_cb(ctxt);
    if (ctxt.status != 0 || !ctxt.json) return;
    boost::property_tree::ptree tree;
    try {
        std::istringstream in(ctxt.firmware_json);
        sdk::json_read_bounded(in, tree, "");
    } catch (const boost::property_tree::json_parser_error& e) {
        ctxt.status = -1;
        ctxt.error =
            nic_msg_format(ctxt.card, "ERROR - Failed to parse firmware version report, err : " + e.message() + "\n");
    }
}

void show_version_firmware_row(out_fields_s& out, const show_fw_version_ctxt_s& c) {
    // The JSON view is the engine's report, the text the versions read from
    // it: the worker fetched the one its view shows.
    out_field(out, nullptr, "id", c.card.uuid);
    out_parsed(out, "firmware", c.firmware_json);  // checked by the worker
    const jvx_card_firmware_version_s& v = c.versions;
    // 0: not probed (--detail), every bank shown.
    const uint8_t suc = c.suc_running, soc = c.soc_running;
    if (suc == 0 || suc == 1) {
        out_field(out, "SUC-Boot-A", nullptr, v.bank[0].suc_boot);
        out_field(out, "SUC-OS-A", nullptr, v.bank[0].suc_os);
    }
    if (suc == 0 || suc == 2) {
        out_field(out, "SUC-Boot-B", nullptr, v.bank[1].suc_boot);
        out_field(out, "SUC-OS-B", nullptr, v.bank[1].suc_os);
    }
    out_field(out, "SOC-Uboot-TPL", nullptr, v.uboot_tpl);
    if (soc == 0 || soc == 1) {
        out_field(out, "CPLD-A", nullptr, v.bank[0].cpld);
        out_field(out, "SOC-Uboot-SPL-A", nullptr, v.bank[0].soc_uboot_spl);
        out_field(out, "SOC-OS-A", nullptr, v.bank[0].soc_os);
        out_field(out, "Device-Config-A", nullptr, v.bank[0].dev_cfg);
    }
    if (soc == 0 || soc == 2) {
        out_field(out, "CPLD-B", nullptr, v.bank[1].cpld);
        out_field(out, "SOC-Uboot-SPL-B", nullptr, v.bank[1].soc_uboot_spl);
        out_field(out, "SOC-OS-B", nullptr, v.bank[1].soc_os);
        out_field(out, "Device-Config-B", nullptr, v.bank[1].dev_cfg);
    }
    if ((soc == 0 || soc == 3) && !fw_board_without_gold(c.board_id)) {
        if (soc == 3) {
            // The SOC on gold shows the CPLD of the bank its SUC runs.
            const int bank = suc == 2 ? 1 : 0;
            out_field(out, bank ? "CPLD-B" : "CPLD-A", nullptr, v.bank[bank].cpld);
        }
        out_field(out, "SOC-Gold-Uboot-SPL", nullptr, v.gold_uboot_spl);
        out_field(out, "SOC-Gold-OS", nullptr, v.gold_os);
    }
    out_textf(out, "%s\n\n", std::string(85, '-').c_str());
}

int ShowVersionFirmwareCommand::Run(const std::vector<std::string>& args) {
    // Its start runs beside the card selection and the cards' sessions; a
    // command line the selection refuses leaves it unused, and it is then
    // ended at once.
    fw_version_report_prepare();
    return card_view_run<show_fw_version_ctxt_s>(this, {
        .work = {.cb = show_version_firmware_cb,
                 .timeout_s = 900,
                 .fill = [this](show_fw_version_ctxt_s& c) {
                     c.detail = detail;
                     c.json = json;
                 },
                 .lock = {.card = true},
                 .bus_scan_shared = true},
        .errors = {.blank_before_first = true, .blank_after = true},
        .detail = true,
        .card_head = true,
        .row = show_version_firmware_row,
    });
}
