#include "app/runtime/card_select.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "api/jvx_card.h"
#include "api/jvx_common.h"
#include "api/jvx_port.h"
#include "app/runtime/card_cmd.h"
#include "app/runtime/card_info.h"
#include "app/runtime/card_replay.h"
#include "app/runtime/card_workers.h"
#include "app/runtime/fw_version_query.h"
#include "app/runtime/lif_cmd.h"
#include "app/runtime/oper_set.h"
#include "app/runtime/port_cmd.h"
#include "app/runtime/runtime.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/bdf.h"
#include "sdk/include/sdk/deadline.h"
#include "sdk/include/sdk/pci_ids.h"

namespace {

void card_list_add_once(std::vector<std::string>* list, std::string name) {
    if (std::find(list->begin(), list->end(), name) == list->end()) list->push_back(std::move(name));
}

// The host's cards, listed once per selection and identified only as far as
// the UUIDs asked for need: a discovery pass per UUID would read every card's
// serial number again for each name. The listing is not cut at 16, so that a
// long list of names gets the count error, not a card that is not found.
struct card_directory_s {
    bool listed = false;
    std::vector<std::string> bdfs;
    std::vector<std::string> uuids;  // of bdfs[0], bdfs[1], ... as far as read
};

bool card_directory_find(card_directory_s* dir, const std::string& uuid, std::string* bdf) {
    if (!dir->listed) {
        dir->listed = true;
        constexpr uint8_t max = UINT8_MAX;
        std::unique_ptr<char[][NIC_IPC_BDF_SLOT]> slots(new char[max][NIC_IPC_BDF_SLOT]);
        int32_t n = nic_ipc_card_list(slots.get(), max);
        size_t count = jvx_count_clamp(n, max);
        for (size_t i = 0; i < count; i++) dir->bdfs.push_back(jvx_text_field(slots[i]));
    }
    // Card UUIDs are hexadecimal: either case names the same card.
    for (size_t i = 0; i < dir->bdfs.size(); i++) {
        if (i == dir->uuids.size()) {
            nic_ipc_card_info_s info;
            memset(&info, 0, sizeof(info));  // the lookup sets only what it finds
            // A card without a serial number has no UUID of its own.
            bool known = nic_ipc_get_card_info(dir->bdfs[i].c_str(), &info) == 0 && info.serial[0] != '\0';
            dir->uuids.push_back(known ? jvx_text_field(info.uuid) : "");
        }
        if (!dir->uuids[i].empty() && strcasecmp(dir->uuids[i].c_str(), uuid.c_str()) == 0) {
            *bdf = dir->bdfs[i];
            return true;
        }
    }
    return false;
}

struct card_named_s {
    std::string uuid;  // as given
    std::string bdf;   // the card's controller function
};

// Checks, de-duplicates and resolves a UUID list. A card named twice (in two
// letter cases, say) is kept once. 0 or -1.
int32_t card_uuid_list_resolve(const std::string& text, std::vector<card_named_s>* named) {
    std::vector<std::string> uuids;
    // An empty piece is a name too, refused as one.
    for (auto& piece : Cobalt::detail::SplitList(text)) {
        if (!card_uuid_validate(piece, true)) return -1;
        card_list_add_once(&uuids, std::move(piece));
    }
    card_directory_s dir;
    for (const auto& uuid : uuids) {
        std::string bdf;
        if (!card_directory_find(&dir, uuid, &bdf)) {
            fprintf(stderr, "ERROR - Failed to find NIC associated with %s\n", uuid.c_str());
            return -1;
        }
        auto same = [&](const card_named_s& n) { return n.bdf == bdf; };
        if (std::none_of(named->begin(), named->end(), same)) named->push_back({uuid, bdf});
    }
    return 0;
}

// Checks a BDF list and maps each to its card's controller function, one
// entry per card at the place of its first name. 0 or -1.
int32_t card_bdf_list_resolve(const std::string& text, std::vector<std::string>* bdfs) {
    std::vector<std::string> names;
    if (card_bdf_list_parse(text, &names, nullptr) != 0) return -1;
    for (auto& name : names) {
        if (card_controller_bdf_get(name) != 0) return -1;
        card_list_add_once(bdfs, std::move(name));
    }
    return 0;
}

int32_t card_count_check(const std::string& uuids, size_t count) {
    if (count == 0) {
        if (uuids.empty()) fputs("ERROR - No Korvex NICs detected\n", stderr);
        return -1;
    }
    return card_max_check(count);
}

template <class Card>
int32_t card_oper_set_filter_any(const std::string& uuids, const std::string& bdfs, std::vector<Card>* cards) {
    card_oper_set_s set;
    bool used = false;
    if (card_oper_set_get(&set, &used) != 0) return -1;
    if (!used) return 0;
    auto in_set = [&](const Card& card) {
        return std::any_of(set.cards.begin(), set.cards.end(), [&](const card_oper_set_member_s& m) {
            return m.bdf == card.bdf || m.uuid == card.uuid;
        });
    };
    for (const auto& card : *cards) {
        if (in_set(card)) continue;
        if (!uuids.empty() || !bdfs.empty()) {
            fprintf(stderr, "ERROR - Card %s not part of operational set %s\n",
                    (!uuids.empty() ? card.uuid : card.bdf).c_str(), set.name.c_str());
            return -1;
        }
    }
    std::erase_if(*cards, [&](const Card& card) { return !in_set(card); });
    return 0;
}

}  // namespace

