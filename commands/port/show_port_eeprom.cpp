/*
 * Implements the EEPROM view. Run passes --bank and --page into each card's context only when
 * --port is given, then runs port_qsfp_get_cb. That callback takes one of two paths. With ports
 * and pages named, explicit_pages_get asks for one 256-byte page per port. Otherwise it reads the
 * uuid prefix and page_walk follows the card's own chain of 128-byte pages into at most two slots.
 * card_print shows whichever result the card holds: page records, else the slots when the card's
 * status is 0.
 */
#include "commands/port/show_port_eeprom.h"

#include <cstdio>
#include <cstring>

#include "app/card_ipc.h"
#include "app/card_run.h"
#include "app/runtime.h"
#include "cardmsg/jvx_port_msg.h"

using Cobalt::detail::Command;

namespace {

// Walk pages are 128 bytes, half of an explicit 256-byte page.
constexpr size_t k_page = 128;
// Reaching this count fails the card, so a walk the card never ends cannot loop forever.
constexpr int k_max_exchanges = 16;  // a whole walk of two ports takes 10

constexpr auto k_page_get_msg = k_port_qsfp_get_msg.worded("PORT_QSFP_GET", "get port qsfp eeprom page dump");

// One port of a walk. Its pages are indexed by the page code the card names.
struct port_qsfp_slot_s {
    uint8_t physical_port = 0;
    uint8_t pages[5][k_page] = {};  // by page code: upper pages 0-3, then the lower page
};

// A failed request is stored with only its status; physical_port and data stay zero.
struct port_qsfp_page_rec_s {
    int32_t status = 0;
    uint32_t physical_port = 0;
    uint8_t data[256] = {};
};

struct port_qsfp_get_ctxt_s : port_cmd_ctxt_s {
    bool pages_named = false;  // --bank and --page with --port
    uint32_t bank = 0;
    uint32_t page = 0;
    uint8_t slot_count = 0;
    port_qsfp_slot_s slots[2];
    std::vector<port_qsfp_page_rec_s> page_recs;
};

void fail(port_qsfp_get_ctxt_s& ctxt, const std::string& text) {
    ctxt.error = nic_msg_format(ctxt.card, text);
    ctxt.status = -1;
}

// One 256-byte page of each named port, as given.
void explicit_pages_get(card_ipc_channel_s* ch, port_qsfp_get_ctxt_s& ctxt) {
    // Only page and bank are named per request. The range rules hold both to 0-255, so the uint8_t
    // casts keep them whole.
    for (uint32_t ifindex : ctxt.ifindexes) {
        port_qsfp_get_rsp_s rsp{};
        const port_qsfp_get_req_s req{0, {}, ifindex, static_cast<uint8_t>(ctxt.page), static_cast<uint8_t>(ctxt.bank),
                                      PORT_QSFP_EXPLICIT, 0};
        std::string err = card_ipc_exchange(ch, ctxt.card, k_page_get_msg, req, &rsp);
        // The failure record is pushed before the error checks, so card_print still shows the
        // failure line after the loop stops.
        if (rsp.status != 0) ctxt.page_recs.push_back({.status = rsp.status});
        if (!err.empty()) {
            ctxt.error = std::move(err);
            ctxt.status = -1;
            return;
        }
        // The loop stops at the first failing port; records of the ports before it are kept.
        if (rsp.status != 0) {  // 11: the card had no page to give
            fail(ctxt, "ERROR - Failed to get page dump\n");
            return;
        }
        port_qsfp_page_rec_s& rec = ctxt.page_recs.emplace_back();
        rec.physical_port = rsp.physical_port;
        memcpy(rec.data, rsp.data, sizeof(rec.data));
    }
}

// The walk the card drives: it names each next port and page, and when it is
// over. It may name at most two ports and page codes 0 to 4, and must end
// within k_max_exchanges.
void page_walk(card_ipc_channel_s* ch, port_qsfp_get_ctxt_s& ctxt) {
    // Without --port the card walks every port. With --port only the first named ifindex is
    // walked.
    const bool all = ctxt.ifindexes.empty();
    port_qsfp_get_req_s req{};
    req.physical_port = all ? PORT_QSFP_ALL_PORTS : 0;
    req.ifindex = all ? 0 : ctxt.ifindexes.front();
    req.page = all ? PORT_QSFP_FIRST_PAGE : 0;
    int slot = 0;
    bool first = true;
    for (int n = 0;; n++) {
        if (n == k_max_exchanges) {
            return fail(ctxt, "ERROR - PORT_QSFP_GET page walk did not end after " +
                                  std::to_string(k_max_exchanges) + " pages\n");
        }
        port_qsfp_get_rsp_s rsp{};
        std::string err = card_ipc_exchange(ch, ctxt.card, k_port_qsfp_get_msg, req, &rsp);
        if (!err.empty()) {
            ctxt.error = std::move(err);
            ctxt.status = -1;
            return;
        }
        port_qsfp_slot_s& s = ctxt.slots[slot];
        // The first request names no physical port, so the port comes from next_port. Its data is
        // always stored as the lower page.
        if (first) {
            memcpy(s.pages[PORT_QSFP_PAGE_LOW], rsp.data, k_page);
            s.physical_port = rsp.next_port;
            first = false;
        } else {
            memcpy(s.pages[req.page], rsp.data, k_page);
            s.physical_port = req.physical_port;
        }
        // The count is raised after every store, so pages read before a later failure still count.
        ctxt.slot_count = static_cast<uint8_t>(slot + 1);
        if (rsp.next_port == PORT_QSFP_WALK_END || (rsp.next & PORT_QSFP_LAST_PAGE)) return;
        const uint8_t code = rsp.next & PORT_QSFP_PAGE_CODE;
        // The code becomes the pages[] index of the next store, so anything above
        // PORT_QSFP_PAGE_LOW is refused.
        if (code > PORT_QSFP_PAGE_LOW) {
            return fail(ctxt, "ERROR - PORT_QSFP_GET page walk named page code " + std::to_string(code) + "\n");
        }
        // The first exchange is skipped here: its request's physical_port is a placeholder, not a
        // slot's port.
        if (n > 0 && rsp.next_port != req.physical_port) {
            if (!all) return;  // the named port is done
            if (++slot == 2) {
                return fail(ctxt, "ERROR - PORT_QSFP_GET page walk named a third port (" +
                                      std::to_string(rsp.next_port) + ")\n");
            }
        }
        // From here on, requests carry only the port and page code the card named; the ifindex is
        // dropped.
        req = {};
        req.physical_port = rsp.next_port;
        req.page = code;
    }
}

void port_qsfp_get_cb(port_qsfp_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!port_channel_open(&ch, ctxt)) return;
    // The explicit path needs no uuid prefix, so it skips that exchange.
    if (!ctxt.ifindexes.empty() && ctxt.pages_named) {
        return explicit_pages_get(&ch, ctxt);
    }
    if (port_uuid_prefix_get(&ch, ctxt.card, ctxt.port_uuid_prefix, &ctxt.error) != 0) {
        ctxt.status = -1;
        return;
    }
    page_walk(&ch, ctxt);
}

