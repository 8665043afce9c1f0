// The card emulator: fake PCI functions, BAR files and driver nodes for N
// cards, and a registry of message handlers that answer the cards' IPC.
//
// Handler files (emu/handlers/*.cpp) register with EMU_MSG_HANDLER (a message
// of the catalogue, cardmsg/*_msg.h), EMU_HANDLER (endpoint and opcode) and
// EMU_STATE_KEY; a handler runs under the emulator's lock with the card's
// state and one request, and fills the reply. SerDes-bus ioctls on the
// /dev/sbusN nodes register with EMU_SBUS_HANDLER; register writes of the
// card's telnet console can be taken over with EMU_REG_HOOK.
#pragma once

#include <any>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace emu {

// Topology of one card: bus numbers and BDFs of its functions.
struct card_topology {
    int index = 0;
    unsigned bus = 0;  // the controller's bus
    std::string host_port, bdf, dsp[2], rsc, grell, core, eth, aux;
    std::string rdma[2];                 // auxiliary devices of the Ethernet function
    std::string grell_node, fwctl_node;  // /dev paths of the IPC sockets
    std::string rsc_dir;                 // sysfs directory of the resource function
};

// Card physical layout of the resource function's BARs. The register window
// reaches the chip's highest blocks (PFC at 0x6024xxxx).
constexpr uint64_t REG_WINDOW_BASE = 0x00000000ull;
constexpr uint64_t REG_WINDOW_SIZE = 0x80000000ull;
constexpr uint64_t MEM_WINDOW_BASE = 0xC0000000ull;
constexpr uint64_t MEM_WINDOW_SIZE = 0x40000000ull;
constexpr uint64_t INFO_BLOCK_SIZE = 0x1000ull;
constexpr uint32_t INFO_BLOCK_MAGIC = 0x70616C78;

// A state key's value. Assigned through a new string and a move: GCC 12's
// inlined in-place assignment of a short literal (kv["cmb"] = "1") trips a
// false -Wrestrict in Release builds.
struct state_text : std::string {
    using std::string::string;
    state_text(std::string s) : std::string(std::move(s)) {}
    state_text& operator=(std::string s) {
        std::string::operator=(std::move(s));
        return *this;
    }
    state_text& operator=(const char* s) { return *this = std::string(s); }
};

struct card_state {
    card_topology topo;
    std::map<std::string, state_text> kv;  // registered state keys
    // Typed state of the handler files, created on first use.
    template <class T>
    T& get() {
        auto it = ext_.find(typeid(T));
        if (it == ext_.end()) {
            it = ext_.emplace(typeid(T), std::make_shared<T>()).first;
        }
        return *std::static_pointer_cast<T>(it->second);
    }
    // Mapped BAR files (emulator side of the shared register and memory state).
    uint8_t* regs = nullptr;
    uint8_t* mem = nullptr;
    uint8_t* info = nullptr;

    const std::string& str(const std::string& key) const;
    uint64_t num(const std::string& key) const;

  private:
    std::map<std::type_index, std::shared_ptr<void>> ext_;
};

// A card's side of the host's reset cycle: the reset requests it was sent
// (CARD_RESET, CPLD_RELOAD) since the host last enumerated it. The host side
// (emu/pcie.cpp: remove, rescan) reads it to decide how the card comes back
// and clears it when a rescan has brought the card back.
struct reset_cycle_s {
    unsigned resets = 0;
    uint32_t delay = 0;  // seconds, as the last request asked
};

// sbus: an ioctl on a /dev/sbusN node (card 0), the ring as endpoint and the
// ioctl request number as opcode.
enum class transport_e { grell, fwctl, sbus };

struct request {
    int card = 0;
    transport_e transport = transport_e::grell;
    uint32_t endpoint = 0;
    uint32_t opcode = 0;  // grell carries bits 0-23 only
    uint32_t scope = 0;   // fwctl only
    uint32_t tag = 0;     // grell only
    const uint8_t* data = nullptr;
    size_t len = 0;

    // Copies a request record out of the payload (zero-padded when short).
    template <class T>
    T as() const {
        T v{};
        memcpy(&v, data, len < sizeof(T) ? len : sizeof(T));
        return v;
    }
};

struct reply {
    std::vector<uint8_t> data;
    uint32_t err = 0;  // the card's errno for the request (0 = handled)

    template <class T>
    void set(const T& v) {
        data.resize(sizeof(T));
        memcpy(data.data(), &v, sizeof(T));
    }
};

using handler_fn = void (*)(card_state&, const request&, reply&);

struct registrar {
    // sbus: the handler answers the SerDes-bus ioctl `opcode` on every ring.
    // req_min: a shorter request is refused with errno 22 (EINVAL) before the
    // handler sees it, as the firmware refuses a malformed message.
    registrar(uint32_t endpoint, uint32_t opcode, handler_fn fn, const char* name, bool sbus = false,
              uint32_t req_min = 0);
};

// A state key that `cardemu ctl set` accepts; on_set (optional) applies a new
// value (e.g. rewrites a file of the tree) and returns an error text or "".
using state_setter = std::string (*)(card_state&, const std::string& value);
using state_default = std::string (*)(const card_topology&);
struct state_key_registrar {
    state_key_registrar(const char* key, state_default def, state_setter on_set = nullptr);
};

// Called after every reset for each card, to seed BARs or typed state.
using card_init_fn = void (*)(card_state&);
struct card_init_registrar {
    explicit card_init_registrar(card_init_fn fn);
};