int32_t card_bdf_list_parse(const std::string& text, std::vector<std::string>* bdfs, std::string* bad) {
    for (auto& piece : Cobalt::detail::SplitList(text)) {
        if (!sdk::bdf_format_ok(piece)) {
            fprintf(stderr, "Error : Invalid BDF %s\n", piece.c_str());
            if (bad) *bad = piece;
            return -1;
        }
        // Accepted in either case; sysfs names functions in lower case only.
        std::transform(piece.begin(), piece.end(), piece.begin(), [](unsigned char c) { return tolower(c); });
        card_list_add_once(bdfs, std::move(piece));
    }
    return 0;
}

int32_t card_max_check(size_t count) {
    if (count > NIC_IPC_MAX_CARDS) {
        fprintf(stderr, "ERROR - No. of NICs specified/detected %lu exceeded max. supported %u\n",
                static_cast<unsigned long>(count), static_cast<unsigned>(NIC_IPC_MAX_CARDS));
        return -1;
    }
    return 0;
}

bool card_ipc_unreachable(const std::string& bdf) {
    nic_ipc_handle_s ipc;
    if (nic_ipc_open(&ipc, bdf.c_str()) < 0) return true;
    nic_ipc_close(&ipc);
    return false;
}

std::vector<std::string> card_asic_functions_list() {
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    const int32_t n = nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, nic_ipc_asic_pcie_device_id(), slots,
                                                NIC_IPC_MAX_CARDS);
    std::vector<std::string> bdfs;
    for (int32_t i = 0; i < n && i < NIC_IPC_MAX_CARDS; i++) {
        std::string bdf(slots[i], strnlen(slots[i], NIC_IPC_BDF_SLOT));
        if (sdk::bdf_format_ok(bdf)) bdfs.push_back(std::move(bdf));
    }
    return bdfs;
}

int32_t card_controller_bdf_get(std::string& bdf) {
    std::string controller;
    jvx_status_e status = jvx_card_controller_bdf_get(bdf, controller);
    if (status != JVX_STATUS_OK) {
        fprintf(stderr, "ERROR - Failed to resolve BDF %s to card controller, err %s\n", bdf.c_str(),
                jvx_status_to_str(status));
        return -1;
    }
    bdf = std::move(controller);
    return 0;
}

int32_t card_oper_set_filter(const std::string& uuids, const std::string& bdfs, std::vector<card_s>* cards) {
    return card_oper_set_filter_any(uuids, bdfs, cards);
}

int32_t card_oper_set_filter_jvx(const std::string& uuids, const std::string& bdfs,
                                 std::vector<jvx_card_handle_s>* handles) {
    return card_oper_set_filter_any(uuids, bdfs, handles);
}

bool card_version_check(std::vector<card_s> cards) {
    const char* check = getenv("VELNOR_VERSION_CHECK");
    if (!check || static_cast<uint8_t>(strtol(check, nullptr, 10)) == 0) return true;
    std::vector<std::string> versions;
    std::string err;
    if (get_fw_version(cards, versions, err) != 0) {
        fprintf(stderr, "%s\n", err.c_str());
        return false;
    }
    for (size_t i = 0; i < cards.size(); i++) {
        if (versions[i] != TARVOK_RELEASE_VERSION) {
            fprintf(stderr, "Error - %s version %s doesn't match with tarvok version %s\n", cards[i].uuid.c_str(),
                    versions[i].c_str(), TARVOK_RELEASE_VERSION);
            return false;
        }
    }
    return true;
}