void page_rec_print(const port_qsfp_page_rec_s& rec) {
    // Each line is an 8-digit hex offset, 16 hex bytes with an extra gap after the eighth, then
    // the ASCII between bars. For example, row 16 starts "00000010: ".
    for (size_t row = 0; row < 256; row += 16) {
        std::string line;
        char cell[16];
        snprintf(cell, sizeof(cell), "%08zx: ", row);
        line += cell;
        for (size_t i = 0; i < 16; i++) {
            snprintf(cell, sizeof(cell), "%02x ", rec.data[row + i]);
            line += cell;
            if (i == 7) line += ' ';
        }
        line += '|';
        for (size_t i = 0; i < 16; i++) {
            const uint8_t b = rec.data[row + i];
            // Bytes outside printable ASCII 0x20-0x7e show as '.'.
            line += b >= 0x20 && b <= 0x7e ? static_cast<char>(b) : '.';
            if (i == 7) line += ' ';
        }
        line += "|\n";
        fputs(line.c_str(), stdout);
    }
    fputs("\n", stdout);
}

// The lower page prints first, then upper pages 0 to 3, from their pages[] indexes.
void slot_print(const port_qsfp_slot_s& s) {
    printf("Port : %u\n", s.physical_port);
    printf("PAGE LOW\n");
    print_port_eeprom_page(s.pages[PORT_QSFP_PAGE_LOW]);
    for (int p = 0; p < 4; p++) {
        printf("\nPAGE HIGH%d\n", p);
        print_port_eeprom_page(s.pages[p]);
    }
    print_separator(85, stdout);
}

