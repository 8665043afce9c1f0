// Emulator internals shared by the tree builder, the server and the control
// channel. Handler files include emu.h only.
#pragma once

#include <mutex>

#include "emu/emu.h"

namespace emu {

struct handler_entry {
    handler_fn fn;
    const char* name;
    uint32_t req_min = 0;  // the catalogue's request size
};

struct state_key_entry {
    state_default def;
    state_setter on_set;
};

// Per-message fault injection; -1 matches any card, endpoint or opcode.
struct fault {
    int card = -1;
    int64_t endpoint = -1;
    int64_t opcode = -1;
    std::string kind;
    int64_t value = 0;
    int remaining = -1;  // -1: until cleared
    int skip = 0;        // matching requests that pass untouched before it applies
};

struct reg_hook_entry {
    uint64_t last;
    reg_hook_fn fn;
    const char* name;
};

struct emulator {
    std::mutex mu;
    int ncards = 0;
    std::vector<int> telnet_ports;  // per card: the console's TCP port on 127.0.0.1
    std::vector<std::unique_ptr<card_state>> cards;
    std::vector<fault> faults;
    std::vector<std::string> log;
    std::vector<std::string> syslog;
};

emulator& g_emu();

std::map<uint64_t, handler_entry>& handlers();
std::map<std::string, state_key_entry>& state_keys();
std::vector<card_init_fn>& card_inits();
std::vector<serve_start_fn>& serve_starts();
std::map<uint32_t, log_note_fn>& log_notes();
uint64_t handler_key(uint32_t endpoint, uint32_t opcode);
uint64_t sbus_handler_key(uint32_t request);
// Register hooks by first address.
std::map<uint64_t, reg_hook_entry>& reg_hooks();

// The card's telnet register console: one command line in, the answer out
// (without the prompt, which the server appends). Takes mu.
std::string console_line(int card, const std::string& line);
constexpr const char* CONSOLE_PROMPT = "ostrel:~$ ";

card_topology make_topology(int index);

// One PCI function of the fake tree.
enum pcie_type_e { PCIE_ENDPOINT = 0, PCIE_ROOT_PORT = 4, PCIE_UPSTREAM = 5, PCIE_DOWNSTREAM = 6 };
struct resource_s {
    uint64_t start = 0, size = 0;
};
struct pci_fn_s {
    std::string bdf, dir;  // dir: absolute sysfs device directory
    uint16_t vendor = 0, device = 0;
    uint32_t class_code = 0;
    pcie_type_e type = PCIE_ENDPOINT;
    unsigned primary = 0, secondary = 0, subordinate = 0;
    bool vpd = false, dpc = false, multifunction = false;
    resource_s bars[6];
    resource_s window;        // a bridge's memory window
    std::string driver;       // the PCI driver the host binds to it ("" for none)
    bool unassigned = false;  // enumerated without memory BARs
};
// The driver of the Ethernet function's RDMA auxiliary devices.
constexpr const char* RDMA_AUX_DRIVER = "lumiq_rdma";
// The host's record of a card's host port while that is out of the tree.
struct pci_host_s {
    std::string host_port_config;
};
// A card's functions from its host port down, parents before children:
// host port, controller, two downstream ports, resource, grell, core,
// Ethernet and auxiliary function.
std::vector<pci_fn_s> card_functions(const card_topology& t);
// Whether a function is in the tree (its bus link exists).
bool function_present(const std::string& bdf);

// Writes what the kernel creates when it enumerates a card: every function of
// the card that is not in the tree, with its sysfs files, bus link, bound
// driver, the RDMA auxiliary devices and the mapped BAR files. The host
// port's configuration space is the one it had when it was removed.
// zero_bars: the endpoints come back without assigned memory BARs.
void card_tree_write(card_state& card, bool zero_bars);
// Adds or takes away the entries of the card's IPC device nodes below its
// grell and core functions (present ones only): without them the host finds
// no node to open.
void card_ipc_entries_write(card_state& card, bool present);
// Takes a function and everything below it out of the tree; the drivers let
// go first. The BAR files are held aside with their contents.
void function_tree_remove(card_state& card, const pci_fn_s& f);

// Driver links of a PCI function or an auxiliary device. bind_driver: the
// function's own driver only (ENODEV otherwise, EBUSY when bound); binding
// the Ethernet driver creates the RDMA auxiliary devices, unbinding it takes
// them away. 0 or an errno.
int pci_driver_bind(card_state& card, const pci_fn_s& f, const std::string& driver);
int pci_driver_unbind(card_state& card, const pci_fn_s& f, const std::string& driver);
int aux_driver_bind(const std::string& device, const std::string& driver);
int aux_driver_unbind(const std::string& device, const std::string& driver);

// The active sysfs attributes (remove, rescan, bind, unbind) are links into
// a small FUSE file system the emulator serves, so that a write reaches the
// emulator and returns only when the host's reaction is in the tree, as with
// the kernel. Mounted before the daemon fork, served after it.
void attrfs_mount(const std::string& dir);
void attrfs_serve();
// Link target of an active attribute; "" names are not active.
std::string attrfs_path(const std::string& name);
// One write to an active attribute: 0 or an errno. Takes mu.
int attr_write(const std::string& name, const std::string& value);
// Whether name is an active attribute attr_write knows.
bool attr_name_valid(const std::string& name);
// Refuses (and ends the process) unless the trees it writes are private tmpfs.
void check_private_trees();
// (Re)writes the whole fake sysfs tree and maps every card's BAR files.
void build_tree(std::vector<std::unique_ptr<card_state>>& cards);
// Rewrites the vital product data of every function of a card.
void write_vpd(const card_state& card);
// Binds or unbinds a card's grell or core function from its driver.
std::string set_driver_bound(card_state& card, const std::string& which, bool bound);

// Adds a bare PCI function outside every card (for listing edge cases).
std::string add_function(const std::string& bdf, uint16_t vendor, uint16_t device, bool bridge);

// Resets card state, faults and logs and rebuilds the tree. Caller holds mu.
void reset_locked();

// The request's line of the request log; made without mu, so that the
// channels of many cards hold the lock only for the answer.
std::string request_log_line(const request& req);
// Answers one request: log (its line from request_log_line), handler, faults.
// Caller holds mu. Returns the fault that shapes the transport's answer (kind
// empty for none).
fault handle_request(const request& req, reply& rsp, std::string log_line);

// The "noaccept" faults: listeners_held_update recomputes them after the
// fault list changed (caller holds mu); listener_held tells a card's listener
// thread, without the lock, to leave its channels unaccepted.
void listeners_held_update();
bool listener_held(int card);

// The control channel: words in, status ('0' ok, '1' refused) and text out.
std::string control(const std::vector<std::string>& args, bool* ok);
// What the control channel takes, as `cardemu ctl --help` prints it.
std::string ctl_usage();

std::string hex(const uint8_t* data, size_t len);

}  // namespace emu