// Cards are named by UUIDs or by BDFs, never both. Which of the two was given
// counts before blanks are dropped: a list of blanks names no card at all.
struct selection_lists_s {
    bool by_uuid = false;
    bool by_bdf = false;
};

bool selection_lists_ok(std::string& uuids, std::string& bdfs, selection_lists_s* given) {
    if (!uuids.empty() && !bdfs.empty()) {
        fputs("ERROR - Cannot specify both UUID(s) and PCIe BDF(s) as input\n", stderr);
        return false;
    }
    given->by_uuid = !uuids.empty();
    given->by_bdf = !bdfs.empty();
    std::erase(uuids, ' ');
    std::erase(bdfs, ' ');
    return true;
}

// The cards' records read side by side: inside a command by its deadline,
// where a card that misses it is noted late (and the others get back the
// time spent waiting for it); outside one by the default time-out of a
// per-card command from now.
std::vector<card_read_s> cards_read_all(const std::vector<std::string>& bdfs) {
    card_cmd_scope* cmd = card_cmd_scope::current();
    if (!cmd) {
        return card_info_read_all(bdfs, std::chrono::steady_clock::now() + std::chrono::seconds(cmd_timeout_get(10)),
                                  {});
    }
    const auto began = std::chrono::steady_clock::now();
    std::vector<card_read_s> reads = card_info_read_all(bdfs, cmd->deadline, cmd->late_bdfs);
    bool newly_late = false;
    auto others_done = began;
    for (size_t i = 0; i < reads.size(); i++) {
        if (!reads[i].timed_out) {
            others_done = std::max(others_done, reads[i].ended);
        } else if (!cmd->late(bdfs[i])) {
            cmd->late_bdfs.push_back(bdfs[i]);
            newly_late = true;
        }
    }
    if (newly_late) cmd->late_wait_refund(others_done);
    return reads;
}

// The cards' records, read side by side. A card that did not answer by the
// deadline stays selected, as far as its record goes, and is noted late for
// the command (its worker then fails with the time-out text); outside a
// command it fails like any card that cannot be read. failed_msg(i) is the
// line that follows a failed card's own message; a failed card ends the
// selection (-1) unless failed is given, which receives its BDF.
int32_t cards_read(const std::vector<std::string>& bdfs, std::vector<card_s>* selected,
                   const std::function<std::string(size_t)>& failed_msg, std::vector<std::string>* failed) {
    const card_cmd_scope* cmd = card_cmd_scope::current();
    std::vector<card_read_s> reads = cards_read_all(bdfs);
    for (size_t i = 0; i < reads.size(); i++) {
        card_read_s& r = reads[i];
        if (r.rc != 0 && r.timed_out && cmd) r.rc = 0;
        if (r.rc != 0) {
            fputs(r.err.c_str(), stderr);
            fputs(failed_msg(i).c_str(), stderr);
            if (!failed) return -1;
            failed->push_back(bdfs[i]);
            continue;
        }
        selected->push_back(std::move(r.card));
    }
    return 0;
}

// The cards that answered their reads: a late card has no generation id to
// compare or version to check.
std::vector<card_s> cards_answered(const std::vector<card_s>& cards) {
    const card_cmd_scope* cmd = card_cmd_scope::current();
    if (!cmd || cmd->late_bdfs.empty()) return cards;
    std::vector<card_s> answered;
    for (const auto& card : cards) {
        if (!cmd->late(card.bdf)) answered.push_back(card);
    }
    return answered;
}

// The records of the named cards, or of every card of the host.
int32_t selected_cards_read(const selection_lists_s& given, const std::string& uuids, const std::string& bdfs,
                            std::vector<card_s>* selected, std::vector<std::string>* failed) {
    const bool by_uuid = given.by_uuid;
    const bool by_bdf = given.by_bdf;
    nic_ipc_scan_scope scan;  // every card's functions from one look at the bus
    if (by_uuid) {
        std::vector<card_named_s> named;
        if (card_uuid_list_resolve(uuids, &named) != 0) return -1;
        std::vector<std::string> list;
        for (const auto& n : named) list.push_back(n.bdf);
        return cards_read(
            list, selected,
            [&](size_t i) { return "ERROR - Failed to get NIC " + named[i].uuid + "/" + named[i].bdf + " information\n"; },
            nullptr);
    }
    if (by_bdf) {
        std::vector<std::string> list;
        if (card_bdf_list_resolve(bdfs, &list) != 0) return -1;
        return cards_read(
            list, selected, [&](size_t i) { return "ERROR - Failed to get NIC " + list[i] + " information\n"; },
            nullptr);
    }
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    // A listing that could not run (negative count) finds no card.
    size_t count = jvx_count_clamp(nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS), NIC_IPC_MAX_CARDS);
    std::vector<std::string> list;
    for (size_t i = 0; i < count; i++) list.push_back(jvx_text_field(slots[i]));
    // A card that cannot be read is left out; the others are selected.
    std::vector<std::string> none;
    return cards_read(
        list, selected, [&](size_t i) { return "ERROR - Failed to get NIC " + list[i] + " information\n"; },
        failed ? failed : &none);
}

