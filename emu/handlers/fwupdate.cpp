// The card's flash service (endpoint 12): the card information the firmware
// commands read, the flash partition table and the flash write protection,
// answered from settable per-card state:
//
//   cardemu ctl set 0 board_id 0x00010007
//   cardemu ctl set 0 flash_partitions 21          partitions the card reports (0-255)
//   cardemu ctl set 0 flash_partition_10 "10,soc-zephyr,zephyr,8388608,1,0,1.4.2"
//                                                  id,name,type,size,running,startup,version
//   cardemu ctl set 0 flash_status_reg1 0x1c       the flash's status registers
//   cardemu ctl set 0 flash_status_reg2 0
//   cardemu ctl set 0 flash_write_protect 1        flash and CPLD write protection
//
// A partition without a record of its own (an empty flash_partition_N, or an
// index beyond the records) is made up from its index: the name of the
// partition number, a size and a version. The status-register change sets or
// clears the block-protect bits of register 1; the write-protect change sets
// the protection.
//
// XCVR_VERSION_GET answers with the transceiver firmware versions of the
// port behind the front-panel port asked for (fw_active and fw_inactive of
// the port service's "port" key).
//
// The SOC running bank follows the device service's "fw_running" (1 A, 2 B,
// 3 gold), so that both services tell one story.
//
// Request-log lines of this endpoint also show the flash partition, offset
// and length a request names, decoded from its layout:
//
//   card=0 grell ep=12 op=0x10003 ... len=992 part=9:soc-uboot offset=0 length=960 data=...
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_flash_msg.h"
#include "emu/emu.h"
#include "emu/handlers/port.h"
#include "sdk/include/sdk/sha512.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

std::string zero(const emu::card_topology&) { return "0"; }

std::string board_id(const emu::card_topology&) { return "0x00010005"; }

std::string set_u32(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    unsigned long long n = strtoull(v.c_str(), &end, 0);
    return !v.empty() && !*end && !errno && n <= 0xffffffffull && v[0] != '-' ? "" : "a number from 0 to 4294967295";
}

// The banks of the card information follow the device service's
// "fw_running" unless set apart (any number, invalid ones included).
uint32_t bank_of(const emu::card_state& card, const char* key, uint32_t derived) {
    const std::string& v = card.str(key);
    return v.empty() ? derived : static_cast<uint32_t>(card.num(key));
}

void card_info_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    fwupdate_card_info_get_rsp_s r;
    memset(&r, 0, sizeof(r));
    r.version = 1;
    r.board_id = static_cast<uint32_t>(card.num("board_id"));
    r.asic = static_cast<uint8_t>(card.num("asic_type"));
    uint32_t running;
    switch (card.num("fw_running")) {
        case DEVICE_FW_PARTITION_B:
            running = FWUPDATE_BANK_B;
            break;
        case DEVICE_FW_PARTITION_GOLD:
            running = FWUPDATE_BANK_GOLD;
            break;
        default:
            running = FWUPDATE_BANK_A;
            break;
    }
    r.soc_running = bank_of(card, "soc_running", running);
    r.soc_startup = bank_of(card, "soc_startup", r.soc_running);
    const uint32_t suc = r.soc_running == FWUPDATE_BANK_B ? FWUPDATE_BANK_B : FWUPDATE_BANK_A;
    r.suc_running = bank_of(card, "suc_running", suc);
    r.suc_startup = bank_of(card, "suc_startup", suc);
    r.board_hw_fuse = static_cast<uint8_t>(card.num("board_hw_fuse"));
    r.board_sigchk = static_cast<uint32_t>(card.num("board_sigchk"));
    const std::string& key = card.str("board_keyname");
    memcpy(r.board_keyname, key.data(), key.size() < sizeof(r.board_keyname) ? key.size() : sizeof(r.board_keyname));
    r.secure_enable = static_cast<uint8_t>(card.num("secure_enable"));
    r.secure_boot = static_cast<uint8_t>(card.num("secure_boot"));
    r.life_cycle_state = static_cast<uint8_t>(card.num("life_cycle_state"));
    r.life_cycle_state_fuses = card.num("life_cycle_state_fuses");
    rsp.set(r);
}

// Texts of the full field width go without their NUL.
void xcvr_version_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<xcvr_version_get_req_s>();
    xcvr_version_get_rsp_s r;
    memset(&r, 0, sizeof(r));
    const emu::port::port_s* p = emu::port::port_by_physical(card, q.physical_port);
    if (!p) {
        r.status = sdk::SDK_RET_INVALID_ARG;
    } else {
        memcpy(r.active, p->fw_active.data(), std::min(p->fw_active.size(), sizeof(r.active)));
        memcpy(r.inactive, p->fw_inactive.data(), std::min(p->fw_inactive.size(), sizeof(r.inactive)));
    }
    rsp.set(r);
}

// --- flash partitions ---

std::string set_u8(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    unsigned long n = strtoul(v.c_str(), &end, 0);
    return !v.empty() && !*end && !errno && n <= 255 && v[0] != '-' ? "" : "a number from 0 to 255";
}

constexpr int k_partition_records = 32;  // flash_partition_0 ... flash_partition_31

std::string partition_key(unsigned index) { return "flash_partition_" + std::to_string(index); }

// The fields of a partition as `cardemu ctl set` gives them.
struct partition_fields_s {
    int64_t id = 0;
    std::string name, type;
    uint64_t size = 0;
    uint64_t running = 0, startup = 0;
    std::string version;  // the rest of the text, commas included
};

bool parse_partition(const std::string& text, partition_fields_s* p) {
    std::vector<std::string> f;
    size_t at = 0;
    while (f.size() < 6) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) return false;
        f.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    p->version = text.substr(at);
    auto num = [](const std::string& s, int64_t lo, uint64_t hi, auto* out) {
        char* end = nullptr;
        errno = 0;
        if (s.empty()) return false;
        if (s[0] == '-') {
            long long v = strtoll(s.c_str(), &end, 0);
            if (*end || errno || v < lo) return false;
            *out = static_cast<std::remove_pointer_t<decltype(out)>>(v);
            return true;
        }
        unsigned long long v = strtoull(s.c_str(), &end, 0);
        if (*end || errno || v > hi) return false;
        *out = static_cast<std::remove_pointer_t<decltype(out)>>(v);
        return true;
    };
    p->name = f[1], p->type = f[2];
    // Names up to their whole width: a card need not leave room for a NUL.
    return num(f[0], INT32_MIN, INT32_MAX, &p->id) && num(f[3], 0, UINT64_MAX, &p->size) &&
           num(f[4], 0, UINT32_MAX, &p->running) && num(f[5], 0, UINT32_MAX, &p->startup) && p->name.size() <= 32 &&
           p->type.size() <= 32 && p->version.size() <= 64;
}

