// What the installer tests share: dry runs in a session whose work
// directory holds a package's staged manifests (no card), and real runs
// through the firmware probe on a package unpacked as an installation
// leaves it.
#pragma once

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_image.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_list.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_seq.h"
#include "tests/fwupdate/fw_card_fixture.h"
#include "tests/fwupdate/fw_package_fixture.h"

namespace fwpkg_test {

inline const std::atomic<bool> k_no_timeout{false};

struct dry_s {
    outcome_s out;
    std::vector<std::string> images;
};

class FwInstall : public FwPackage {
  protected:
    // fn(plan) in a session whose work directory holds pkg's staged
    // manifests; images: the partitions it planned.
    template <class Fn>
    dry_s staged(const std::string& pkg, Fn fn) {
        dry_s d;
        d.out = in_session([&] {
            sdk::sdk_ret_t rc = verify_package_manifests(ses, pkg, fw_work_asic_manifest(ses));
            if (rc != sdk::SDK_RET_OK) return rc;
            fw_plan_s plan;
            rc = fn(plan);
            d.images = fw_plan_partitions(plan);
            return rc;
        });
        return d;
    }

    dry_s image(const std::string& pkg, const std::string& obj, const std::string& name,
                const std::string& mem = "", const std::string& board = "0x0000abcd") {
        return staged(pkg,
                      [&](fw_plan_s& plan) { return install_firmware_image(ses, obj, name, pkg, plan, mem, board); });
    }
};

using images_t = std::vector<std::string>;

}  // namespace fwpkg_test

class FwInstallCard : public FwCard {
  protected:
    const std::string k_dir = "/tmp/fw_card_test";

    // A package written by mkfwpkg (sha512 digests, which the card takes),
    // unpacked into the card's work directory as an installation leaves it.
    std::string unpacked(std::vector<std::string> entries) {
        const std::string pkg = k_dir + "/p.tar", work = k_dir + "/oper/fwupgrade/" + bdf;
        EXPECT_EQ(system(("mkdir -p " + work).c_str()), 0);
        std::vector<std::string> argv{testsupport::built("mkfwpkg"), "--algo", "sha512", pkg};
        argv.insert(argv.end(), entries.begin(), entries.end());
        auto r = testsupport::run(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(system(("tar -xf " + pkg + " -C " + work).c_str()), 0);
        return pkg;
    }
    // The member's SHA-512 as the emulator shows a partition holding it.
    std::string held(const std::string& pkg, const std::string& member) {
        auto r = testsupport::run({"sh", "-c", "tar -xOf \"$0\" \"$1\" | sha512sum", pkg, member});
        auto n = testsupport::run({"sh", "-c", "tar -xOf \"$0\" \"$1\" | wc -c", pkg, member});
        return "verified " + std::to_string(std::stoul(n.out)) + " " + r.out.substr(0, 128) + "\n";
    }
    std::vector<std::string> run(std::vector<std::string> steps, std::vector<std::string> env = {}) {
        steps.insert(steps.begin(), {"init", "--"});
        return probe(steps, env, true, "3");
    }
};

// Request-log lines of one opcode of the flash service.
inline std::vector<std::string> requests(const std::string& opcode) {
    std::vector<std::string> out;
    for (const auto& l : lines_of(emu::ctl("log 0"))) {
        if (l.find(" ep=12 op=" + opcode + " ") != std::string::npos) out.push_back(l);
    }
    return out;
}

// "part=10:soc-zephyr data=..." of a request-log line, from " part=" on.
inline std::string from_part(const std::string& line) {
    const size_t at = line.find(" part=");
    return at == std::string::npos ? line : line.substr(at + 1);
}
