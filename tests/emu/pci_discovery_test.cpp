// Finding cards and their functions on the emulated PCI tree; the serial
// number comes from each function's vital product data.
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/pci_ids.h"
#include "tests/support/emu_ctl.h"

namespace {

// Every test starts from a reset emulator and requires exactly two cards, in the order
// emu::cards() reports them.
class PciDiscovery : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 2u);
    }
    std::vector<emu::card_info> cards;
};

TEST(CardUuid, SerialRoundTrip) {
    // 36 UUID characters plus the terminator; the serial buffer likewise holds 14 characters plus
    // the terminator.
    char uuid[37];
    nic_ipc_card_uuid_from_serial("ABCDEFGHIJKLMN", uuid);
    EXPECT_STREQ(uuid, "42424142-4344-4546-4748-494a4b4c4d4e");
    char serial[15];
    ASSERT_EQ(nic_ipc_card_serial_from_uuid(uuid, serial), 0);
    EXPECT_STREQ(serial, "ABCDEFGHIJKLMN");

    // upper-case digits read the same; a zero byte adds nothing
    ASSERT_EQ(nic_ipc_card_serial_from_uuid("42424142-4344-4546-4748-494A4B4C4D00", serial), 0);
    EXPECT_STREQ(serial, "ABCDEFGHIJKLM");
    // The UUID's first two bytes are a fixed prefix, and the fourteen hex pairs after them carry
    // the serial. Changing the first byte makes the UUID unreadable as a serial.
    EXPECT_EQ(nic_ipc_card_serial_from_uuid("41424142-4344-4546-4748-494a4b4c4d4e", serial), -1);
    // A pair that is not hex is refused.
    EXPECT_EQ(nic_ipc_card_serial_from_uuid("4242zz42-4344-4546-4748-494a4b4c4d4e", serial), -1);
}

TEST_F(PciDiscovery, SerialNumberAndUuidComeFromTheVpd) {
    // The serial is written into card 1's vital product data, which both the serial and the UUID
    // below are derived from.
    emu::ctl("set 1 serial ABCDEFGHIJKLMN");
    nic_ipc_card_info_s info;
    memset(&info, 0, sizeof(info));
    ASSERT_EQ(nic_ipc_get_card_info(cards[1].bdf.c_str(), &info), 0);
    EXPECT_STREQ(info.serial, "ABCDEFGHIJKLMN");
    EXPECT_STREQ(info.uuid, "42424142-4344-4546-4748-494a4b4c4d4e");
    EXPECT_EQ(info.dev.avail, 31u);
    EXPECT_EQ(info.dev.rsc_bdf, cards[1].rsc);
    EXPECT_EQ(info.dev.grell_bdf, cards[1].grell);
    EXPECT_EQ(info.dev.core_bdf, cards[1].core);
    EXPECT_EQ(info.dev.eth_bdf, cards[1].eth);
    EXPECT_EQ(info.dev.aux_bdf, cards[1].aux);
    EXPECT_STREQ(info.dev.grell_path, "/dev/grellipcdev1");
    EXPECT_STREQ(info.dev.fwctl_path, "/dev/fwctl/fwctl1");

    // The UUID from get_card_info maps back to the card's own BDF and to its rsc function's BDF.
    char bdf[NIC_IPC_BDF_SLOT];
    ASSERT_EQ(nic_ipc_card_bdf_from_uuid(info.uuid, bdf), 0);
    EXPECT_EQ(bdf, cards[1].bdf);
    ASSERT_EQ(nic_ipc_card_rsc_bdf_from_uuid(info.uuid, bdf), 0);
    EXPECT_EQ(bdf, cards[1].rsc);
    // Changing the last hex digit gives a UUID no card has, so the lookup fails with -1.
    EXPECT_EQ(nic_ipc_card_bdf_from_uuid("42424142-4344-4546-4748-494a4b4c4d4f", bdf), -1);
    EXPECT_EQ(nic_ipc_card_bdf_from_uuid("not-a-uuid", bdf), -1);
}

TEST_F(PciDiscovery, SerialReadRefusesAnythingButABdf) {
    char serial[15];
    EXPECT_EQ(nic_ipc_card_serial_get(cards[0].grell.c_str(), serial), 0);
    EXPECT_EQ(serial, cards[0].serial);
    std::string hyphen = cards[0].grell;
    // For a BDF such as "0000:0a:00.1", index 10 is the '.' before the function digit, so this
    // gives "0000:0a:00-1".
    hyphen[10] = '-';
    for (const std::string& bad : {hyphen, std::string("0000:0a:00.1; touch /tmp/pwned"), std::string("")}) {
        EXPECT_EQ(nic_ipc_card_serial_get(bad.c_str(), serial), -1) << bad;
    }
    // The text after the semicolon must never run; the file it would create is checked here.
    EXPECT_FALSE(std::ifstream("/tmp/pwned").good());
}

