// The package installers' choices, checked in dry runs on mkfwpkg packages:
// which candidate image of a firmware fits the card, which partition each
// image goes to, the option ROM entries and the CPLD bit file of the card's
// board. Nothing here reaches a card.
#include "tests/fwupdate/fw_install_fixture.h"

namespace fwpkg_test {
namespace {

// Each row builds a sha512 package from its entries and plans one firmware through image() in a
// dry session. It then checks the return code, the partitions planned in order, a trace prefix,
// and that no level-3 install line appears.
TEST_F(FwInstall, ImageCandidatesAndPartitions) {
    struct row_s {
        const char* what;
        std::vector<std::string> entries;
        std::string obj, name, mem, board;
        sdk::sdk_ret_t rc;
        images_t images;
        std::string trace;  // a line the trace must hold, if any
    };
    // soc_rest and spl are the U-Boot and SPL entries a soc install needs besides its kernel. The
    // row that leaves spl out shows the partitions planned before a failure stay in the plan.
    const std::string soc_rest = "fw:soc:uboot", spl = "fw:soc:uboot_spl";
    // The suc rows show the choice of image: a board list that holds the card's id beats the "#"
    // default, and the default is used for other boards. An empty board list matches no board, so
    // with no default the call returns SDK_RET_ENTRY_NOT_FOUND after suc-app was planned.
    const std::vector<row_s> rows = {
        {"soc kernel by its default name", {"fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", soc_rest, spl}, "soc",
         "soc", "", "", sdk::SDK_RET_OK, {"soc-zephyr", "soc-uboot", "soc-ubootspl"},
         "4 Image path ostrel/zephyr_pcie.img, size 4096"},
        {"no soc kernel named zephyr_pcie.img", {"fw:soc:kernel_fit", soc_rest, spl}, "soc", "soc", "", "",
         sdk::SDK_RET_ENTRY_NOT_FOUND, {}, ""},
        {"the memory configuration wins over the default name",
         {"fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", "fw:soc:kernel_fit,name=ostrel/zephyr_ddr5.img", soc_rest,
          spl},
         "soc", "soc", "ddr5", "", sdk::SDK_RET_OK, {"soc-zephyr", "soc-uboot", "soc-ubootspl"},
         "4 Image path ostrel/zephyr_ddr5.img, size 4096"},
        {"no kernel of the memory configuration",
         {"fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", soc_rest, spl}, "soc", "soc", "ddr9", "",
         sdk::SDK_RET_ENTRY_NOT_FOUND, {}, ""},
        {"other file objects take candidate 0",
         {"fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", "fw:soc:uboot,name=ostrel/uboot_first.img",
          "fw:soc:uboot,name=ostrel/uboot_second.img", spl},
         "soc", "soc", "", "", sdk::SDK_RET_OK, {"soc-zephyr", "soc-uboot", "soc-ubootspl"},
         "4 Image path ostrel/uboot_first.img, size 4096"},
        {"a file object the manifest lacks, after the ones before it",
         {"fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", soc_rest}, "soc", "soc", "", "", sdk::SDK_RET_ERR,
         {"soc-zephyr", "soc-uboot"}, "1 No images found for fwobj soc fileobj uboot_spl"},
        {"suc: the board's candidate over the default",
         {"fw:suc:kernel_fit", "fw:suc:boot,board=#,name=ostrel/boot_any.img",
          "fw:suc:boot,board=0x1,board=0xB,name=ostrel/boot_b.img"},
         "suc", "suc", "", "0xB", sdk::SDK_RET_OK, {"suc-app", "suc-boot"}, "4 Image path ostrel/boot_b.img, size 4096"},
        {"suc: the default for another board",
         {"fw:suc:kernel_fit", "fw:suc:boot,board=#,name=ostrel/boot_any.img",
          "fw:suc:boot,board=0xB,name=ostrel/boot_b.img"},
         "suc", "suc", "", "0xC", sdk::SDK_RET_OK, {"suc-app", "suc-boot"},
         "4 Image path ostrel/boot_any.img, size 4096"},
        {"suc: no default, no match; an empty board list matches nothing",
         {"fw:suc:kernel_fit", "fw:suc:boot,board=,name=ostrel/boot_none.img",
          "fw:suc:boot,board=0xB,name=ostrel/boot_b.img"},
         "suc", "suc", "", "0xC", sdk::SDK_RET_ENTRY_NOT_FOUND, {"suc-app"}, ""},
        {"a digest type the engine does not know", {"fw:uboot_tpl:image,algo=md4"}, "uboot_tpl", "uboot_tpl", "", "",
         sdk::SDK_RET_INVALID_ARG, {}, ""},
        {"a digest that differs", {"fw:uboot_tpl:image,hash=wrong"}, "uboot_tpl", "uboot_tpl", "", "",
         sdk::SDK_RET_ERR, {}, "1 Image hash verification failed for ostrel/uboot_tpl_image.img, manifest hash "},
        {"U-Boot TPL", {"fw:uboot_tpl:image"}, "uboot_tpl", "uboot_tpl", "", "", sdk::SDK_RET_OK, {"soc-uboottpl"},
         ""},
        {"a firmware without a partition rule", {"fw:partition_table:image"}, "partition_table", "partition_table", "",
         "", sdk::SDK_RET_ERR, {}, "1 Invalid partition_table to install"},
        // Each gold image goes where its file object belongs, whatever its name.
        {"gold", {"fw:gold:kernel_fit,name=ostrel/gold_os.img", "fw:gold:goldubootspl,name=ostrel/gold_spl.img"},
         "gold", "goldfw", "", "", sdk::SDK_RET_OK, {"soc-gold-zephyr", "soc-gold-ubootspl"}, ""},
        {"gold kernel named like a boot loader",
         {"fw:gold:kernel_fit,name=ostrel/gold_uboot_spl.img", "fw:gold:goldubootspl,name=ostrel/gold_spl.img"},
         "gold", "goldfw", "", "", sdk::SDK_RET_OK, {"soc-gold-zephyr", "soc-gold-ubootspl"}, ""},
    };
    for (const auto& r : rows) {
        std::vector<std::string> args = {"--algo", "sha512"};
        args.insert(args.end(), r.entries.begin(), r.entries.end());
        // Most rows pass an empty board explicitly, so image()'s default of 0x0000abcd applies to
        // none of them.
        const dry_s got = image(package(args), r.obj, r.name, r.mem, r.board);
        EXPECT_EQ(got.out.rc, r.rc) << r.what << "\n" << join(got.out.trace);
        EXPECT_EQ(got.images, r.images) << r.what;
        if (!r.trace.empty()) {
            // The expected trace is matched as a prefix, so a row can give only the start of a
            // line whose end varies, like the hashes after "manifest hash ".
            const bool found = std::any_of(got.out.trace.begin(), got.out.trace.end(),
                                           [&](const std::string& l) { return l.rfind(r.trace, 0) == 0; });
            EXPECT_TRUE(found) << r.what << ": no \"" << r.trace << "\" in\n" << join(got.out.trace);
        }
        // Dry runs never announce an installation at level 3.
        EXPECT_FALSE(has(got.out.trace, "3 Installing " + r.name + ", type " + r.obj)) << r.what;
    }
}

// The type override marks soc as "image", which the installer rejects with SDK_RET_INVALID_ARG
// before it looks at any candidate.
TEST_F(FwInstall, ImageErrorsBeforeAnyCandidate) {
    const std::string pkg = package({"--algo", "sha512", "--type", "soc=image", "fw:soc:kernel_fit"});
    dry_s got = image(pkg, "soc", "soc");
    EXPECT_EQ(got.out.rc, sdk::SDK_RET_INVALID_ARG);
    EXPECT_TRUE(has(got.out.trace, "1 Unknown firmware type image")) << join(got.out.trace);

    // An empty package path is refused with SDK_RET_INVALID_ARG, even though the session staged
    // pkg's manifests.
    got = staged(pkg, [&](fw_plan_s& plan) { return install_firmware_image(ses, "soc", "soc", "", plan, "", ""); });
    EXPECT_EQ(got.out.rc, sdk::SDK_RET_INVALID_ARG);
    EXPECT_TRUE(has(got.out.trace, "1 Expecting package in install firmware image")) << join(got.out.trace);
}

// Plans the option ROM entries of pkg for board 0x0000abcd under the firmware name "oprom".
class FwOprom : public FwInstall {
  protected:
    dry_s oprom(const std::string& pkg) {
        return staged(pkg, [&](fw_plan_s& plan) { return install_oprom(ses, "oprom", "0x0000abcd", pkg, plan); });
    }
};

TEST_F(FwOprom, EntriesInOrder) {
    // A package without option ROM entries is no error: it returns SDK_RET_OK, plans nothing and
    // writes a level-3 note.
    dry_s got = oprom(package({"--algo", "sha512", "fw:uboot_tpl:image"}));
    EXPECT_EQ(got.out.rc, sdk::SDK_RET_OK);
    EXPECT_EQ(got.images, images_t{});
    EXPECT_TRUE(has(got.out.trace, "3 Oprom binary not present in the package")) << join(got.out.trace);

    // Two entries plan the "oprom" partition twice, in package order. A dry run traces neither the
    // installing line nor the success line.
    got = oprom(package({"--algo", "sha512", "list:oprom", "list:oprom"}));
    EXPECT_EQ(got.out.rc, sdk::SDK_RET_OK) << join(got.out.trace);
    EXPECT_EQ(got.images, (images_t{"oprom", "oprom"}));
    EXPECT_FALSE(has(got.out.trace, "3 Installing oprom binary for board 0x0000abcd"));
    EXPECT_FALSE(has(got.out.trace, "3 Installed oprom binary successfully"));

    // The first entry is verified and planned before the second one fails. The failure names
    // ostrel/oprom_1.bin, the second entry's file.
    got = oprom(package({"--algo", "sha512", "list:oprom", "list:oprom,hash=wrong"}));
    EXPECT_EQ(got.out.rc, sdk::SDK_RET_ERR);
    EXPECT_EQ(got.images, images_t{"oprom"});
    EXPECT_TRUE(has(got.out.trace, "1 Oprom install verification failed path ostrel/oprom_1.bin"))
        << join(got.out.trace);
}

// The card's board id must equal one whole id in an entry's board list. When two entries match,
// the first one in the package wins. An empty list matches nothing. Only a matched file whose
// digest verifies plans fpga-cfg.
TEST_F(FwInstall, CpldBitFileOfTheBoard) {
    struct row_s {
        std::vector<std::string> entries;
        std::string board;
        sdk::sdk_ret_t rc;
        std::string member;  // the bit file installed
    };
    // a lists board X only; b lists both Y and Z, so either id selects ostrel/b.bit.
    const std::string a = "list:bitfiles,board=X,name=ostrel/a.bit", b = "list:bitfiles,board=Y,board=Z,name=ostrel/b.bit";
    const std::vector<row_s> rows = {
        {{a, b}, "Z", sdk::SDK_RET_OK, "ostrel/b.bit"},
        {{a, b}, "Z1", sdk::SDK_RET_ERR, ""},  // whole ids, not prefixes
        {{a, b}, "", sdk::SDK_RET_ERR, ""},
        {{a, "list:bitfiles,board=X,name=ostrel/b.bit"}, "X", sdk::SDK_RET_OK, "ostrel/a.bit"},
        {{"list:bitfiles,board=,name=ostrel/a.bit", b}, "Y", sdk::SDK_RET_OK, "ostrel/b.bit"},
        {{"fw:uboot_tpl:image"}, "X", sdk::SDK_RET_ERR, ""},  // no bit files at all
        {{"list:bitfiles,board=X,hash=wrong,name=ostrel/a.bit"}, "X", sdk::SDK_RET_ERR, ""},
    };
    for (const auto& r : rows) {
        std::vector<std::string> args = {"--algo", "sha512"};
        args.insert(args.end(), r.entries.begin(), r.entries.end());
        const std::string pkg = package(args);
        const dry_s got =
            staged(pkg, [&](fw_plan_s& plan) { return install_cpld_bitfile(ses, pkg, r.board, plan); });
        const std::string what = testing::PrintToString(r.entries) + " board " + r.board;
        EXPECT_EQ(got.out.rc, r.rc) << what << "\n" << join(got.out.trace);
        // Every failing row, the hash mismatch included, must plan nothing.
        EXPECT_EQ(got.images, r.member.empty() ? images_t{} : images_t{"fpga-cfg"}) << what;
        // For a success the trace must also name the chosen member, which tells apart rows that
        // plan the same fpga-cfg partition.
        if (!r.member.empty()) {
            EXPECT_TRUE(has(got.out.trace, "3 Install bitfile image path " + r.member)) << what << join(got.out.trace);
        }
    }
}

}  // namespace
}  // namespace fwpkg_test
