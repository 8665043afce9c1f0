// show card device and the host RDMA device inventory: a card's LIFs joined
// with the host interfaces, RoCE devices, PCIe functions and addresses that
// the emulator makes for them in the sandbox; names from the card that are no
// interface names; a card whose LIF walk fails or that never answers.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "commands/rdma/rdma_host.h"
#include "tests/card/card_test_util.h"

namespace {

namespace fs = std::filesystem;
using boost::property_tree::ptree;
using cardtest::CardCmd;
using cardtest::dashes;

std::string line(const std::vector<std::string>& c) {
    char buf[512];
    snprintf(buf, sizeof(buf), "%-15s%-18s%-12s%-15s%-40s\n", c[0].c_str(), c[1].c_str(), c[2].c_str(),
             c[3].c_str(), c[4].c_str());
    return buf;
}

std::string table_head() {
    return dashes(100) + line({"Device", "Ethernet", "Ethernet", "RoCE", "IP Address"}) +
           line({"PCIe BDF", "Controller BDF", "Interface", "Interafce", ""}) + dashes(100);
}

ptree json(const std::string& text) {
    std::istringstream in(text);
    ptree doc;
    boost::property_tree::read_json(in, doc);
    return doc;
}

std::string kv_line(const char* fmt, const std::string& label, const std::string& value) {
    char buf[512];
    snprintf(buf, sizeof(buf), fmt, label.c_str(), value.c_str());
    return buf;
}
std::string card_kv(const std::string& label, const std::string& value) { return kv_line("%-30s : %s\n", label, value); }
std::string lif_kv(const std::string& label, const std::string& value) { return kv_line("  %-28s : %s\n", label, value); }

// The host interfaces, addresses and RoCE devices are the emulator's: the
// "lif" key's host fields make them as the card's Ethernet driver would, and
// the next test's reset takes them away.
class CardDevice : public CardCmd {
  protected:
    void TearDown() override {
        std::error_code ec;
        for (const std::string& dir : extra) fs::remove_all(dir, ec);
    }

    // The Ethernet function's directory of a card, as the kernel shows it.
    std::string eth_dir(int card) const { return fs::canonical("/sys/bus/pci/devices/" + cards[card].eth).string(); }

