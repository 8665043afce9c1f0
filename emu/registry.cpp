// The message registry, per-card state, faults, logs and the control channel.
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "emu/core.h"

namespace emu {

// Built on first call as a function-local static, so any caller, including one running during
// static initialisation, gets a constructed emulator.
emulator& g_emu() {
    static emulator e;
    return e;
}

// Filled by registrar constructors, which abort on a second entry for one key. Keys come from
// handler_key or sbus_handler_key.
std::map<uint64_t, handler_entry>& handlers() {
    static std::map<uint64_t, handler_entry> m;
    return m;
}

// Ordered by name, so reset_locked fills defaults and the keys command lists keys in sorted order.
std::map<std::string, state_key_entry>& state_keys() {
    static std::map<std::string, state_key_entry> m;
    return m;
}

// Every function here runs on every card after each reset, in the order the registrars ran.
std::vector<card_init_fn>& card_inits() {
    static std::vector<card_init_fn> v;
    return v;
}

// The grell header carries opcode bits 0-23 only, so handlers are keyed on those.
std::map<uint32_t, log_note_fn>& log_notes() {
    static std::map<uint32_t, log_note_fn> m;
    return m;
}

// Exactly one note per endpoint: a second registration for the same endpoint aborts the process
// instead of replacing the first.
log_note_registrar::log_note_registrar(uint32_t endpoint, log_note_fn fn) {
    if (!log_notes().emplace(endpoint, fn).second) {
        fprintf(stderr, "cardemu: two request-log notes for endpoint %u\n", endpoint);
        abort();
    }
}

// Endpoint in the upper 32 bits, opcode bits 0-23 in the lower, so opcodes differing only in bits
// 24-31 share a key: endpoint 3, opcode 0x01000005 gives 0x0000000300000005.
uint64_t handler_key(uint32_t endpoint, uint32_t opcode) {
    return (static_cast<uint64_t>(endpoint) << 32) | (opcode & 0x00ffffffu);
}

// SerDes-bus ioctls live in a key space of their own: no card endpoint is
// 0xffffffff.
uint64_t sbus_handler_key(uint32_t request) { return handler_key(0xffffffffu, request); }

// Keyed by each range's first address. The entry holds its inclusive last address, and
// registration keeps ranges disjoint, which the single-neighbour lookup in reg_write32_hooked
// relies on.
std::map<uint64_t, reg_hook_entry>& reg_hooks() {
    static std::map<uint64_t, reg_hook_entry> m;
    return m;
}

// With sbus set, the endpoint plays no part in the key. req_min is kept for the length check in
// handle_request.
registrar::registrar(uint32_t endpoint, uint32_t opcode, handler_fn fn, const char* name, bool sbus,
                     uint32_t req_min) {
    uint64_t key = sbus ? sbus_handler_key(opcode) : handler_key(endpoint, opcode);
    auto [it, fresh] = handlers().emplace(key, handler_entry{fn, name, req_min});
    if (!fresh) {
        fprintf(stderr, "cardemu: %s and %s both answer endpoint %u opcode 0x%x\n", it->second.name, name,
                endpoint, opcode);
        abort();
    }
}

reg_hook_registrar::reg_hook_registrar(uint64_t first, uint64_t last, reg_hook_fn fn, const char* name) {
    auto& hooks = reg_hooks();
    // Because ranges are disjoint, only two neighbours can collide: the first range starting at or
    // after first, and the one before it. Example: with [0x100,0x1ff] present, adding
    // [0x180,0x280] finds 0x1ff >= 0x180 and aborts.
    auto next = hooks.lower_bound(first);
    bool overlaps = (next != hooks.end() && next->first <= last) ||
                    (next != hooks.begin() && std::prev(next)->second.last >= first);
    if (first > last || overlaps) {
        fprintf(stderr, "cardemu: register hook %s [0x%" PRIx64 ", 0x%" PRIx64 "] overlaps another\n", name, first,
                last);
        abort();
    }
    hooks.emplace(first, reg_hook_entry{last, fn, name});
}

// upper_bound gives the first range starting after pa, so the one before it is the only candidate.
// Example: ranges at 0x100-0x1ff and 0x300-0x3ff with pa 0x250 step back to 0x100, where 0x1ff <
// 0x250, so the plain write runs.
void reg_write32_hooked(card_state& card, uint64_t pa, uint32_t value) {
    auto& hooks = reg_hooks();
    auto it = hooks.upper_bound(pa);
    if (it != hooks.begin() && (--it)->second.last >= pa) {
        it->second.fn(card, pa, value);
        return;
    }
    reg_write32(card, pa, value);
}

// Assignment through operator[] means a repeated key keeps the later entry, unlike the other
// registrars, which abort.
state_key_registrar::state_key_registrar(const char* key, state_default def, state_setter on_set) {
    state_keys()[key] = state_key_entry{def, on_set};
}

card_init_registrar::card_init_registrar(card_init_fn fn) { card_inits().push_back(fn); }

std::vector<serve_start_fn>& serve_starts() {
    static std::vector<serve_start_fn> v;
    return v;
}

serve_start_registrar::serve_start_registrar(serve_start_fn fn) { serve_starts().push_back(fn); }

// A missing key answers a static empty string, so the returned reference stays valid and reads
// never grow kv.
const std::string& card_state::str(const std::string& key) const {
    static const std::string empty;
    auto it = kv.find(key);
    return it == kv.end() ? empty : it->second;
}

// Base 0 accepts decimal, 0x-hex and leading-zero octal. A missing or non-numeric value reads as
// 0.
uint64_t card_state::num(const std::string& key) const { return strtoull(str(key).c_str(), nullptr, 0); }

// Default for script keys: an empty script, under which script_next returns its settled answer.
std::string script_none(const card_topology&) { return ""; }

// Validates only, returning an error text or "" when accepted. Setting start to size+1 ends the
// loop after the last item, so a trailing comma yields an empty item and is refused. An empty
// value skips the loop and is accepted. Example: "1,0x10" passes; "1,,2" fails.
std::string script_set(card_state&, const std::string& value) {
    for (size_t start = 0; start <= value.size() && !value.empty();) {
        size_t comma = value.find(',', start);
        std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? value.size() + 1 : comma + 1;
        char* end = nullptr;
        errno = 0;
        unsigned long long n = strtoull(item.c_str(), &end, 0);
        // strtoull takes a leading minus by wrapping the value, hence the explicit '-' test. errno
        // catches values past 64 bits, and the bound catches values past 32 bits.
        if (item.empty() || *end || errno || n > 0xffffffffull || item[0] == '-') {
            return "a comma-separated list of answers from 0 to 4294967295";
        }
    }
    return "";
}

// Takes one answer per call: "3,5" returns 3 and leaves "5". The last item is never erased, so it
// repeats on every later call. settled is returned only for an empty or absent script. operator[]
// inserts an empty entry for an unknown key.
uint32_t script_next(card_state& card, const std::string& key, uint32_t settled) {
    std::string& script = card.kv[key];
    if (script.empty()) return settled;
    size_t comma = script.find(',');
    uint32_t answer = static_cast<uint32_t>(strtoull(script.substr(0, comma).c_str(), nullptr, 0));
    if (comma != std::string::npos) script.erase(0, comma + 1);
    return answer;
}

// Lowercase, high nibble first: {0x0a, 0xff} gives "0aff".
std::string hex(const uint8_t* data, size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(len * 2);
    for (size_t i = 0; i < len; i++) {
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 0xf]);
    }
    return s;
}

