// The platform dispatch layer: one set of platform operations (registers,
// memory, doorbells, SerDes bus, QSFP modules, CPLD, LEDs, reset reasons,
// read/write capture) whatever serves them. Each dispatcher forwards to one
// slot of the process-wide table gl_pal_info, which pal_init fills once per
// process with the back-end chosen by the environment and the platform type.
#pragma once

#include <cstdint>
#include <string>

namespace sdk::platform {

// 1 JTAG back-end, 2 and 3 on-card back-end, 7 x86_64 host back-end.
typedef uint32_t platform_type_t;
constexpr platform_type_t PLATFORM_TYPE_JTAG = 1;
constexpr platform_type_t PLATFORM_TYPE_X86_64 = 7;

}  // namespace sdk::platform

namespace sdk::types {
struct dp_mem_layout_s;  // passed through to a back-end's set-up; nothing here uses it
}

namespace sdk::lib {

using sdk::platform::platform_type_t;
using sdk::types::dp_mem_layout_s;

typedef enum pal_ret_e : uint32_t {
    PAL_RET_OK = 0,
    PAL_RET_NOK = 1,
} pal_ret_t;

// Module page; 4 is the lower page, for which no page select is written.
typedef enum qsfp_page : uint32_t {
    QSFP_PAGE_LOW = 4,
} qsfp_page_t;

typedef uint32_t pal_led_color_t;
typedef uint32_t pal_led_frequency_t;

// Capture and replay control (slot 44).
typedef enum pal_reg_rw_op_e : uint32_t {
    PAL_RW_OP_START_ALL = 1,     // capture every access, or replay
    PAL_RW_OP_START_READS = 2,   // capture reads only, or replay
    PAL_RW_OP_START_WRITES = 3,  // capture writes and fills only, or replay
    PAL_RW_OP_STOP = 4,
    PAL_RW_OP_SUSPEND = 5,  // insert a label and pause the capture
    PAL_RW_OP_RESUME = 6,
    PAL_RW_OP_DUMP_INIT = 7,    // choose capture; text = capture directory
    PAL_RW_OP_REPLAY_INIT = 8,  // choose replay; text = replay directory, fmt = "txt" or "bin"
} pal_reg_rw_op_t;

struct pal_reg_rw_ctrl_s {
    uint32_t op;       // pal_reg_rw_op_t
    const char* text;  // directory (7, 8), section name (1 to 3) or label (5)
    const char* fmt;   // replay file format (8 and replay starts)
};

// One function address per slot, in slot order behind the platform type.
struct __attribute__((packed)) pal_info_s {
    platform_type_t platform_type;
    pal_ret_t (*reg_read)(uint64_t addr, uint32_t* data, uint32_t num_words);                       // 0
    pal_ret_t (*reg_write)(uint64_t addr, uint32_t* data, uint32_t num_words);                      // 1
    uint32_t (*sbus_read)(uint32_t ring, uint32_t sbus_addr, uint32_t reg);                          // 2
    pal_ret_t (*sbus_write)(uint32_t ring, uint32_t sbus_addr, uint32_t reg, uint32_t value);        // 3
    pal_ret_t (*sbus_reset)(uint32_t ring, uint32_t sbus_addr);                                      // 4
    pal_ret_t (*mem_read)(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags);              // 5
    pal_ret_t (*mem_write)(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags);             // 6
    pal_ret_t (*ring_db16)(uint64_t addr, uint16_t value);                                           // 7
    pal_ret_t (*ring_db32)(uint64_t addr, uint32_t value);                                           // 8
    pal_ret_t (*ring_db64)(uint64_t addr, uint64_t value);                                           // 9
    pal_ret_t (*step_cpu_pkt)(const uint8_t* pkt, uint64_t size);                                    // 10
    pal_ret_t (*physical_addr_to_virtual_addr)(uint64_t pa, uint64_t* va);                           // 11
    pal_ret_t (*virtual_addr_to_physical_addr)(uint64_t va, uint64_t* pa);                           // 12
    pal_ret_t (*mem_set)(uint64_t addr, uint8_t value, uint64_t size, uint32_t flags);               // 13
    bool (*is_qsfp_port_present)(int32_t port);                                                      // 14
    bool (*is_qsfp_port_reset)(int32_t port);                                                        // 15
    pal_ret_t (*qsfp_set_port)(int32_t port);                                                        // 16
    pal_ret_t (*qsfp_reset_port)(int32_t port);                                                      // 17
    bool (*is_qsfp_port_power_ctrl_present)(int32_t port);                                           // 18
    bool (*is_qsfp_port_powered_up)(int32_t port);                                                   // 19
    bool (*is_qsfp_port_power_failure)(int32_t port);                                                // 20
    bool (*is_qsfp_presence_intr_pending)(int32_t port);                                             // 21
    pal_ret_t (*qsfp_presence_intr_clear)(int32_t port);                                             // 22
    pal_ret_t (*qsfp_power_en)(int32_t port, bool enable);                                           // 23
    pal_ret_t (*qsfp_set_low_power_mode)(int32_t port);                                              // 24
    pal_ret_t (*qsfp_reset_low_power_mode)(int32_t port);                                            // 25
    pal_ret_t (*qsfp_read)(uint8_t* buffer, uint32_t size, uint32_t offset, qsfp_page_t page,       //
                           uint32_t nretry, uint32_t port);                                          // 26
    pal_ret_t (*qsfp_write)(const uint8_t* buffer, uint32_t size, uint32_t offset, qsfp_page_t page,  //
                            uint32_t nretry, uint32_t port);                                         // 27
    pal_ret_t (*qsfp_mdio_read)(uint16_t* data, uint8_t a, uint16_t b, uint32_t c, uint32_t d);      // 28
    pal_ret_t (*qsfp_mdio_write)(uint16_t data, uint8_t a, uint16_t b, uint32_t c, uint32_t d);      // 29
    pal_ret_t (*qsfp_phy_read)(uint16_t* data, uint8_t a, uint32_t b, uint32_t c);                   // 30
    pal_ret_t (*qsfp_phy_write)(uint16_t data, uint8_t a, uint32_t b, uint32_t c);                   // 31
    void* (*mem_map)(uint64_t addr, uint64_t size);                                                  // 32
    void (*mem_unmap)(void* addr);                                                                   // 33
    pal_ret_t (*qsfp_set_led)(int32_t port, pal_led_color_t color, pal_led_frequency_t frequency);   // 34
    int32_t (*get_cpld_rev)();                                                                       // 35
    int32_t (*get_cpld_id)();                                                                        // 36
    pal_ret_t (*cpld_write_qsfp_temp)(uint32_t temperature, uint32_t port);                          // 37
    pal_ret_t (*qsfp_dom_read)(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry,    //
                               uint32_t port);                                                       // 38
    pal_ret_t (*reg_batch_write)(uint64_t addr, uint32_t* data, uint32_t num_words, uint32_t a,     //
                                 uint32_t b);                                                        // 39
    int32_t (*get_system_led)();                                                                     // 40
    int32_t (*get_rst_reason)();                                                                     // 41
    int32_t (*get_sub_asic)();                                                                       // 42
    bool (*is_mem_region_avail)(uint64_t addr, uint64_t size);                                       // 43
    pal_ret_t (*reg_rw_ctrl)(pal_reg_rw_ctrl_s* ctrl);                                               // 44
};
static_assert(sizeof(pal_info_s) == 4 + 45 * sizeof(void*));

extern pal_info_s gl_pal_info;

// Set-up, once per process: later calls return the first call's result once
// the table is complete.
pal_ret_t pal_init(platform_type_t type, dp_mem_layout_s* layout = nullptr);
pal_ret_t pal_teardown(platform_type_t type);
platform_type_t pal_get_platform_type();

// The dispatchers: each calls its slot and returns what it returns. A slot
// that no back-end serves fails instead (1, false, 0, -1 or a null address).
pal_ret_t pal_reg_read(uint64_t addr, uint32_t* data, uint32_t num_words = 1);
pal_ret_t pal_reg_write(uint64_t addr, uint32_t* data, uint32_t num_words = 1);
uint32_t pal_sbus_read(uint32_t ring, uint32_t sbus_addr, uint32_t reg);
pal_ret_t pal_sbus_write(uint32_t ring, uint32_t sbus_addr, uint32_t reg, uint32_t value);
pal_ret_t pal_sbus_reset(uint32_t ring, uint32_t sbus_addr);
pal_ret_t pal_mem_read(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags = 0);
pal_ret_t pal_mem_write(uint64_t addr, uint8_t* data, uint64_t size, uint32_t flags = 0);
pal_ret_t pal_ring_db16(uint64_t addr, uint16_t value);
pal_ret_t pal_ring_db32(uint64_t addr, uint32_t value);
pal_ret_t pal_ring_db64(uint64_t addr, uint64_t value);
pal_ret_t pal_step_cpu_pkt(const uint8_t* pkt, uint64_t size);
pal_ret_t pal_physical_addr_to_virtual_addr(uint64_t pa, uint64_t* va);
pal_ret_t pal_virtual_addr_to_physical_addr(uint64_t va, uint64_t* pa);
pal_ret_t pal_mem_set(uint64_t addr, uint8_t value, uint64_t size, uint32_t flags = 0);
bool pal_is_qsfp_port_present(int32_t port);
bool pal_is_qsfp_port_reset(int32_t port);
pal_ret_t pal_qsfp_set_port(int32_t port);
pal_ret_t pal_qsfp_reset_port(int32_t port);
bool pal_is_qsfp_port_power_ctrl_present(int32_t port);
bool pal_is_qsfp_port_powered_up(int32_t port);
bool pal_is_qsfp_port_power_failure(int32_t port);
bool pal_is_qsfp_presence_intr_pending(int32_t port);
pal_ret_t pal_qsfp_presence_intr_clear(int32_t port);
pal_ret_t pal_qsfp_power_en(int32_t port, bool enable);
pal_ret_t pal_qsfp_set_low_power_mode(int32_t port);
pal_ret_t pal_qsfp_reset_low_power_mode(int32_t port);
pal_ret_t pal_qsfp_read(uint8_t* buffer, uint32_t size, uint32_t offset, qsfp_page_t page, uint32_t nretry,
                        uint32_t port);
pal_ret_t pal_qsfp_write(const uint8_t* buffer, uint32_t size, uint32_t offset, qsfp_page_t page,
                         uint32_t nretry, uint32_t port);
pal_ret_t pal_qsfp_mdio_read(uint16_t* data, uint8_t a, uint16_t b, uint32_t c, uint32_t d);
pal_ret_t pal_qsfp_mdio_write(uint16_t data, uint8_t a, uint16_t b, uint32_t c, uint32_t d);
pal_ret_t pal_qsfp_phy_read(uint16_t* data, uint8_t a, uint32_t b, uint32_t c);
pal_ret_t pal_qsfp_phy_write(uint16_t data, uint8_t a, uint32_t b, uint32_t c);
void* pal_mem_map(uint64_t addr, uint64_t size);
void pal_mem_unmap(void* addr);
pal_ret_t pal_qsfp_set_led(int32_t port, pal_led_color_t color, pal_led_frequency_t frequency);
int32_t pal_get_cpld_rev();
int32_t pal_get_cpld_id();
pal_ret_t pal_cpld_write_qsfp_temp(uint32_t temperature, uint32_t port);
pal_ret_t qsfp_dom_read(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t nretry, uint32_t port);
pal_ret_t pal_reg_batch_write(uint64_t addr, uint32_t* data, uint32_t num_words, uint32_t a, uint32_t b);
int32_t get_system_led();
int32_t get_rst_reason();
int32_t pal_get_sub_asic();
bool pal_is_mem_region_avail(uint64_t addr, uint64_t size);
pal_ret_t pal_reg_rw_ctrl(pal_reg_rw_ctrl_s* ctrl);

// Chip and packet-pipeline program names.
std::string asic();
std::string p4_program();

}  // namespace sdk::lib
