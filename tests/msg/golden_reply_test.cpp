// Golden replies: each reply is laid out byte by byte at the offsets of its
// message's table, independently of the shared wire record, and read back
// through the record. The host and the emulator share the records, so a
// field moved in the record would pass every end-to-end test; it fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/text_field.h"
#include "cardmsg/card_cmd_msg.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_flash_msg.h"
#include "cardmsg/jvx_port_msg.h"
#include "cardmsg/pal_ipc_msg.h"

namespace {

// A reply of a given length, little-endian fields put at their table offsets.
struct golden_s {
    std::vector<uint8_t> b;
    explicit golden_s(size_t len) : b(len, 0) {}
    golden_s& u8(size_t at, uint8_t v) {
        b.at(at) = v;
        return *this;
    }
    golden_s& u16(size_t at, uint16_t v) { return u8(at, v & 0xff).u8(at + 1, v >> 8); }
    golden_s& u32(size_t at, uint32_t v) { return u16(at, v & 0xffff).u16(at + 2, v >> 16); }
    golden_s& u64(size_t at, uint64_t v) { return u32(at, v & 0xffffffffu).u32(at + 4, v >> 32); }
    // Hexadecimal bytes, in order.
    golden_s& hex(size_t at, const char* text) {
        for (size_t i = 0; text[2 * i]; i++) u8(at + i, static_cast<uint8_t>(std::stoul(std::string(text + 2 * i, 2), nullptr, 16)));
        return *this;
    }
    golden_s& text(size_t at, const char* s) {
        for (size_t i = 0; s[i]; i++) u8(at + i, static_cast<uint8_t>(s[i]));
        return *this;
    }
    // The reply read into its record; its length must be the record's.
    template <class T>
    T as() const {
        EXPECT_EQ(b.size(), sizeof(T));
        T t;
        memcpy(&t, b.data(), sizeof(T));
        return t;
    }
};

std::string hex_of(const uint8_t* p, size_t n) {
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(buf, sizeof(buf), "%02x", p[i]);
        s += buf;
    }
    return s;
}

TEST(GoldenReply, DeviceInfo) {
    const auto r = golden_s(388)
                       .u32(0, 11)
                       .hex(4, "00112233445566778899aabbccddeeff")
                       .hex(20, "020304a5b6c7")
                       .text(26, "velnor dual-port 100G")
                       .text(91, "SKU-77")
                       .text(124, "SN0123456789ABC")  // fills its 15 bytes, no NUL
                       .text(139, "rev 3")
                       .text(172, "0x5f5e1000")
                       .text(205, "vendor")
                       .u8(238, 5)
                       .text(239, "1.2.3-E-45")
                       .hex(272, "f0e1d2c3b4a5968778695a4b3c2d1e0f")
                       .text(288, "power cycle")
                       .u8(349, 2)
                       .u8(350, 3)
                       .text(351, "pipeline-x")
                       .text(368, "program-y")
                       .u8(385, 1)
                       .as<device_info_get_rsp_s>();
    EXPECT_EQ(r.status, 11u);
    EXPECT_EQ(hex_of(r.info.card_id, 16), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(hex_of(r.info.fru_mac, 6), "020304a5b6c7");
    EXPECT_EQ(jvx_text_field(r.info.product_name), "velnor dual-port 100G");
    EXPECT_EQ(jvx_text_field(r.info.sku), "SKU-77");
    EXPECT_EQ(jvx_text_field(r.info.serial_num), "SN0123456789ABC");
    EXPECT_EQ(jvx_text_field(r.info.hw_revision), "rev 3");
    EXPECT_EQ(jvx_text_field(r.info.mfg_date), "0x5f5e1000");
    EXPECT_EQ(jvx_text_field(r.info.vendor_name), "vendor");
    EXPECT_EQ(r.info.asic_type, DEVICE_ASIC_OSTREL);
    EXPECT_EQ(jvx_text_field(r.info.fw_version), "1.2.3-E-45");
    EXPECT_EQ(hex_of(r.info.generation_id, 16), "f0e1d2c3b4a5968778695a4b3c2d1e0f");
    EXPECT_EQ(jvx_text_field(r.info.reset_reason), "power cycle");
    EXPECT_EQ(r.info.cur_fw_partition, DEVICE_FW_PARTITION_B);
    EXPECT_EQ(r.info.next_fw_partition, DEVICE_FW_PARTITION_GOLD);
    EXPECT_EQ(jvx_text_field(r.info.p4_pipeline), "pipeline-x");
    EXPECT_EQ(jvx_text_field(r.info.p4_program), "program-y");
    EXPECT_EQ(r.info.fw_image_side, 1);
}

TEST(GoldenReply, DeviceRole) {
    const auto r = golden_s(8).u32(0, 0).u32(4, 0x01020304).as<device_role_get_rsp_s>();
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.role, 0x01020304u);
}

TEST(GoldenReply, HealthMonitor) {
    const auto r = golden_s(8).u32(0, 2).u8(4, 1).as<health_monitor_rsp_s>();
    EXPECT_EQ(r.status, 2u);
    EXPECT_EQ(r.enabled, 1);
}

TEST(GoldenReply, MultiplaneBitmap) {
    // bits 0-7 the planes, bits 8-15 the epoch
    const auto r = golden_s(8).u32(0, 11).u16(4, 0x2a05).as<multiplane_bmp_get_rsp_s>();
    EXPECT_EQ(r.status, 11u);
    EXPECT_EQ(r.bmp, 0x2a05);
}

TEST(GoldenReply, ConfigPreference) {
    const auto r = golden_s(5).u32(0, 0).u8(4, 2).as<card_config_preference_get_rsp_s>();
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.preference, 2);
}