TEST_F(PciDiscovery, UnboundGrellDriverClearsItsBitButKeepsTheBdf) {
    // With card 0's grell driver unbound, its availability bit is cleared, but its BDF is still
    // reported.
    emu::ctl("bind 0 grell off");
    nic_ipc_card_device_info_s dev;
    memset(&dev, 0, sizeof(dev));
    EXPECT_EQ(nic_ipc_get_card_device_info(cards[0].bdf.c_str(), &dev), 0);
    EXPECT_EQ(dev.avail, 31u & ~NIC_IPC_DEV_GRELL);
    EXPECT_EQ(dev.grell_bdf, cards[0].grell);

    // the serial number then comes from the core function
    nic_ipc_card_info_s info;
    memset(&info, 0, sizeof(info));
    ASSERT_EQ(nic_ipc_get_card_info(cards[0].bdf.c_str(), &info), 0);
    EXPECT_EQ(info.serial, cards[0].serial);
}

TEST_F(PciDiscovery, ListingsAndBridgeProbe) {
    // The bridge probe reports the first entry of BRIDGE_DEVICE_IDS.
    EXPECT_EQ(nic_ipc_asic_pcie_device_id(), sdk::pci::BRIDGE_DEVICE_IDS[0]);
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    // Each card is listed by its bridge BDF, up to the given maximum. A maximum of 1 caps the rsc
    // listing at one, and an unknown device ID lists none.
    ASSERT_EQ(nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, sdk::pci::BRIDGE_DEVICE_IDS[0], slots, 16), 2);
    EXPECT_EQ(slots[0], cards[0].bdf);
    EXPECT_EQ(slots[1], cards[1].bdf);
    EXPECT_EQ(nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, sdk::pci::RSC_DEVICE_ID, slots, 1), 1);
    EXPECT_EQ(nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, 0x7777, slots, 16), 0);

    // Two functions of one device on one bus list once.
    emu::ctl("pcifn add 0000:f0:00.0 0x1fd1 0x0abc");
    emu::ctl("pcifn add 0000:f0:00.1 0x1fd1 0x0abc");
    emu::ctl("pcifn add 0000:f1:00.0 0x1fd1 0x0abc");
    ASSERT_EQ(nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, 0x0abc, slots, 16), 2);
    EXPECT_STREQ(slots[0], "0000:f0:00.0");
    EXPECT_STREQ(slots[1], "0000:f1:00.0");
}

TEST_F(PciDiscovery, BusRangeAndFunctionLookup) {
    uint32_t first = 0, last = 0;
    ASSERT_EQ(derive_pcie_bus_scan_range(cards[1].bdf.c_str(), &first, &last), 0);
    // Worked example: a card at bus "3a" (58) scans buses 59 to 65, one past its own bus up to
    // seven past.
    unsigned bus = std::stoul(cards[1].bdf.substr(5, 2), nullptr, 16);
    EXPECT_EQ(first, bus + 1);
    EXPECT_EQ(last, bus + 7);
    // An rsc function is not a card bridge, so it has no range.
    EXPECT_EQ(derive_pcie_bus_scan_range(cards[1].rsc.c_str(), &first, &last), -1);

    char out[NIC_IPC_BDF_SLOT];
    ASSERT_EQ(nic_ipc_kvd_core_bdf_from_card_bdf(cards[1].bdf.c_str(), out), 0);
    EXPECT_EQ(out, cards[1].core);
    // No function below the card has device ID 0x7777.
    EXPECT_EQ(device_bdf_from_hyvo_bdf(cards[1].bdf.c_str(), 0x7777, out), -1);

    // A controller with no bridge below it has no range and no functions.
    emu::ctl("pcifn add 0000:f4:00.0 0x1fd1 0x0a00 bridge");
    EXPECT_EQ(derive_pcie_bus_scan_range("0000:f4:00.0", &first, &last), -1);
    EXPECT_EQ(device_bdf_from_hyvo_bdf("0000:f4:00.0", sdk::pci::RSC_DEVICE_ID, out), -1);
}