template <size_t N>
void put_text(char (&field)[N], const std::string& text) {
    memset(field, 0, N);
    memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// The version a verified write gave a partition, if any (the flash model below).
const std::string* flash_written_version(const emu::card_state& card, unsigned index);
// The version slots of a group that verified writes changed (after the flash model).
void written_versions_put(const emu::card_state& card, uint32_t group, fwupdate_version_info_get_rsp_s& r);

// Whether the partition holds what an erase or a write left there and no
// verification passed on it since (the flash model below).
bool flash_unverified(emu::card_state& card, unsigned index);

// The partition record of an index, as the card would send it.
flash_partition_info_s partition_record(const emu::card_state& card, unsigned index) {
    partition_fields_s p;
    const std::string text = index < k_partition_records ? card.str(partition_key(index)) : "";
    if (text.empty() || !parse_partition(text, &p)) {
        p.id = index;
        p.name = index < FLASH_PARTITION_INVALID ? k_flash_partition_names[index] : "part-" + std::to_string(index);
        p.type = index <= FLASH_PARTITION_SUC_APP ? "suc" : "soc";
        p.size = (1ull << 20) << (index % 4);
        p.running = index % 3 == 2 ? FLASH_SLOT_GOLD : FLASH_SLOT_A;
        p.startup = p.running;
        p.version = "1." + std::to_string(card.topo.index) + "." + std::to_string(index);
    }
    flash_partition_info_s r;
    memset(&r, 0, sizeof(r));
    r.id = static_cast<int32_t>(p.id);
    put_text(r.name, p.name);
    put_text(r.image_type, p.type);
    r.size = p.size;
    r.running = static_cast<uint32_t>(p.running);
    r.startup = static_cast<uint32_t>(p.startup);
    const std::string* written = flash_written_version(card, index);
    put_text(r.version, written ? *written : p.version);
    return r;
}

std::string set_partition(emu::card_state&, const std::string& v) {
    partition_fields_s p;
    return v.empty() || parse_partition(v, &p)
               ? ""
               : "empty, or id,name,type,size,running,startup,version (texts within 32, 32 and 64 bytes)";
}

std::string default_partitions(const emu::card_topology&) { return std::to_string(FLASH_PARTITION_INVALID); }

void flash_partition(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<flash_partition_req_s>();
    if (q.kind == FLASH_PARTITION_COUNT) {
        rsp.set(flash_partition_count_rsp_s{static_cast<uint8_t>(card.num("flash_partitions"))});
        return;
    }
    if (q.kind != FLASH_PARTITION_INFO || q.index >= card.num("flash_partitions")) {
        rsp.err = EINVAL;
        return;
    }
    flash_partition_info_rsp_s r;
    memset(&r, 0, sizeof(r));
    r.info = partition_record(card, q.index);
    rsp.set(r);
}

std::string no_record(const emu::card_topology&) { return ""; }

// One key per record; the registry keeps its own copy of each name.
const bool g_partition_keys = [] {
    for (unsigned i = 0; i < k_partition_records; i++) {
        emu::state_key_registrar(partition_key(i).c_str(), no_record, set_partition);
    }
    return true;
}();

// --- flash protection ---

// Block-protect bits BP0-BP2 of status register 1.
constexpr uint8_t k_block_protect = 0x1c;

// A change carries FLASH_PROTECT_ENABLE or _DISABLE, a read FLASH_PROTECT_READ;
// anything else is refused. apply(op, reply) does the message's work.
template <class F>
void protect_msg(const emu::request& req, emu::reply& rsp, bool change, F&& apply) {
    flash_protect_rsp_s r{};
    const uint32_t op = req.as<flash_protect_req_s>().op;
    const bool ok = req.len == sizeof(flash_protect_req_s) &&
                    (change ? op == FLASH_PROTECT_ENABLE || op == FLASH_PROTECT_DISABLE : op == FLASH_PROTECT_READ);
    if (ok) {
        apply(op, r);
    } else {
        r.status = sdk::SDK_RET_INVALID_ARG;
    }
    rsp.set(r);
}

void status_reg_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    protect_msg(req, rsp, false, [&](uint32_t, flash_protect_rsp_s& r) {
        r.reg1 = static_cast<uint8_t>(card.num("flash_status_reg1"));
        r.reg2 = static_cast<uint8_t>(card.num("flash_status_reg2"));
    });
}

void status_reg_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    protect_msg(req, rsp, true, [&](uint32_t op, flash_protect_rsp_s&) {
        const uint8_t reg1 = static_cast<uint8_t>(card.num("flash_status_reg1"));
        card.kv["flash_status_reg1"] =
            std::to_string(op == FLASH_PROTECT_ENABLE ? reg1 | k_block_protect : reg1 & ~k_block_protect);
    });
}

void write_protect_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    protect_msg(req, rsp, false, [&](uint32_t, flash_protect_rsp_s& r) {
        r.reg1 = static_cast<uint8_t>(card.num("flash_write_protect"));
    });
}

void write_protect_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    protect_msg(req, rsp, true, [&](uint32_t op, flash_protect_rsp_s&) {
        card.kv["flash_write_protect"] = op == FLASH_PROTECT_ENABLE ? "1" : "0";
    });
}

std::string one(const emu::card_topology&) { return "1"; }
std::string default_status_reg1(const emu::card_topology&) { return std::to_string(k_block_protect); }


// Where the requests that name a partition carry it, the offset and the
// length (-1: not carried).
struct flash_req_fields_s {
    uint32_t opcode;
    int partition, offset, length;
};

