// The host's side of the PCI tree: what the kernel does when root writes a
// function's remove or rescan attribute, the bus's rescan attribute, or a
// driver's bind or unbind attribute. Every write lands in the request log as
// a "host" line, in the order the writes came:
//
//   card=0 host unbind auxiliary lumiq_rdma lumiq.rdma.0
//   card=0 host remove 0000:08:00.0
//   card=0 host rescan 0000:00:01.0 err=19         (refused: ENODEV)
//   card=0 host hotplug 0000:00:01.0               (a late card's link came up)
//
// How a removed card comes back at a rescan is the card's business (knobs):
//
//   cardemu ctl set 0 rescan ok        as it was (default)
//   cardemu ctl set 0 rescan nobar     its endpoints without memory BARs
//   cardemu ctl set 0 rescan none      not at all (until a rescan with ok)
//   cardemu ctl set 0 rescan late      not at the rescan: rescan_late_s seconds
//                                      later its link comes up and the host
//                                      adds it, as a hot-plug port does
//   cardemu ctl set 0 rescan_late_s 5  (default 20)
//   cardemu ctl set 0 rescan_serial KVX2445000X9   back with this serial number
//                                      (once; empty: its own)
//   cardemu ctl set 0 remove_errno 5   writes to its functions' remove fail
//   cardemu ctl set 0 ipc dead         the IPC drivers lost the card: no device
//                                      node to open until the card is
//                                      enumerated again (removed and rescanned)
//
// A new way of coming back belongs in rescan_outcome, card_return and
// card_enumerated; the reset requests the card was sent are in its
// reset_cycle_s.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "emu/core.h"

