// The card logs on endpoint 4: the persistent and non-persistent console
// logs, the SUC log and the secure-monitor and boot-fault logs, each served
// in chunks from a stored text. Knobs:
//
//   cardemu ctl set 0 log_console 'text'        non-persistent console log
//   cardemu ctl set 0 log_console_fill 1048576  in its place: that many bytes of stamped lines
//   cardemu ctl set 0 log_persistent 'text'     persistent console log
//   cardemu ctl set 0 log_suc 'text'
//   cardemu ctl set 0 log_secure_monitor 'text'
//   cardemu ctl set 0 log_boot_fault 'text'     (any text: "hex:41004200" for bytes)
//   cardemu ctl set 0 log_chunk 100             log bytes per reply (capped by the reply)
//   cardemu ctl set 0 log_cont_byte 0x5a        continuation byte the card hands out
//   cardemu ctl set 0 log_cont_word 4096        continuation word of offset 0
//   cardemu ctl set 0 log_fault_empty 2         empty status-0 replies before a fault log
//   cardemu ctl set 0 log_endless 1             the logs never end
//
// A continuation that is not the one handed out gets status 2 (invalid
// argument); failures of one kind come from `cardemu ctl fault`.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cardmsg/jvx_card_svc_msg.h"
#include "emu/emu.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

// A log the handler had to make (a synthetic fill, "hex:" decoded) and what
// it was made from: a 1 MiB log is read in a thousand chunks, and making it
// again for each would cost the card's answer more than the exchange.
struct log_made_s {
    bool made = false;
    uint64_t fill = 0;
    std::string source;
    std::string text;
};

// Where the SUC log and the fault logs' empty replies stand; the console
// and fault logs carry their offset in the continuation word.
struct log_state_s {
    uint64_t suc_offset = 0;
    unsigned fault_empty_sent = 0;
    std::map<std::string, log_made_s> made;  // by state key
};

std::string set_number(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    unsigned long n = strtoul(v.c_str(), &end, 0);
    return !v.empty() && !*end && !errno && n <= 0xffffffffu && v[0] != '-' ? "" : "a number from 0 to 0xffffffff";
}

std::string set_flag(emu::card_state&, const std::string& v) { return v == "0" || v == "1" ? "" : "0 or 1"; }

std::string set_text(emu::card_state&, const std::string& v) {
    if (v.rfind("hex:", 0) != 0) return "";
    return (v.size() - 4) % 2 == 0 && v.find_first_not_of("0123456789abcdefABCDEF", 4) == std::string::npos
               ? ""
               : "hex: and an even number of hexadecimal digits";
}

// The stored text of a log, "hex:" decoded; made once per value set.
const std::string& log_text(emu::card_state& card, const char* key) {
    const uint64_t fill = strcmp(key, "log_console") == 0 ? card.num("log_console_fill") : 0;
    const std::string& v = card.str(key);
    if (!fill && v.rfind("hex:", 0) != 0) return v;
    log_made_s& m = card.get<log_state_s>().made[key];
    if (m.made && m.fill == fill && (fill || m.source == v)) return m.text;
    m.made = true;
    m.fill = fill;
    m.source = fill ? std::string() : v;
    m.text.clear();
    if (fill) {
        m.text.reserve(fill + 64);
        for (unsigned n = 0; m.text.size() < fill; n++) {
            char line[64];
            snprintf(line, sizeof(line), "[00:%02u:%02u.%03u,000] line %u\n", n / 60 % 60, n % 60, n % 1000, n);
            m.text += line;
        }
        m.text.resize(fill);
        return m.text;
    }
    for (size_t i = 4; i + 1 < v.size(); i += 2) {
        m.text.push_back(static_cast<char>(strtoul(v.substr(i, 2).c_str(), nullptr, 16)));
    }
    return m.text;
}

// The bytes of one chunk from offset on; an endless log repeats its text.
size_t log_chunk(const emu::card_state& card, const std::string& text, uint64_t offset, size_t max, uint8_t* out,
                 bool* more) {
    const bool endless = card.str("log_endless") == "1";
    uint64_t len = card.num("log_chunk");
    if (len > max) len = max;
    if (text.empty()) {
        *more = endless;
        return 0;
    }
    if (!endless && len > text.size() - (offset < text.size() ? offset : text.size())) {
        len = offset < text.size() ? text.size() - offset : 0;
    }
    for (uint64_t i = 0; i < len; i++) out[i] = static_cast<uint8_t>(text[(offset + i) % text.size()]);
    *more = endless || offset + len < text.size();
    return static_cast<size_t>(len);
}

