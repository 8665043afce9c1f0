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
#include "cardmsg/jvx_card_reset_msg.h"
#include "cardmsg/jvx_card_svc_msg.h"
#include "cardmsg/jvx_dcqcn_msg.h"
#include "cardmsg/jvx_debug_msg.h"
#include "cardmsg/jvx_device_msg.h"
#include "cardmsg/jvx_env_msg.h"
#include "cardmsg/jvx_flash_msg.h"
#include "cardmsg/jvx_lif_msg.h"
#include "cardmsg/jvx_pf_stats_msg.h"
#include "cardmsg/jvx_pipeline_msg.h"
#include "cardmsg/jvx_port_msg.h"
#include "cardmsg/jvx_qos_msg.h"
#include "cardmsg/pal_boardcfg_msg.h"
#include "cardmsg/pal_ipc_msg.h"

namespace {

// A reply of a given length, little-endian fields put at their table offsets.
struct golden_s {
    // Zero-filled at construction, so every byte a test does not set reads back as zero through
    // the record.
    std::vector<uint8_t> b;
    explicit golden_s(size_t len) : b(len, 0) {}
    // at() throws for an offset past the reply's length, so a golden table that overruns its size
    // fails the test instead of growing the buffer.
    golden_s& u8(size_t at, uint8_t v) {
        b.at(at) = v;
        return *this;
    }
    // Low byte first: u16(4, 0x2a05) puts 0x05 at byte 4 and 0x2a at byte 5, independent of the
    // host's byte order.
    golden_s& u16(size_t at, uint16_t v) { return u8(at, v & 0xff).u8(at + 1, v >> 8); }
    // Composed from two 16-bit halves, so u32(at, 0x0a0b0c0d) lays down 0d 0c 0b 0a at at..at+3.
    golden_s& u32(size_t at, uint32_t v) { return u16(at, v & 0xffff).u16(at + 2, v >> 16); }
    golden_s& u64(size_t at, uint64_t v) { return u32(at, v & 0xffffffffu).u32(at + 4, v >> 32); }
    // An IEEE single, as the card sends it.
    golden_s& f32(size_t at, float v) {
        // The float's bit pattern is copied into a word and laid down little-endian; 2.5f is
        // 0x40200000, written as 00 00 20 40.
        uint32_t w;
        memcpy(&w, &v, sizeof(w));
        return u32(at, w);
    }
    // Hexadecimal bytes, in order.
    golden_s& hex(size_t at, const char* text) {
        // Two hex digits per byte until the string's NUL; "d00dfeed" at 8 fills bytes 8 to 11 with
        // d0 0d fe ed.
        for (size_t i = 0; text[2 * i]; i++) u8(at + i, static_cast<uint8_t>(std::stoul(std::string(text + 2 * i, 2), nullptr, 16)));
        return *this;
    }
    golden_s& text(size_t at, const char* s) {
        // No terminator is written; a string shorter than its field ends at the zero bytes the
        // buffer was filled with.
        for (size_t i = 0; s[i]; i++) u8(at + i, static_cast<uint8_t>(s[i]));
        return *this;
    }
    // The reply read into its record; its length must be the record's.
    template <class T>
    T as() const {
        // The length check is non-fatal; it flags a record whose size no longer matches the table
        // the test lays out.
        EXPECT_EQ(b.size(), sizeof(T));
        T t;
        // Copying the bytes rather than casting the buffer lets the record's own layout alone
        // decide which bytes land in which field.
        memcpy(&t, b.data(), sizeof(T));
        return t;
    }
};

// Two lowercase digits per byte; buf holds two digits and snprintf's terminator.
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
    // A 388-byte reply with each text field starting at its table offset; fields left short rely
    // on the zero fill to end them.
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
    // The serial fills its field with no NUL, so this checks that jvx_text_field stops at the
    // field's end rather than running into hw_revision at 139.
    EXPECT_EQ(jvx_text_field(r.info.serial_num), "SN0123456789ABC");
    EXPECT_EQ(jvx_text_field(r.info.hw_revision), "rev 3");
    EXPECT_EQ(jvx_text_field(r.info.mfg_date), "0x5f5e1000");
    EXPECT_EQ(jvx_text_field(r.info.vendor_name), "vendor");
    // The test ties byte 238's value 5 to DEVICE_ASIC_OSTREL, and bytes 349 and 350 below to
    // partitions B and GOLD.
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
    // Eight bytes for a status and one flag byte, so bytes 5 to 7 are the record's tail padding
    // and stay zero.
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

// The firmware shell's reply: status, busy, the output's length, then the
// output bytes themselves.
TEST(GoldenReply, CardShell) {
    // The 0x7f at byte 499 reads back as out[CARD_SHELL_OUT_MAX - 1] only if out starts at 12 and
    // holds 488 bytes.
    const auto r = golden_s(500).u32(0, 3).u32(4, 1).u32(8, 2).text(12, "ok").u8(499, 0x7f).as<card_shell_rsp_s>();
    EXPECT_EQ(r.status, 3u);
    EXPECT_EQ(r.busy, 1u);
    EXPECT_EQ(r.length, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.out), 2), "ok");
    EXPECT_EQ(r.out[CARD_SHELL_OUT_MAX - 1], 0x7f);
}

TEST(GoldenReply, ConfigPreference) {
    // A five-byte reply: the size check in as() fails if the record gains tail padding.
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
    // Bytes 4 to 7 stay zero before the ifindex; the alarm's value above 32 bits checks that the
    // 64-bit field's upper half is read from bytes 36 to 39.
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
    // 520 bytes are an 8-byte header and sixteen 32-byte slots; slot 3 starts at 8 + 96 = 104.
    g.u32(0, 11);
    // slot 3 and the last slot, 32 bytes each from offset 8
    g.u8(8 + 32 * 3, 0xff).u64(8 + 32 * 3 + 8, 1700000000).u64(8 + 32 * 3 + 16, 999999999).u8(8 + 32 * 3 + 24, 7);
    // -5 goes on the wire as its two's-complement pattern and must read back negative, so seconds
    // is a signed field.
    g.u8(8 + 32 * 15, 1).u64(8 + 32 * 15 + 8, static_cast<uint64_t>(-5)).u8(8 + 32 * 15 + 24, 2);
    const auto r = g.as<port_fsm_get_rsp_s>();
    EXPECT_EQ(r.status, 11u);
    // Only the valid byte's low bit is checked here.
    EXPECT_EQ(r.slots[3].valid & 1, 1);
    EXPECT_EQ(r.slots[3].seconds, 1700000000);
    EXPECT_EQ(r.slots[3].nanoseconds, 999999999);
    EXPECT_EQ(r.slots[3].state, 7);
    EXPECT_EQ(r.slots[15].seconds, -5);
    EXPECT_EQ(r.slots[15].state, 2);
    // Slot 0 is never written, so its valid byte reads zero.
    EXPECT_EQ(r.slots[0].valid, 0);
}