constexpr flash_req_fields_s k_flash_req_fields[] = {
    {0x10002, 0, -1, 8},   // FLASH_ERASE: bytes to erase
    {0x10003, 0, 8, 16},   // FLASH_WRITE: chunk offset and length
    {0x10005, 0, -1, 8},   // CHECKSUM_GET: image size
    {0x10006, 0, -1, -1},  // META_DATA_GET
    {0x10007, 0, -1, -1},  // STARTUP_IMAGE_VERIFY
    {0x1000a, 0, 8, 16},   // FLASH_SECTOR_ERASE: sector offset and length
    {0x1000e, 0, -1, -1},  // SIGNED_META_DATA_GET
    {0x1000f, 0, -1, 8},   // IMAGE_VERIFY: image size
    {0x10010, 4, -1, 8},   // CRYPTO_OP: key length
    {0x10016, 0, -1, 8},   // FLASH_ERASE with digest: bytes to erase
    {0x10017, 0, -1, -1},  // IMAGE_CHEKSUM_VERIFY
    {0x1001c, 0, 16, 24},  // XCVR_WRITE: chunk offset and length
};

template <class T>
bool field_at(const emu::request& req, int at, T* out) {
    if (at < 0 || static_cast<size_t>(at) + sizeof(T) > req.len) return false;
    memcpy(out, req.data + at, sizeof(T));
    return true;
}

std::string flash_log_note(const emu::request& req) {
    for (const auto& f : k_flash_req_fields) {
        if (f.opcode != (req.opcode & 0xffffff)) continue;
        std::string note;
        uint32_t part;
        uint64_t v;
        if (field_at(req, f.partition, &part)) {
            note += " part=" + std::to_string(part) + ":" + flash_partition_to_name(part);
        }
        if (field_at(req, f.offset, &v)) note += " offset=" + std::to_string(v);
        if (field_at(req, f.length, &v)) note += " length=" + std::to_string(v);
        return note;
    }
    return "";
}

}  // namespace

EMU_LOG_NOTE(JVX_EP_FLASH, flash_log_note);

EMU_MSG_HANDLER(k_fwupdate_card_info_get_msg, card_info_get);
EMU_MSG_HANDLER(k_xcvr_version_get_msg, xcvr_version_get);
EMU_MSG_HANDLER(k_flash_partition_count_msg, flash_partition);
EMU_MSG_HANDLER(k_flash_status_reg_get_msg, status_reg_get);
EMU_MSG_HANDLER(k_flash_status_reg_update_msg, status_reg_update);
EMU_MSG_HANDLER(k_flash_write_protect_get_msg, write_protect_get);
EMU_MSG_HANDLER(k_flash_write_protect_update_msg, write_protect_update);

EMU_STATE_KEY("board_id", board_id, set_u32);
EMU_STATE_KEY("flash_partitions", default_partitions, set_u8);
EMU_STATE_KEY("flash_status_reg1", default_status_reg1, set_u8);
EMU_STATE_KEY("flash_status_reg2", zero, set_u8);
EMU_STATE_KEY("flash_write_protect", one, set_u8);

// --- the firmware engine's queries, boot and session requests ---
//
//   cardemu ctl set 0 soc_running 3              banks of the card information
//   cardemu ctl set 0 board_keyname eng          (also secure_boot, life_cycle_state, ...)
//   cardemu ctl set 0 secure_enable 1            enrolled: SECURE_BOOT_UPDATE switches
//   cardemu ctl set 0 gold_image_secure 1        the gold image is secure: no disable
//   cardemu ctl set 0 version_soc_4 1.2.3        version slot 4 of the SOC group
//   cardemu ctl set 0 metadata_10_1 '{"software_version":"1.2.3-E-45"}'
//                                                partition 10's metadata, running copy (0: the other)
//   cardemu ctl set 0 metadata_11_1 1.0.7,cfg-a  soc-dtb and soc-fwcfg: version,profile
//   cardemu ctl set 0 signed_metadata_10 '{"key_name":"prod"}'
//   cardemu ctl set 0 validate_states 4,4,0      answers of the startup-image validations
//   cardemu ctl set 0 validate_10_1 1            IMAGE_CHEKSUM_VERIFY's answer for partition 10
//                                                and boot target 1 (fw-b) once the script is spent
//   cardemu ctl set 0 version_sri_4 1.2.3        the running U-Boot TPL ("Uboottpl")
//   cardemu ctl get 0 fwupdate_operation         idle, started, aborted
//   cardemu ctl get 0 boot_option                the boot target BOOT_OPS_SET asked for; the card
//                                                information then reports it as the SOC startup bank
//   cardemu ctl set 0 secure_bl1_version 7       a field of the secure-image record
//                                                (secure_fuse, secure_sarnoc_enable, ...)
//   cardemu ctl set 0 secure_bl31_version TEXT   bootloader-31's whole text (256 bytes)
namespace {

const char* const k_version_groups[] = {"suc", "fpga", "sri", "soc"};

std::string version_key(unsigned group, unsigned slot) {
    return std::string("version_") + k_version_groups[group] + "_" + std::to_string(slot);
}

std::string metadata_key(uint32_t partition, uint8_t running) {
    return "metadata_" + std::to_string(partition) + "_" + std::to_string(running ? 1 : 0);
}

std::string signed_metadata_key(uint32_t partition) { return "signed_metadata_" + std::to_string(partition); }

std::string text_within(const std::string& v, size_t width) {
    return v.size() <= width ? "" : "a text of at most " + std::to_string(width) + " bytes";
}

std::string set_text64(emu::card_state&, const std::string& v) { return text_within(v, 64); }
std::string set_text256(emu::card_state&, const std::string& v) {
    return text_within(v, sizeof(fwupdate_secure_image_info_get_rsp_s::bl31_version));
}
std::string set_text852(emu::card_state&, const std::string& v) { return text_within(v, FWUPDATE_META_DATA_MAX); }
std::string set_bank(emu::card_state& card, const std::string& v) { return v.empty() ? "" : set_u32(card, v); }
std::string none(const emu::card_topology&) { return ""; }
std::string idle(const emu::card_topology&) { return "idle"; }

std::string record_version(const flash_partition_info_s& p) { return std::string(p.version, strnlen(p.version, sizeof(p.version))); }

// The version texts a card reports until set: "<group>-<slot>-1.<card>".
std::string version_text(const emu::card_state& card, unsigned group, unsigned slot) {
    const std::string& v = card.str(version_key(group, slot));
    if (!v.empty()) return v;
    return std::string(k_version_groups[group]) + "-" + std::to_string(slot) + "-1." +
           std::to_string(card.topo.index);
}

void version_info_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_version_info_get_req_s>();
    static const unsigned slots[] = {4, 4, 5, 14};
    if (q.group > FWUPDATE_VERSION_GROUP_SOC) {
        rsp.err = EINVAL;
        return;
    }
    fwupdate_version_info_get_rsp_s r;
    memset(&r, 0, sizeof(r));
    for (unsigned i = 0; i < slots[q.group]; i++) put_text(r.slot[i], version_text(card, q.group, i));
    written_versions_put(card, q.group, r);
    rsp.set(r);
}

