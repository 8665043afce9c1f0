// Wire records of the card's board-configuration store on endpoint 1: numbered
// parts that the host counts, sizes, reads, writes, erases and reloads, in
// chunks of at most 512 bytes. The card's status for a message is the errno
// of the reply's driver header; the replies carry no status word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"

constexpr uint32_t BOARDCFG_IPC_EP = 1;
constexpr uint32_t BOARDCFG_IPC_OP_NPARTS = 0x10001;  // reply: uint32 count
constexpr uint32_t BOARDCFG_IPC_OP_SIZE = 0x10002;    // request: uint32 part; reply: uint32 size
constexpr uint32_t BOARDCFG_IPC_OP_READ = 0x10003;    // request: chunk header; reply: 8-byte header, data
constexpr uint32_t BOARDCFG_IPC_OP_WRITE = 0x10004;   // request: chunk header, data; reply: 4 bytes
constexpr uint32_t BOARDCFG_IPC_OP_ERASE = 0x10005;   // request: uint32 part; reply: empty
constexpr uint32_t BOARDCFG_IPC_OP_RELOAD = 0x10006;  // empty both ways
constexpr uint32_t BOARDCFG_IPC_CHUNK_MAX = 512;

struct boardcfg_ipc_chunk_s {
    uint32_t rsvd;  // 0
    uint32_t part;
    uint32_t offset;
    uint32_t length;
};
static_assert(sizeof(boardcfg_ipc_chunk_s) == 16);

struct boardcfg_ipc_read_rsp_hdr_s {
    uint32_t rsvd;
    uint32_t length;  // data bytes that follow
};
static_assert(sizeof(boardcfg_ipc_read_rsp_hdr_s) == 8);

struct boardcfg_ipc_read_rsp_s {
    boardcfg_ipc_read_rsp_hdr_s hdr;
    uint8_t data[BOARDCFG_IPC_CHUNK_MAX];
};
static_assert(sizeof(boardcfg_ipc_read_rsp_s) == 520);

struct boardcfg_ipc_write_req_s {
    boardcfg_ipc_chunk_s chunk;
    uint8_t data[BOARDCFG_IPC_CHUNK_MAX];  // chunk.length of them are sent
};
static_assert(sizeof(boardcfg_ipc_write_req_s) == 528);

// The board configuration record at the start of a part; which fields mean
// something depends on its version.
#pragma pack(push, 1)
struct boardcfg_record_s {
    uint32_t hdr_version;
    uint32_t hdr_size;
    uint32_t total_size;
    uint32_t magic;
    uint32_t crc;
    char name[16];  // not terminated when full
    uint32_t version;
    uint32_t config_num;
    uint32_t core_freq;  // 0: the boot loader takes the board's defaults
    uint32_t stage_freq;
    uint32_t cpu_freq;
    uint32_t mfg_config_num;  // version 2 on
    uint32_t console_hdr;     // 3 on
    uint32_t signal_check;
    char key_name[64];
    uint32_t ddr_table_offset;  // 4 on
    uint32_t ddr_table_size;
    uint32_t gold_on_stop;  // 5 on
    uint32_t gold_no_host_if;
    uint32_t gold_oob;
    uint32_t board_id;  // 6 on
    uint16_t pci_vendor_id;
    uint16_t pci_subvendor_id;
    uint16_t pci_subsystem_id;
    uint16_t rsvd;
    uint32_t cert_offset;  // 7 on
    uint32_t cert_size;
    uint8_t rsvd2[16];
    uint32_t gold_diag_mode;  // 11 on
    uint32_t secure_mode;     // 12 on
    uint32_t cpld_access;
    uint32_t velnor_mode;  // 13 on
};
#pragma pack(pop)
static_assert(sizeof(boardcfg_record_s) == 204);
static_assert(offsetof(boardcfg_record_s, key_name) == 68);
static_assert(offsetof(boardcfg_record_s, pci_vendor_id) == 156);
static_assert(offsetof(boardcfg_record_s, cert_offset) == 164);
static_assert(offsetof(boardcfg_record_s, gold_diag_mode) == 188);
static_assert(offsetof(boardcfg_record_s, velnor_mode) == 200);

// Messages.
inline constexpr auto k_boardcfg_nparts_msg = card_msg_declare<void, uint32_t>(
    BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_NPARTS, "BOARDCFG_NPARTS", "count board configuration parts",
    {.status_offset = CARD_MSG_NO_STATUS});
inline constexpr auto k_boardcfg_size_msg = card_msg_declare<uint32_t, uint32_t>(
    BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_SIZE, "BOARDCFG_SIZE", "size board configuration part",
    {.status_offset = CARD_MSG_NO_STATUS});
// The reply's data is as long as the card sends (at most the chunk asked for).
inline constexpr auto k_boardcfg_read_msg = card_msg_declare<boardcfg_ipc_chunk_s, boardcfg_ipc_read_rsp_s>(
    BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_READ, "BOARDCFG_READ", "read board configuration",
    {.status_offset = CARD_MSG_NO_STATUS});
// The request is the chunk header, chunk.length data bytes after it
// (boardcfg_ipc_write_req_s holds the largest).
inline constexpr auto k_boardcfg_write_msg = card_msg_declare<boardcfg_ipc_chunk_s, uint32_t>(
    BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_WRITE, "BOARDCFG_WRITE", "write board configuration",
    {.status_offset = CARD_MSG_NO_STATUS});
inline constexpr auto k_boardcfg_erase_msg = card_msg_declare<uint32_t, void>(
    BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_ERASE, "BOARDCFG_ERASE", "erase board configuration part",
    {.status_offset = CARD_MSG_NO_STATUS});
inline constexpr auto k_boardcfg_reload_msg = card_msg_declare<void, void>(
    BOARDCFG_IPC_EP, BOARDCFG_IPC_OP_RELOAD, "BOARDCFG_RELOAD", "reload board configuration",
    {.status_offset = CARD_MSG_NO_STATUS});
