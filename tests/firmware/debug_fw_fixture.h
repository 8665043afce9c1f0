// What the debug update firmware tests share: the command's words, a card's
// state values and boot requests, and the text of a card whose lock is held.
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_lock.h"
#include "cardmsg/jvx_flash_msg.h"
#include "tests/firmware/fw_cmd_fixture.h"

namespace fwcmdtest {

using strings = std::vector<std::string>;

class DebugUpdateFirmwareCmd : public FwCmd {
  protected:
    static strings words(const strings& tail) {
        strings w = {"debug", "update", "firmware"};
        w.insert(w.end(), tail.begin(), tail.end());
        return w;
    }
    // A card's state value, without the answer's line feed.
    static std::string get(int i, const std::string& key) {
        std::string v = emu::ctl({"get", std::to_string(i), key});
        if (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    }
    static std::string boot_option(int i) { return get(i, "boot_option"); }
    // The boot target requests a card got.
    static size_t boot_requests(int i) {
        return sent(i, k_fwupdate_boot_ops_set_msg.endpoint, k_fwupdate_boot_ops_set_msg.opcode).size();
    }
    std::string lock_text(int i) const {
        const std::string& bdf = cards[i].bdf;
        return "NIC (" + bdf + ") : ERROR - Failed to acquire lock " + card_lock_file(bdf) +
               ", another instance might be running for card " + bdf + "\n";
    }
};

}  // namespace fwcmdtest