void meta_data_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_meta_data_get_req_s>();
    fwupdate_meta_data_get_rsp_s r;
    memset(&r, 0, sizeof(r));
    r.partition = q.partition;
    const std::string version =
        q.partition < k_partition_records ? record_version(partition_record(card, q.partition)) : "";
    std::string text = q.partition < FLASH_PARTITION_INVALID ? card.str(metadata_key(q.partition, q.running)) : "";
    // A verified write's image is what the card runs from now on.
    if (flash_written_version(card, q.partition)) text.clear();
    if (q.partition == FLASH_PARTITION_SOC_DTB || q.partition == FLASH_PARTITION_SOC_FWCFG) {
        size_t comma = text.find(',');
        put_text(r.version, text.empty() ? version : text.substr(0, comma));
        put_text(r.profile, text.empty() || comma == std::string::npos ? "default" : text.substr(comma + 1));
    } else {
        if (text.empty()) {
            text = "{\"image_version\": \"" + version + "\", ";
            // The firmware the card runs tells one story with the device
            // service: its version is the main and gold kernels' software
            // version, unless a verified write brought another.
            if (q.partition == FLASH_PARTITION_SOC_ZEPHYR || q.partition == FLASH_PARTITION_SOC_GOLD_ZEPHYR) {
                const std::string* written = flash_written_version(card, q.partition);
                text += "\"software_version\": \"" + (written ? *written : card.str("fw_version")) + "\", ";
            }
            text += "\"verify\": \"sha512\", \"metadata_version\": \"1\"}";
        }
        r.len = static_cast<uint32_t>(text.size());
        memcpy(r.data, text.data(), text.size() < sizeof(r.data) ? text.size() : sizeof(r.data));
    }
    rsp.set(r);
}

void signed_meta_data_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_signed_meta_data_get_req_s>();
    fwupdate_signed_meta_data_get_rsp_s r;
    memset(&r, 0, sizeof(r));
    std::string text = q.partition < FLASH_PARTITION_INVALID ? card.str(signed_metadata_key(q.partition)) : "";
    if (text.empty()) text = "{\"key_name\": \"eng\"}";
    r.len = static_cast<uint32_t>(text.size());
    memcpy(r.data, text.data(), text.size() < sizeof(r.data) ? text.size() : sizeof(r.data));
    rsp.set(r);
}

void firmware_select(emu::card_state&, const emu::request& req, emu::reply& rsp) {
    rsp.set(fwupdate_word_s{req.as<fwupdate_word_s>().value});
}

// Also the device service's next partition and the card information's SOC
// startup bank (the targets' numbers are the banks'), for the three targets
// it knows.
void boot_ops_set(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const uint32_t target = req.as<fwupdate_word_s>().value;
    card.kv["boot_option"] = std::to_string(target);
    if (target <= FWUPDATE_IMAGE_FW_GOLD) {
        card.kv["fw_next"] = std::to_string(target + DEVICE_FW_PARTITION_A);
        card.kv["soc_startup"] = std::to_string(target);
    }
    rsp.set(uint8_t{0});
}

std::string validate_key(uint32_t partition, uint32_t target) {
    return "validate_" + std::to_string(partition) + "_" + std::to_string(target);
}

void image_checksum_verify(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_image_checksum_verify_req_s>();
    fwupdate_image_checksum_verify_rsp_s r;
    memset(&r, 0, sizeof(r));
    r.state = static_cast<uint8_t>(emu::script_next(card, "validate_states", FWUPDATE_VERIFY_VALID));
    if (r.state == FWUPDATE_VERIFY_VALID && q.partition < FLASH_PARTITION_INVALID &&
        q.image_type <= FWUPDATE_IMAGE_FW_GOLD) {
        r.state = static_cast<uint8_t>(card.num(validate_key(q.partition, q.image_type)));
    }
    // An image that was not (or not successfully) verified after it was
    // written is not one the card would boot.
    if (r.state == FWUPDATE_VERIFY_VALID && flash_unverified(card, q.partition)) r.state = 1;
    if (q.partition < k_partition_records) put_text(r.version, record_version(partition_record(card, q.partition)));
    rsp.set(r);
}

void startup_image_verify(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    fwupdate_startup_image_verify_rsp_s r;
    memset(&r, 0, sizeof(r));
    r.state = static_cast<uint8_t>(emu::script_next(card, "validate_states", FWUPDATE_VERIFY_VALID));
    rsp.set(r);
}

// The card switches secure boot only when it is enrolled (secure_enable);
// it keeps it on in the "prod" life cycle and while the gold image it would
// fall back to is a secure one (gold_image_secure).
void secure_boot_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    constexpr uint32_t k_not_enrolled = 100, k_lcs_prod = 101, k_gold_secure = 6, k_lcs_state_prod = 3;
    const uint32_t option = req.as<fwupdate_word_s>().value;
    fwupdate_secure_boot_update_s r;
    memset(&r, 0, sizeof(r));
    if (option != FWUPDATE_SECURE_BOOT_ENABLE && option != FWUPDATE_SECURE_BOOT_DISABLE) {
        r.word = sdk::SDK_RET_INVALID_ARG;
    } else if (card.num("secure_enable") == 0) {
        r.word = k_not_enrolled;
    } else if (option == FWUPDATE_SECURE_BOOT_DISABLE && card.num("life_cycle_state") == k_lcs_state_prod) {
        r.word = k_lcs_prod;
    } else if (option == FWUPDATE_SECURE_BOOT_DISABLE && card.num("gold_image_secure") != 0) {
        r.word = k_gold_secure;
    } else {
        card.kv["secure_boot"] = option == FWUPDATE_SECURE_BOOT_ENABLE ? "1" : "0";
    }
    rsp.set(r);
}