void console_log(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<console_log_req_s>();
    const uint32_t base = static_cast<uint32_t>(card.num("log_cont_word"));
    const uint8_t cont_byte = static_cast<uint8_t>(card.num("log_cont_byte"));
    console_log_rsp_s r{};
    const bool first = q.flags & CONSOLE_LOG_FLAG_FIRST;
    const uint8_t type = (q.flags >> 1) & 3;
    if (type != CONSOLE_LOG_PERSISTENT && type != CONSOLE_LOG_NON_PERSISTENT) {
        r.status = sdk::SDK_RET_INVALID_ARG;
        rsp.set(r);
        return;
    }
    if (!first && (q.cont_byte != cont_byte || q.cont_word < base)) {
        r.status = sdk::SDK_RET_INVALID_ARG;
        rsp.set(r);
        return;
    }
    const uint64_t offset = first ? 0 : q.cont_word - base;
    const std::string& text = log_text(card, type == CONSOLE_LOG_PERSISTENT ? "log_persistent" : "log_console");
    bool more = false;
    r.len = static_cast<uint32_t>(log_chunk(card, text, offset, CARD_LOG_DATA_MAX, r.data, &more));
    r.flags = more ? CARD_LOG_FLAG_MORE : 0;
    r.cont_byte = cont_byte;
    r.cont_word = static_cast<uint32_t>(base + offset + r.len);
    rsp.set(r);
}

void suc_log(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    auto& st = card.get<log_state_s>();
    console_log_rsp_s r{};
    bool more = false;
    r.len = static_cast<uint32_t>(log_chunk(card, log_text(card, "log_suc"), st.suc_offset, CARD_LOG_DATA_MAX, r.data,
                                            &more));
    r.flags = more ? CARD_LOG_FLAG_MORE : 0;
    st.suc_offset = more ? st.suc_offset + r.len : 0;
    rsp.set(r);
}

void fault_log(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    auto& st = card.get<log_state_s>();
    const auto q = req.as<fault_log_req_s>();
    const uint32_t base = static_cast<uint32_t>(card.num("log_cont_word"));
    fault_log_rsp_s r{};
    if ((q.type != FAULT_LOG_SECURE_MONITOR && q.type != FAULT_LOG_BOOT_FAULT) || (q.cont_word && q.cont_word < base)) {
        r.status = sdk::SDK_RET_INVALID_ARG;
        rsp.set(r);
        return;
    }
    const uint64_t offset = q.cont_word ? q.cont_word - base : 0;
    if (q.cont_word == 0) st.fault_empty_sent = 0;
    if (st.fault_empty_sent < card.num("log_fault_empty")) {
        st.fault_empty_sent++;
        r.cont_word = static_cast<uint32_t>(base + offset);
        rsp.set(r);
        return;
    }
    bool more = false;
    const std::string& text =
        log_text(card, q.type == FAULT_LOG_SECURE_MONITOR ? "log_secure_monitor" : "log_boot_fault");
    r.len = static_cast<uint32_t>(log_chunk(card, text, offset, FAULT_LOG_DATA_MAX, r.data, &more));
    r.status = more ? sdk::SDK_RET_OK : sdk::SDK_RET_NOOP;
    r.cont_word = static_cast<uint32_t>(base + offset + r.len);
    rsp.set(r);
}

// Cards differ, so a view that mixes up cards shows it.
std::string default_console(const emu::card_topology& t) {
    return "[00:00:01.250,000] card " + std::to_string(t.index) + " booting\n[00:01:05.500,000] link up\n";
}
std::string default_persistent(const emu::card_topology& t) {
    return "[00:00:00.100,000] card " + std::to_string(t.index) + " persistent log\n";
}
std::string default_suc(const emu::card_topology& t) { return "suc " + std::to_string(t.index) + " ready\n"; }
std::string default_secure_monitor(const emu::card_topology& t) {
    return "secure monitor " + std::to_string(t.index) + ": no events\n";
}
std::string default_boot_fault(const emu::card_topology& t) {
    return "boot fault " + std::to_string(t.index) + ": none\n";
}
std::string default_chunk(const emu::card_topology&) { return std::to_string(CARD_LOG_DATA_MAX); }
std::string default_cont_byte(const emu::card_topology&) { return "90"; }
std::string default_cont_word(const emu::card_topology&) { return "4096"; }
std::string zero(const emu::card_topology&) { return "0"; }

}  // namespace

EMU_MSG_HANDLER(k_console_log_get_msg, console_log);
EMU_MSG_HANDLER(k_suc_log_get_msg, suc_log);
EMU_MSG_HANDLER(k_fault_log_get_msg, fault_log);
EMU_STATE_KEY("log_console", default_console, set_text);
EMU_STATE_KEY("log_console_fill", zero, set_number);
EMU_STATE_KEY("log_persistent", default_persistent, set_text);
EMU_STATE_KEY("log_suc", default_suc, set_text);
EMU_STATE_KEY("log_secure_monitor", default_secure_monitor, set_text);
EMU_STATE_KEY("log_boot_fault", default_boot_fault, set_text);
EMU_STATE_KEY("log_chunk", default_chunk, set_number);
EMU_STATE_KEY("log_cont_byte", default_cont_byte, set_number);
EMU_STATE_KEY("log_cont_word", default_cont_word, set_number);
EMU_STATE_KEY("log_fault_empty", zero, set_number);
EMU_STATE_KEY("log_endless", zero, set_flag);