// Called with e.mu held. Clearing faults before listeners_held_update releases every held
// listener.
void reset_locked() {
    emulator& e = g_emu();
    e.faults.clear();
    listeners_held_update();
    e.log.clear();
    e.syslog.clear();
    std::vector<std::unique_ptr<card_state>> fresh;
    for (int i = 0; i < e.ncards; i++) {
        auto c = std::make_unique<card_state>();
        c->topo = make_topology(i);
        for (const auto& [key, entry] : state_keys()) c->kv[key] = entry.def(c->topo);
        fresh.push_back(std::move(c));
    }
    // Unmap the old cards' BARs through build_tree before they go.
    for (size_t i = 0; i < e.cards.size() && i < fresh.size(); i++) {
        // Only indices present in both old and new card lists carry these fields across. Cards
        // added by a larger count start without them.
        fresh[i]->regs = e.cards[i]->regs;
        fresh[i]->mem = e.cards[i]->mem;
        fresh[i]->info = e.cards[i]->info;
    }
    e.cards = std::move(fresh);
    build_tree(e.cards);
    for (auto& c : e.cards) {
        // Init functions run after build_tree, so they see the rebuilt tree.
        for (card_init_fn fn : card_inits()) fn(*c);
    }
}

namespace {
// Cards whose listeners hold their channels unaccepted, as a bit per card (-1:
// every card); read by the listener threads without the lock.
std::atomic<uint64_t> g_listeners_held{0};
}  // namespace