// The next boot partition of the sarnoc firmware and of bootloader-1, each
// its own once the card switched it ("secure_<image>_next_boot_partition"),
// else the one "secure_next_boot_partition" (or the SOC running bank).
const char* secure_next_partition_key(uint32_t type) {
    if (type == FWUPDATE_SECURE_IMAGE_SARNOC) return "secure_sarnoc_next_boot_partition";
    if (type == FWUPDATE_SECURE_IMAGE_BL1) return "secure_bl1_next_boot_partition";
    return nullptr;
}

uint64_t secure_next_partition(const emu::card_state& card, uint32_t type) {
    const char* own = secure_next_partition_key(type);
    if (own && !card.str(own).empty()) return card.num(own);
    if (!card.str("secure_next_boot_partition").empty()) return card.num("secure_next_boot_partition");
    return card.num("fw_running");
}

// Boot-alternate (1) switches the image's next partition between 1 and 2.
void secure_image_info_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_secure_image_info_update_req_s>();
    card.kv["secure_image_update"] = std::to_string(q.type) + "," + std::to_string(q.opcode);
    const char* own = secure_next_partition_key(q.type);
    if (own && q.opcode == FWUPDATE_SECURE_IMAGE_BOOT_ALTERNATE) {
        card.kv[own] = secure_next_partition(card, q.type) == 2 ? "1" : "2";
    }
    rsp.set(uint32_t{0});
}

// The card's record of its secure images: every field settable
// ("secure_<field>"); the boot partitions follow the SOC running bank and the
// life-cycle states the card information until set.
struct secure_field_s {
    const char* key;
    size_t offset, width;
};

constexpr secure_field_s k_secure_fields[] = {
    {"secure_bl1_version", offsetof(fwupdate_secure_image_info_get_rsp_s, bl1_version), 8},
    {"secure_bl1_ar_version", offsetof(fwupdate_secure_image_info_get_rsp_s, bl1_ar_version), 1},
    {"secure_lcs_boot_state", offsetof(fwupdate_secure_image_info_get_rsp_s, lcs_boot_state), 1},
    {"secure_lcs_next_state", offsetof(fwupdate_secure_image_info_get_rsp_s, lcs_next_state), 1},
    {"secure_bl1_ar_nv_count", offsetof(fwupdate_secure_image_info_get_rsp_s, bl1_ar_nv_count), 8},
    {"secure_sarnoc_version", offsetof(fwupdate_secure_image_info_get_rsp_s, sarnoc_version), 8},
    {"secure_sarnoc_ar_version", offsetof(fwupdate_secure_image_info_get_rsp_s, sarnoc_ar_version), 1},
    {"secure_sarnoc_ar_nv_count", offsetof(fwupdate_secure_image_info_get_rsp_s, sarnoc_ar_nv_count), 8},
    {"secure_ipc_version", offsetof(fwupdate_secure_image_info_get_rsp_s, secure_ipc_version), 1},
    {"secure_next_boot_partition", offsetof(fwupdate_secure_image_info_get_rsp_s, next_boot_partition), 1},
    {"secure_current_boot_partition", offsetof(fwupdate_secure_image_info_get_rsp_s, current_boot_partition), 1},
    {"secure_fuse", offsetof(fwupdate_secure_image_info_get_rsp_s, fuse), 4},
    {"secure_sarnoc_enable", offsetof(fwupdate_secure_image_info_get_rsp_s, sarnoc_enable), 1},
    {"secure_bl1_current_fuse", offsetof(fwupdate_secure_image_info_get_rsp_s, bl1_current_fuse), 1},
};

void secure_image_info_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const uint32_t type = req.as<uint32_t>();
    if (type == FWUPDATE_SECURE_IMAGE_INVALID || type > FWUPDATE_SECURE_IMAGE_SARNOC) {
        rsp.err = EINVAL;
        return;
    }
    fwupdate_secure_image_info_get_rsp_s r;
    memset(&r, 0, sizeof(r));
    const uint64_t lcs = card.num("life_cycle_state");
    const uint64_t boot = card.num("fw_running");
    for (const auto& f : k_secure_fields) {
        uint64_t v = card.num(f.key);
        if (card.str(f.key).empty()) {
            const std::string key = f.key;
            if (key == "secure_ipc_version") v = 1;
            if (key == "secure_lcs_boot_state" || key == "secure_lcs_next_state") v = lcs;
            if (key == "secure_next_boot_partition" || key == "secure_current_boot_partition") v = boot;
        }
        memcpy(reinterpret_cast<uint8_t*>(&r) + f.offset, &v, f.width);  // little-endian: the low bytes
    }
    r.next_boot_partition = static_cast<uint8_t>(secure_next_partition(card, type));
    // The record holds the whole text the card keeps; the version group's
    // slot only its first 64 bytes.
    const std::string& bl31 = card.str("secure_bl31_version");
    put_text(r.bl31_version, bl31.empty() ? version_text(card, FWUPDATE_VERSION_GROUP_SECURE, 4) : bl31);
    rsp.set(r);
}

std::string set_u64(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    (void)strtoull(v.c_str(), &end, 0);
    return v.empty() || (!*end && !errno && v[0] != '-') ? "" : "a number from 0 to 18446744073709551615";
}

void crypto_op(emu::card_state&, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_crypto_op_req_s>();
    if (q.op != FWUPDATE_CRYPTO_OP_VERIFY || q.key_len + sizeof(q) > req.len) {
        rsp.err = EINVAL;
        return;
    }
    rsp.data.assign(72, 0);
}

