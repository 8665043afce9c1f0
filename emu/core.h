// Emulator internals shared by the tree builder, the server and the control
// channel. Handler files include emu.h only.
#pragma once

#include <mutex>

#include "emu/emu.h"

namespace emu {

struct handler_entry {
    handler_fn fn;
    const char* name;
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
uint64_t handler_key(uint32_t endpoint, uint32_t opcode);
uint64_t sbus_handler_key(uint32_t request);
// Register hooks by first address.
std::map<uint64_t, reg_hook_entry>& reg_hooks();

// The card's telnet register console: one command line in, the answer out
// (without the prompt, which the server appends). Takes mu.
std::string console_line(int card, const std::string& line);
constexpr const char* CONSOLE_PROMPT = "ostrel:~$ ";

card_topology make_topology(int index);
// Refuses (and ends the process) unless the trees it writes are private tmpfs.
void check_private_trees();
// (Re)writes the whole fake sysfs tree and maps every card's BAR files.
void build_tree(std::vector<std::unique_ptr<card_state>>& cards);
// Rewrites the vital product data of every function of a card.
void write_vpd(const card_state& card);
// Binds or unbinds a card's grell or core function from its driver.
std::string set_driver_bound(const card_state& card, const std::string& which, bool bound);

// Adds a bare PCI function outside every card (for listing edge cases).
std::string add_function(const std::string& bdf, uint16_t vendor, uint16_t device, bool bridge);

// Resets card state, faults and logs and rebuilds the tree. Caller holds mu.
void reset_locked();

// Answers one request: log, handler, faults. Caller holds mu. Returns the
// fault that shapes the transport's answer (kind empty for none).
fault handle_request(const request& req, reply& rsp);

// The control channel: words in, status ('0' ok, '1' refused) and text out.
std::string control(const std::vector<std::string>& args, bool* ok);

std::string hex(const uint8_t* data, size_t len);

}  // namespace emu
