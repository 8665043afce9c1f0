// The JTAG back-end, chosen by PAL_J2C_PORT: chip registers through the JTAG
// access library, loaded at run time (JTAG_LIB_PATH, else the library's own
// name). Everything but register access, the sub-ASIC number and a fixed
// QSFP image is unsupported.
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sdk/lib/pal/pal_internal.h"

namespace sdk::lib {

namespace {

// The JTAG target of the chip and the access-width code of a 32-bit register.
constexpr int J2C_TARGET = 10;
constexpr int J2C_WIDTH_32 = 2;
// Used when PAL_J2C_PORT is unset.
constexpr int J2C_DEFAULT_PORT = 256;
// Opened when JTAG_LIB_PATH is unset.
constexpr const char* J2C_DEFAULT_LIB = "libjantor_ostrel.so";

// The resolved symbols are cast to these signatures, so these must match the library's exports.
// Every call site treats a return of 0 as success.
typedef int (*jtag_init_fn)(int port);
typedef int (*jtag_reset_fn)(int target);
typedef int (*jtag_rd_fn)(int target, uint64_t addr, uint32_t* value, int width);
typedef int (*jtag_enable_fn)(int target);
typedef int (*set_asic_target_fn)(const char* name);
typedef int (*jtag_wr_fn)(int target, uint64_t addr, uint32_t value, int width);

// A zero-filled value means no library: the register slots test their own pointer and return
// PAL_RET_NOK while it is null.
struct pal_j2c_lib_s {
    // Kept so that teardown can dlclose the library.
    void* handle;
    jtag_init_fn jtag_init;
    jtag_reset_fn jtag_reset;
    jtag_rd_fn jtag_rd;
    jtag_enable_fn jtag_enable;
    set_asic_target_fn set_asic_target;
    jtag_wr_fn jtag_wr;
};

// Filled only by a set-up that went through to the end, so that the register
// slots never call into a library that failed to come up.
pal_j2c_lib_s g_j2c;

// Looks up the six symbols in this order; the first missing one is named.
bool pal_j2c_load(void* handle, pal_j2c_lib_s* lib) {
    // The slot of each name in sym is what the casts below rely on, so this order and those
    // indexes must change together.
    static const char* const names[] = {"jtag_init", "jtag_reset", "jtag_rd", "jtag_enable", "set_asic_target",
                                        "jtag_wr"};
    void* sym[6];
    for (int i = 0; i < 6; i++) {
        // Clearing the error first makes the dlerror call below report only this lookup; a null
        // symbol with no error pending is reported as "null symbol".
        dlerror();
        sym[i] = dlsym(handle, names[i]);
        if (!sym[i]) {
            const char* why = dlerror();
            printf("PAL_J2C_DEBUG - Failed to load %s: %s\n", names[i], why ? why : "null symbol");
            return false;
        }
    }
    lib->jtag_init = reinterpret_cast<jtag_init_fn>(sym[0]);
    lib->jtag_reset = reinterpret_cast<jtag_reset_fn>(sym[1]);
    lib->jtag_rd = reinterpret_cast<jtag_rd_fn>(sym[2]);
    lib->jtag_enable = reinterpret_cast<jtag_enable_fn>(sym[3]);
    lib->set_asic_target = reinterpret_cast<set_asic_target_fn>(sym[4]);
    lib->jtag_wr = reinterpret_cast<jtag_wr_fn>(sym[5]);
    return true;
}

// Reads num_words 32-bit registers 4 bytes apart, e.g. addr 0x2000 with 3 words reads 0x2000,
// 0x2004 and 0x2008. The first failure stops the loop: earlier words are already stored in data
// and later ones are left untouched.
pal_ret_t pal_j2c_reg_read(uint64_t addr, uint32_t* data, uint32_t num_words) {
    if (!g_j2c.jtag_rd) return PAL_RET_NOK;
    for (uint32_t i = 0; i < num_words; i++) {
        uint32_t value = 0;
        // Reading into a local means data[i] is written only after a successful read.
        if (g_j2c.jtag_rd(J2C_TARGET, addr + 4ull * i, &value, J2C_WIDTH_32) != 0) {
            printf("JTAG Read failed!\n");
            return PAL_RET_NOK;
        }
        data[i] = value;
    }
    return PAL_RET_OK;
}

// Writes word i to addr + 4*i; the first failure stops the loop, and the writes before it stay
// applied.
pal_ret_t pal_j2c_reg_write(uint64_t addr, uint32_t* data, uint32_t num_words) {
    if (!g_j2c.jtag_wr) return PAL_RET_NOK;
    for (uint32_t i = 0; i < num_words; i++) {
        if (g_j2c.jtag_wr(J2C_TARGET, addr + 4ull * i, data[i], J2C_WIDTH_32) != 0) {
            printf("JTAG write failed!\n");
            return PAL_RET_NOK;
        }
    }
    return PAL_RET_OK;
}

// Unsupported slots fail with PAL_RET_NOK.
uint32_t pal_j2c_sbus_read(uint32_t, uint32_t, uint32_t) { return PAL_RET_NOK; }
pal_ret_t pal_j2c_sbus_write(uint32_t, uint32_t, uint32_t, uint32_t) { return PAL_RET_NOK; }
pal_ret_t pal_j2c_sbus_reset(uint32_t, uint32_t) { return PAL_RET_NOK; }
pal_ret_t pal_j2c_mem_read(uint64_t, uint8_t*, uint64_t, uint32_t) { return PAL_RET_NOK; }
pal_ret_t pal_j2c_mem_write(uint64_t, uint8_t*, uint64_t, uint32_t) { return PAL_RET_NOK; }
pal_ret_t pal_j2c_ring_db16(uint64_t, uint16_t) { return PAL_RET_NOK; }
pal_ret_t pal_j2c_ring_db32(uint64_t, uint32_t) { return PAL_RET_NOK; }
pal_ret_t pal_j2c_ring_db64(uint64_t, uint64_t) { return PAL_RET_NOK; }
pal_ret_t pal_j2c_step_cpu_pkt(const uint8_t*, uint64_t) { return PAL_RET_NOK; }
pal_ret_t pal_j2c_ptov(uint64_t, uint64_t*) { return PAL_RET_NOK; }
pal_ret_t pal_j2c_vtop(uint64_t, uint64_t*) { return PAL_RET_NOK; }
// These two report success without touching the card, and every QSFP port reports as present.
pal_ret_t pal_j2c_mem_set(uint64_t, uint8_t, uint64_t, uint32_t) { return PAL_RET_OK; }
pal_ret_t pal_j2c_reg_batch_write(uint64_t, uint32_t*, uint32_t, uint32_t, uint32_t) { return PAL_RET_OK; }
bool pal_j2c_is_qsfp_port_present(int32_t) { return true; }

// Answers from the fixed QSFP image, whatever the port; page and the last two arguments are
// ignored, and a range outside the 256 bytes fails.
pal_ret_t pal_j2c_qsfp_read(uint8_t* buffer, uint32_t size, uint32_t offset, qsfp_page_t, uint32_t, uint32_t) {
    if (!pal_qsfp_sample_copy(buffer, size, offset)) return PAL_RET_NOK;
    PAL_TRACE(SDK_TRACE_DEBUG, "PAL default pal_j2c_qsfp_read");
    return PAL_RET_OK;
}

// The data is discarded and success is reported.
pal_ret_t pal_j2c_qsfp_write(const uint8_t*, uint32_t, uint32_t, qsfp_page_t, uint32_t, uint32_t) {
    PAL_TRACE(SDK_TRACE_DEBUG, "PAL default pal_j2c_qsfp_write");
    return PAL_RET_OK;
}

// The buffer is left untouched and success is reported.
pal_ret_t pal_j2c_qsfp_dom_read(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) {
    PAL_TRACE(SDK_TRACE_DEBUG, "PAL default pal_j2c_qsfp_dom_read");
    return PAL_RET_OK;
}

// No mapping is offered, LED and reset reason read as 0, and no memory region is available.
void* pal_j2c_mem_map(uint64_t, uint64_t) { return nullptr; }
int32_t pal_j2c_get_system_led() { return 0; }
int32_t pal_j2c_get_rst_reason() { return 0; }
// Read fresh from the environment on each call, so it follows later changes to SUB_ASIC.
int32_t pal_j2c_get_sub_asic() { return pal_sub_asic_from_env(); }
bool pal_j2c_is_mem_region_avail(uint64_t, uint64_t) { return false; }

// SFF-8636 lower page and upper page 0 of a passive copper cable.
std::array<uint8_t, 256> pal_qsfp_sample_image() {
    std::array<uint8_t, 256> img{};
    // Pads a field of width bytes with spaces and copies up to width characters of s, with no
    // terminator, as fixed-width text fields need.
    auto text = [&](size_t off, size_t width, const char* s) {
        memset(&img[off], ' ', width);
        memcpy(&img[off], s, strnlen(s, width));
    };
    img[0] = 0x11;    // identifier: QSFP28
    img[1] = 0x08;    // revision compliance
    img[2] = 0x04;    // flat memory: no upper pages beyond page 0
    img[128] = 0x11;  // identifier
    img[130] = 0x23;  // connector: no separable connector
    img[131] = 0x80;  // extended compliance codes apply
    img[139] = 0x05;  // encoding: 64B/66B
    img[140] = 0xff;  // nominal bit rate: see byte 222
    img[146] = 0x01;  // copper cable length: 1 m
    img[147] = 0xa0;  // transmitter technology: copper, unequalized
    text(148, 16, "KORVEX");
    text(168, 16, "KVX-DAC-100G-1M");
    text(184, 2, "A1");
    img[192] = 0x0b;  // extended compliance: 100GBASE-CR4
    text(196, 16, "KVXDAC2445000101");
    text(212, 8, "240613");
    img[222] = 0x67;  // nominal bit rate, 250 MBd units
    // Each check byte is the low 8 bits of the sum of the bytes it covers: 191 covers 128 to 190
    // and 223 covers 192 to 222, so an edit to those ranges must come before these sums.
    uint8_t sum = 0;
    for (size_t i = 128; i < 191; i++) sum += img[i];
    img[191] = sum;
    sum = 0;
    for (size_t i = 192; i < 223; i++) sum += img[i];
    img[223] = sum;
    // The last 32 bytes are filled with 0xff.
    memset(&img[224], 0xff, 32);
    return img;
}

}  // namespace

// The image is built on first call. The range test is written as offset > 256 - size so that
// offset + size can never overflow: size 16 at offset 248 fails (248 > 240), and size 0 at offset
// 256 passes and copies nothing.
bool pal_qsfp_sample_copy(uint8_t* buffer, uint32_t size, uint32_t offset) {
    static const std::array<uint8_t, 256> image = pal_qsfp_sample_image();
    if (size > image.size() || offset > image.size() - size) return false;
    if (size) memcpy(buffer, image.data() + offset, size);
    return true;
}

// Returns 1 to 4 for an exact, case-sensitive match of the names in list order, and 0 when
// SUB_ASIC is unset or matches none.
int32_t pal_sub_asic_from_env() {
    static const char* const names[] = {"maltor", "brisen", "dunvel", "quenra"};
    const char* v = getenv("SUB_ASIC");
    if (!v) return 0;
    for (int32_t i = 0; i < 4; i++) {
        if (strcmp(v, names[i]) == 0) return i + 1;
    }
    return 0;
}

// Fills every listed slot of gl_pal_info with this back-end's functions. It runs before the
// library loads, so after a failed load the slots stay installed and the register slots return
// PAL_RET_NOK.
pal_ret_t pal_j2c_init_rwvectors() {
    pal_info_s& t = gl_pal_info;
    t.reg_read = pal_j2c_reg_read;
    t.reg_write = pal_j2c_reg_write;
    t.sbus_read = pal_j2c_sbus_read;
    t.sbus_write = pal_j2c_sbus_write;
    t.sbus_reset = pal_j2c_sbus_reset;
    t.mem_read = pal_j2c_mem_read;
    t.mem_write = pal_j2c_mem_write;
    t.ring_db16 = pal_j2c_ring_db16;
    t.ring_db32 = pal_j2c_ring_db32;
    t.ring_db64 = pal_j2c_ring_db64;
    t.step_cpu_pkt = pal_j2c_step_cpu_pkt;
    t.physical_addr_to_virtual_addr = pal_j2c_ptov;
    t.virtual_addr_to_physical_addr = pal_j2c_vtop;
    t.mem_set = pal_j2c_mem_set;
    t.reg_batch_write = pal_j2c_reg_batch_write;
    t.is_qsfp_port_present = pal_j2c_is_qsfp_port_present;
    t.qsfp_read = pal_j2c_qsfp_read;
    t.qsfp_write = pal_j2c_qsfp_write;
    t.qsfp_dom_read = pal_j2c_qsfp_dom_read;
    t.mem_map = pal_j2c_mem_map;
    t.get_system_led = pal_j2c_get_system_led;
    t.get_rst_reason = pal_j2c_get_rst_reason;
    t.get_sub_asic = pal_j2c_get_sub_asic;
    t.is_mem_region_avail = pal_j2c_is_mem_region_avail;
    return PAL_RET_OK;
}

// Steps run in order: type check, slot install, library load and symbol lookup, jtag_init on the
// port, then reset and enable of the target. A failure at any step closes the library and returns
// PAL_RET_NOK with g_j2c unchanged; the layout is ignored.
pal_ret_t pal_init_j2c_internal(platform_type_t type, dp_mem_layout_s*) {
    if (type != sdk::platform::PLATFORM_TYPE_JTAG) return PAL_RET_NOK;
    pal_j2c_init_rwvectors();

    const char* path = getenv("JTAG_LIB_PATH");
    void* handle = dlopen(path ? path : J2C_DEFAULT_LIB, RTLD_LAZY);
    pal_j2c_lib_s lib{};
    bool loaded = handle != nullptr;
    if (!handle) {
        printf("PAL_J2C_DEBUG - Failed to load JTAG library: %s\n", dlerror());
    } else if (!pal_j2c_load(handle, &lib)) {
        dlclose(handle);
        loaded = false;
    }
    if (!loaded) {
        printf("PAL_J2C_DEBUG - Failed to load JTAG functions for ostrel\n");
        return PAL_RET_NOK;
    }
    printf("PAL_J2C_DEBUG - Successfully loaded JTAG library functions\n");

    int port = J2C_DEFAULT_PORT;
    // Parsed in base 10; text that does not parse gives port 0.
    if (const char* p = getenv("PAL_J2C_PORT")) port = static_cast<int>(strtol(p, nullptr, 10));
    bool ok = false;
    if (lib.jtag_init(port) != 0) {
        printf("PAL_J2C_DEBUG - unable to init jtag %x\n", port);
    } else {
        printf("PAL_J2C_DEBUG - port 0x%x \n", port);
        // SUB_ASIC goes to the library as written, while pal_sub_asic_from_env maps the same
        // variable to a number.
        if (const char* sub_asic = getenv("SUB_ASIC")) lib.set_asic_target(sub_asic);
        if (lib.jtag_reset(J2C_TARGET) != 0) {
            printf("PAL_J2C_DEBUG - unable to reset jtag %d\n", J2C_TARGET);
        } else if (lib.jtag_enable(J2C_TARGET) != 0) {
            printf("PAL_J2C_DEBUG - unable to enable jtag %d\n", J2C_TARGET);
        } else {
            ok = true;
        }
    }
    if (!ok) {
        dlclose(handle);
        return PAL_RET_NOK;
    }
    // g_j2c is replaced as a whole only here, after every step succeeded, so the register slots
    // see either no library or a fully set-up one.
    lib.handle = handle;
    g_j2c = lib;
    return PAL_RET_OK;
}

// Clears every pointer, so the register slots return PAL_RET_NOK again; a second call finds a null
// handle and only clears.
pal_ret_t pal_teardown_j2c_internal(platform_type_t) {
    if (g_j2c.handle) dlclose(g_j2c.handle);
    g_j2c = pal_j2c_lib_s{};
    return PAL_RET_OK;
}

}  // namespace sdk::lib
