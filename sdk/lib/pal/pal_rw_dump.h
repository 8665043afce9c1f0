// Capture of register and memory accesses into files, and replay of such a
// file against a card. Driven only through the host back-end's control slot
// (sdk::lib::pal_reg_rw_ctrl); the state is per thread.
#pragma once

#include <cstdint>

#include "sdk/lib/pal/pal.h"

namespace sdk::lib {

// Capture record access types (bits 0-2 of the record's type byte).
enum pal_rw_type_e : uint8_t {
    PAL_RW_REG_READ = 0,
    PAL_RW_REG_WRITE = 1,
    PAL_RW_MEM_READ = 2,
    PAL_RW_MEM_WRITE = 3,
    PAL_RW_MEM_SET = 4,
    PAL_RW_LABEL = 5,
};
constexpr uint8_t PAL_RW_MERGED = 0x8;  // one element stands for count equal ones
constexpr uint32_t PAL_RW_MAX_ELEMS = 32;

// A capture record as the binary file holds it (memory records only carry
// the high address word).
struct pal_rw_rec_s {
    uint8_t count;  // words (registers) or bytes (memory)
    uint8_t type;   // pal_rw_type_e | PAL_RW_MERGED
    uint32_t addr_lo;
    uint32_t addr_hi;
    uint8_t data[4 * PAL_RW_MAX_ELEMS];
} __attribute__((packed));
static_assert(sizeof(pal_rw_rec_s) == 138);
constexpr uint32_t PAL_RW_REG_HDR_SIZE = 6;
constexpr uint32_t PAL_RW_MEM_HDR_SIZE = 10;

void rw_dump_init(const pal_reg_rw_ctrl_s* ctrl);
void rw_replay_init(const pal_reg_rw_ctrl_s* ctrl);
// Opens the capture files "<dir>/rw-capture-<process>-<BLD_VERSION>-<section>"
// ".txt" and ".bin"; the control's op (1 all, 2 reads, 3 writes) filters.
pal_ret_t reg_rw_dump_start(const pal_reg_rw_ctrl_s* ctrl);
void reg_rw_dump_stop();
void reg_read_dump(uint64_t addr, uint32_t value);
void reg_write_dump(uint64_t addr, const uint32_t* data, uint32_t num_words, uint32_t step, uint32_t count);
void mem_read_dump(uint64_t addr, const uint8_t* data, uint64_t size);
void mem_write_dump(uint64_t addr, const uint8_t* data, uint64_t size);
void mem_set_dump(uint64_t addr, uint8_t value, uint64_t size);
void rw_label_insert(const char* label);
// Replays the first file of the replay directory whose name holds the
// control's section and the replay format. Stops at the first failure
// (unreadable file, malformed record, failed access, memory read that
// differs from the capture) and returns PAL_RET_NOK.
pal_ret_t reg_rw_replay_start(const pal_reg_rw_ctrl_s* ctrl);

}  // namespace sdk::lib
