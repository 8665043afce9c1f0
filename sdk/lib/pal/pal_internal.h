// Set-up entry points of the platform back-ends, shared by the dispatch layer
// and the back-ends themselves.
#pragma once

#include "sdk/lib/logger/logger.h"
#include "sdk/lib/pal/pal.h"

// Module id of every trace of the dispatch layer and its back-ends.
constexpr uint32_t PAL_TRACE_MODULE = 1;
#define PAL_TRACE(level, fmt, ...) SDK_TRACE(PAL_TRACE_MODULE, (level), fmt __VA_OPT__(, ) __VA_ARGS__)

namespace sdk::lib {

// Default back-end: a harmless operation in every slot it serves.
pal_ret_t pal_default_init();
pal_ret_t pal_default_init_rwvectors();

// Platform back-ends by type: 2 and 3 on-card, 7 x86_64 host.
pal_ret_t pal_init_internal(platform_type_t type, dp_mem_layout_s* layout);
pal_ret_t pal_teardown_internal(platform_type_t type);
// The on-card slot mapping, which the x86_64 host back-end starts from.
pal_ret_t pal_hw_init_rwvectors();
pal_ret_t pal_hw_x86_64_init();
// On-card register and memory slots, which the host back-end wraps.
pal_ret_t pal_hw_reg_read(uint64_t addr, uint32_t* data, uint32_t num_words);
pal_ret_t pal_hw_reg_write(uint64_t addr, uint32_t* data, uint32_t num_words);
pal_ret_t pal_hw_mem_read(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags);
pal_ret_t pal_hw_mem_write(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags);
pal_ret_t pal_hw_mem_set(uint64_t addr, uint8_t value, uint64_t size, uint32_t flags);

// JTAG and telnet back-ends (chosen by PAL_J2C_PORT, or PAL_TELNET_PORT with
// PAL_TELNET_IPADDR).
pal_ret_t pal_init_j2c_internal(platform_type_t type, dp_mem_layout_s* layout);
pal_ret_t pal_teardown_j2c_internal(platform_type_t type);
pal_ret_t pal_j2c_init_rwvectors();
pal_ret_t pal_init_telnet_internal(platform_type_t type, dp_mem_layout_s* layout);
pal_ret_t pal_teardown_telnet_internal(platform_type_t type);
pal_ret_t pal_telnet_init_rwvectors();
// What the JTAG and telnet back-ends answer without a module or a board: the
// bytes of a fixed QSFP28 image (false when the range leaves its 256 bytes),
// and the sub-ASIC number SUB_ASIC names (0 when absent or unknown).
bool pal_qsfp_sample_copy(uint8_t* buffer, uint32_t size, uint32_t offset);
int32_t pal_sub_asic_from_env();

}  // namespace sdk::lib
