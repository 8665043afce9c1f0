/*
 * Shows each card's host devices as read by rdma_device_get_cb. The output is a 100-wide table
 * with one line per device, a block per card with --detail, or JSON with a lif list per card. The
 * text callback prints the table head once, before the first card's rows. Failed cards still go
 * through both text and JSON output, showing what was read.
 */
#include "commands/card/show_card_device.h"

#include <cstdio>
#include <string>

#include "app/runtime/card_run.h"
#include "app/runtime/output.h"
#include "base/text_field.h"
#include "commands/rdma/rdma_host.h"

using Cobalt::detail::Command;

void ShowCardDeviceCommand::RegisterFlags() {
    Command::AddFlag(this, &detail, "detail", {.shorthand = "d", .usage = "Show card device information in detail"});
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show card device information in json format"});
}

namespace {

// The five columns are left-justified, 15, 18, 12, 15 and 40 characters wide.
const char k_table_fmt[] = "%-15s%-18s%-12s%-15s%-40s\n";

void table_line(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                const std::string& e) {
    printf(k_table_fmt, a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str());
}

// The dash is static, so the reference returned for an empty value stays valid after the call.
const std::string& or_dash(const std::string& s) {
    static const std::string dash = "-";
    return s.empty() ? dash : s;
}

void table_head() {
    const std::string rule(100, '-');
    printf("%s\n", rule.c_str());
    table_line("Device", "Ethernet", "Ethernet", "RoCE", "IP Address");
    table_line("PCIe BDF", "Controller BDF", "Interface", "Interafce", "");
    printf("%s\n", rule.c_str());
}

// The interface name is the card's text; the other host fields are the
// host's, and a valid interface name makes them.
void table_rows(const rdma_device_get_ctxt_s& ctxt) {
    for (const rdma_host_device_s& dev : ctxt.devices) {
        table_line(ctxt.card.bdf, or_dash(dev.pcie_bdf), text_safe(dev.eth_device), or_dash(dev.roce_device),
                   or_dash(dev.ip_addrs));
    }
}

void detail_block(const rdma_device_get_ctxt_s& ctxt) {
    printf("%-30s : %s\n", "Card", ctxt.card.uuid.c_str());
    printf("%-30s : %s\n", "PCIe BDF", ctxt.card.bdf.c_str());
    auto line = [](const char* label, const std::string& value) { printf("  %-28s : %s\n", label, value.c_str()); };
    for (const rdma_host_device_s& dev : ctxt.devices) {
        line("Lif", dev.lif_uuid);
        // Optional host fields are printed only when present, while the Lif and interface lines
        // are always printed.
        if (!dev.pcie_bdf.empty()) line("Ethernet controller BDF", dev.pcie_bdf);
        line("Ethernet interface", text_safe(dev.eth_device));
        if (!dev.roce_device.empty()) line("RoCE interface", dev.roce_device);
        if (!dev.ip_addrs.empty()) line("IP address", dev.ip_addrs);
        fputs("\n", stdout);
    }
    printf("%s\n\n", std::string(75, '-').c_str());
}

void card_device_row(out_fields_s& out, const rdma_device_get_ctxt_s& ctxt) {
    // A null label keeps the card id out of the text layouts, so it appears as a JSON key only.
    out_field(out, nullptr, "id", ctxt.card.uuid);
    out_list_s list = out_list(out, {.key = "lif"});
    for (const rdma_host_device_s& dev : ctxt.devices) {
        out_item(out, list, [&] {
            out_field(out, nullptr, "id", dev.lif_uuid);
            // The interface name is the card's text, so it passes through json_utf8 before it goes
            // into JSON.
            out_field(out, nullptr, "ethernet_interface", json_utf8(dev.eth_device));
            out_field(out, nullptr, "roce_interface", dev.roce_device);
            out_field(out, nullptr, "ethernet_controller_bdf", dev.pcie_bdf);
            out_field(out, nullptr, "ip_address", dev.ip_addrs);
        });
    }
}

}  // namespace

int ShowCardDeviceCommand::Run(const std::vector<std::string>& args) {
    // The flag is captured by reference in the text callback and lives for the whole run, so the
    // head is printed once across all cards.
    bool head_printed = false;
    return card_view_run<rdma_device_get_ctxt_s>(this, {
        .work = {.cb = rdma_device_get_cb, .timeout_s = 10},
        .errors = {.blank_before_first = true, .blank_after_errors = true},
        .row = card_device_row,
        .text =
            [&](const rdma_device_get_ctxt_s& ctxt) {
                // The detail layout prints a block per card and never prints the table head.
                if (detail) return detail_block(ctxt);
                if (!head_printed) table_head();
                head_printed = true;
                table_rows(ctxt);
            },
        // A failed card shows what its worker read before failing: its
        // identity at least, in every form.
        .text_failed = true,
        .json_failed = true,
    });
}