namespace emu {

namespace {

void log_host(const card_state* card, const std::string& what, int err) {
    std::string line = (card ? "card=" + std::to_string(card->topo.index) + " " : std::string()) + "host " + what;
    if (err) line += " err=" + std::to_string(err);
    g_emu().log.push_back(line);
}

enum class rescan_e { as_before, zero_bars, absent, late };

// How the card answers the host's enumeration after it was taken off the bus.
rescan_e rescan_outcome(card_state& card) {
    const std::string& mode = card.str("rescan");
    if (mode == "nobar") return rescan_e::zero_bars;
    if (mode == "none") return rescan_e::absent;
    if (mode == "late") return rescan_e::late;
    return rescan_e::as_before;
}

// The card is in the tree again: a reset it was asked for is behind it, and
// its IPC drivers found it afresh.
void card_enumerated(card_state& card) {
    card.get<reset_cycle_s>() = {};
    card.kv["ipc"] = "ok";
}

// The card's functions back in the tree, as it answers now.
void card_return(card_state& card, bool zero_bars) {
    std::string serial = card.str("rescan_serial");
    if (!serial.empty()) {
        card.kv["serial"] = std::move(serial);
        card.kv["rescan_serial"] = "";
    }
    card_tree_write(card, zero_bars);
    card_enumerated(card);
}

bool card_missing(const card_state& card) {
    for (const auto& f : card_functions(card.topo)) {
        if (!function_present(f.bdf)) return true;
    }
    return false;
}

// A late card: its link comes up a while after the rescan that missed it,
// and the host adds it then. The token belongs to the card's state, so a
// card state replaced in between (ctl reset) is left alone, and only the
// latest of several late rescans brings the card.
struct late_return_s {
    std::shared_ptr<uint64_t> token = std::make_shared<uint64_t>(0);
};

void card_return_later(card_state& card) {
    const uint64_t seq = ++*card.get<late_return_s>().token;
    std::weak_ptr<uint64_t> token = card.get<late_return_s>().token;
    const auto secs = std::chrono::seconds(card.num("rescan_late_s"));
    const int index = card.topo.index;
    std::thread([token, seq, secs, index] {
        std::this_thread::sleep_for(secs);
        std::lock_guard<std::mutex> lock(g_emu().mu);
        auto alive = token.lock();
        if (!alive || *alive != seq || index >= static_cast<int>(g_emu().cards.size())) return;
        card_state& c = *g_emu().cards[index];
        if (!card_missing(c) || !function_present(c.topo.host_port)) return;
        log_host(&c, "hotplug " + c.topo.host_port, 0);
        card_return(c, false);
    }).detach();
}

struct fn_ref_s {
    card_state* card = nullptr;
    pci_fn_s fn;
};

// The function of a card with this BDF (host port included).
bool function_find(const std::string& bdf, fn_ref_s* out) {
    for (auto& c : g_emu().cards) {
        for (auto& f : card_functions(c->topo)) {
            if (f.bdf == bdf) {
                *out = {c.get(), f};
                return true;
            }
        }
    }
    return false;
}

card_state* rdma_card(const std::string& device) {
    for (auto& c : g_emu().cards) {
        for (const auto& name : c->topo.rdma) {
            if (name == device) return c.get();
        }
    }
    return nullptr;
}

// The kernel reads a number: "1", "1\n", " 1".
bool is_one(const std::string& value) {
    char* end = nullptr;
    long v = strtol(value.c_str(), &end, 10);
    while (end && (*end == '\n' || *end == ' ')) end++;
    return end != value.c_str() && end && !*end && v != 0;
}

int remove_write(const std::string& bdf, const std::string& value) {
    fn_ref_s ref;
    if (!function_find(bdf, &ref)) {
        // A bare function (cardemu ctl pcifn add) just goes.
        char real[4096];
        const std::string link = "/sys/bus/pci/devices/" + bdf;
        log_host(nullptr, "remove " + bdf, 0);
        if (is_one(value) && realpath(link.c_str(), real)) {
            std::error_code ec;
            std::filesystem::remove(link, ec);
            std::filesystem::remove_all(real, ec);
        }
        return 0;
    }
    int err = !function_present(bdf) ? ENODEV : static_cast<int>(ref.card->num("remove_errno"));
    log_host(ref.card, "remove " + bdf, err);
    if (err || !is_one(value)) return err;
    function_tree_remove(*ref.card, ref.fn);
    return 0;
}

// The missing functions below the port (below every port, for the bus) come
// back as each card answers.
int rescan_write(const std::string& port) {
    fn_ref_s ref;
    const bool bus = port == "pci";
    if (!bus && (!function_find(port, &ref) || !function_present(port))) {
        log_host(nullptr, "rescan " + port, ENODEV);
        return ENODEV;
    }
    log_host(ref.card, "rescan " + port, 0);
    for (auto& c : g_emu().cards) {
        card_state& card = *c;
        bool below = bus;
        for (const auto& f : card_functions(card.topo)) below |= f.bdf == port;
        if (!below || !card_missing(card)) continue;
        rescan_e outcome = rescan_outcome(card);
        if (outcome == rescan_e::absent) continue;
        if (outcome == rescan_e::late) {
            card_return_later(card);
            continue;
        }
        card_return(card, outcome == rescan_e::zero_bars);
    }
    return 0;
}

int driver_write(const std::string& bus, const std::string& driver, bool bind, const std::string& value) {
    std::string device = value;
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    const std::string what = std::string(bind ? "bind " : "unbind ") + bus + " " + driver + " " + device;
    if (bus == "auxiliary") {
        card_state* card = rdma_card(device);
        int err = bind ? aux_driver_bind(device, driver) : aux_driver_unbind(device, driver);
        log_host(card, what, err);
        return err;
    }
    fn_ref_s ref;
    if (!function_find(device, &ref)) {
        log_host(nullptr, what, ENODEV);
        return ENODEV;
    }
    int err = bind ? pci_driver_bind(*ref.card, ref.fn, driver) : pci_driver_unbind(*ref.card, ref.fn, driver);
    log_host(ref.card, what, err);
    return err;
}

std::string rescan_mode(const card_topology&) { return "ok"; }
std::string set_rescan_mode(card_state&, const std::string& v) {
    return v == "ok" || v == "nobar" || v == "none" || v == "late" ? "" : "ok, nobar, none or late";
}
std::string no_errno(const card_topology&) { return "0"; }
// A decimal number from 0 to max.
bool number_ok(const std::string& v, long max) {
    char* end = nullptr;
    long n = strtol(v.c_str(), &end, 10);
    return !v.empty() && !*end && n >= 0 && n <= max;
}
std::string set_errno(card_state&, const std::string& v) { return number_ok(v, 4095) ? "" : "an errno from 0 to 4095"; }
std::string late_default(const card_topology&) { return "20"; }
std::string set_late(card_state&, const std::string& v) { return number_ok(v, 3600) ? "" : "seconds from 0 to 3600"; }
std::string no_serial(const card_topology&) { return ""; }
std::string set_rescan_serial(card_state&, const std::string& v) {
    return v.size() <= 14 ? "" : "a serial number has at most 14 characters";
}
std::string ipc_ok(const card_topology&) { return "ok"; }
std::string set_ipc(card_state& card, const std::string& v) {
    if (v != "ok" && v != "dead") return "ok or dead";
    card_ipc_entries_write(card, v == "ok");
    return "";
}

}  // namespace

// Names: "remove+BDF", "rescan+BDF", "rescan+pci" (the bus), and
// "BUS+DRIVER+bind" or "BUS+DRIVER+unbind" with BUS pci or auxiliary.
bool attr_name_valid(const std::string& name) {
    if (name.rfind("remove+", 0) == 0 || name.rfind("rescan+", 0) == 0) return true;
    size_t a = name.find('+'), b = name.rfind('+');
    if (a == std::string::npos || a == b) return false;
    std::string bus = name.substr(0, a), op = name.substr(b + 1);
    return (bus == "pci" || bus == "auxiliary") && (op == "bind" || op == "unbind");
}

int attr_write(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(g_emu().mu);
    if (name.rfind("remove+", 0) == 0) return remove_write(name.substr(7), value);
    if (name.rfind("rescan+", 0) == 0) return is_one(value) ? rescan_write(name.substr(7)) : 0;
    size_t a = name.find('+'), b = name.rfind('+');
    if (!attr_name_valid(name)) return EINVAL;
    return driver_write(name.substr(0, a), name.substr(a + 1, b - a - 1), name.substr(b + 1) == "bind", value);
}

EMU_STATE_KEY("rescan", rescan_mode, set_rescan_mode);
EMU_STATE_KEY("rescan_late_s", late_default, set_late);
EMU_STATE_KEY("rescan_serial", no_serial, set_rescan_serial);
EMU_STATE_KEY("remove_errno", no_errno, set_errno);
EMU_STATE_KEY("ipc", ipc_ok, set_ipc);

}  // namespace emu