TEST(GoldenReply, PortQsfpPage) {
    golden_s g(268);
    // 268 bytes: status and physical port, 256 page bytes from 8, then next_port at 264 and the
    // next-page byte at 265.
    g.u32(0, static_cast<uint32_t>(-2)).u32(4, 3).u8(8, 0x11).u8(135, 0x22).u8(263, 0x33).u8(264, 0xff).u8(265, 0x14);
    const auto r = g.as<port_qsfp_get_rsp_s>();
    // A status of -2 written as its bit pattern reads back signed.
    EXPECT_EQ(r.status, -2);
    EXPECT_EQ(r.physical_port, 3u);
    EXPECT_EQ(r.data[0], 0x11);
    EXPECT_EQ(r.data[127], 0x22);
    EXPECT_EQ(r.data[255], 0x33);
    // The single byte 0x14 must yield both page code 4 and the last-page flag, and 0xff at 264
    // must equal PORT_QSFP_WALK_END.
    EXPECT_EQ(r.next_port, PORT_QSFP_WALK_END);
    EXPECT_EQ(r.next & PORT_QSFP_PAGE_CODE, 4);
    EXPECT_TRUE(r.next & PORT_QSFP_LAST_PAGE);
}

TEST(GoldenReply, CpldRegisters) {
    // status, a 16-bit count, the flags byte, then the registers from byte 7
    golden_s g(1016);
    // The registers start at the odd offset 7, right after the 16-bit count and the flags byte at
    // 6.
    g.u32(0, 0).u16(4, 3).u8(6, 1).hex(7, "a1b2c3");
    const auto r = g.as<cpld_register_get_rsp_s>();
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.count, 3);
    EXPECT_TRUE(r.flags & CPLD_REGISTER_FLAG_MORE);
    EXPECT_EQ(hex_of(r.data, 3), "a1b2c3");
}

TEST(GoldenReply, CardLogs) {
    golden_s console(1016);
    // Bytes 10 and 11 stay zero between the continuation byte and word, and the text starts at 16.
    console.u32(0, 0).u32(4, 5).u8(8, 1).u8(9, 0x7e).u32(12, 0xdeadbeef).text(16, "hello");
    const auto c = console.as<console_log_rsp_s>();
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(c.len, 5u);
    EXPECT_TRUE(c.flags & CARD_LOG_FLAG_MORE);
    EXPECT_EQ(c.cont_byte, 0x7e);
    EXPECT_EQ(c.cont_word, 0xdeadbeefu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data), 5), "hello");

    golden_s fault(1016);
    // The fault log has no flags or continuation byte: its text starts at 12, right after the
    // length.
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
    // 520 bytes are the 8-byte header and 512 data bytes; 0x5a at 519 is data[511].
    chunk.u32(0, 0).u32(4, 512).hex(8, "d00dfeed").u8(519, 0x5a);
    const auto c = chunk.as<dtb_get_rsp_s>();
    EXPECT_EQ(c.len, 512u);
    EXPECT_EQ(hex_of(c.data, 4), "d00dfeed");
    EXPECT_EQ(c.data[511], 0x5a);
}

TEST(GoldenReply, PlatformBoard) {
    // FRU read: status, then 512 data bytes; sensors: status, reserved, value
    golden_s fru(516);
    // Four status bytes then 512 data bytes, so byte 515 is data[511].
    fru.u32(0, 0).hex(4, "0102").u8(515, 0xee);
    const auto f = fru.as<pal_ipc_fru_rsp_s>();
    EXPECT_EQ(f.status, 0u);
    EXPECT_EQ(hex_of(f.data, 2), "0102");
    EXPECT_EQ(f.data[511], 0xee);
    // The reserved word is set to all ones so that reading value from byte 4 instead of 8 would
    // fail.
    const auto v = golden_s(12).u32(0, 3).u32(4, 0xffffffff).u32(8, 12345).as<pal_ipc_sensor_rsp_s>();
    EXPECT_EQ(v.status, 3u);
    EXPECT_EQ(v.value, 12345u);
}

// Replies that carry only a status word (or, for the card reset, its one word).
TEST(GoldenReply, StatusWordReplies) {
    // Each of these records must be exactly four bytes, which as() checks.
    EXPECT_EQ(golden_s(4).u32(0, 11).as<env_status_rsp_s>().status, 11u);
    EXPECT_EQ(golden_s(4).u32(0, 11).as<card_config_preference_update_rsp_s>().status, 11u);
    EXPECT_EQ(golden_s(4).u32(0, 11).as<svc_status_rsp_s>().status, 11u);
    EXPECT_EQ(golden_s(4).u32(0, 11).as<cpld_reload_rsp_s>().status, 11u);
    EXPECT_EQ(golden_s(4).u32(0, 11).as<port_status_rsp_s>().status, 11u);
    EXPECT_EQ(golden_s(4).u32(0, 11).as<qos_status_rsp_s>().status, 11u);
    EXPECT_EQ(golden_s(4).u32(0, 11).as<trace_level_update_rsp_s>().status, 11u);
    EXPECT_EQ(golden_s(4).u32(0, 1).as<card_reset_rsp_s>().again, 1u);
}

