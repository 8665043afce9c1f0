// The host's side of the emulated cards' LIFs: the interface, addresses and
// RoCE devices the "lif" key gives a LIF, in the sandbox's network namespace
// and in the tree as the Ethernet driver makes them; what the driver's unbind
// and rebind, a rename, a removal and a reset do to them; and names and
// values the key refuses without making anything.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

// The interfaces of the namespace, as ip lists them.
std::set<std::string> links() {
    std::set<std::string> names;
    std::istringstream lines(testsupport::run({"ip", "-o", "link", "show"}).out);
    for (std::string line; std::getline(lines, line);) {
        // "N: NAME: <FLAGS> ..." (a name may carry "@peer").
        const size_t a = line.find(": "), b = line.find(": ", a + 2);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string name = line.substr(a + 2, b - a - 2);
        names.insert(name.substr(0, name.find('@')));
    }
    return names;
}

// The addresses given to the interface, as "ADDR/PREFIX", both families; not
// the link-local address the kernel adds of itself (the emulator adds IPv6
// addresses without duplicate address detection, the kernel's own has it).
std::set<std::string> addrs(const std::string& name) {
    std::set<std::string> out;
    std::istringstream lines(testsupport::run({"ip", "-o", "addr", "show", "dev", name}).out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" inet6 ") != std::string::npos && line.find(" nodad ") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string f[4];
        for (std::string& x : f) fields >> x;
        out.insert(f[3]);
    }
    return out;
}

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

std::string resolved(const std::string& path) {
    std::error_code ec;
    return fs::canonical(path, ec).string();
}

class HostNetdev : public ::testing::Test {
  protected:
    void SetUp() override {
        emu::reset();
        cards = emu::cards();
        ASSERT_EQ(cards.size(), 2u);
    }

    void set(int card, const std::string& value) { emu::ctl({"set", std::to_string(card), "lif", value}); }
    bool try_set(int card, const std::string& value, std::string* answer) {
        return emu::ctl_try({"set", std::to_string(card), "lif", value}, answer);
    }
    std::string eth_dir(int card) const { return resolved("/sys/bus/pci/devices/" + cards[card].eth); }
    std::string rdma_dir(int card, int k) const {
        std::istringstream list(cards[card].rdma);
        std::string name;
        for (int i = 0; i <= k; i++) std::getline(list, name, ',');
        return resolved("/sys/bus/auxiliary/devices/" + name);
    }
    // The whole host side of the card's interface NAME is there, or none of it.
    void expect_present(int card, const std::string& name, const std::vector<std::string>& roce, bool present) {
        SCOPED_TRACE(name + (present ? " present" : " absent"));
        EXPECT_EQ(links().count(name), present ? 1u : 0u);
        EXPECT_EQ(fs::exists("/sys/class/net/" + name), present);
        EXPECT_EQ(fs::exists(eth_dir(card) + "/net/" + name), present);
        if (present) {
            EXPECT_EQ(resolved("/sys/class/net/" + name + "/device"), eth_dir(card));
        }
        for (const std::string& r : roce) {
            EXPECT_EQ(fs::exists("/sys/class/infiniband/" + r), present) << r;
            EXPECT_EQ(fs::exists(eth_dir(card) + "/infiniband/" + r), present) << r;
        }
    }

    std::vector<emu::card_info> cards;
};

TEST_F(HostNetdev, InterfaceAddressesAndRoceDevicesInTheTree) {
    set(0, "1 name=enpA0 addr=10.1.1.1/24,2001:db8::1/64,fe80::1/64 roce=roceA0,roceA1");
    set(0, "2 name=enpA1 host=1");
    expect_present(0, "enpA0", {"roceA0", "roceA1"}, true);
    expect_present(0, "enpA1", {}, true);
    EXPECT_EQ(addrs("enpA0"), (std::set<std::string>{"10.1.1.1/24", "2001:db8::1/64", "fe80::1/64"}));
    EXPECT_EQ(addrs("enpA1"), std::set<std::string>{});
    // As the kernel lays them out: the interface below its function, the
    // RoCE devices below the function too, each on an RDMA auxiliary device.
    EXPECT_EQ(resolved("/sys/class/net/enpA0"), eth_dir(0) + "/net/enpA0");
    EXPECT_EQ(entries(eth_dir(0) + "/infiniband"), (std::set<std::string>{"roceA0", "roceA1"}));
    EXPECT_EQ(resolved("/sys/class/infiniband/roceA1"), eth_dir(0) + "/infiniband/roceA1");
    EXPECT_EQ(resolved("/sys/class/infiniband/roceA0/device"), rdma_dir(0, 0));
    // LIF 2 is the second PCIe function's: its RoCE device is on the second
    // auxiliary device.
    set(0, "2 roce=roceB0");
    EXPECT_EQ(resolved("/sys/class/infiniband/roceB0/device"), rdma_dir(0, 1));
    EXPECT_EQ(entries("/sys/class/net"), (std::set<std::string>{"enpA0", "enpA1"}));
    EXPECT_EQ(entries("/sys/class/infiniband"), (std::set<std::string>{"roceA0", "roceA1", "roceB0"}));

    // A new list stands in place of the old one.
    set(0, "1 addr=2001:db8::2 roce=");
    EXPECT_EQ(addrs("enpA0"), std::set<std::string>{"2001:db8::2/128"});
    expect_present(0, "enpA0", {}, true);
    EXPECT_FALSE(fs::exists("/sys/class/infiniband/roceA0"));
    EXPECT_FALSE(fs::exists(eth_dir(0) + "/infiniband/roceA1"));
}

