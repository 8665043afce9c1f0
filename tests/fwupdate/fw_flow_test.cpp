// The package installation flow's refusals: every package the flow must not
// install is refused before the first erase reaches the card, the card-side
// operation is aborted once it was started, and the work directory is left
// empty.
#include <algorithm>
#include <fstream>

#include "cardmsg/jvx_flash_msg.h"

#include "tests/fwupdate/fw_flow_fixture.h"

namespace {

const std::vector<std::string> k_images = {"--algo", "sha512", "fw:suc:kernel_fit", "fw:suc:boot",
                                           "fw:soc:kernel_fit", "fw:soc:uboot", "fw:soc:uboot_spl"};

std::vector<std::string> plus(std::vector<std::string> v, const std::vector<std::string>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

TEST_F(FwFlow, RefusedBeforeAnyErase) {
    struct case_s {
        const char* what;
        std::vector<std::string> mkfwpkg;  // empty: a file that is no tar archive
        std::vector<std::string> components;
        std::vector<std::string> traces;  // in this order among the probe's lines
        const char* status;
        bool started;  // the card-side operation was opened (and is then aborted)
    } cases[] = {
        {"last image flipped", plus(k_images, {"list:oprom,flip"}), {},
         {"trace 1 Package verification failed, err 255"}, "status 255", true},
        {"gold object with all", plus(k_images, {"fw:gold:kernel_fit"}), {"all"},
         {"trace 1 \"-g\" option required to install goldfw"}, "status 255", true},
        // "all" with "goldfw" follows the rules of "all": no precheck, the gold rule.
        {"gold object with all and goldfw", plus(k_images, {"fw:gold:kernel_fit"}), {"all", "goldfw"},
         {"trace 1 \"-g\" option required to install goldfw"}, "status 255", true},
        {"not a tar archive", {}, {},
         {"trace 1 Invalid/corrupted package file", "trace 1 Package verification failed, err 255"}, "status 255",
         true},
        {"no MANIFEST", plus(k_images, {"--no-manifest"}), {},
         {"trace 1 Invalid package file " + k_dir + "/p.tar, package file does not contain MANIFEST",
          "trace 1 Package verification failed, err 255"},
         "status 255", true},
        {"gold asked, none packaged", k_images, {"goldfw"},
         {"trace 1 Invalid image " + k_dir + "/p.tar for goldfw update, no gold/goldfip found in MANIFEST"},
         "status 2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(system(("rm -rf " + k_dir).c_str()), 0);
        std::string pkg;
        if (c.mkfwpkg.empty()) {
            ASSERT_EQ(system(("mkdir -p " + k_dir).c_str()), 0);
            pkg = k_dir + "/p.tar";
            std::ofstream(pkg) << "MANIFEST is not here\n";
        } else {
            pkg = package(c.mkfwpkg);
        }
        emu::ctl("log clear");
        auto got = update(plus({pkg}, c.components));
        auto at = got.begin();
        for (const auto& t : c.traces) {
            at = std::find(at, got.end(), t);
            ASSERT_NE(at, got.end()) << t << "\n" << testing::PrintToString(got);
        }
        EXPECT_TRUE(has(got, c.status)) << testing::PrintToString(got);
        EXPECT_EQ(logged(0, "0x1001b"), c.started ? 1u : 0u) << "start";
        EXPECT_EQ(logged(0, "0x1001a"), c.started ? 1u : 0u) << "abort";
        EXPECT_EQ(has(got, "trace 3 Successfully aborted fwupdate operation for PCIe BDF: " + bdf), c.started);
        EXPECT_EQ(flash_changes(), 0u);
        EXPECT_EQ(entries(work_dir()), 0);
    }
}

// A package the card takes in part: the dry run refuses it with nothing
// erased, where the real run would have rewritten the partitions before the
// bad image and left the card with a mix of new and old firmware.
TEST_F(FwFlow, RefusedBeforeAnyEraseWhatTheCardWouldTakeInPart) {
    // What the emulated card takes whole, in the order it is written.
    const std::vector<std::string> full = {
        "--algo", "sha512", "--profile", R"({"profile": [{"name": "default", "device_config": "default"}]})",
        "fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", "fw:soc:uboot", "fw:soc:uboot_spl",
        "fw:uboot_tpl:image,version=9.0.0", "list:device_config,name=ostrel/device_config.dtb"};
    const std::vector<std::string> tail = {"list:bitfiles,board=0x00010005", "fw:suc:kernel_fit", "fw:suc:boot",
                                           "list:oprom"};
    const std::string fw_cfg = "ostrel/firmware_config_default.bin";
    struct case_s {
        const char* what;
        std::string fw_cfg_entry;
        bool link;  // a link member of the same name follows the image, to other bytes
        std::string trace;  // part of a level-1 trace
    } cases[] = {
        // soc-fwcfg holds 2 MiB on the emulated card.
        {"image larger than its partition", "list:fw_cfg,size=2097153", false,
         "Image " + fw_cfg + " of 2097153 bytes does not fit partition soc-fwcfg of 2097152 bytes"},
        {"image replaced by a later link member", "list:fw_cfg", true, fw_cfg + " does not match its manifest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(system(("rm -rf " + k_dir).c_str()), 0);
        emu::ctl("set 0 version_sri_4 1.0.0");
        const std::string pkg = package(plus(plus(full, {c.fw_cfg_entry}), tail));
        if (c.link) {
            const std::string stage = k_dir + "/stage";
            ASSERT_EQ(system(("mkdir -p " + stage + "/ostrel && ln -s oprom_0.bin " + stage + "/" + fw_cfg +
                              " && tar -rf " + pkg + " -C " + stage + " " + fw_cfg)
                                 .c_str()),
                      0);
        }
        emu::ctl("log clear");
        auto got = update({pkg});
        const bool traced = std::any_of(got.begin(), got.end(), [&](const std::string& l) {
            return l.rfind("trace 1 ", 0) == 0 && l.find(c.trace) != std::string::npos;
        });
        EXPECT_TRUE(traced) << testing::PrintToString(got);
        EXPECT_EQ(last_status(got), "status 255");
        EXPECT_EQ(flash_changes(), 0u);
        EXPECT_EQ(logged(0, "0x1001a"), 1u) << "abort";
        EXPECT_EQ(entries(work_dir()), 0);
    }
}

// Without the card's versions the flow ends before anything: no card-side
// operation, and the work directory is left as it was.
TEST_F(FwFlow, VersionsUnreadable) {
    const std::string pkg = package(k_images);
    ASSERT_EQ(system(("mkdir -p " + work_dir() + " && touch " + work_dir() + "kept").c_str()), 0);
    emu::ctl(emu::fault(0, k_fwupdate_version_info_get_msg, "errno 5"));
    emu::ctl("log clear");
    auto got = update({pkg});
    EXPECT_TRUE(has(got, "trace 1 Failed to get image version info for " + bdf + ", err 63"))
        << testing::PrintToString(got);
    EXPECT_EQ(last_status(got), "status 63");
    EXPECT_EQ(logged(0, "0x1001b") + logged(0, "0x1001a"), 0u);
    EXPECT_EQ(entries(work_dir()), 1);
}

}  // namespace
