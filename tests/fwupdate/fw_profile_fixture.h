// What the profile and configuration-installer tests share: packages written
// by mkfwpkg, engine calls in a worker thread with a session on scratch
// operational and configuration directories (opened on the emulated card
// where the flash is written), the trace they leave.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_cfg.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_install_list.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_profile.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_update_flow.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"
#include "tests/fwupdate/fw_package_fixture.h"
#include "tests/support/emu_ctl.h"

namespace fwprof_test {

using namespace fwpkg_test;

inline const std::string k_oper = k_root + "/oper";
inline const std::string k_conf = k_root + "/conf";

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Requests of the card's flash service with this opcode in the request log.
inline size_t flash_requests(const std::string& opcode) {
    size_t n = 0;
    std::istringstream log(emu::ctl("log 0"));
    for (std::string l; std::getline(log, l);) n += l.find(" ep=12 op=" + opcode + " ") != std::string::npos;
    return n;
}

// What one installer call gives back besides its status.
struct install_s {
    std::vector<std::string> images;
    fw_progress_t progress{0};
    fw_stage_s stage;
    fw_weights_t weights;
    std::atomic<bool> timeout{false};
};

class FwProfile : public FwPackage {
  protected:
    void SetUp() override {
        FwPackage::SetUp();
        use_bdf("0000:03:00.0");
    }

    // What walk plans, installed as it plans it (the configuration update's way).
    template <class Walk>
    sdk::sdk_ret_t real_run(install_s& in, Walk walk) {
        return fw_plan_install(ses, walk, in.weights, in.timeout, in.progress, in.stage);
    }

    void use_bdf(const std::string& b) {
        bdf = b;
        work = k_oper + "/fwupgrade/" + bdf + "/";
        folder = k_conf + "/" + bdf + "/";
    }

    // The emulated card, for the tests that write its flash.
    void use_card() {
        emu::reset();
        emu::ctl("set 0 asic_type 5");  // ostrel
        const auto cards = emu::cards();
        ASSERT_FALSE(cards.empty());
        use_bdf(cards[0].bdf);
    }

    // fn in a fresh worker thread with the session fwupdate_init would open
    // for an ostrel card at bdf, without asking the card.
    template <class Fn>
    outcome_s session(Fn fn) {
        outcome_s out;
        fw_in_worker([&] {
            fw_trace_lines_s lines;
            session_open(k_conf);
            ses.asic_name.clear();  // the card information's, as fwupdate_init leaves it
            ses.oper_dir = k_oper;

            ses.conf_dir = k_conf;
            ses.bdf = bdf;
            ses.workdir = work;
            ses.card_info.asic = "ostrel";
            EXPECT_EQ(fw_mkdir_p(work), 0);
            EXPECT_EQ(fw_mkdir_p(folder), 0);
            ses.trace = {fw_collect_cb, TRACE_LEVEL_VERBOSE, &lines};
            fw_tables_select_by_package_rev(ses.tables, "rev2");
            out.rc = fn();
            out.trace = lines.lines;
        });
        return out;
    }

    // The same with the session opened on the card (use_card first).
    template <class Fn>
    outcome_s on_card(Fn fn) {
        outcome_s out;
        fw_in_worker([&] {
            fw_trace_lines_s lines;
            out.rc = fwupdate_init({bdf, "", k_oper, k_conf, TRACE_LEVEL_VERBOSE, fw_collect_cb, &lines}, ses);
            if (out.rc == sdk::SDK_RET_OK) {
                lines.lines.clear();
                out.rc = fn();
            }
            out.trace = lines.lines;
            rfc_cleanup();
        });
        return out;
    }

    std::string bdf, work, folder;
};

// The package's manifests staged in the work directory, as an installation
// stages them before anything reads them.
inline sdk::sdk_ret_t stage(const fw_session_s& ses, const std::string& pkg) {
    return verify_package_manifests(ses, pkg, fw_work_asic_manifest(ses));
}

// What the firmware tests share of the configuration folders: the package
// files an earlier package left, and the active profile.
class FwKeep : public FwProfile {
  protected:
    void plant_previous() {
        ASSERT_EQ(system(("mkdir -p " + folder + "ostrel").c_str()), 0);
        for (const char* f : {"ASIC_MANIFEST", "card_profile.json", "ostrel/device_config_old.dtb",
                              "ostrel/zephyr_old.bin", "ostrel/fip_old.bin"}) {
            write(folder + f, "previous");
        }
        write(folder + "card.conf", "{\"card-profile\": \"A\"}");
    }

    outcome_s extract(const std::string& pkg, bool fip = false) {
        firmware_update_req_s req;
        req.image_path = pkg;
        return session([&] { return extract_package_files(ses, fip, &req); });
    }
};

}  // namespace fwprof_test