template <const char* State>
void fwupdate_operation(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    card.kv["fwupdate_operation"] = std::string(State);
    rsp.set(uint32_t{0});
}
constexpr char k_started[] = "started";
constexpr char k_aborted[] = "aborted";

const bool g_engine_keys = [] {
    static const unsigned slots[] = {4, 4, 5, 14};
    for (unsigned g = 0; g < 4; g++) {
        for (unsigned i = 0; i < slots[g]; i++) emu::state_key_registrar(version_key(g, i).c_str(), none, set_text64);
    }
    for (const auto& f : k_secure_fields) emu::state_key_registrar(f.key, none, set_u64);
    emu::state_key_registrar("secure_sarnoc_next_boot_partition", none, set_u64);
    emu::state_key_registrar("secure_bl1_next_boot_partition", none, set_u64);
    emu::state_key_registrar("secure_bl31_version", none, set_text256);
    for (uint32_t p = 0; p < FLASH_PARTITION_INVALID; p++) {
        emu::state_key_registrar(metadata_key(p, 0).c_str(), none, set_text852);
        emu::state_key_registrar(metadata_key(p, 1).c_str(), none, set_text852);
        emu::state_key_registrar(signed_metadata_key(p).c_str(), none, set_text852);
    }
    return true;
}();

}  // namespace

EMU_MSG_HANDLER(k_fwupdate_version_info_get_msg, version_info_get);
EMU_MSG_HANDLER(k_fwupdate_meta_data_get_msg, meta_data_get);
EMU_MSG_HANDLER(k_fwupdate_signed_meta_data_get_msg, signed_meta_data_get);
EMU_MSG_HANDLER(k_fwupdate_firmware_select_msg, firmware_select);
EMU_MSG_HANDLER(k_fwupdate_boot_ops_set_msg, boot_ops_set);
EMU_MSG_HANDLER(k_fwupdate_image_checksum_verify_msg, image_checksum_verify);
EMU_MSG_HANDLER(k_fwupdate_startup_image_verify_msg, startup_image_verify);
EMU_MSG_HANDLER(k_fwupdate_secure_boot_update_msg, secure_boot_update);
EMU_MSG_HANDLER(k_fwupdate_secure_image_info_update_msg, secure_image_info_update);
EMU_MSG_HANDLER(k_fwupdate_secure_image_info_get_msg, secure_image_info_get);
EMU_MSG_HANDLER(k_fwupdate_crypto_op_msg, crypto_op);
EMU_MSG_HANDLER(k_fwupdate_start_operation_msg, fwupdate_operation<k_started>);
EMU_MSG_HANDLER(k_fwupdate_abort_operation_msg, fwupdate_operation<k_aborted>);

EMU_STATE_KEY("soc_running", none, set_bank);
EMU_STATE_KEY("soc_startup", none, set_bank);
EMU_STATE_KEY("suc_running", none, set_bank);
EMU_STATE_KEY("suc_startup", none, set_bank);
EMU_STATE_KEY("board_keyname", none, set_text64);
EMU_STATE_KEY("board_hw_fuse", zero, set_u8);
EMU_STATE_KEY("board_sigchk", zero, set_u32);
EMU_STATE_KEY("secure_enable", zero, set_u8);
EMU_STATE_KEY("secure_boot", zero, set_u8);
EMU_STATE_KEY("life_cycle_state", zero, set_u8);
EMU_STATE_KEY("gold_image_secure", zero, set_u8);
EMU_STATE_KEY("life_cycle_state_fuses", zero, set_u32);
EMU_STATE_KEY("fwupdate_operation", idle);
EMU_STATE_KEY("boot_option", none);
EMU_STATE_KEY("secure_image_update", none);
EMU_SCRIPT_KEY("validate_states");

namespace {

std::string validated(const emu::card_topology&) { return std::to_string(FWUPDATE_VERIFY_VALID); }

const bool g_validate_keys = [] {
    for (uint32_t p = 0; p < FLASH_PARTITION_INVALID; p++) {
        for (uint32_t t = FWUPDATE_IMAGE_FW_A; t <= FWUPDATE_IMAGE_FW_GOLD; t++) {
            emu::state_key_registrar(validate_key(p, t).c_str(), validated, set_u8);
        }
    }
    return true;
}();

}  // namespace