TEST(GoldenReply, Environment) {
    // The 64-bit fields start at 8, so bytes 4 to 7 are padding; pout2's value above 32 bits
    // checks its upper half.
    const auto p = golden_s(32).u32(0, 0).u64(8, 25000).u64(16, 12000).u64(24, 0x100000003).as<power_metrics_rsp_s>();
    EXPECT_EQ(p.status, 0u);
    EXPECT_EQ(p.pin, 25000u);
    EXPECT_EQ(p.pout1, 12000u);
    EXPECT_EQ(p.pout2, 0x100000003u);

    // Bytes 16 to 23 and 25 to 31 stay zero; only the input power at 8 and the flag at 24 are
    // read.
    const auto pt = golden_s(32).u32(0, 11).u64(8, 75000).u8(24, 1).as<power_threshold_get_rsp_s>();
    EXPECT_EQ(pt.status, 11u);
    EXPECT_EQ(pt.input_power, 75000u);
    EXPECT_EQ(pt.out_of_range, 1);

    // A 120-byte reply with only four readings set; the status word and the rest stay zero.
    const auto t = golden_s(120).u64(8, 45500).u64(16, 61000).u64(24, 37).u64(32, 0x200000001).as<temperature_metrics_rsp_s>();
    EXPECT_EQ(t.local_board, 45500u);
    EXPECT_EQ(t.die, 61000u);
    EXPECT_EQ(t.memory, 37u);
    EXPECT_EQ(t.vrm, 0x200000001u);

    // Bytes 12 and 13 are single flag bytes between the two critical words and the VRM word at 16.
    const auto tt = golden_s(60).u32(4, 95).u32(8, 105).u8(12, 1).u8(13, 0x03).u32(16, 110).as<temperature_threshold_get_rsp_s>();
    EXPECT_EQ(tt.local_board_critical, 95u);
    EXPECT_EQ(tt.die_critical, 105u);
    EXPECT_EQ(tt.local_board_crossed, 1);
    EXPECT_EQ(tt.crossed, 0x03);
    EXPECT_EQ(tt.vrm_critical, 110u);

    // The core voltage is written as the pattern of -850 and must read back negative, so the
    // voltage fields are signed.
    const auto v = golden_s(20).u32(4, 12000).u32(8, static_cast<uint32_t>(-850)).u32(12, 900).u32(16, 1200).as<voltage_metrics_rsp_s>();
    EXPECT_EQ(v.input, 12000);
    EXPECT_EQ(v.core, -850);
    EXPECT_EQ(v.arm, 900);
    EXPECT_EQ(v.ddr, 1200);

    const auto f = golden_s(16).u32(0, 0).u32(4, 1100).u32(8, 2000).u32(12, 0xfffffffe).as<frequency_get_rsp_s>();
    EXPECT_EQ(f.core, 1100u);
    EXPECT_EQ(f.cpu, 2000u);
    EXPECT_EQ(f.p4_stage, 0xfffffffeu);
}

TEST(GoldenReply, CardServices) {
    // time: status, the nine calendar words, then the uptime
    golden_s tg(56);
    // Nine calendar words from 4 to 36; the values are only written and read back as given.
    tg.u32(0, 0).u32(4, 59).u32(8, 30).u32(12, 23).u32(16, 31).u32(20, 11).u32(24, 126).u32(28, 4).u32(32, 364);
    // isdst is -1 by pattern, and the uptime words sit at 40 and 48.
    tg.u32(36, static_cast<uint32_t>(-1)).u64(40, 0x100000007).u64(48, 999999999);
    const auto t = tg.as<time_get_rsp_s>();
    EXPECT_EQ(t.time.sec, 59);
    EXPECT_EQ(t.time.min, 30);
    EXPECT_EQ(t.time.hour, 23);
    EXPECT_EQ(t.time.mday, 31);
    EXPECT_EQ(t.time.mon, 11);
    EXPECT_EQ(t.time.year, 126);
    EXPECT_EQ(t.time.wday, 4);
    EXPECT_EQ(t.time.yday, 364);
    EXPECT_EQ(t.time.isdst, -1);
    EXPECT_EQ(t.uptime_sec, 0x100000007u);
    EXPECT_EQ(t.uptime_nsec, 999999999u);

    // Bytes 4 to 7 are padding before the 64-bit token at 8.
    const auto h = golden_s(16).u32(0, 0).u64(8, 0x0102030405060708).as<heartbeat_rsp_s>();
    EXPECT_EQ(h.token, 0x0102030405060708u);

    // the state comes before the status
    const auto c = golden_s(8).u8(0, 1).u32(4, 11).as<cmb_get_rsp_s>();
    EXPECT_EQ(c.state, 1);
    EXPECT_EQ(c.status, 11u);

    golden_s cd(1016);
    // Nine header bytes then 1007 data bytes, so a length of 1007 fills the 1016-byte reply and
    // byte 1015 is data[1006].
    cd.u32(0, 0).u32(4, 1007).u8(8, COREDUMP_FLAG_MORE | COREDUMP_FLAG_COMPRESSED).hex(9, "1f8b").u8(1015, 0x77);
    const auto d = cd.as<coredump_chunk_rsp_s>();
    EXPECT_EQ(d.len, 1007u);
    EXPECT_EQ(d.flags, COREDUMP_FLAG_MORE | COREDUMP_FLAG_COMPRESSED);
    EXPECT_EQ(hex_of(d.data, 2), "1f8b");
    EXPECT_EQ(d.data[1006], 0x77);
}

TEST(GoldenReply, Dcqcn) {
    // The 16-bit count at 4 is followed by two padding bytes before the active profile word at 8.
    const auto s = golden_s(12).u32(0, 0).u16(4, 7).u32(8, 3).as<dcqcn_summary_rsp_s>();
    EXPECT_EQ(s.num_profiles, 7);
    EXPECT_EQ(s.active_profile_id, 3u);

    // the profile from byte 8: one byte, then words, two bytes at 20
    golden_s g(84);
    // Bytes 9 to 11 pad the disabled byte; the thirteen remaining words from 32 end at byte 84,
    // the reply's length.
    g.u32(0, 11).u8(8, 1).u32(12, 5).u32(16, 6).u8(20, 1).u8(21, 1).u32(24, 1019).u32(28, 55);
    // Word i of the run holds 100 + i, so any field read from the wrong slot shows which index it
    // came from.
    for (uint32_t i = 0; i < 13; i++) g.u32(32 + 4 * i, 100 + i);
    const auto p = g.as<dcqcn_profile_get_rsp_s>();
    EXPECT_EQ(p.status, 11u);
    EXPECT_EQ(p.profile.disabled, 1);
    EXPECT_EQ(p.profile.rate_increase_in_ai_phase, 5u);
    EXPECT_EQ(p.profile.rate_increase_byte_count, 6u);
    EXPECT_EQ(p.profile.clamp_target_rate, 1);
    EXPECT_EQ(p.profile.clamp_target_rate_after_time_increment, 1);
    EXPECT_EQ(p.profile.alpha_update_g_value, 1019u);
    EXPECT_EQ(p.profile.alpha_update_interval, 55u);
    const uint32_t words[] = {p.profile.rate_reduction_coefficient, p.profile.rate_increase_in_hai_phase,
                              p.profile.initial_alpha_value,        p.profile.minimum_decrease_factor,
                              p.profile.minimum_rate,               p.profile.queue_pair_rate,
                              p.profile.rate_reduce_monitor_period, p.profile.rate_set_on_first_cnp,
                              p.profile.rate_increase_threshold,    p.profile.rate_increase_interval,
                              p.profile.token_bucket_size,          p.profile.dscp_value_used_for_cnp,
                              p.profile.pcp_priority_value_used_for_cnp};
    // The index goes into the failure message, so a mismatch names the field that moved.
    for (uint32_t i = 0; i < 13; i++) EXPECT_EQ(words[i], 100 + i) << i;
}