// Scripted answers of a polled request (an erase, a verify, a busy module):
// a state key whose value lists the answers to give, one per request, e.g.
//
//   cardemu ctl set 0 erase_states 3,3,0      (running, running, done)
//
// script_next hands out the first answer and keeps the rest in the key; the
// last one stays and answers every later request. An empty key answers
// `settled`. Register such a key with EMU_SCRIPT_KEY.
uint32_t script_next(card_state& card, const std::string& key, uint32_t settled);
std::string script_none(const card_topology&);
std::string script_set(card_state&, const std::string& value);

// Adds decoded fields of a request to its request-log line, before the data
// (" part=9:soc-uboot offset=0 length=960"), for one endpoint's messages.
using log_note_fn = std::string (*)(const request& req);
struct log_note_registrar {
    log_note_registrar(uint32_t endpoint, log_note_fn fn);
};

// Called once in the process that serves the cards, after its last fork (the
// daemon's) and before it answers anything: where a handler file starts a
// thread of its own (a thread does not follow a fork). Such a thread takes
// no emulator lock: a handler holds that lock while it waits on whatever the
// thread holds.
using serve_start_fn = void (*)();
struct serve_start_registrar {
    explicit serve_start_registrar(serve_start_fn fn);
};

// Write and read the emulator's view of a card register (the BAR file).
void reg_write32(card_state& card, uint64_t pa, uint32_t value);
uint32_t reg_read32(const card_state& card, uint64_t pa);

// The chip's reaction to a 32-bit register write in [first, last] (a
// select/data pair, write-1-to-clear bits): the hook takes the write over and
// stores what the register then holds with reg_write32. Hooks see the writes
// of the card's own register interface (the telnet console); the host's
// stores into the BAR files and `cardemu ctl reg ... write` stay plain, so
// tests can seed any value.
using reg_hook_fn = void (*)(card_state& card, uint64_t pa, uint32_t value);
struct reg_hook_registrar {
    reg_hook_registrar(uint64_t first, uint64_t last, reg_hook_fn fn, const char* name);
};
// A 32-bit write as the chip sees it: through the hook of its address, if any.
void reg_write32_hooked(card_state& card, uint64_t pa, uint32_t value);

// "aa:bb:cc:dd:ee:ff" -> 6 bytes; false (out untouched) for any other text.
bool parse_mac(const std::string& text, uint8_t out[6]);

// A host network interface that the Ethernet function's driver makes for one
// of the card's LIFs, named as the LIF: its addresses and the RoCE devices on
// top of it, each on one of the function's RDMA auxiliary devices.
struct host_netdev_s {
    std::string name;
    std::vector<std::string> addrs;  // "ADDR[/PREFIX]", IPv4 or IPv6
    std::vector<std::string> roce;
    unsigned rdma = 0;  // which of card_topology::rdma the RoCE devices sit on

    bool operator==(const host_netdev_s&) const = default;
};

// Gives the card's LIF `lif` the host interface dev (null: none) in place of
// the one it had. While the Ethernet function is bound to its driver the
// interface is there at once: a bridge in the sandbox's network namespace
// (made with the host's `ip`, its addresses added without duplicate address
// detection), /sys/class/net/<name> with its `device` link to the function,
// and each RoCE device as infiniband/<roce> below the function, linked from
// /sys/class/infiniband/<roce>. Binding the driver makes the interfaces,
// unbinding it (or taking the function away) removes them, as the kernel's
// driver does. "" or why not; the interface the LIF had then stays.
std::string host_netdev_set(card_state& card, uint16_t lif, const host_netdev_s* dev);

}  // namespace emu

#define EMU_CAT2(a, b) a##b
#define EMU_CAT(a, b) EMU_CAT2(a, b)
#define EMU_HANDLER(endpoint, opcode, fn) \
    static ::emu::registrar EMU_CAT(emu_handler_, __LINE__)(endpoint, opcode, fn, #fn)
// The handler of a message of the catalogue (cardmsg/*_msg.h): its endpoint,
// opcode and request size come from the declaration.
#define EMU_MSG_HANDLER(msg, fn)                                                                          \
    static ::emu::registrar EMU_CAT(emu_handler_, __LINE__)((msg).endpoint, (msg).opcode, fn, #fn, false, \
                                                            (msg).req_size)
#define EMU_SBUS_HANDLER(request, fn) \
    static ::emu::registrar EMU_CAT(emu_sbus_handler_, __LINE__)(0, request, fn, #fn, true)
#define EMU_REG_HOOK(first, last, fn) \
    static ::emu::reg_hook_registrar EMU_CAT(emu_reg_hook_, __LINE__)(first, last, fn, #fn)
#define EMU_STATE_KEY(key, ...) \
    static ::emu::state_key_registrar EMU_CAT(emu_key_, __LINE__)(key, __VA_ARGS__)
#define EMU_SCRIPT_KEY(key) EMU_STATE_KEY(key, ::emu::script_none, ::emu::script_set)
#define EMU_LOG_NOTE(endpoint, fn) static ::emu::log_note_registrar EMU_CAT(emu_log_note_, __LINE__)(endpoint, fn)
#define EMU_CARD_INIT(fn) static ::emu::card_init_registrar EMU_CAT(emu_init_, __LINE__)(fn)
#define EMU_SERVE_START(fn) static ::emu::serve_start_registrar EMU_CAT(emu_serve_start_, __LINE__)(fn)