// --- the flash data path: erase, write, verify, transceiver images ---
//
// Each partition holds the bytes written to it, sized by the partition table
// (flash_partition_N); each front-panel port's transceiver the image it was
// sent. `cardemu ctl get` shows what is held as "<state> <bytes> <sha512>":
//
//   cardemu ctl get 0 flash_9          e.g. "verified 1000 2f1c..."; states blank,
//                                      erased, writing, written, verified, mismatch
//   cardemu ctl get 0 xcvr_image_3     e.g. "written 2000 9a0e..."; states blank,
//                                      writing, written
//   cardemu ctl set 0 erase_states 3,3,0     answers of FLASH_ERASE (3 still erasing)
//   cardemu ctl set 0 verify_states 4,0      answers of IMAGE_VERIFY and CHECKSUM_GET
//                                            (4 still hashing; 0 hashes what is held)
//   cardemu ctl set 0 xcvr_states 0,8,0      answers of XCVR_WRITE (8 busy, 0 accepted,
//                                            any other value the module's error code)
//   cardemu ctl set 0 write_offset_skew 0,16 added to the next offset a write answers
//
// An erase clears the partition and keeps the size, digest and version it
// announces; a chunk lands at its offset (past the partition's end: a card
// errno) and the last-chunk byte completes the image; a verification hashes
// the first size bytes held against the expected digest. The all-zero digest
// (the CPLD's) passes only when exactly the erased size was written through
// the last chunk. A verified image's version becomes the partition's.
namespace {

struct flash_part_s {
    std::vector<uint8_t> bytes;  // from offset 0
    uint64_t erased = 0;         // the size the last erase announced
    uint8_t digest[FWUPDATE_DIGEST_LEN] = {};
    std::string version;  // announced by the hashed erase
    bool complete = false;
    bool verified = false;
    bool held = false;  // erased or written since the card started
};

struct flash_model_s {
    std::map<uint32_t, flash_part_s> parts;
    std::map<uint32_t, std::vector<uint8_t>> xcvr;  // by front-panel port
};

constexpr unsigned k_xcvr_keys = 32;  // xcvr_image_0 ... xcvr_image_31

std::string flash_key(uint32_t partition) { return "flash_" + std::to_string(partition); }
std::string xcvr_key(uint32_t port) { return "xcvr_image_" + std::to_string(port); }

std::string sha512_of(const uint8_t* data, size_t len) {
    sdk::sha512_s h;
    h.update(data, len);
    return h.hex();
}

std::string held_text(const char* state, const std::vector<uint8_t>& bytes) {
    return std::string(state) + " " + std::to_string(bytes.size()) + " " + sha512_of(bytes.data(), bytes.size());
}

flash_model_s& model(emu::card_state& card) { return card.get<flash_model_s>(); }

void part_show(emu::card_state& card, uint32_t partition, const char* state) {
    card.kv[flash_key(partition)] = held_text(state, model(card).parts[partition].bytes);
}

bool flash_partition_known(emu::card_state& card, uint32_t partition) {
    return partition < card.num("flash_partitions") && partition < k_partition_records;
}

// Both erases: the state the card answers, after clearing the partition.
uint8_t erase_part(emu::card_state& card, uint32_t partition, uint64_t size, const uint8_t* digest,
                   const std::string& version) {
    if (!flash_partition_known(card, partition) || size > partition_record(card, partition).size) return 1;
    flash_part_s& p = model(card).parts[partition];
    p = flash_part_s{};
    p.held = true;
    p.erased = size;
    if (digest) memcpy(p.digest, digest, sizeof(p.digest));
    p.version = version;
    part_show(card, partition, "erased");
    return static_cast<uint8_t>(emu::script_next(card, "erase_states", FWUPDATE_ERASE_DONE));
}

void flash_erase(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_partition_size_s>();
    rsp.set(erase_part(card, q.partition, q.size, nullptr, ""));
}

void flash_erase_hash(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_flash_erase_hash_req_s>();
    if (q.digest_type != FWUPDATE_DIGEST_SHA512 || q.version_len >= sizeof(q.version)) {
        rsp.err = EINVAL;
        return;
    }
    rsp.set(erase_part(card, q.partition, q.size, q.digest, std::string(q.version, strnlen(q.version, q.version_len))));
}

void flash_sector_erase(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_flash_sector_erase_req_s>();
    if (!flash_partition_known(card, q.partition) || q.offset + q.len > partition_record(card, q.partition).size) {
        rsp.set(uint8_t{1});
        return;
    }
    auto& bytes = model(card).parts[q.partition].bytes;
    if (q.offset < bytes.size()) std::fill(bytes.begin() + q.offset, bytes.begin() + std::min<uint64_t>(bytes.size(), q.offset + q.len), 0xff);
    rsp.set(uint8_t{0});
}

void flash_write(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto h = req.as<fwupdate_flash_write_head_s>();
    if (req.len < sizeof(h) || h.len > req.len - sizeof(h) || !flash_partition_known(card, h.partition)) {
        rsp.err = EINVAL;
        return;
    }
    if (h.offset + h.len > partition_record(card, h.partition).size || h.offset + h.len < h.offset) {
        rsp.err = ENOSPC;
        return;
    }
    flash_part_s& p = model(card).parts[h.partition];
    if (p.bytes.size() < h.offset + h.len) p.bytes.resize(h.offset + h.len, 0xff);
    memcpy(p.bytes.data() + h.offset, req.data + sizeof(h), h.len);
    p.complete = h.last == 1;
    p.verified = false;
    p.held = true;
    if (p.complete) {
        p.bytes.resize(h.offset + h.len);
        part_show(card, h.partition, "written");
    } else {
        card.kv[flash_key(h.partition)] = "writing " + std::to_string(p.bytes.size()) + " -";
    }
    rsp.set(uint64_t{h.offset + h.len + emu::script_next(card, "write_offset_skew", 0)});
}

// 0 when the first size bytes held hash to digest (see above), else 1.
uint8_t verify_part(emu::card_state& card, uint32_t partition, uint64_t size, const uint8_t* digest) {
    flash_part_s& p = model(card).parts[partition];
    static const uint8_t zero[FWUPDATE_DIGEST_LEN] = {};
    bool ok;
    if (memcmp(digest, zero, sizeof(zero)) == 0) {
        ok = p.complete && p.bytes.size() == p.erased && size == p.erased;
    } else {
        sdk::sha512_s hash;
        hash.update(p.bytes.data(), std::min<uint64_t>(size, p.bytes.size()));
        uint8_t got[FWUPDATE_DIGEST_LEN];
        hash.digest(got);
        ok = size <= p.bytes.size() && memcmp(got, digest, sizeof(got)) == 0;
    }
    p.verified = ok;
    part_show(card, partition, ok ? "verified" : "mismatch");
    return ok ? FWUPDATE_VERIFY_VALID : 1;
}

void image_verify(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_image_verify_req_s>();
    if (!flash_partition_known(card, q.partition) || q.digest_type != FWUPDATE_DIGEST_SHA512 ||
        q.digest_len != FWUPDATE_DIGEST_LEN) {
        rsp.err = EINVAL;
        return;
    }
    uint8_t state = static_cast<uint8_t>(emu::script_next(card, "verify_states", FWUPDATE_VERIFY_VALID));
    if (state == FWUPDATE_VERIFY_VALID) state = verify_part(card, q.partition, q.size, q.digest);
    rsp.set(state);
}

void checksum_get(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto q = req.as<fwupdate_partition_size_s>();
    if (!flash_partition_known(card, q.partition)) {
        rsp.err = EINVAL;
        return;
    }
    fwupdate_checksum_get_rsp_s r{};
    r.state = static_cast<uint8_t>(emu::script_next(card, "verify_states", FWUPDATE_VERIFY_VALID));
    const auto& bytes = model(card).parts[q.partition].bytes;
    if (r.state == FWUPDATE_VERIFY_VALID && q.size > bytes.size()) r.state = 1;
    if (r.state == FWUPDATE_VERIFY_VALID) {
        sdk::sha512_s hash;
        hash.update(bytes.data(), q.size);
        hash.digest(r.digest);
    }
    rsp.set(r);
}

void xcvr_write(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    const auto h = req.as<fwupdate_xcvr_write_head_s>();
    if (req.len < sizeof(h) || h.len > req.len - sizeof(h) || h.partition != FLASH_PARTITION_XCVR_EEPROM ||
        h.offset + h.len > h.size || h.offset + h.len < h.offset) {
        rsp.err = EINVAL;
        return;
    }
    fwupdate_xcvr_write_rsp_s r{};
    auto& bytes = model(card).xcvr[h.port];
    r.held = bytes.size();
    if (!emu::port::port_by_physical(card, h.port)) {
        r.state = 9;  // no module
    } else {
        r.state = static_cast<uint8_t>(emu::script_next(card, "xcvr_states", FWUPDATE_XCVR_ACCEPTED));
    }
    if (r.state == FWUPDATE_XCVR_ACCEPTED) {
        // A write from offset 0 starts a new image.
        if (h.offset == 0) bytes.clear();
        if (bytes.size() < h.offset + h.len) bytes.resize(h.offset + h.len);
        memcpy(bytes.data() + h.offset, req.data + sizeof(h), h.len);
        r.held = h.offset + h.len + emu::script_next(card, "write_offset_skew", 0);
        if (h.port < k_xcvr_keys) {
            card.kv[xcvr_key(h.port)] = h.last ? held_text("written", bytes)
                                               : "writing " + std::to_string(bytes.size()) + " -";
        }
    }
    rsp.set(r);
}

std::string blank(const emu::card_topology&) { return held_text("blank", {}); }
std::string read_only(emu::card_state&, const std::string&) { return "shown by the card, not set"; }

const bool g_flash_keys = [] {
    for (uint32_t p = 0; p < k_partition_records; p++) emu::state_key_registrar(flash_key(p).c_str(), blank, read_only);
    for (uint32_t port = 0; port < k_xcvr_keys; port++) {
        emu::state_key_registrar(xcvr_key(port).c_str(), blank, read_only);
    }
    return true;
}();

const std::string* flash_written_version(const emu::card_state& card, unsigned index) {
    // Typed state is made on first use, which a const card cannot do itself.
    const auto& parts = model(const_cast<emu::card_state&>(card)).parts;
    auto it = parts.find(index);
    return it != parts.end() && it->second.verified ? &it->second.version : nullptr;
}

bool flash_unverified(emu::card_state& card, unsigned index) {
    const auto& parts = model(card).parts;
    auto it = parts.find(index);
    return it != parts.end() && it->second.held && !it->second.verified;
}

}  // namespace