// The interface lives as long as the LIF has one and the Ethernet driver is
// bound; the key keeps it across an unbind, as the host's configuration.
TEST_F(HostNetdev, LifeOfAnInterface) {
    set(1, "1 name=enpB0 addr=10.2.2.2/24 roce=roceB0");
    expect_present(1, "enpB0", {"roceB0"}, true);

    std::ofstream("/sys/bus/pci/drivers/lumiq/unbind") << cards[1].eth;
    expect_present(1, "enpB0", {"roceB0"}, false);
    // Changed while unbound: made so at the next bind.
    set(1, "1 addr=10.2.2.3/24");
    expect_present(1, "enpB0", {"roceB0"}, false);
    std::ofstream("/sys/bus/pci/drivers/lumiq/bind") << cards[1].eth;
    expect_present(1, "enpB0", {"roceB0"}, true);
    EXPECT_EQ(addrs("enpB0"), std::set<std::string>{"10.2.2.3/24"});

    // The function taken away and found again by a rescan.
    std::ofstream("/sys/bus/pci/devices/" + cards[1].eth + "/remove") << "1";
    EXPECT_EQ(links().count("enpB0"), 0u);
    EXPECT_FALSE(fs::exists("/sys/class/net/enpB0"));
    std::ofstream("/sys/bus/pci/rescan") << "1";
    expect_present(1, "enpB0", {"roceB0"}, true);

    set(1, "1 name=enpB9");
    expect_present(1, "enpB0", {}, false);
    expect_present(1, "enpB9", {"roceB0"}, true);
    set(1, "1 host=0");
    expect_present(1, "enpB9", {"roceB0"}, false);
    EXPECT_FALSE(fs::exists(eth_dir(1) + "/infiniband"));

    set(1, "2 name=enpB1 addr=10.2.2.4");
    set(1, "2 remove");
    expect_present(1, "enpB1", {}, false);

    set(0, "1 name=enpA0 roce=roceA0");
    emu::reset();
    expect_present(0, "enpA0", {"roceA0"}, false);
    EXPECT_EQ(links(), std::set<std::string>{"lo"});
}

// Nothing of a refused value is made or kept: no interface, no entry, no
// file of a shell; what the LIF had stays.
TEST_F(HostNetdev, RefusedValuesMakeNothing) {
    set(0, "1 name=enpA0 addr=10.1.1.1/24 roce=roceA0");
    set(1, "3 name=oobB0");  // a name, no interface
    const std::string cwd = fs::current_path();
    struct refused {
        int card;
        const char* value;
    };
    const std::vector<refused> cases = {
        {0, "2 name=x;touch${IFS}pwned host=1"},
        {0, "2 name=$(touch${IFS}pwned2) addr=10.1.1.2"},
        {0, "2 name=.. host=1"},
        {0, "2 name=. host=1"},
        {0, "2 name=a/b host=1"},
        {0, "2 name=a:b host=1"},
        {0, "2 name=abcdefghijklmnop host=1"},
        {0, "1 name=a/pwned"},       // a rename of a LIF that has an interface
        {1, "1 name=enpA0 host=1"},  // another card's LIF has that interface
        {1, "1 name=enpB0 roce=roceA0"},
        {1, "1 name=enpB0 roce=roceB0,roceB0"},
        {1, "1 name=enpB0 roce=../x"},
        {1, "1 name=enpB0 roce=a,,b"},
        {1, "1 name=enpB0 addr=10.1.1.300"},
        {1, "1 name=enpB0 addr=-x"},
        {1, "1 name=enpB0 addr=10.1.1.1/33"},
        {1, "1 name=enpB0 addr=2001:db8::1/129"},
        {1, "1 name=enpB0 addr=10.1.1.1/"},
        {1, "1 name=enpB0 addr=10.1.1.1,"},
        {1, "1 name=enpB0 host=2"},
        {1, "1 name=lo host=1"},  // the namespace has it already: ip refuses
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.value);
        std::string answer;
        EXPECT_FALSE(try_set(c.card, c.value, &answer)) << answer;
        EXPECT_EQ(links(), (std::set<std::string>{"lo", "enpA0"}));
        EXPECT_EQ(entries("/sys/class/net"), std::set<std::string>{"enpA0"});
        EXPECT_EQ(entries("/sys/class/infiniband"), std::set<std::string>{"roceA0"});
        EXPECT_FALSE(fs::exists(eth_dir(1) + "/net"));
        EXPECT_FALSE(fs::exists(eth_dir(1) + "/infiniband"));
        for (const char* f : {"pwned", "pwned2"}) {
            EXPECT_FALSE(fs::exists(cwd + "/" + f)) << f;
            EXPECT_FALSE(fs::exists(std::string("/") + f)) << f;
        }
    }
    expect_present(0, "enpA0", {"roceA0"}, true);
    EXPECT_EQ(addrs("enpA0"), std::set<std::string>{"10.1.1.1/24"});
}

// A name the kernel takes is made as it is, whatever a shell would make of
// it: the interface, and no file.
TEST_F(HostNetdev, ShellWordsInAValidNameStayAName) {
    const std::string cwd = fs::current_path();
    set(0, "1 name=;touch${IFS}p3 addr=10.1.1.1");
    expect_present(0, ";touch${IFS}p3", {}, true);
    EXPECT_EQ(addrs(";touch${IFS}p3"), std::set<std::string>{"10.1.1.1/32"});
    EXPECT_FALSE(fs::exists(cwd + "/p3"));
    EXPECT_FALSE(fs::exists("/p3"));
}

}  // namespace
