// The host's side of the PCI tree: what the kernel does when root writes a
// function's remove or rescan attribute, the bus's rescan attribute, or a
// driver's bind or unbind attribute. Every write lands in the request log as
// a "host" line, in the order the writes came:
//
//   card=0 host unbind auxiliary lumiq_rdma lumiq.rdma.0
//   card=0 host remove 0000:08:00.0
//   card=0 host rescan 0000:00:01.0 err=19         (refused: ENODEV)
//
// How a removed card comes back at a rescan is the card's business (knobs):
//
//   cardemu ctl set 0 rescan ok        as it was (default)
//   cardemu ctl set 0 rescan nobar     its endpoints without memory BARs
//   cardemu ctl set 0 rescan none      not at all (until a rescan with ok)
//   cardemu ctl set 0 remove_errno 5   writes to its functions' remove fail
//
// A new way of coming back (late, with another serial, after a second reset)
// belongs in rescan_outcome and card_enumerated; the reset requests the card
// was sent are in its reset_cycle_s.
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "emu/core.h"

namespace emu {

namespace {

enum class rescan_e { as_before, zero_bars, absent };

// How the card answers the host's enumeration after it was taken off the bus.
rescan_e rescan_outcome(card_state& card) {
    const std::string& mode = card.str("rescan");
    if (mode == "nobar") return rescan_e::zero_bars;
    if (mode == "none") return rescan_e::absent;
    return rescan_e::as_before;
}

// The card is in the tree again: a reset it was asked for is behind it.
void card_enumerated(card_state& card) { card.get<reset_cycle_s>() = {}; }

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

void log_host(const card_state* card, const std::string& what, int err) {
    std::string line = (card ? "card=" + std::to_string(card->topo.index) + " " : std::string()) + "host " + what;
    if (err) line += " err=" + std::to_string(err);
    g_emu().log.push_back(line);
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
        auto fns = card_functions(card.topo);
        bool below = bus, missing = false;
        for (const auto& f : fns) {
            below |= f.bdf == port;
            missing |= !function_present(f.bdf);
        }
        if (!below || !missing) continue;
        rescan_e outcome = rescan_outcome(card);
        if (outcome == rescan_e::absent) continue;
        card_tree_write(card, outcome == rescan_e::zero_bars);
        card_enumerated(card);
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
    return v == "ok" || v == "nobar" || v == "none" ? "" : "ok, nobar or none";
}
std::string no_errno(const card_topology&) { return "0"; }
std::string set_errno(card_state&, const std::string& v) {
    char* end = nullptr;
    long n = strtol(v.c_str(), &end, 10);
    return !v.empty() && !*end && n >= 0 && n < 4096 ? "" : "an errno from 0 to 4095";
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
EMU_STATE_KEY("remove_errno", no_errno, set_errno);

}  // namespace emu