TEST(GoldenReply, Lif) {
    // the LIF description from byte 8
    golden_s g(160);
    // A 160-byte reply: the LIF description from 8, with the next id at 152 ending the record.
    g.u32(0, 0).hex(8, "000102030405060708090a0b0c0d0e0f").u32(24, 2).hex(28, "00aabbccddee").u8(34, 1);
    g.u16(36, 0x0102).u16(38, 0x0304).u32(40, 1).u16(48, 0x1234).text(50, "lif-eth0").u32(116, 1);
    g.u64(120, 0xc0ffee0001234000).u64(128, 0xc0ffee0004321000);
    g.u32(136, 4096).u32(140, 8192).u8(144, 1).u16(152, LIF_ID_END);
    const auto r = g.as<lif_get_rsp_s>();
    EXPECT_EQ(hex_of(r.desc.uuid, 16), "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(r.desc.type, 2u);
    EXPECT_EQ(hex_of(r.desc.mac_address, 6), "00aabbccddee");
    EXPECT_EQ(r.desc.is_vf, 1);
    EXPECT_EQ(r.desc.pf_id, 0x0102);
    EXPECT_EQ(r.desc.vf_id, 0x0304);
    EXPECT_EQ(r.desc.admin_state, 1u);
    EXPECT_EQ(r.desc.hw_id, 0x1234);
    EXPECT_EQ(jvx_text_field(r.desc.name), "lif-eth0");
    EXPECT_EQ(r.desc.oper_state, 1u);
    EXPECT_EQ(r.desc.dcqcn_profile_addr, 0xc0ffee0001234000u);
    EXPECT_EQ(r.desc.rdma_area_addr, 0xc0ffee0004321000u);
    EXPECT_EQ(r.desc.pte_used, 4096u);
    EXPECT_EQ(r.desc.pte_free, 8192u);
    EXPECT_EQ(r.desc.rdma, 1);
    EXPECT_EQ(r.next_id, LIF_ID_END);

    // The status word stays zero; the value word at 4 is the only one read.
    EXPECT_EQ(golden_s(8).u32(4, 4200).as<lif_rdma_mtu_rsp_s>().mtu, 4200u);
    const auto pte = golden_s(12).u32(4, 10).u32(8, 20).as<lif_rdma_pte_rsp_s>();
    EXPECT_EQ(pte.used, 10u);
    EXPECT_EQ(pte.free, 20u);
    // -16 goes in as its pattern and must read back signed.
    EXPECT_EQ(golden_s(8).u32(4, static_cast<uint32_t>(-16)).as<pkt_dma_adjust_get_rsp_s>().bytes, -16);

    golden_s k(64);
    // Five 64-bit values from 8, then four 32-bit words from 48.
    k.u32(0, 11).u64(8, 0x1111000).u64(16, 0x2222000).u64(24, 3).u64(32, 48).u64(40, 5);
    k.u32(48, 16).u32(52, 17).u32(56, 15).u32(60, 0xffffffff);
    const auto kt = k.as<lif_key_table_info_rsp_s>();
    EXPECT_EQ(kt.status, 11u);
    EXPECT_EQ(kt.mr_key_table_base, 0x1111000u);
    EXPECT_EQ(kt.xlate_key_table_base, 0x2222000u);
    EXPECT_EQ(kt.value3, 3u);
    EXPECT_EQ(kt.key_table_entry_count, 48u);
    EXPECT_EQ(kt.value5, 5u);
    EXPECT_EQ(kt.cq_count, 16u);
    EXPECT_EQ(kt.sq_count, 17u);
    EXPECT_EQ(kt.rq_count, 15u);

    // The queue-pair id bitmap: ids 0 and 4095 at its two ends.
    const auto qpl = golden_s(516).u32(0, 11).u32(4, 1).u32(512, 0x80000000).as<lif_rdma_qp_list_rsp_s>();
    EXPECT_EQ(qpl.status, 11u);
    EXPECT_EQ(qpl.bitmap[0], 1u);
    EXPECT_EQ(qpl.bitmap[LIF_RDMA_QP_LIST_WORDS - 1], 0x80000000u);

    golden_s m(288);
    // next_id at 280 sits after the counters only if LIF_COUNTERS is at most 34, since the
    // counters start at 8.
    m.u32(0, 0).u16(4, 9).u64(8, 0x1111).u64(8 + 8 * (LIF_COUNTERS - 1), 0x2222).u16(280, 10);
    const auto mr = m.as<lif_metrics_rsp_s>();
    EXPECT_EQ(mr.lif_id, 9);
    EXPECT_EQ(mr.counters[0], 0x1111u);
    EXPECT_EQ(mr.counters[LIF_COUNTERS - 1], 0x2222u);
    EXPECT_EQ(mr.next_id, 10);

    // the card's place of a ring copy
    const auto copy = golden_s(16).u32(0, 3).u64(8, 0xc4001000deadbeef).as<edma_copy_rsp_s>();
    EXPECT_EQ(copy.status, 3u);
    EXPECT_EQ(copy.addr, 0xc4001000deadbeefu);
}

TEST(GoldenReply, PfStats) {
    // the PF from byte 8; eight ingress queues of 48 bytes from 16, eight egress of 32 from 400
    golden_s g(656);
    g.u32(0, 0).u32(8, 3);
    // ingress[0]: valid at 16, queue at 20, then the five 64-bit counts from 24 to 56.
    g.u8(16, 1).u32(20, 0).u64(24, 1).u64(32, 2).u64(40, 3).u64(48, 4).u64(56, 5);
    g.u8(352, 1).u32(356, 7).u64(392, 0x700);
    // egress[0]: valid at 400, queue at 404, then the three 64-bit counts from 408.
    g.u8(400, 1).u32(404, 0).u64(408, 6).u64(416, 7).u64(424, 8);
    g.u8(624, 1).u32(628, 7).u64(648, 0x900);
    const auto r = g.as<pf_stats_get_rsp_s>();
    EXPECT_EQ(r.stats.pf, 3u);
    const auto& in0 = r.stats.ingress[0];
    EXPECT_EQ(in0.valid, 1);
    EXPECT_EQ(in0.pkt_count, 1u);
    EXPECT_EQ(in0.byte_count, 2u);
    EXPECT_EQ(in0.pkt_drop, 3u);
    EXPECT_EQ(in0.byte_drop, 4u);
    EXPECT_EQ(in0.queue_size, 5u);
    EXPECT_EQ(r.stats.ingress[7].queue, 7u);
    EXPECT_EQ(r.stats.ingress[7].queue_size, 0x700u);
    const auto& out0 = r.stats.egress[0];
    EXPECT_EQ(out0.valid, 1);
    EXPECT_EQ(out0.pkt_count, 6u);
    EXPECT_EQ(out0.byte_count, 7u);
    EXPECT_EQ(out0.queue_size, 8u);
    EXPECT_EQ(r.stats.egress[7].queue, 7u);
    EXPECT_EQ(r.stats.egress[7].queue_size, 0x900u);
}

TEST(GoldenReply, PortIdentity) {
    golden_s u(184);
    // 184 bytes are 8 header bytes and eleven 16-byte uuids; byte 183 is byte 15 of uuid 10, so
    // PORT_UUID_GET_MAX_PORTS must be 11.
    u.u32(0, 0).u32(4, 12).hex(8, "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf").u8(8 + 16 * 10 + 15, 0x5b);
    const auto ur = u.as<port_uuid_get_rsp_s>();
    EXPECT_EQ(ur.count, 12u);
    EXPECT_EQ(hex_of(ur.uuids[0], 16), "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    EXPECT_EQ(ur.uuids[PORT_UUID_GET_MAX_PORTS - 1][15], 0x5b);

    // The ifindexes start at 8; the last one at 48 is index 10, so this reply's record also holds
    // eleven.
    const auto ir = golden_s(52).u32(4, 2).u32(8, 0x11010001).u32(48, 0x11020001).as<port_ifindex_get_rsp_s>();
    EXPECT_EQ(ir.count, 2u);
    EXPECT_EQ(ir.ifindexes[0], 0x11010001u);
    EXPECT_EQ(ir.ifindexes[PORT_IFINDEX_GET_MAX_PORTS - 1], 0x11020001u);

    golden_s g(928);
    // Bytes 8 to 23 form the settings block: ifindex, cfg, debounce, MTU, the flags byte and
    // loopback.
    g.u32(0, 11).u32(8, 0x11010001).u32(12, 0xa5a5).u16(16, 300).u16(18, 9216).u8(20, 0x07).u8(21, 2);
    g.u32(24, 5).u32(28, 1).u32(32, 42).u16(36, 0x0203).hex(38, "020304050607").u8(44, 0x21).u8(45, 0x11);
    // The eeprom runs from 52 to 307, so 0xee at 307 is eeprom[255]; the temperatures follow as
    // 64-bit words from 312.
    g.f32(48, 2.5f).u8(52, 0x0d).u8(307, 0xee).u64(312, 40).u64(320, 70).u64(328, 75);
    // The fiber lengths are bytes 720 to 724, so the two floats after them start at the unaligned
    // offsets 725 and 729.
    g.u8(720, 5).u8(721, 4).u8(722, 3).u8(723, 2).u8(724, 1).f32(725, 10.5f).f32(729, 30.0f).u8(748, 1);
    // Thresholds run from 752; the last at 796 makes twelve four-byte thresholds.
    g.f32(752, 15.0f).f32(796, -8.25f);
    // The last lane starts at 912: four flag bytes, then three floats ending at 927, the reply's
    // last byte.
    g.u8(912, 1).u8(913, 1).u8(914, 1).u8(915, 1).f32(916, 6.5f).f32(920, -1.5f).f32(924, -2.75f);
    const auto r = g.as<port_info_get_rsp_s>();
    // The unary plus turns each multi-byte field into a plain value before EXPECT_EQ takes its
    // arguments by reference, which a packed record's fields do not allow.
    EXPECT_EQ(+r.status, 11u);
    EXPECT_EQ(+r.ifindex, 0x11010001u);
    EXPECT_EQ(+r.cfg, 0xa5a5u);
    EXPECT_EQ(+r.debounce_ms, 300);
    EXPECT_EQ(+r.mtu, 9216);
    EXPECT_EQ(r.cfg_flags, 0x07);
    EXPECT_EQ(r.loopback, 2);
    EXPECT_EQ(+r.physical_port, 5u);
    EXPECT_EQ(+r.oper, 1u);
    EXPECT_EQ(+r.link_down_count, 42u);
    EXPECT_EQ(+r.mac_word, 0x0203);
    EXPECT_EQ(hex_of(r.mac, 6), "020304050607");
    EXPECT_EQ(r.xcvr, 0x21);
    EXPECT_EQ(r.xcvr_pid, 0x11);
    EXPECT_EQ(+r.copper_length_m, 2.5f);
    EXPECT_EQ(r.eeprom[0], 0x0d);
    EXPECT_EQ(r.eeprom[255], 0xee);
    EXPECT_EQ(+r.temperature, 40u);
    EXPECT_EQ(+r.warning_temperature, 70u);
    EXPECT_EQ(+r.alarm_temperature, 75u);
    EXPECT_EQ(r.om5_length_m, 5);
    EXPECT_EQ(r.om4_length_m, 4);
    EXPECT_EQ(r.om3_length_m, 3);
    EXPECT_EQ(r.om2_length_m, 2);
    EXPECT_EQ(r.om1_length_m, 1);
    // The settings block that PORT_UPDATE sends back: bytes 8 to 23.
    const port_settings_s settings = port_settings_of(r);
    EXPECT_EQ(settings.ifindex, 0x11010001u);
    EXPECT_EQ(settings.cfg, 0xa5a5u);
    EXPECT_EQ(settings.debounce_ms, 300);
    EXPECT_EQ(settings.mtu, 9216);
    EXPECT_EQ(settings.cfg_flags, 0x07);
    EXPECT_EQ(settings.loopback, 2);

    // breakout modes: the count, then the mode of front-panel port p at byte 8 + p
    const auto bo = golden_s(20).u32(0, 11).u32(4, 12).u8(9, 1).u8(16, 10).u8(17, 0xff).as<port_breakout_mode_get_rsp_s>();
    EXPECT_EQ(bo.status, 11u);
    EXPECT_EQ(bo.count, 12u);
    EXPECT_EQ(bo.modes[1], 1);
    EXPECT_EQ(bo.modes[PORT_BREAKOUT_MAX_PORTS], 10);
    // These checks go back to the port info reply decoded above.
    EXPECT_EQ(+r.smf_length_km, 10.5f);
    EXPECT_EQ(+r.aoc_length_m, 30.0f);
    EXPECT_EQ(r.dom_valid, 1);
    EXPECT_EQ(+r.thresholds[0], 15.0f);
    EXPECT_EQ(+r.thresholds[PORT_XCVR_THRESHOLDS - 1], -8.25f);
    const auto& lane = r.lanes[PORT_XCVR_LANES - 1];
    // All four lane flags of the last lane are 1, so their sum is 4 only if each is read from its
    // own byte.
    EXPECT_EQ(lane.tx_los + lane.tx_cdr_lol + lane.rx_los + lane.rx_cdr_lol, 4);
    EXPECT_EQ(+lane.tx_bias_ma, 6.5f);
    EXPECT_EQ(+lane.tx_power_dbm, -1.5f);
    EXPECT_EQ(+lane.rx_power_dbm, -2.75f);
    EXPECT_EQ(r.lanes[0].tx_los, 0);

    golden_s mi(76);
    // Bytes 0 to 3 and 8 to 11 stay zero; the words from 12 and the three bytes at 40 to 42
    // precede eight channel words from 44.
    mi.u32(4, 3).u32(12, 2).u32(16, 100000).u32(20, 4).u32(24, 1).u32(28, 9216).u32(32, 0x3210).u32(36, 0x0123);
    mi.u8(40, 1).u8(41, 2).u8(42, 0x05);
    for (uint32_t i = 0; i < 8; i++) mi.u32(44 + 4 * i, 0x100 + i);
    const auto m = mi.as<port_mac_info_s>();
    EXPECT_EQ(m.physical_port, 3u);
    EXPECT_EQ(m.mac_channel, 2u);
    EXPECT_EQ(m.speed, 100000u);
    EXPECT_EQ(m.num_lanes, 4u);
    EXPECT_EQ(m.fec, 1u);
    EXPECT_EQ(m.mtu, 9216u);
    EXPECT_EQ(m.tx_lane_map, 0x3210u);
    EXPECT_EQ(m.rx_lane_map, 0x0123u);
    EXPECT_EQ(m.loopback, 1);
    EXPECT_EQ(m.pause, 2);
    EXPECT_EQ(m.flags, 0x05);
    const uint32_t ch[] = {m.tx_ch_mode,   m.rx_ch_mode,   m.tx_ch_cfg,         m.rx_ch_cfg,
                           m.tx_ch_status, m.rx_ch_status, m.tx_ch_intr_status, m.rx_ch_intr_status};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(ch[i], 0x100 + i) << i;
}

TEST(GoldenReply, PortStatistics) {
    golden_s g(920);
    g.u32(0, 11).u64(8, 0x1001).u64(8 + 8 * (PORT_MAC_STATS - 1), 0x1002).u32(880, 6);
    // The last-down time is written as the pattern of a negative number and must read back signed;
    // bytes 896 to 903 stay zero.
    g.u64(888, static_cast<uint64_t>(-1700000000)).u64(904, 12);
    const auto m = g.as<port_metrics_get_rsp_s>();
    EXPECT_EQ(m.status, 11u);
    EXPECT_EQ(m.counters[0], 0x1001u);
    EXPECT_EQ(m.counters[PORT_MAC_STATS - 1], 0x1002u);
    EXPECT_EQ(m.link_down_count, 6u);
    EXPECT_EQ(m.last_down_time, -1700000000);
    EXPECT_EQ(m.bringup_duration, 12);

    const auto r = golden_s(40).u64(8, 1).u64(16, 2).u64(24, 3).u64(32, 0x400000000).as<port_rate_metrics_get_rsp_s>();
    EXPECT_EQ(r.tx_pps, 1u);
    EXPECT_EQ(r.tx_bytes_ps, 2u);
    EXPECT_EQ(r.rx_pps, 3u);
    EXPECT_EQ(r.rx_bytes_ps, 0x400000000u);

    // 712 bytes with counters from 8; the last counter's offset follows from PORT_FEC_STATS.
    const auto f = golden_s(712).u64(8, 0x51).u64(8 + 8 * (PORT_FEC_STATS - 1), 0x52).as<port_fec_stats_get_rsp_s>();
    EXPECT_EQ(f.counters[0], 0x51u);
    EXPECT_EQ(f.counters[PORT_FEC_STATS - 1], 0x52u);

    // supported, a reserved byte, the two lane masks, then eight lanes of eight 16-bit values from byte 14
    golden_s b(144);
    // The lane masks are byte strings from 6 and 10, read back byte for byte rather than as words.
    b.u32(0, 0).u8(4, 1).hex(6, "01000080").hex(10, "00020000");
    // Lane 0's eight 16-bit values at 14 to 29 hold 0x10 to 0x17 in field order.
    for (uint16_t i = 0; i < 8; i++) b.u16(14 + 2 * i, 0x10 + i);
    // Lanes are 16 bytes apart from 14, so lane 7's host_curr, its last value, is at 14 + 112 + 14
    // = 140.
    b.u16(14 + 16 * 7 + 14, 0xbeef);
    const auto ber = b.as<port_pre_fec_ber_get_rsp_s>();
    EXPECT_EQ(ber.ber.supported, 1);
    EXPECT_EQ(hex_of(ber.ber.media_mask, 4), "01000080");
    EXPECT_EQ(hex_of(ber.ber.host_mask, 4), "00020000");
    const port_ber_lane_s l0 = ber.ber.lanes[0];
    const uint16_t v[] = {l0.media_min, l0.media_max, l0.media_avg, l0.media_curr,
                          l0.host_min,  l0.host_max,  l0.host_avg,  l0.host_curr};
    for (uint16_t i = 0; i < 8; i++) EXPECT_EQ(v[i], 0x10 + i) << i;
    const port_ber_lane_s l7 = ber.ber.lanes[PORT_BER_LANES - 1];
    EXPECT_EQ(l7.host_curr, 0xbeef);
}

TEST(GoldenReply, Qos) {
    const auto cap = golden_s(8).u32(0, 0).u8(4, 8).u8(5, 2).as<qos_capability_get_rsp_s>();
    EXPECT_EQ(cap.max_priorities, 8);
    EXPECT_EQ(cap.max_no_drop_priorities, 2);
    // The status stays zero; only the type byte at 4 is read.
    EXPECT_EQ(golden_s(8).u8(4, 2).as<qos_classification_type_get_rsp_s>().type, 2);

    // code point maps: a one-byte count, pairs from byte 5
    const auto d = golden_s(136).u8(4, 64).u8(5, 0).u8(6, 1).u8(131, 63).u8(132, 7).as<qos_dscp_to_prio_get_rsp_s>();
    EXPECT_EQ(d.count, 64);
    EXPECT_EQ(d.pairs[0].priority, 1);
    EXPECT_EQ(d.pairs[QOS_MAX_DSCP - 1].value, 63);
    EXPECT_EQ(d.pairs[QOS_MAX_DSCP - 1].priority, 7);
    // The same layout with eight pairs: pair 7 is at 5 + 14 = 19.
    const auto pc = golden_s(24).u8(4, 8).u8(19, 7).u8(20, 3).as<qos_pcp_to_prio_get_rsp_s>();
    EXPECT_EQ(pc.count, 8);
    EXPECT_EQ(pc.pairs[7].value, 7);
    EXPECT_EQ(pc.pairs[7].priority, 3);

    // purpose maps: a four-byte count, pairs from byte 8
    const auto dp = golden_s(136).u32(4, 64).u8(134, 63).u8(135, 0x03).as<qos_dscp_to_purpose_get_rsp_s>();
    EXPECT_EQ(dp.count, 64u);
    EXPECT_EQ(dp.pairs[QOS_MAX_DSCP - 1].value, 63);
    EXPECT_EQ(dp.pairs[QOS_MAX_DSCP - 1].purpose, 0x03);
    const auto pp = golden_s(24).u32(4, 8).u8(8, 0).u8(9, 0x01).u8(22, 7).u8(23, 0x02).as<qos_pcp_to_purpose_get_rsp_s>();
    EXPECT_EQ(pp.pairs[0].purpose, 0x01);
    EXPECT_EQ(pp.pairs[7].value, 7);
    EXPECT_EQ(pp.pairs[7].purpose, 0x02);

    // Entry 7 at 120 makes the entries 16 bytes long from 8, ending at 136.
    const auto pfc = golden_s(136).u32(4, 1).u8(120, 6).u8(121, 6).as<qos_pfc_get_rsp_s>();
    EXPECT_EQ(pfc.count, 1u);
    EXPECT_EQ(pfc.entries[7].priority, 6);
    EXPECT_EQ(pfc.entries[7].priority_copy, 6);

    const auto hr = golden_s(12).u32(4, 0x20000).u16(8, 300).as<qos_headroom_get_rsp_s>();
    EXPECT_EQ(hr.headroom_size, 0x20000u);
    EXPECT_EQ(hr.cable_length, 300);

    // Also 16-byte entries from 8: entry 7 at 120, its 64-bit value at 128.
    const auto sc = golden_s(136).u32(4, 8).u8(120, 7).u8(121, 1).u64(128, 0x3b9aca00).as<qos_sched_get_rsp_s>();
    EXPECT_EQ(sc.count, 8u);
    EXPECT_EQ(sc.entries[7].priority, 7);
    EXPECT_EQ(sc.entries[7].type, 1);
    EXPECT_EQ(sc.entries[7].value, 0x3b9aca00u);

    // twelve-byte entries from byte 8
    const auto pr =
        golden_s(104).u32(4, 8).u8(92, 7).u8(93, 1).u8(94, 1).u32(96, 512).u8(100, 9).u8(101, 0xab).as<qos_priority_get_rsp_s>();
    EXPECT_EQ(pr.count, 8u);
    const auto& e = pr.entries[7];
    EXPECT_EQ(e.priority, 7);
    EXPECT_EQ(e.purpose, 1);
    EXPECT_EQ(e.oversubscribed, 1);
    EXPECT_EQ(e.max_threshold, 512u);
    EXPECT_EQ(e.alpha, 9);
    EXPECT_EQ(e.extra, 0xab);

    // priorities of 34 bytes from byte 8: priority, count, eight four-byte queues
    const auto qm = golden_s(280).u32(4, 8).u8(246, 7).u8(247, 8).hex(276, "02010506").as<zipc_qos_queue_map_get_msg_u>();
    EXPECT_EQ(qm.rsp.count, 8u);
    const auto& last = qm.rsp.entries[7];
    EXPECT_EQ(last.priority, 7);
    EXPECT_EQ(last.count, 8);
    EXPECT_EQ(last.queues[QOS_QUEUE_MAP_MAX_QUEUES - 1].block_type, 2);
    EXPECT_EQ(last.queues[QOS_QUEUE_MAP_MAX_QUEUES - 1].uplink_kind, 1);
    EXPECT_EQ(last.queues[QOS_QUEUE_MAP_MAX_QUEUES - 1].input_queue, 5);
    EXPECT_EQ(last.queues[QOS_QUEUE_MAP_MAX_QUEUES - 1].output_queue, 6);
}

TEST(GoldenReply, BoardConfiguration) {
    // Eight header bytes with the length word at 4, then 512 data bytes, so 0x99 at 519 is
    // data[511].
    const auto rd = golden_s(520).u32(4, 512).hex(8, "b0cf").u8(519, 0x99).as<boardcfg_ipc_read_rsp_s>();
    EXPECT_EQ(rd.hdr.length, 512u);
    EXPECT_EQ(hex_of(rd.data, 2), "b0cf");
    EXPECT_EQ(rd.data[511], 0x99);

    // the record the chunks carry
    golden_s g(204);
    // The 204-byte record the chunks carry; its size field here equals its own length.
    g.u32(0, 13).u32(4, 204).u32(8, 4096).u32(12, 0xb0a4dcf6).u32(16, 0xcafef00d).text(20, "BOARD-NAME-16-CH");
    g.u32(36, 7).u32(40, 8).u32(44, 1100).u32(48, 1500).u32(52, 2000).u32(56, 9).u32(60, 1).u32(64, 2);
    g.text(68, "key-a").u32(132, 0x1000).u32(136, 0x200).u32(140, 1).u32(144, 0).u32(148, 1).u32(152, 0x44);
    // The three 16-bit PCI ids sit at 156, 158 and 160, with bytes 162 and 163 padding.
    g.u16(156, 0x1dd8).u16(158, 0x1dd9).u16(160, 0x5001).u32(164, 0x8000).u32(168, 0x400);
    // Bytes 172 to 187 stay zero; the last four words end at the record's 204 bytes.
    g.u32(188, 3).u32(192, 1).u32(196, 2).u32(200, 5);
    const auto r = g.as<boardcfg_record_s>();
    EXPECT_EQ(r.hdr_version, 13u);
    EXPECT_EQ(r.hdr_size, 204u);
    EXPECT_EQ(r.total_size, 4096u);
    EXPECT_EQ(r.magic, 0xb0a4dcf6u);
    EXPECT_EQ(r.crc, 0xcafef00du);
    EXPECT_EQ(jvx_text_field(r.name), "BOARD-NAME-16-CH");
    EXPECT_EQ(r.version, 7u);
    EXPECT_EQ(r.config_num, 8u);
    EXPECT_EQ(r.core_freq, 1100u);
    EXPECT_EQ(r.stage_freq, 1500u);
    EXPECT_EQ(r.cpu_freq, 2000u);
    EXPECT_EQ(r.mfg_config_num, 9u);
    EXPECT_EQ(r.console_hdr, 1u);
    EXPECT_EQ(r.signal_check, 2u);
    EXPECT_EQ(jvx_text_field(r.key_name), "key-a");
    EXPECT_EQ(r.ddr_table_offset, 0x1000u);
    EXPECT_EQ(r.ddr_table_size, 0x200u);
    EXPECT_EQ(r.gold_on_stop, 1u);
    EXPECT_EQ(r.gold_no_host_if, 0u);
    EXPECT_EQ(r.gold_oob, 1u);
    EXPECT_EQ(r.board_id, 0x44u);
    EXPECT_EQ(r.pci_vendor_id, 0x1dd8);
    EXPECT_EQ(r.pci_subvendor_id, 0x1dd9);
    EXPECT_EQ(r.pci_subsystem_id, 0x5001);
    EXPECT_EQ(r.cert_offset, 0x8000u);
    EXPECT_EQ(r.cert_size, 0x400u);
    EXPECT_EQ(r.gold_diag_mode, 3u);
    EXPECT_EQ(r.secure_mode, 1u);
    EXPECT_EQ(r.cpld_access, 2u);
    EXPECT_EQ(r.velnor_mode, 5u);
}

TEST(GoldenReply, FlashEngine) {
    golden_s g(353);
    // A byte-packed record: the board id is at the unaligned offset 1 and the key name at 11.
    g.u8(0, 2).u32(1, 0x01020304).u8(5, 5).u8(6, 0x0f).u32(7, 0x0a0b0c0d).text(11, "board-key").u8(75, 1).u8(76, 1);
    // The 64-bit fuse word is at 78, the four partition words at 86 to 98; byte 352 is set but not
    // read.
    g.u8(77, 3).u64(78, 0x1122334455667788).u32(86, 1).u32(90, 2).u32(94, 0).u32(98, 1).u8(352, 0xff);
    const auto c = g.as<fwupdate_card_info_get_rsp_s>();
    EXPECT_EQ(c.version, 2);
    EXPECT_EQ(+c.board_id, 0x01020304u);
    EXPECT_EQ(c.asic, 5);
    EXPECT_EQ(c.board_hw_fuse, 0x0f);
    EXPECT_EQ(+c.board_sigchk, 0x0a0b0c0du);
    EXPECT_EQ(jvx_text_field(c.board_keyname), "board-key");
    EXPECT_EQ(c.secure_enable, 1);
    EXPECT_EQ(c.secure_boot, 1);
    EXPECT_EQ(c.life_cycle_state, 3);
    EXPECT_EQ(+c.life_cycle_state_fuses, 0x1122334455667788u);
    EXPECT_EQ(+c.soc_running, 1u);
    EXPECT_EQ(+c.soc_startup, 2u);
    EXPECT_EQ(+c.suc_running, 0u);
    EXPECT_EQ(+c.suc_startup, 1u);

    // A one-byte reply; the record may not add padding.
    EXPECT_EQ(golden_s(1).u8(0, 6).as<flash_partition_count_rsp_s>().count, 6);

    // one reserved byte, then the partition
    golden_s p(158);
    // After the reserved byte the id word at 1 reads back as -1, so it is signed; name, type, size
    // and the running and startup words follow at 9, 41, 73, 82 and 86.
    p.u32(1, static_cast<uint32_t>(-1)).text(9, "fw_a").text(41, "firmware").u64(73, 0x4000000).u32(82, 1).u32(86, 2);
    p.text(94, "1.2.3-E-45");
    const auto pi = p.as<flash_partition_info_rsp_s>();
    EXPECT_EQ(+pi.info.id, -1);
    EXPECT_EQ(jvx_text_field(pi.info.name), "fw_a");
    EXPECT_EQ(jvx_text_field(pi.info.image_type), "firmware");
    EXPECT_EQ(+pi.info.size, 0x4000000u);
    EXPECT_EQ(+pi.info.running, 1u);
    EXPECT_EQ(+pi.info.startup, 2u);
    EXPECT_EQ(jvx_text_field(pi.info.version), "1.2.3-E-45");

    // Four status bytes and two 64-byte version strings.
    const auto x = golden_s(132).u32(0, 0).text(4, "xcvr-2.1").text(68, "xcvr-2.0").as<xcvr_version_get_rsp_s>();
    EXPECT_EQ(jvx_text_field(x.active), "xcvr-2.1");
    EXPECT_EQ(jvx_text_field(x.inactive), "xcvr-2.0");
}

TEST(GoldenReply, FlashEngineShortReplies) {
    // The test ties the state byte 3 to FWUPDATE_ERASE_RUNNING.
    EXPECT_EQ(golden_s(1).u8(0, 3).as<fwupdate_state_rsp_s>().state, FWUPDATE_ERASE_RUNNING);
    EXPECT_EQ(golden_s(8).u64(0, 0x0102030405060708).as<fwupdate_flash_write_rsp_s>().next, 0x0102030405060708u);
    EXPECT_EQ(golden_s(4).u32(0, 0x0a0b0c0d).as<fwupdate_word_s>().value, 0x0a0b0c0du);
    // The count first; the rest of what the engine takes is not read.
    EXPECT_EQ(golden_s(1016).u8(0, 21).u8(1015, 0xff).as<fwupdate_partition_count_rsp_s>().count, 21);
    // The state byte is followed by seven padding bytes before the 64-bit held count at 8.
    const auto x = golden_s(16).u8(0, FWUPDATE_XCVR_BUSY).u64(8, 4096).as<fwupdate_xcvr_write_rsp_s>();
    EXPECT_EQ(x.state, FWUPDATE_XCVR_BUSY);
    EXPECT_EQ(x.held, 4096u);
}

}  // namespace