// Rebuilt from the whole fault list, so every change to faults must be followed by this call. Card
// -1 sets all bits, and cards 64 and up set none. Example: noaccept faults on cards 1 and 3 give
// 0b1010.
void listeners_held_update() {
    uint64_t held = 0;
    for (const fault& f : g_emu().faults) {
        if (f.kind != "noaccept") continue;
        held |= f.card < 0 ? ~uint64_t{0} : f.card < 64 ? uint64_t{1} << f.card : 0;
    }
    g_listeners_held = held;
}

// Cards outside 0-63 are never held.
bool listener_held(int card) { return card >= 0 && card < 64 && (g_listeners_held.load() >> card & 1); }

// Head, then the endpoint's note if one is registered, then the hex payload. sbus requests skip
// notes because their endpoint is a ring number. snprintf cuts the head at 159 characters.
std::string request_log_line(const request& req) {
    char head[160];
    const char* transport = req.transport == transport_e::grell   ? "grell"
                            : req.transport == transport_e::fwctl ? "fwctl"
                                                                  : "sbus";
    snprintf(head, sizeof(head), "card=%d %s ep=%u op=0x%x scope=%u tag=%u len=%zu", req.card, transport,
             req.endpoint, req.opcode, req.scope, req.tag, req.len);
    std::string line = head;
    if (req.transport != transport_e::sbus) {
        auto note = log_notes().find(req.endpoint);
        if (note != log_notes().end()) line += note->second(req);
    }
    line += " data=";
    line += hex(req.data, req.len);
    return line;
}

// Appends the log line, runs the handler, then applies at most one fault to the reply. The fault
// is returned so the transport can act on kinds not handled here.
fault handle_request(const request& req, reply& rsp, std::string log_line) {
    emulator& e = g_emu();
    e.log.push_back(std::move(log_line));

    // at() throws for a card index outside the current list.
    card_state& card = *e.cards.at(req.card);
    auto it = handlers().find(req.transport == transport_e::sbus ? sbus_handler_key(req.opcode)
                                                                 : handler_key(req.endpoint, req.opcode));
    // A request shorter than req_min gets EINVAL without the handler running.
    if (it != handlers().end() && req.len < it->second.req_min) {
        rsp.err = EINVAL;  // shorter than the catalogue's request: the firmware refuses it unread
    } else if (it != handlers().end()) {
        it->second.fn(card, req, rsp);
    } else {
        rsp.err = 95;  // the firmware does not know the message
    }

    fault hit;
    // The first matching fault in list order wins, with -1 fields acting as wildcards. skip lets
    // that many matching requests pass: skip=2 fires on the third match.
    for (auto f = e.faults.begin(); f != e.faults.end(); ++f) {
        if (f->kind == "noaccept") continue;  // the listener's, not a message's
        if ((f->card >= 0 && f->card != req.card) || (f->endpoint >= 0 && f->endpoint != req.endpoint) ||
            (f->opcode >= 0 && (f->opcode & 0xffffff) != (req.opcode & 0xffffff))) {
            continue;
        }
        if (f->skip > 0) {
            f->skip--;
            continue;
        }
        hit = *f;
        // A remaining of 0 or less is never counted down, so such a fault stays indefinitely. The
        // break right after is needed because erase invalidates f.
        if (f->remaining > 0 && --f->remaining == 0) e.faults.erase(f);
        break;
    }
    if (hit.kind == "errno") {
        rsp.err = static_cast<uint32_t>(hit.value);
    } else if (hit.kind == "status") {
        // Writes the first four bytes in host byte order, zero-padding a shorter reply up to four
        // bytes.
        if (rsp.data.size() < 4) rsp.data.resize(4);
        uint32_t v = static_cast<uint32_t>(hit.value);
        memcpy(rsp.data.data(), &v, 4);
    } else if (hit.kind == "short") {
        // Clamped at zero: a 10-byte reply with value 12 becomes empty.
        rsp.data.resize(rsp.data.size() > static_cast<size_t>(hit.value) ? rsp.data.size() - hit.value : 0);
    } else if (hit.kind == "long") {
        // long appends zero bytes; size sets the exact length, truncating or zero-padding.
        rsp.data.resize(rsp.data.size() + hit.value, 0);
    } else if (hit.kind == "size") {
        rsp.data.resize(hit.value, 0);
    }
    return hit;
}