int32_t card_select(std::string& uuids, std::string& bdfs, std::vector<card_s>* cards,
                    std::vector<std::string>* failed, uint32_t flags) {
    selection_lists_s given;
    if (!selection_lists_ok(uuids, bdfs, &given)) return -1;
    std::vector<card_s> selected;
    if (selected_cards_read(given, uuids, bdfs, &selected, failed) != 0) return -1;

    if (!(flags & CARD_SELECT_NO_OPER_SET) && card_oper_set_filter(uuids, bdfs, &selected) != 0) return -1;
    if (card_count_check(uuids, selected.size()) != 0) return -1;
    const std::vector<card_s> answered = cards_answered(selected);
    if (!card_version_check(answered)) return -1;
    if (!(flags & CARD_SELECT_NO_REPLAY)) {
        // The lines may have changed what a card reports, and where its
        // drivers put its nodes: its workers ask again.
        const std::vector<std::string> replayed = card_default_config_apply(answered, false, nullptr);
        if (!replayed.empty()) nic_ipc_scan_scope::nodes_forget();
        for (const std::string& bdf : replayed) {
            for (card_s& card : selected) {
                if (card.bdf != bdf) continue;
                card.device_info.reset();
                card.grell_node.clear();
                card.fwctl_node.clear();
            }
        }
    }
    cards->insert(cards->end(), selected.begin(), selected.end());
    return 0;
}

int32_t card_select_jvx(std::string& uuids, std::string& bdfs, std::vector<jvx_card_handle_s>* handles) {
    selection_lists_s given;
    if (!selection_lists_ok(uuids, bdfs, &given)) return -1;
    const bool by_uuid = given.by_uuid;
    const bool by_bdf = given.by_bdf;

    std::optional<nic_ipc_scan_scope> scan(std::in_place);  // every card's functions from one look at the bus
    std::vector<jvx_card_handle_s> selected;
    if (by_uuid) {
        std::vector<card_named_s> named;
        if (card_uuid_list_resolve(uuids, &named) != 0) return -1;
        // Named in either case, shown in lower case like every UUID the
        // program writes.
        for (auto& n : named) {
            std::transform(n.uuid.begin(), n.uuid.end(), n.uuid.begin(), [](unsigned char c) { return tolower(c); });
            selected.push_back({std::move(n.uuid), std::move(n.bdf)});
        }
    } else if (by_bdf) {
        std::vector<std::string> list;
        if (card_bdf_list_resolve(bdfs, &list) != 0) return -1;
        for (auto& bdf : list) {
            jvx_card_uuid_get_req_s req{bdf};
            jvx_card_uuid_get_rsp_s rsp;
            if (jvx_card_uuid_get(&req, &rsp) != JVX_STATUS_OK) {
                fprintf(stderr, "ERROR - %s", rsp.error.c_str());
                return -1;
            }
            selected.push_back({std::move(rsp.uuid), std::move(bdf)});
        }
    } else {
        jvx_card_inventory_get_req_s req;
        jvx_card_inventory_get_rsp_s rsp;
        if (jvx_card_inventory_get(&req, &rsp) != JVX_STATUS_OK) {
            fprintf(stderr, "ERROR - %s", rsp.error.c_str());
            return -1;
        }
        selected = std::move(rsp.handles);
    }

    if (card_oper_set_filter_jvx(uuids, bdfs, &selected) != 0) return -1;
    if (card_count_check(uuids, selected.size()) != 0) return -1;

    // One record per handle serves both the version check and the replay; a
    // card whose record cannot be read is left out of both. One that did not
    // answer by the deadline is late for the command.
    std::vector<card_s> records;
    std::string debug;
    std::vector<std::string> list;
    for (const auto& handle : selected) list.push_back(handle.bdf);
    std::vector<card_read_s> reads = cards_read_all(list);
    for (size_t i = 0; i < reads.size(); i++) {
        if (reads[i].rc != 0) {
            debug += "Failed to get card info for BDF " + list[i] + "\n";
            continue;
        }
        records.push_back(std::move(reads[i].card));
    }
    scan.reset();
    if (!card_version_check(records)) return -1;
    const char* debug_env = getenv("TARVOK_CARD_STATE_DEBUG");
    if (debug_env && strtol(debug_env, nullptr, 10) != 0 && !debug.empty()) fputs(debug.c_str(), stdout);
    // The lines may have had a card's drivers move its nodes: the channels
    // opened after them look again.
    if (!card_default_config_apply(std::move(records), false, nullptr).empty()) nic_ipc_scan_scope::nodes_forget();
    handles->insert(handles->end(), selected.begin(), selected.end());
    return 0;
}