TEST(GoldenReply, FlashProtection) {
    const auto r = golden_s(8).u32(0, 0).u8(4, 0x9c).u8(5, 0x02).as<flash_protect_rsp_s>();
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.reg1, 0x9c);
    EXPECT_EQ(r.reg2, 0x02);
}

TEST(GoldenReply, PortTemperature) {
    const auto r = golden_s(40)
                       .u32(0, 0)
                       .u32(8, 0x11010001)
                       .u64(16, 47)
                       .u64(24, 70)
                       .u64(32, 0x100000050)
                       .as<port_temperature_get_rsp_s>();
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.ifindex, 0x11010001u);
    EXPECT_EQ(r.temperature, 47u);
    EXPECT_EQ(r.warning, 70u);
    EXPECT_EQ(r.alarm, 0x100000050u);
}

TEST(GoldenReply, PortFsmRing) {
    golden_s g(520);
    g.u32(0, 11);
    // slot 3 and the last slot, 32 bytes each from offset 8
    g.u8(8 + 32 * 3, 0xff).u64(8 + 32 * 3 + 8, 1700000000).u64(8 + 32 * 3 + 16, 999999999).u8(8 + 32 * 3 + 24, 7);
    g.u8(8 + 32 * 15, 1).u64(8 + 32 * 15 + 8, static_cast<uint64_t>(-5)).u8(8 + 32 * 15 + 24, 2);
    const auto r = g.as<port_fsm_get_rsp_s>();
    EXPECT_EQ(r.status, 11u);
    EXPECT_EQ(r.slots[3].valid & 1, 1);
    EXPECT_EQ(r.slots[3].seconds, 1700000000);
    EXPECT_EQ(r.slots[3].nanoseconds, 999999999);
    EXPECT_EQ(r.slots[3].state, 7);
    EXPECT_EQ(r.slots[15].seconds, -5);
    EXPECT_EQ(r.slots[15].state, 2);
    EXPECT_EQ(r.slots[0].valid, 0);
}

TEST(GoldenReply, PortQsfpPage) {
    golden_s g(268);
    g.u32(0, static_cast<uint32_t>(-2)).u32(4, 3).u8(8, 0x11).u8(135, 0x22).u8(263, 0x33).u8(264, 0xff).u8(265, 0x14);
    const auto r = g.as<port_qsfp_get_rsp_s>();
    EXPECT_EQ(r.status, -2);
    EXPECT_EQ(r.physical_port, 3u);
    EXPECT_EQ(r.data[0], 0x11);
    EXPECT_EQ(r.data[127], 0x22);
    EXPECT_EQ(r.data[255], 0x33);
    EXPECT_EQ(r.next_port, PORT_QSFP_WALK_END);
    EXPECT_EQ(r.next & PORT_QSFP_PAGE_CODE, 4);
    EXPECT_TRUE(r.next & PORT_QSFP_LAST_PAGE);
}

TEST(GoldenReply, CpldRegisters) {
    // status, a 16-bit count, the flags byte, then the registers from byte 7
    golden_s g(1016);
    g.u32(0, 0).u16(4, 3).u8(6, 1).hex(7, "a1b2c3");
    const auto r = g.as<cpld_register_get_rsp_s>();
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.count, 3);
    EXPECT_TRUE(r.flags & CPLD_REGISTER_FLAG_MORE);
    EXPECT_EQ(hex_of(r.data, 3), "a1b2c3");
}

TEST(GoldenReply, CardLogs) {
    golden_s console(1016);
    console.u32(0, 0).u32(4, 5).u8(8, 1).u8(9, 0x7e).u32(12, 0xdeadbeef).text(16, "hello");
    const auto c = console.as<console_log_rsp_s>();
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(c.len, 5u);
    EXPECT_TRUE(c.flags & CARD_LOG_FLAG_MORE);
    EXPECT_EQ(c.cont_byte, 0x7e);
    EXPECT_EQ(c.cont_word, 0xdeadbeefu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data), 5), "hello");

    golden_s fault(1016);
    fault.u32(0, 11).u32(4, 0x1234).u32(8, 2).text(12, "ok");
    const auto f = fault.as<fault_log_rsp_s>();
    EXPECT_EQ(f.status, 11u);
    EXPECT_EQ(f.cont_word, 0x1234u);
    EXPECT_EQ(f.len, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data), 2), "ok");
}

TEST(GoldenReply, Dtb) {
    const auto sum = golden_s(8).u32(0, 11).u32(4, 70000).as<dtb_summary_rsp_s>();
    EXPECT_EQ(sum.status, 11u);
    EXPECT_EQ(sum.size, 70000u);
    golden_s chunk(520);
    chunk.u32(0, 0).u32(4, 512).hex(8, "d00dfeed").u8(519, 0x5a);
    const auto c = chunk.as<dtb_get_rsp_s>();
    EXPECT_EQ(c.len, 512u);
    EXPECT_EQ(hex_of(c.data, 4), "d00dfeed");
    EXPECT_EQ(c.data[511], 0x5a);
}

TEST(GoldenReply, PlatformBoard) {
    // FRU read: status, then 512 data bytes; sensors: status, reserved, value
    golden_s fru(516);
    fru.u32(0, 0).hex(4, "0102").u8(515, 0xee);
    const auto f = fru.as<pal_ipc_fru_rsp_s>();
    EXPECT_EQ(f.status, 0u);
    EXPECT_EQ(hex_of(f.data, 2), "0102");
    EXPECT_EQ(f.data[511], 0xee);
    const auto v = golden_s(12).u32(0, 3).u32(4, 0xffffffff).u32(8, 12345).as<pal_ipc_sensor_rsp_s>();
    EXPECT_EQ(v.status, 3u);
    EXPECT_EQ(v.value, 12345u);
}

}  // namespace