namespace {

// "*" stands for the wildcard -1, though "-1" itself parses the same. Empty input, trailing text
// or overflow fails.
bool parse_num(const std::string& s, int64_t* out) {
    if (s == "*") {
        *out = -1;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(s.c_str(), &end, 0);
    if (s.empty() || *end || errno) return false;
    *out = v;
    return true;
}

// Kinds that fault add accepts. Only errno, status, short, long and size are applied in
// handle_request; the rest reach the caller through the returned fault.
const char* const FAULT_KINDS[] = {"errno", "status", "short", "long", "size",    "magic",   "type",
                                   "version", "opcode", "claim", "fail", "noreply", "delay", "noaccept"};

}  // namespace

std::string ctl_usage() {
    return "usage: cardemu ctl ping | reset | cards | shutdown\n"
           "       cardemu ctl set CARD KEY VALUE | get CARD KEY | keys\n"
           "       cardemu ctl fault add CARD|* EP|* OP|* KIND [VALUE] [times=N] [skip=N] | fault clear\n"
           "         KIND: errno status short long size magic type version opcode claim fail noreply delay\n"
           "               noaccept (the card's grell and fwctl listeners accept no channel; EP and OP unused)\n"
           "       cardemu ctl log [CARD] | log clear | syslog | syslog clear\n"
           "       cardemu ctl bind CARD grell|core on|off\n"
           "       cardemu ctl reg CARD read PA | reg CARD write PA VALUE\n"
           "       cardemu ctl telnet CARD     (TCP port of the card's register console on 127.0.0.1)\n"
           "       cardemu ctl pcifn add BDF VENDOR DEVICE [bridge]\n";
}

// Returns the answer text and sets *ok to false on failure. Failure texts gain a trailing newline.
std::string control(const std::vector<std::string>& args, bool* ok) {
    emulator& e = g_emu();
    *ok = true;
    auto fail = [&](const std::string& msg) {
        *ok = false;
        return msg + "\n";
    };
    if (args.empty()) return fail(ctl_usage());
    const std::string& cmd = args[0];
    // "*" parses to -1, so card arguments refuse it along with indices at or past the card count.
    auto card_arg = [&](size_t i, card_state** out) -> bool {
        int64_t n;
        if (args.size() <= i || !parse_num(args[i], &n) || n < 0 || n >= static_cast<int64_t>(e.cards.size())) {
            return false;
        }
        *out = e.cards[n].get();
        return true;
    };
    // Held for the whole command, serialising it with dispatch and the syslog receiver.
    std::lock_guard<std::mutex> lock(e.mu);
    card_state* card = nullptr;

    // shutdown is answered by serve_control before this is called. Reaching here, it falls through
    // to usage.
    if (cmd == "ping") return "pong\n";
    if (cmd == "reset") {
        reset_locked();
        return "";
    }
    if (cmd == "cards") {
        std::ostringstream o;
        for (const auto& c : e.cards) {
            const card_topology& t = c->topo;
            o << t.index << " bdf=" << t.bdf << " host=" << t.host_port << " rsc=" << t.rsc
              << " grell=" << t.grell << " core=" << t.core << " eth=" << t.eth << " aux=" << t.aux
              << " rdma=" << t.rdma[0] << "," << t.rdma[1] << " serial=" << c->str("serial") << "\n";
        }
        return o.str();
    }
    if (cmd == "keys") {
        std::string s;
        for (const auto& [k, v] : state_keys()) s += k + "\n";
        return s;
    }
    if (cmd == "set" && args.size() == 4 && card_arg(1, &card)) {
        auto it = state_keys().find(args[2]);
        if (it == state_keys().end()) return fail("unknown state key " + args[2]);
        // The previous value, which is empty if the key was never set, is restored when on_set
        // refuses the new one.
        std::string old = card->kv[args[2]];
        card->kv[args[2]] = args[3];
        if (it->second.on_set) {
            std::string err = it->second.on_set(*card, args[3]);
            if (!err.empty()) {
                card->kv[args[2]] = old;
                return fail(err);
            }
        }
        return "";
    }
    if (cmd == "get" && args.size() == 3 && card_arg(1, &card)) {
        if (!state_keys().count(args[2])) return fail("unknown state key " + args[2]);
        // operator[] inserts an empty entry for a known key that is missing.
        return card->kv[args[2]] + "\n";
    }
    if (cmd == "fault" && args.size() == 2 && args[1] == "clear") {
        e.faults.clear();
        listeners_held_update();
        return "";
    }
    // After the kind, a bare number sets value, with the last one winning. times= and skip= may
    // appear in any order. Fields not given keep the fault's defaults.
    if (cmd == "fault" && args.size() >= 6 && args[1] == "add") {
        fault f;
        int64_t c, ep, op;
        if (!parse_num(args[2], &c) || !parse_num(args[3], &ep) || !parse_num(args[4], &op)) {
            return fail(ctl_usage());
        }
        f.card = static_cast<int>(c), f.endpoint = ep, f.opcode = op, f.kind = args[5];
        bool known = false;
        for (const char* k : FAULT_KINDS) known |= f.kind == k;
        if (!known) return fail("unknown fault kind " + f.kind);
        for (size_t i = 6; i < args.size(); i++) {
            int64_t v;
            // times must be positive and skip non-negative. An out-of-range count falls through to
            // parsing the whole word, which fails and is reported as a bad argument.
            if (args[i].rfind("times=", 0) == 0 && parse_num(args[i].substr(6), &v) && v > 0) {
                f.remaining = static_cast<int>(v);
            } else if (args[i].rfind("skip=", 0) == 0 && parse_num(args[i].substr(5), &v) && v >= 0) {
                f.skip = static_cast<int>(v);
            } else if (parse_num(args[i], &v)) {
                f.value = v;
            } else {
                return fail("bad fault argument " + args[i]);
            }
        }
        e.faults.push_back(f);
        listeners_held_update();
        return "";
    }
    if (cmd == "log" && args.size() == 2 && args[1] == "clear") {
        e.log.clear();
        return "";
    }
    if (cmd == "log" && args.size() <= 2) {
        // Matches the "card=N " head of request_log_line, so "log 1" excludes card=10. The
        // argument is compared literally, so "01" matches nothing.
        std::string prefix = args.size() == 2 ? "card=" + args[1] + " " : "";
        std::string s;
        for (const auto& l : e.log) {
            if (l.compare(0, prefix.size(), prefix) == 0) s += l + "\n";
        }
        return s;
    }
    if (cmd == "syslog" && args.size() == 2 && args[1] == "clear") {
        e.syslog.clear();
        return "";
    }
    if (cmd == "syslog" && args.size() == 1) {
        std::string s;
        for (const auto& l : e.syslog) s += l + "\n";
        return s;
    }
    if (cmd == "bind" && args.size() == 4 && card_arg(1, &card) && (args[3] == "on" || args[3] == "off")) {
        std::string err = set_driver_bound(*card, args[2], args[3] == "on");
        return err.empty() ? "" : fail(err);
    }
    if (cmd == "telnet" && args.size() == 2 && card_arg(1, &card)) {
        size_t i = static_cast<size_t>(card->topo.index);
        // Ports are indexed by topology index, as recorded when serve opened the consoles.
        if (i >= e.telnet_ports.size()) return fail("no console for card " + args[1]);
        return std::to_string(e.telnet_ports[i]) + "\n";
    }
    if (cmd == "pcifn" && (args.size() == 5 || args.size() == 6) && args[1] == "add") {
        int64_t vendor, device;
        if (!parse_num(args[3], &vendor) || !parse_num(args[4], &device)) return fail(ctl_usage());
        // Vendor and device are cut to 16 bits. Only the exact sixth word "bridge" marks a bridge;
        // any other sixth word adds a plain function.
        std::string err = add_function(args[2], static_cast<uint16_t>(vendor), static_cast<uint16_t>(device),
                                       args.size() == 6 && args[5] == "bridge");
        return err.empty() ? "" : fail(err);
    }
    // Writes here go to reg_write32 directly, bypassing registered hooks. The value is cut to 32
    // bits.
    if (cmd == "reg" && args.size() >= 4 && card_arg(1, &card)) {
        int64_t pa, v;
        if (!parse_num(args[3], &pa)) return fail(ctl_usage());
        if (args[2] == "read" && args.size() == 4) {
            char b[32];
            snprintf(b, sizeof(b), "0x%08x\n", reg_read32(*card, pa));
            return b;
        }
        if (args[2] == "write" && args.size() == 5 && parse_num(args[4], &v)) {
            reg_write32(*card, pa, static_cast<uint32_t>(v));
            return "";
        }
    }
    // Unknown commands, wrong argument counts and bad card numbers all end here with the usage
    // text.
    return fail(ctl_usage());
}

}  // namespace emu
