// The on-card back-end (platform types 2 and 3): each slot calls the platform
// library function of the same purpose. The x86_64 host back-end starts from
// the same mapping.
#include "sdk/lib/pal/pal_internal.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace sdk::lib {

namespace {

pal_ret_t pal_ret(int32_t rc) { return rc == 0 ? PAL_RET_OK : PAL_RET_NOK; }

}  // namespace

pal_ret_t pal_hw_reg_read(uint64_t addr, uint32_t* data, uint32_t num_words) {
    pal_reg_rd32w(addr, data, num_words);
    return PAL_RET_OK;
}

pal_ret_t pal_hw_reg_write(uint64_t addr, uint32_t* data, uint32_t num_words) {
    return pal_ret(pal_reg_wr32w(addr, data, num_words));
}

pal_ret_t pal_hw_mem_read(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags) {
    pal_mem_rd(addr, data, size, flags);
    return PAL_RET_OK;
}

pal_ret_t pal_hw_mem_write(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags) {
    return pal_ret(pal_mem_wr(addr, data, size, flags));
}

pal_ret_t pal_hw_mem_set(uint64_t addr, uint8_t value, uint64_t size, uint32_t flags) {
    int32_t whole = static_cast<int32_t>(static_cast<uint32_t>(size));
    return pal_memset(addr, value, size, flags) == whole ? PAL_RET_OK : PAL_RET_NOK;
}

namespace {

pal_ret_t pal_hw_ring_db16(uint64_t addr, uint16_t value) { return pal_ret(pal_reg_wr16(addr, value)); }
pal_ret_t pal_hw_ring_db32(uint64_t addr, uint32_t value) { return pal_ret(pal_reg_wr32(addr, value)); }
pal_ret_t pal_hw_ring_db64(uint64_t addr, uint64_t value) { return pal_ret(pal_reg_wr64(addr, value)); }

pal_ret_t pal_hw_physical_addr_to_virtual_addr(uint64_t pa, uint64_t* va) {
    *va = pal_mem_ptov(pa);
    return PAL_RET_OK;
}

pal_ret_t pal_hw_virtual_addr_to_physical_addr(uint64_t va, uint64_t* pa) {
    *pa = pal_mem_vtop(va);
    return PAL_RET_OK;
}

void* pal_hw_mem_map(uint64_t addr, uint64_t size) { return ::pal_mem_map(addr, size, 1); }
void pal_hw_mem_unmap(void* va) { ::pal_mem_unmap(va); }
int32_t pal_hw_get_sub_asic() { return ::pal_get_sub_asic(); }
bool pal_hw_is_mem_region_avail(uint64_t addr, uint64_t size) { return ::pal_is_mem_region_avail(addr, size); }
pal_ret_t pal_hw_reg_rw_ctrl(pal_reg_rw_ctrl_s*) { return PAL_RET_OK; }

}  // namespace

// The board slots (SerDes bus, QSFP, CPLD, LEDs, reset reasons) keep the
// default back-end's operations until the platform library serves them.
pal_ret_t pal_hw_init_rwvectors() {
    pal_info_s& t = gl_pal_info;
    t.reg_read = pal_hw_reg_read;
    t.reg_write = pal_hw_reg_write;
    t.mem_read = pal_hw_mem_read;
    t.mem_write = pal_hw_mem_write;
    t.ring_db16 = pal_hw_ring_db16;
    t.ring_db32 = pal_hw_ring_db32;
    t.ring_db64 = pal_hw_ring_db64;
    t.physical_addr_to_virtual_addr = pal_hw_physical_addr_to_virtual_addr;
    t.virtual_addr_to_physical_addr = pal_hw_virtual_addr_to_physical_addr;
    t.mem_set = pal_hw_mem_set;
    t.mem_map = pal_hw_mem_map;
    t.mem_unmap = pal_hw_mem_unmap;
    t.get_sub_asic = pal_hw_get_sub_asic;
    t.is_mem_region_avail = pal_hw_is_mem_region_avail;
    t.reg_rw_ctrl = pal_hw_reg_rw_ctrl;
    return PAL_RET_OK;
}

pal_ret_t pal_init_internal(platform_type_t type, dp_mem_layout_s*) {
    switch (type) {
        case 2:
        case 3:
            return pal_hw_init_rwvectors();
        case sdk::platform::PLATFORM_TYPE_X86_64:
            return pal_hw_x86_64_init();
        default:
            return PAL_RET_NOK;
    }
}

pal_ret_t pal_teardown_internal(platform_type_t) { return PAL_RET_OK; }

}  // namespace sdk::lib
