// Shared by the direct-access tests: the emulated card as a card record, and
// the BAR files behind its windows.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/runtime/card.h"
#include "app/runtime/card_sdk.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "tests/support/emu_ctl.h"

namespace paltest {

// Card physical layout the emulator gives every card.
constexpr uint64_t REG_BASE = 0x0;
constexpr uint64_t REG_SIZE = 0x80000000;
constexpr uint64_t MEM_BASE = 0xC0000000;
constexpr uint64_t MEM_SIZE = 0x40000000;
constexpr uint64_t ENV_REG = 0x10680010;

// One call of the PAL's capture and replay control, for the calling thread.
inline sdk::lib::pal_ret_t rw_ctrl(uint32_t op, const char* text = "", const char* fmt = "") {
    sdk::lib::pal_reg_rw_ctrl_s c{op, text, fmt};
    return sdk::lib::pal_reg_rw_ctrl(&c);
}

inline card_s card_record(const emu::card_info& c) {
    card_s card;
    char uuid[37];
    nic_ipc_card_uuid_from_serial(c.serial.c_str(), uuid);
    card.uuid = uuid;
    card.serial_num = c.serial;
    card.bdf = c.bdf;
    card.rsc_bdf = c.rsc;
    card.grell_bdf = c.grell;
    card.core_bdf = c.core;
    card.eth_bdf = c.eth;
    card.aux_bdf = c.aux;
    return card;
}

inline std::string rsc_file(const emu::card_info& c, const std::string& name) {
    return "/sys/bus/pci/devices/" + c.rsc + "/" + name;
}

inline void bar_write(const emu::card_info& c, const std::string& bar, uint64_t off, const void* data, size_t len) {
    int fd = open(rsc_file(c, bar).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << bar;
    ASSERT_EQ(pwrite(fd, data, len, static_cast<off_t>(off)), static_cast<ssize_t>(len));
    close(fd);
}

inline std::vector<uint8_t> bar_read(const emu::card_info& c, const std::string& bar, uint64_t off, size_t len) {
    std::vector<uint8_t> out(len);
    int fd = open(rsc_file(c, bar).c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << bar;
    EXPECT_EQ(pread(fd, out.data(), len, static_cast<off_t>(off)), static_cast<ssize_t>(len));
    close(fd);
    return out;
}

inline uint32_t emu_reg(int card, uint64_t pa) {
    std::string answer = emu::ctl("reg " + std::to_string(card) + " read " + std::to_string(pa));
    return static_cast<uint32_t>(std::stoul(answer, nullptr, 16));
}

inline std::vector<std::string> file_lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The emulator's two cards, fresh for each test.
class PalCards : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 2u);
    }

    // Maps card i in the calling thread (the emulator's reset replaced the
    // BAR files an earlier mapping pointed at).
    void map_card(size_t i) {
        card_s card = card_record(cards[i]);
        std::string err;
        ASSERT_EQ(card_sdk_init(card, err), 0) << err;
    }

    // body(t, c) in n threads at once, as a command's workers run: thread t
    // on card c = t % 2, which it has mapped.
    template <class F>
    void workers_run(int n, F body) {
        std::vector<std::thread> threads;
        for (int t = 0; t < n; t++) {
            threads.emplace_back([&, t] {
                map_card(static_cast<size_t>(t % 2));
                body(t, t % 2);
            });
        }
        for (std::thread& th : threads) th.join();
    }

    std::vector<emu::card_info> cards;
};

}  // namespace paltest