void card_print(const port_qsfp_get_ctxt_s& c) {
    printf("NIC : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
    // Page records print in order up to the first failed one. Status 2 adds a hint about page or
    // bank.
    if (!c.page_recs.empty()) {
        for (const port_qsfp_page_rec_s& rec : c.page_recs) {
            printf("Physical port/page/bank : %u/%u/%u\n", rec.physical_port, c.page, c.bank);
            if (rec.status != 0) {
                printf("Unable to dump QSFP port page info\n");
                if (rec.status == 2) printf("Check page/bank value\n");
                break;
            }
            printf("\n");
            page_rec_print(rec);
        }
    } else if (c.status == 0) {
        for (int s = 0; s < c.slot_count; s++) slot_print(c.slots[s]);
        printf("\n");
    }
}

// Bank and page travel as one byte each: a larger number would show another
// page under the number asked. Without --port they are not read.
constexpr Cobalt::FlagRule k_eeprom_rules[] = {
    Cobalt::Range("bank", 0, 255, "ERROR - Invalid value specified for \"--bank\", max allowed is 255\n")
        .When("port")
        .Help(),
    Cobalt::Range("page", 0, 255, "ERROR - Invalid value specified for \"--page\", max allowed is 255\n")
        .When("port")
        .Help(),
};

// After the selection, whose messages come first.
constexpr Cobalt::FlagRule k_selected_rules[] = {
    Cobalt::Together("bank", "page", "ERROR - Please provide both bank and page\n").When("port"),
};

}  // namespace

void print_port_eeprom_page(const uint8_t* page) {
    for (size_t i = 0; i < k_page; i += 16) {
        const uint8_t* b = page + i;
        printf("%02x %02x %02x %02x %02x %02x %02x %02x    %02x %02x %02x %02x %02x %02x %02x %02x\n", b[0], b[1], b[2],
               b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    }
}

void ShowPortEEPROMCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &bank, "bank", {.usage = "Specify QSFP bank", .value_name = "qsfp-bank"});
    Command::AddFlag(this, &page, "page", {.usage = "Specify QSFP page", .value_name = "qsfp-page"});
    Command::AddFlagRules(this, k_eeprom_rules);
}

int ShowPortEEPROMCommand::Run(const std::vector<std::string>& args) {
    // Only --bank is checked; the Together rule already makes --page come with it.
    const bool pages_named = Cobalt::detail::FlagGiven(this, "bank");
    return card_view_run<port_qsfp_get_ctxt_s>(this, {
        .checks = [this] { return Cobalt::detail::CheckFlags(this, k_selected_rules); },
        .work = {.cb = port_qsfp_get_cb, .timeout_s = 30, .fill = [this, pages_named](port_qsfp_get_ctxt_s& c) {
                     // Without --port the context keeps its defaults, so pages_named stays false,
                     // the walk runs, and bank and page are ignored.
                     if (port.empty()) return;
                     c.pages_named = pages_named;
                     c.bank = bank;
                     c.page = page;
                 }},
        .errors = {.blank_before_first = true, .blank_after = true},
        // Every card, also one that failed: its head, and the pages it read.
        .text = card_print,
        .text_failed = true,
    });
}