namespace {

// A port UUID as the cards write them: lower-case hexadecimal digits only.
bool qos_port_uuid_ok(const std::string& text) {
    if (!is_uuid_valid(text)) return false;
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return isupper(c); });
}

// The QoS form: the handles of card_select_jvx, then the ports of each card
// from its port inventory (every port, or the one --port names).
int32_t qos_card_port_select(const std::string& card, const std::string& bdf, const std::string& port,
                             std::vector<jvx_card_handle_s>* handles, qos_port_map_t* ports) {
    if (!port.empty() && !qos_port_uuid_ok(port)) {
        fprintf(stderr, "ERROR - Invalid UUID \"%s\"\n", port.c_str());
        return -1;
    }
    std::string uuids = card;
    std::string bdfs = bdf;
    std::vector<jvx_card_handle_s> selected;
    if (card_select_jvx(uuids, bdfs, &selected) != 0) return -1;
    nic_ipc_scan_scope scan;  // one look at the bus for every card's inventory
    card_cmd_scope* cmd = card_cmd_scope::current();
    // Without --port every card is asked: each request goes out at once, on a
    // channel of its own, and the replies are taken in card order below, so
    // that the cards answer side by side rather than one after another. A
    // card whose channel cannot hold a request in flight is asked in its turn.
    std::vector<jvx_card_channel_s> ahead(port.empty() ? selected.size() : 0);
    std::vector<char> sent(ahead.size(), 0);
    if (!ahead.empty()) {
        std::optional<sdk::deadline_scope> bound;
        if (cmd) bound.emplace(cmd->deadline);
        for (size_t i = 0; i < selected.size(); i++) {
            if (cmd && cmd->late(selected[i].bdf)) continue;
            sent[i] = jvx_port_inventory_send({selected[i]}, &ahead[i]) ? 1 : 0;
        }
    }
    for (size_t i = 0; i < selected.size(); i++) {
        const jvx_card_handle_s& handle = selected[i];
        // A card the command gave up on is not asked again; it stays
        // selected, and fails with the time-out text.
        if (cmd && cmd->late(handle.bdf)) {
            if (port.empty()) handles->push_back(handle);
            continue;
        }
        jvx_port_inventory_get_req_s req{handle};
        jvx_port_inventory_get_rsp_s rsp;
        jvx_status_e status;
        const auto asked = std::chrono::steady_clock::now();
        {
            // Every wait on a card ends by the command's deadline.
            std::optional<sdk::deadline_scope> bound;
            if (cmd) bound.emplace(cmd->deadline);
            status = i < sent.size() && sent[i] ? jvx_port_inventory_recv(req, &ahead[i], &rsp)
                                                : jvx_port_inventory_get(&req, &rsp);
        }
        if (status != JVX_STATUS_OK && cmd && std::chrono::steady_clock::now() >= cmd->deadline) {
            // Silent until the deadline: late for the command, as a card
            // that did not answer its first read; the wait was for this card
            // alone, so the others get it back.
            cmd->late_bdfs.push_back(handle.bdf);
            cmd->late_wait_refund(asked);
            if (port.empty()) handles->push_back(handle);
            continue;
        }
        if (status != JVX_STATUS_OK) {
            fputs("ERROR - ", stderr);
            fwrite(rsp.error.data(), 1, rsp.error.size(), stderr);
            return -1;
        }
        if (port.empty()) {
            (*ports)[handle.uuid] = std::move(rsp.port_uuids);
            handles->push_back(handle);
            continue;
        }
        for (const auto& uuid : rsp.port_uuids) {
            if (uuid != port) continue;
            handles->push_back(handle);
            (*ports)[handle.uuid].push_back(port);
            return 0;
        }
    }
    return 0;
}