TEST_F(PciDiscovery, CardOfAnyFunction) {
    char bdf[NIC_IPC_BDF_SLOT];
    // Every function of card 1, and the card BDF itself, resolves to the card BDF.
    for (const std::string& fn : {cards[1].rsc, cards[1].grell, cards[1].core, cards[1].eth, cards[1].aux,
                                  cards[1].bdf}) {
        ASSERT_EQ(nic_ipc_card_bdf_from_dev_bdf(fn.c_str(), bdf), 0) << fn;
        EXPECT_EQ(bdf, cards[1].bdf) << fn;
    }
    // -4 means a function that is absent or not the vendor's; -5 means one of the vendor's
    // functions that sits under no card.
    EXPECT_EQ(nic_ipc_card_bdf_from_dev_bdf(cards[0].host.c_str(), bdf), -4) << "not the maker's";
    EXPECT_EQ(nic_ipc_card_bdf_from_dev_bdf("0000:ee:00.0", bdf), -4) << "no such function";
    emu::ctl("pcifn add 0000:f0:00.0 0x1fd1 0x0abc");
    EXPECT_EQ(nic_ipc_card_bdf_from_dev_bdf("0000:f0:00.0", bdf), -5) << "below no card";

    char fns[NIC_IPC_MAX_CARD_FUNCS][NIC_IPC_BDF_SLOT];
    uint32_t count = 0;
    // Without a limit all 7 entries are returned; a limit of 3 stops the count at 3.
    ASSERT_EQ(nic_ipc_card_device_list_get(cards[0].bdf.c_str(), fns, &count), 0);
    EXPECT_EQ(count, 7u) << "two downstream ports and five functions";
    ASSERT_EQ(nic_ipc_card_device_list_get(cards[0].bdf.c_str(), fns, &count, 3), 0);
    EXPECT_EQ(count, 3u);
}

TEST_F(PciDiscovery, BarMapValidity) {
    EXPECT_TRUE(nic_ipc_is_device_bar_map_valid(cards[0].rsc.c_str()));
    EXPECT_FALSE(nic_ipc_is_device_bar_map_valid("0000:ee:00.0"));
    // The emulated sysfs resource file for card 0's rsc function is rewritten for each case below.
    const std::string res = "/sys/bus/pci/devices/" + cards[0].rsc + "/resource";
    struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"0x0000000000001000 0x000000000000101f 0x0000000000040101\n"
         "0x0000000000000000 0x0000000000000000 0x0000000000000000\n",
         false},
        {"0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
         "0x00003c0000000000 0x00003c000000ffff 0x000000000014220c\n",
         true},
        {"0x00003c0000000000 0x00003c000000ffff 0x000000000014220c\n"
         "0x0000000000000000 0x0000000000000000 0x0000000000040200\n",
         false},
        {"garbage\n", false},
    };
    for (const auto& c : cases) {
        // trunc replaces the whole file, so no row from an earlier case survives into the next.
        std::ofstream(res, std::ios::trunc) << c.text;
        EXPECT_EQ(nic_ipc_is_device_bar_map_valid(cards[0].rsc.c_str()), c.valid) << c.text;
    }
}

}  // namespace

namespace {

// Inside a scan scope, lookups return the same results as without one, and the bus is read as it
// was when the scope began.
TEST_F(PciDiscovery, OneScanServesASelection) {
    char outside[NIC_IPC_BDF_SLOT], inside[NIC_IPC_BDF_SLOT];
    nic_ipc_card_info_s plain, scoped;
    memset(&plain, 0, sizeof(plain));
    memset(&scoped, 0, sizeof(scoped));
    ASSERT_EQ(nic_ipc_get_card_info(cards[1].bdf.c_str(), &plain), 0);
    ASSERT_EQ(device_bdf_from_hyvo_bdf(cards[1].bdf.c_str(), sdk::pci::ETH_DEVICE_ID, outside), 0);
    {
        nic_ipc_scan_scope scan;
        ASSERT_EQ(nic_ipc_get_card_info(cards[1].bdf.c_str(), &scoped), 0);
        ASSERT_EQ(device_bdf_from_hyvo_bdf(cards[1].bdf.c_str(), sdk::pci::ETH_DEVICE_ID, inside), 0);
        EXPECT_EQ(memcmp(&plain, &scoped, sizeof(plain)), 0);
        EXPECT_STREQ(inside, outside);
        char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
        EXPECT_EQ(nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS), 2);

        // The scope keeps the bus as it was when it began.
        emu::ctl("pcifn add 0000:f0:00.0 0x1fd1 0x0abc");
        // The function added inside the scope stays invisible until the scope ends; afterwards a
        // new scan finds it.
        EXPECT_EQ(nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, 0x0abc, slots, 16), 0);
    }
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT];
    EXPECT_EQ(nic_ipc_card_pcie_devices(sdk::pci::VENDOR_ID, 0x0abc, slots, 16), 1);
}

}  // namespace
