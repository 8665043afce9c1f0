// The installers' real runs through the firmware probe against the card
// emulator: what reaches the card's flash, into which partition, in which
// chunks.
#include "tests/fwupdate/fw_install_fixture.h"

namespace {

// Two bitfile entries: a.bit for board X only, and the 2000-byte b.bit for boards Y and Z. Asking
// for Z must pick b.bit, whose board list holds Z among others.
TEST_F(FwInstallCard, CpldBitFileInChunks) {
    const std::string pkg =
        unpacked({"list:bitfiles,board=X,name=ostrel/a.bit", "list:bitfiles,size=2000,board=Y,board=Z,name=ostrel/b.bit"});
    auto got = run({"pkg-stage", pkg, "--", "inst-cpld", pkg, "board=Z"});
    EXPECT_EQ(status_of(got), "status 0") << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "trace 3 Install bitfile image path ostrel/b.bit")) << testing::PrintToString(got);
    EXPECT_EQ(emu::ctl("get 0 flash_17"), held(pkg, "ostrel/b.bit"));
    // 2000 bytes in 464-byte chunks: four whole ones and the rest.
    std::vector<std::string> lengths;
    // Every write request (0x10003) must target partition 17, fpga-cfg. The length field is cut
    // out between " length=" (8 characters) and the next space.
    for (const auto& l : requests("0x10003")) {
        EXPECT_NE(l.find(" part=17:fpga-cfg "), std::string::npos) << l;
        lengths.push_back(l.substr(l.find(" length=") + 8, l.find(' ', l.find(" length=") + 1) - l.find(" length=") - 8));
    }
    // 4 × 464 = 1856 bytes, which leaves 2000 − 1856 = 144 bytes for the last write.
    EXPECT_EQ(lengths, (std::vector<std::string>{"464", "464", "464", "464", "144"}));

    emu::ctl("log clear");
    // Z1 equals none of X, Y or Z, so no entry is found. The log was cleared first, so the counts
    // below cover this run alone.
    got = run({"pkg-stage", pkg, "--", "inst-cpld", pkg, "board=Z1"});
    EXPECT_EQ(status_of(got), "status 255") << testing::PrintToString(got);
    EXPECT_EQ(logged(0, "0x10016") + logged(0, "0x10003"), 0u);
}

TEST_F(FwInstallCard, GoldImagesByFileObject) {
    const std::string pkg = unpacked({"fw:gold:kernel_fit,name=ostrel/gold_os.img",
                                      "fw:gold:goldubootspl,size=3000,name=ostrel/gold_spl.img"});
    auto got = run({"pkg-stage", pkg, "--", "pkg-revision", "--", "inst-image", "gold", "goldfw", pkg});
    EXPECT_TRUE(has(got, "trace 3 Installing goldfw, type gold")) << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "trace 3 Done")) << testing::PrintToString(got);
    EXPECT_EQ(status_of(got), "status 0");
    // Each gold image lands in its own partition: the kernel_fit in 4, the goldubootspl in 3.
    EXPECT_EQ(emu::ctl("get 0 flash_4"), held(pkg, "ostrel/gold_os.img"));
    EXPECT_EQ(emu::ctl("get 0 flash_3"), held(pkg, "ostrel/gold_spl.img"));
}

TEST_F(FwInstallCard, OpromEntriesOneAfterTheOther) {
    std::string pkg = unpacked({"list:oprom", "list:oprom,size=1000"});
    emu::ctl("log clear");
    auto got = run({"pkg-stage", pkg, "--", "inst-oprom", pkg});
    EXPECT_EQ(status_of(got), "status 0") << testing::PrintToString(got);
    EXPECT_TRUE(has(got, "trace 3 Installing oprom binary for board 0x00010005"));
    // Both entries go to partition 12, with one hashed erase each, so the partition ends up
    // holding the second entry.
    EXPECT_EQ(logged(0, "0x10016"), 2u);
    EXPECT_EQ(emu::ctl("get 0 flash_12"), held(pkg, "ostrel/oprom_1.bin"));

    // The second entry fails its check after the first was written.
    pkg = unpacked({"list:oprom", "list:oprom,hash=wrong"});
    emu::ctl("log clear");
    got = run({"pkg-stage", pkg, "--", "inst-oprom", pkg});
    EXPECT_TRUE(has(got, "trace 1 Oprom install verification failed path ostrel/oprom_1.bin"))
        << testing::PrintToString(got);
    EXPECT_EQ(status_of(got), "status 255");
    // The first entry was written before the second failed its check. That failure comes before
    // the second erase: there is one hashed erase, and partition 12 still holds oprom_0.bin.
    EXPECT_EQ(emu::ctl("get 0 flash_12"), held(pkg, "ostrel/oprom_0.bin"));
    EXPECT_EQ(logged(0, "0x10016"), 1u);
}

}  // namespace