// The value of a flag the command's node has, or "" when it has none.
std::string flag_value_if_any(Cobalt::detail::CommandObject command, std::string_view name) {
    Cobalt::detail::FlagList flags = command.node().AllFlags();
    auto flag = Cobalt::detail::FindByName(flags, name);
    return flag == flags.end() ? std::string() : Cobalt::detail::FlagValue(command, name);
}

void unreachable_add(std::vector<std::string>* list, const std::string& bdf) {
    if (std::find(list->begin(), list->end(), bdf) == list->end() && card_ipc_unreachable(bdf)) list->push_back(bdf);
}

// The cards to recover: known by their BDFs alone.
int32_t unreachable_cards_select(std::string bdf, bool every_function, std::vector<card_s>* cards) {
    std::vector<std::string> bdfs;
    if (every_function) {
        for (const std::string& fn : card_asic_functions_list()) unreachable_add(&bdfs, fn);
    } else {
        std::erase(bdf, ' ');
        std::vector<std::string> named;
        std::string bad;
        if (card_bdf_list_parse(bdf, &named, &bad) != 0) {
            fprintf(stderr, "ERROR - Invalid value %s specified for card BDF\n\n", bad.c_str());
            return -1;
        }
        for (const auto& name : named) unreachable_add(&bdfs, name);
    }
    // One worker per card, at most as many as one command handles.
    if (card_max_check(bdfs.size()) != 0) return -1;
    for (auto& b : bdfs) cards->emplace_back().bdf = std::move(b);
    return 0;
}

}  // namespace

int32_t card_cmd_select(Cobalt::detail::CommandObject command, card_cmd_s* cmd, const card_select_opts_s& opts) {
    // A run without a command line (no node) reads no flag.
    if (opts.form == CARD_SELECT_GIVEN) return 0;
    if (!opts.every_card) {
        cmd->card = flag_value_if_any(command, "card");
        cmd->bdf = flag_value_if_any(command, "bdf");
    }
    const bool ports = opts.form == CARD_SELECT_PORTS || opts.form == CARD_SELECT_QOS_PORTS;
    if (ports) cmd->port = flag_value_if_any(command, "port");
    const bool lifs = opts.form == CARD_SELECT_LIF || opts.form == CARD_SELECT_LIFS;
    if (lifs) cmd->lif = flag_value_if_any(command, "lif");
    // The selection works on copies: it drops blanks from the texts it reads.
    std::string uuids = opts.every_card ? std::string() : cmd->card;
    std::string bdfs = opts.every_card ? std::string() : cmd->bdf;
    // A LIF's or a port's card is found by its FRU MAC address, read here: by
    // the command's deadline.
    std::optional<sdk::deadline_scope> bound;
    if ((lifs && !cmd->lif.empty()) || (opts.form == CARD_SELECT_PORTS && !cmd->port.empty())) {
        if (const card_cmd_scope* scope = card_cmd_scope::current()) bound.emplace(scope->deadline);
    }
    switch (opts.form) {
        case CARD_SELECT_AUTO:
        case CARD_SELECT_RECORDS:
            break;
        case CARD_SELECT_GIVEN:
            return 0;
        case CARD_SELECT_HANDLES:
            if (uuids.empty() && bdfs.empty() && opts.unnamed) return opts.unnamed(cmd) == 0 ? 0 : -1;
            return card_select_jvx(uuids, bdfs, &cmd->handles) == 0 ? 0 : -1;
        case CARD_SELECT_PORTS:
            if (cmd->port.empty()) break;
            return port_uuid_list_resolve(cmd->port, &cmd->card_ports, &cmd->cards) < 0 ? -1 : 0;
        case CARD_SELECT_QOS_PORTS:
            return qos_card_port_select(uuids, bdfs, cmd->port, &cmd->handles, &cmd->ports);
        case CARD_SELECT_LIF: {
            if (cmd->lif.empty()) break;
            card_s card;
            if (lif_card_find(cmd->lif, &card) != 0) return -1;
            cmd->cards.push_back(std::move(card));
            return 0;
        }
        case CARD_SELECT_LIFS:
            if (cmd->lif.empty()) break;
            return lif_card_list_find(cmd->lif, &cmd->lif_map, &cmd->cards) == 0 ? 0 : -1;
        case CARD_SELECT_UNREACHABLE:
            return unreachable_cards_select(cmd->bdf, opts.every_card, &cmd->cards);
    }
    return card_select(uuids, bdfs, &cmd->cards, &cmd->failed_cards, opts.flags) == 0 ? 0 : -1;
}
