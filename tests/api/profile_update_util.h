// What the profile update tests share: packages written by mkfwpkg, a display
// thread that records the stages, and looks at what the emulator was sent.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/jvx_profile.h"
#include "api/jvx_state.h"
#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

inline const std::string k_dir = "/tmp/profile_update_test";

// The stages a display thread saw, each once, in order.
class stage_reader {
  public:
    explicit stage_reader(const jvx_card_profile_upd_rsp_s& rsp)
        : thread_([this, &rsp] {
              for (;;) {
                  const bool last = stop_;  // one more look after the update has returned
                  std::string s = rsp.stage.get();
                  if (seen_.empty() || seen_.back() != s) seen_.push_back(std::move(s));
                  if (last) break;
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    std::vector<std::string> stop() {
        stop_ = true;
        thread_.join();
        return seen_;
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::string> seen_;
    std::thread thread_;
};

inline size_t logged(int card, const std::string& what) {
    std::istringstream log(emu::ctl("log " + std::to_string(card)));
    size_t n = 0;
    for (std::string l; std::getline(log, l);) n += l.find(what) != std::string::npos;
    return n;
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ProfileUpdate : public testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_FALSE(cards.empty());
        bdf = cards[0].bdf;
        card_dir = jvx_conf_dir() + "/" + bdf + "/";
        ASSERT_EQ(system(("rm -rf " + k_dir + " '" + card_dir + "' && mkdir -p " + k_dir).c_str()), 0);
        // The card's TPL boot loader is older than the package's.
        emu::ctl("set 0 version_sri_4 1.0.0");
    }

    std::string package(const std::vector<std::string>& args, const std::string& name = "p.tar") {
        return testsupport::fwpkg_make(k_dir + "/" + name, args);
    }

    std::vector<emu::card_info> cards;
    std::string bdf, card_dir;
};

// Profiles on the package's default device configuration; "wide" names a
// port the card's one-byte port field cannot carry, "odd" one the card lacks.
inline const char k_profiles[] =
    R"({"profile": [{"name": "default", "device_config": "default", "port": [{"port": 1, "breakout_mode": "none"}]},)"
    R"( {"name": "perf", "description": "fast", "device_config": "default", "port": [{"port": 1,)"
    R"( "breakout_mode": "2X400G-4"}, {"port": "0x2", "breakout_mode": "4x100g"}]},)"
    R"( {"name": "wide", "device_config": "default", "port": [{"port": 300, "breakout_mode": "2x200g"}]},)"
    R"( {"name": "odd", "device_config": "default", "port": [{"port": 1, "breakout_mode": "2x200g"},)"
    R"( {"port": 9, "breakout_mode": "4x100g"}]}]})";

// A package the emulated card (board 0x00010005) installs whole, with those
// profiles.
inline std::vector<std::string> full_package_args() {
    return {"--algo", "sha512", "--profile", k_profiles, "fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img",
            "fw:soc:uboot", "fw:soc:uboot_spl", "fw:uboot_tpl:image,version=9.0.0",
            "list:device_config,name=ostrel/device_config.dtb", "list:fw_cfg", "list:bitfiles,board=0x00010005",
            "fw:suc:kernel_fit", "fw:suc:boot", "list:oprom"};
}