    std::vector<std::string> extra;
};

TEST_F(CardDevice, TableJoinsLifsWithHostInterfaces) {
    set(0, "lif", "1 name=enpA0 addr=10.1.1.1/24,2001:db8::1/64,fe80::1/64 roce=roceA0");
    set(0, "lif", "2 name=nohost0");
    auto r = tarvok({"show", "card", "device"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string a = cards[0].bdf, b = cards[1].bdf;
    const unsigned bus_b = std::stoul(cards[1].eth.substr(5, 2), nullptr, 16);
    auto host_name = [](unsigned bus, int port) { return "enp" + std::to_string(bus) + "s0np" + std::to_string(port); };
    EXPECT_EQ(r.out, table_head() + line({a, cards[0].eth, "enpA0", "roceA0", "10.1.1.1/2001:db8::1"}) +
                         line({a, "-", "nohost0", "-", "-"}) + line({a, "-", "oob_mnic0", "-", "-"}) +
                         line({b, "-", host_name(bus_b, 0), "-", "-"}) + line({b, "-", host_name(bus_b, 1), "-", "-"}) +
                         line({b, "-", "oob_mnic0", "-", "-"}));
}

// Cards without LIFs answer the walk's first request with "not found": both
// fail, and the table still has its head, once, after the errors.
TEST_F(CardDevice, TableHeadOnceWithoutRecords) {
    for (int card : {0, 1}) {
        for (const char* id : {"1", "2", "3"}) set(card, "lif", std::string(id) + " remove");
    }
    auto r = tarvok({"show", "card", "device"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(0) + "ERROR - Failed to get lif information, status : 4\n" + prefix(1) +
                         "ERROR - Failed to get lif information, status : 4\n");
    EXPECT_EQ(r.out, "\n\n" + table_head());
}

// What the host gives an interface, as the JSON record and the detail
// block show it.
TEST_F(CardDevice, HostFieldsOfOneInterface) {
    struct host_case {
        const char* what;
        const char* host;  // the LIF's host fields
        const char* ip_address;
        const char* roce_interface;
    };
    const std::vector<host_case> cases = {
        {"both families, link-local left out", "addr=10.1.1.1/24,10.1.1.9/24,2001:db8::1/64,fe80::1/64 roce=roceA0",
         "10.1.1.1 10.1.1.9/2001:db8::1", "roceA0"},
        {"IPv6 only, no leading slash", "addr=2001:db8::2/64 roce=roceA0", "2001:db8::2", "roceA0"},
        {"IPv4 only", "addr=10.1.1.1/24 roce=", "10.1.1.1", ""},
        {"two RoCE devices, no address", "addr= roce=roceA1,roceA0", "", "roceA0 roceA1"},
        {"the interface alone", "addr= roce=", "", ""},
    };
    for (const host_case& c : cases) {
        SCOPED_TRACE(c.what);
        set(0, "lif", std::string("1 name=enpA0 ") + c.host);
        auto r = tarvok({"show", "card", "device", "-j", "-b", cards[0].bdf});
        EXPECT_EQ(r.status, 0) << r.err;
        ptree doc = json(r.out);
        const ptree& card = doc.get_child("nic").front().second;
        EXPECT_EQ(card.get<std::string>("id"), uuid(0));
        const ptree& lif = card.get_child("lif").front().second;
        std::vector<std::string> keys;
        for (const auto& kv : lif) keys.push_back(kv.first);
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "ethernet_interface", "roce_interface",
                                                  "ethernet_controller_bdf", "ip_address"}));
        EXPECT_EQ(lif.get<std::string>("ethernet_interface"), "enpA0");
        EXPECT_EQ(lif.get<std::string>("ethernet_controller_bdf"), cards[0].eth);
        EXPECT_EQ(lif.get<std::string>("roce_interface"), c.roce_interface);
        EXPECT_EQ(lif.get<std::string>("ip_address"), c.ip_address);

        auto d = tarvok({"show", "card", "device", "-d", "-b", cards[0].bdf});
        EXPECT_EQ(d.status, 0) << d.err;
        std::string block = lif_kv("Lif", lif.get<std::string>("id")) + lif_kv("Ethernet controller BDF", cards[0].eth) +
                            lif_kv("Ethernet interface", "enpA0");
        if (*c.roce_interface) block += lif_kv("RoCE interface", c.roce_interface);
        if (*c.ip_address) block += lif_kv("IP address", c.ip_address);
        EXPECT_EQ(d.out.find(card_kv("Card", uuid(0)) + card_kv("PCIe BDF", cards[0].bdf) + block + "\n"), 0u)
            << d.out;
        EXPECT_EQ(d.out.substr(d.out.size() - 77), dashes(75) + "\n");
    }
}

// The interface name is the card's: nothing of it reaches a shell, and a name
// that is no interface name is not looked up as a path.
TEST_F(CardDevice, CardNamesAreNotRun) {
    char tmpl[] = "/tmp/card_device_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    extra.push_back(dir);
    // /sys/class/net/../device would otherwise be a PCIe function.
    fs::create_symlink(eth_dir(0), "/sys/class/device");
    extra.push_back("/sys/class/device");
    set(0, "lif", "1 name=x;touch${IFS}pwned");
    set(0, "lif", "2 name=$(touch${IFS}pwned2)");
    set(0, "lif", "3 name=..");
    const std::string cwd = fs::current_path();
    fs::current_path(dir);
    auto r = tarvok({"show", "card", "device", "-j", "-b", cards[0].bdf});
    fs::current_path(cwd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_FALSE(fs::exists("/pwned"));
    EXPECT_FALSE(fs::exists("/pwned2"));
    ptree doc = json(r.out);
    std::vector<std::string> names;
    for (const auto& kv : doc.get_child("nic").front().second.get_child("lif")) {
        names.push_back(kv.second.get<std::string>("ethernet_interface"));
        EXPECT_EQ(kv.second.get<std::string>("roce_interface"), "");
        EXPECT_EQ(kv.second.get<std::string>("ethernet_controller_bdf"), "");
        EXPECT_EQ(kv.second.get<std::string>("ip_address"), "");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"x;touch${IFS}pwned", "$(touch${IFS}pwned2)", ".."}));
}