EMU_MSG_HANDLER(k_fwupdate_flash_erase_msg, flash_erase);
EMU_MSG_HANDLER(k_fwupdate_flash_erase_hash_msg, flash_erase_hash);
EMU_MSG_HANDLER(k_fwupdate_flash_sector_erase_msg, flash_sector_erase);
EMU_MSG_HANDLER(k_fwupdate_flash_write_msg, flash_write);
EMU_MSG_HANDLER(k_fwupdate_image_verify_msg, image_verify);
EMU_MSG_HANDLER(k_fwupdate_checksum_get_msg, checksum_get);
EMU_MSG_HANDLER(k_fwupdate_xcvr_write_msg, xcvr_write);

EMU_SCRIPT_KEY("erase_states");
EMU_SCRIPT_KEY("verify_states");
EMU_SCRIPT_KEY("xcvr_states");
EMU_SCRIPT_KEY("write_offset_skew");

// --- the version record after an installation ---
//
// A verified write's version is what VERSION_INFO_GET reports for the
// partition from then on, so that a version report after an update shows
// the new versions. The flash model keeps one copy of each partition, so a
// partition with two banks reports the version for both.
namespace {

struct version_slots_s {
    uint32_t partition;
    uint32_t group;
    int a, b;  // wire slots; b -1 for a partition of one bank
};

// The card sends each bank's DTB version before its name: slots 4 and 11.
constexpr version_slots_s k_version_slots[] = {
    {FLASH_PARTITION_SUC_BOOT, FWUPDATE_VERSION_GROUP_SUC, 0, 2},
    {FLASH_PARTITION_SUC_APP, FWUPDATE_VERSION_GROUP_SUC, 1, 3},
    {FLASH_PARTITION_FPGA_BOOT, FWUPDATE_VERSION_GROUP_FPGA, 0, 2},
    {FLASH_PARTITION_FPGA_CFG, FWUPDATE_VERSION_GROUP_FPGA, 1, 3},
    {FLASH_PARTITION_SOC_GOLD_UBOOTSPL, FWUPDATE_VERSION_GROUP_SECURE, 2, -1},
    {FLASH_PARTITION_SOC_GOLD_ZEPHYR, FWUPDATE_VERSION_GROUP_SECURE, 3, -1},
    {FLASH_PARTITION_SOC_UBOOTTPL, FWUPDATE_VERSION_GROUP_SECURE, 4, -1},
    {FLASH_PARTITION_SARNOCFW, FWUPDATE_VERSION_GROUP_SOC, 0, 7},
    {FLASH_PARTITION_SOC_UBOOTSPL, FWUPDATE_VERSION_GROUP_SOC, 1, 8},
    {FLASH_PARTITION_SOC_UBOOT, FWUPDATE_VERSION_GROUP_SOC, 2, 9},
    {FLASH_PARTITION_SOC_ZEPHYR, FWUPDATE_VERSION_GROUP_SOC, 3, 10},
    {FLASH_PARTITION_SOC_DTB, FWUPDATE_VERSION_GROUP_SOC, 4, 11},
    {FLASH_PARTITION_OPROM, FWUPDATE_VERSION_GROUP_SOC, 6, 13},
};

void written_versions_put(const emu::card_state& card, uint32_t group, fwupdate_version_info_get_rsp_s& r) {
    for (const auto& v : k_version_slots) {
        const std::string* written = v.group == group ? flash_written_version(card, v.partition) : nullptr;
        if (!written) continue;
        put_text(r.slot[v.a], *written);
        if (v.b >= 0) put_text(r.slot[v.b], *written);
    }
}

}  // namespace
