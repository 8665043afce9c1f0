// The firmware tables: partition numbers and names, the static lookups, and
// the per-thread revision maps.
#include <thread>

#include <gtest/gtest.h>

#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"

namespace {

TEST(FwTables, PartitionFromName) {
    struct {
        const char* name;
        uint32_t partition;
    } cases[] = {
        {"suc-boot", 0},
        {"sarnocfw", 7},
        {"soc-zephyr", 10},
        {"xcvr-eeprom", 19},
        {"fpga-gold-cfg", 20},
        {"fpga-gold", 21},  // a prefix of a name
        {"SOC-ZEPHYR", 21},
        {"soc-zephyr ", 21},
        {"", 21},
        {nullptr, 21},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flash_partition_from_name(c.name), c.partition) << (c.name ? c.name : "(null)");
    }
}

// Every number from 21 up, including the largest uint32_t, reads back as "unknown", the same way
// 21 does.
TEST(FwTables, PartitionToName) {
    struct {
        uint32_t partition;
        const char* name;
    } cases[] = {
        {0, "suc-boot"}, {12, "oprom"}, {19, "xcvr-eeprom"}, {20, "fpga-gold-cfg"},
        {21, "unknown"}, {22, "unknown"}, {4294967295u, "unknown"},
    };
    for (const auto& c : cases) EXPECT_STREQ(flash_partition_to_name(c.partition), c.name) << c.partition;
    // Every name maps back to its own number.
    for (uint32_t i = 0; i < FLASH_PARTITION_INVALID; i++) {
        EXPECT_EQ(flash_partition_from_name(flash_partition_to_name(i)), i);
    }
}

// The static tables need no session. The supported list holds only "ostrel", and weights are kept
// per name. Some partitions have no weight at all.
TEST(FwTables, StaticLookups) {
    EXPECT_EQ(fw_supported_asics, std::vector<std::string>{"ostrel"});
    EXPECT_EQ(fwname_to_partition.at("goldcpld"), "fpga-gold-cfg");
    EXPECT_EQ(fwname_to_partition.count("soc"), 0u);  // spread over several partitions
    // The gold rows go by the firmware name, not by its object "gold".
    EXPECT_EQ(fwfile_obj_to_partition.count({"kernel_fit", "gold"}), 0u);
    // Keys are (file object, firmware object) pairs. With "goldfw" as the second half the gold
    // kernel is found, while "gold" finds nothing.
    EXPECT_EQ(fwfile_obj_to_partition.at({"kernel_fit", "goldfw"}), "soc-gold-zephyr");
    EXPECT_EQ(fwfile_obj_to_partition.at({"uboot_spl", "soc"}), "soc-ubootspl");
    EXPECT_EQ(fwname_to_weight.at("suc-app"), 90);
    EXPECT_EQ(fwname_to_weight.at("fpga-cfg"), 100);
    // These four names have partitions but no weight entry. count() is used so that a missing key
    // gives 0 rather than throwing, as at() would.
    for (const char* none : {"fpga-gold-cfg", "soc-fwcfg", "xcvr-eeprom", "sarnocfw"}) {
        EXPECT_EQ(fwname_to_weight.count(none), 0u) << none;
    }
}

// A shared check of the rev2 tables, read through the session's tables pointer. It runs right
// after rev2 is selected and again after each later selection that must not change them.
void expect_rev2(const fw_session_s& ses) {
    EXPECT_EQ(ses.tables->fwname_to_fwobj.size(), 9u);
    EXPECT_EQ(ses.tables->fwobj_to_fwtype.size(), 8u);
    EXPECT_EQ(ses.tables->fwtype_to_files.size(), 9u);
    EXPECT_EQ(ses.tables->fwname_to_fwobj.at("dtb"), "device_config");
    EXPECT_EQ(ses.tables->fwname_to_fwobj.at("goldfw"), "gold");
    // The option ROM has an object but no type.
    EXPECT_EQ(ses.tables->fwname_to_fwobj.at("oprom"), "oprom");
    EXPECT_EQ(ses.tables->fwobj_to_fwtype.count("oprom"), 0u);
    // The order of the file list is checked as well as its contents, because vector equality
    // compares element by element.
    EXPECT_EQ(ses.tables->fwtype_to_files.at("soc"), (std::vector<std::string>{"kernel_fit", "uboot", "uboot_spl"}));
    EXPECT_EQ(ses.tables->fwtype_to_files.at("gold"), (std::vector<std::string>{"kernel_fit", "goldubootspl"}));
}

// The first half runs in its own thread on its own session. Unrecognised text, including near
// misses in case or spacing, keeps rev2 in place, while "rev3" leaves all three maps empty.
TEST(FwTables, RevisionSelectionPerSession) {
    std::thread([] {
        fw_session_s ses;
        EXPECT_TRUE(ses.tables->fwname_to_fwobj.empty());  // nothing selected yet
        fw_tables_select_by_package_rev(ses.tables, "rev2");
        expect_rev2(ses);
        for (const char* other : {"rev9", "", "REV3", "rev3 "}) {
            fw_tables_select_by_package_rev(ses.tables, other);
            expect_rev2(ses);
        }
        fw_tables_select_by_package_rev(ses.tables, "rev3");
        EXPECT_TRUE(ses.tables->fwname_to_fwobj.empty());
        EXPECT_TRUE(ses.tables->fwobj_to_fwtype.empty());
        EXPECT_TRUE(ses.tables->fwtype_to_files.empty());
    }).join();

    // Another card's session keeps its own maps whatever this one selects.
    fw_session_s ses;
    // This session selects rev2 on the main thread. The worker's rev3 selection on its own session
    // must leave these maps untouched.
    fw_tables_select_by_package_rev(ses.tables, "rev2");
    std::thread([] {
        fw_session_s other;
        fw_tables_select_by_package_rev(other.tables, "rev3");
    }).join();
    expect_rev2(ses);
}

}  // namespace