TEST(CardDeviceIfname, KernelRule) {
    struct c {
        const char* name;
        bool ok;
    };
    for (const c& k : std::vector<c>{{"enpA0", true},
                                     {"a", true},
                                     {"abcdefghijklmno", true},
                                     {"abcdefghijklmnop", false},
                                     {"", false},
                                     {".", false},
                                     {"..", false},
                                     {"...", true},
                                     {"a/b", false},
                                     {"a:b", false},
                                     {"a b", false},
                                     {"a\tb", false},
                                     {"a\nb", false}}) {
        EXPECT_EQ(rdma_host_ifname_ok(k.name), k.ok) << k.name;
    }
}

// A card whose walk fails: its error between the blank lines, the LIFs it
// gave before failing still listed, and the command fails.
TEST_F(CardDevice, WalkFailureListsWhatCameBefore) {
    set(1, "lif_chain", "1,2,1");
    auto r = tarvok({"show", "card", "device", "-j"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, prefix(1) + "ERROR - Failed to get lif information, LIF 1 comes twice in the card's LIF chain\n");
    ASSERT_EQ(r.out.substr(0, 2), "\n\n");
    ptree doc = json(r.out.substr(2));
    std::vector<size_t> counts;
    for (const auto& kv : doc.get_child("nic")) counts.push_back(kv.second.get_child("lif").size());
    EXPECT_EQ(counts, (std::vector<size_t>{3, 2}));

    // The inventory stops at the failed card; the cards before it are kept.
    std::vector<rdma_host_device_s> devices;
    std::string error;
    EXPECT_EQ(rdma_device_list_get(&devices, &error), -1);
    EXPECT_EQ(error, prefix(1) + "ERROR - Failed to get lif information, LIF 1 comes twice in the card's LIF chain\n");
    ASSERT_EQ(devices.size(), 3u);
    for (const auto& d : devices) EXPECT_EQ(d.card.bdf, cards[0].bdf);
    EXPECT_EQ(devices[2].eth_device, "oob_mnic0");
    EXPECT_EQ(devices[2].lif_hw_id, 3u);
}

TEST_F(CardDevice, InventoryOfAllCards) {
    set(0, "lif", "2 status=11");
    std::vector<rdma_host_device_s> devices;
    std::string error = "untouched";
    EXPECT_EQ(rdma_device_list_get(&devices, &error), 0);
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(devices.size(), 6u);
    std::vector<uint32_t> ids;
    for (const auto& d : devices) ids.push_back(d.lif_hw_id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(devices[0].card.bdf, cards[0].bdf);
    EXPECT_EQ(devices[3].card.bdf, cards[1].bdf);
    EXPECT_EQ(devices[0].lif_uuid.size(), 36u);
    EXPECT_EQ(devices[0].lif_rec.hw_id, 1);
}

// A card that stops answering its LIF requests is still shown: its identity
// in the detail form and its "id" in JSON.
TEST_F(CardDevice, LateCardStillListed) {
    emu::ctl("fault add 1 18 * noreply");
    auto r = tarvok({"show", "card", "device", "-j"}, {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(prefix(1) + "ERROR - "), std::string::npos) << r.err;
    const size_t start = r.out.find('{');
    ASSERT_NE(start, std::string::npos) << r.out;
    ptree doc = json(r.out.substr(start));
    std::vector<std::string> ids, lifs;
    for (const auto& kv : doc.get_child("nic")) {
        ids.push_back(kv.second.get<std::string>("id"));
        lifs.push_back(kv.second.get<std::string>("lif"));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{uuid(0), uuid(1)}));
    EXPECT_EQ(lifs[1], "");

    auto d = tarvok({"show", "card", "device", "-d"}, {"TARVOK_CMD_TIMEOUT=1"});
    EXPECT_EQ(d.status, 255);
    const std::string late = card_kv("Card", uuid(1)) + card_kv("PCIe BDF", cards[1].bdf) + dashes(75) + "\n";
    ASSERT_GE(d.out.size(), late.size());
    EXPECT_EQ(d.out.substr(d.out.size() - late.size()), late) << d.out;
}

}  // namespace
