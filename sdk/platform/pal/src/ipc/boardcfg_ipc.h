// The card's board-configuration store on endpoint 1 of the card IPC: numbered
// parts that the host counts, sizes, reads, writes, erases and reloads, in
// chunks of at most 512 bytes. The card's status for a message is the errno
// of the reply's driver header.
#pragma once

#include <cstdint>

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

// All 0 on success, -1 on failure. The grell device is opened on the first
// operation (the card HYVO_BDF names, else the default node) and stays open;
// operations of several threads take turns.
int32_t boardcfg_ipc_dev_open();
int32_t boardcfg_ipc_nparts(uint32_t* count);
int32_t boardcfg_ipc_size(uint32_t part, uint32_t* size);
int32_t boardcfg_ipc_read(uint32_t part, uint8_t* buffer, uint64_t size);
int32_t boardcfg_ipc_write(uint32_t part, const uint8_t* buffer, uint64_t size);
int32_t boardcfg_ipc_erase(uint32_t part);
int32_t boardcfg_ipc_reload();
