// What the installation flow's tests share: packages written by mkfwpkg, the
// flow run through the probe, and looks at what the card was sent and what
// was left on the host.
#pragma once

#include <dirent.h>

#include "tests/fwupdate/fw_card_fixture.h"

class FwFlow : public FwCard {
  protected:
    const std::string k_dir = "/tmp/fw_card_test";

    std::string work_dir() const { return k_dir + "/oper/fwupgrade/" + bdf + "/"; }
    std::string card_conf_dir() const { return k_dir + "/conf/" + bdf + "/"; }

    // A package written by mkfwpkg with these arguments.
    std::string package(const std::vector<std::string>& args, const std::string& name = "p.tar") {
        EXPECT_EQ(system(("mkdir -p " + k_dir).c_str()), 0);
        return testsupport::fwpkg_make(k_dir + "/" + name, args);
    }

    // firmware_update after a fresh session, traces up to level 4.
    std::vector<std::string> update(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        std::vector<std::string> steps{"init", "--", "update"};
        steps.insert(steps.end(), args.begin(), args.end());
        return probe(steps, env, true, "4");
    }

    // What the last step returned: "status <n>".
    static std::string last_status(const std::vector<std::string>& got) {
        for (auto it = got.rbegin(); it != got.rend(); ++it) {
            if (it->rfind("status ", 0) == 0) return *it;
        }
        return "(no status)";
    }

    // Entries of a directory ("." and ".." aside); -1 when it cannot be read.
    int entries(const std::string& dir) const {
        DIR* d = opendir(dir.c_str());
        if (!d) return -1;
        int n = 0;
        while (dirent* e = readdir(d)) n += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
        closedir(d);
        return n;
    }

    // Requests that change flash: erases (plain, hashed, sector) and writes.
    size_t flash_changes() const {
        return logged(0, "0x10002") + logged(0, "0x10016") + logged(0, "0x1000a") + logged(0, "0x10003");
    }
};
