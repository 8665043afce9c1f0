// Fixture of the DCQCN command tests: the host driver's DCQCN trees, built
// as plain files under /sys/class/infiniband in the sandbox, for RoCE
// devices that the cards' RDMA inventory knows.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "commands/rdma/rdma_host.h"
#include "tests/card/card_test_util.h"

namespace dcqcntest {

namespace fs = std::filesystem;
using boost::property_tree::ptree;

inline ptree json(const std::string& text) {
    std::istringstream in(text);
    ptree doc;
    boost::property_tree::read_json(in, doc);
    return doc;
}

inline std::string kv(int width, const std::string& label, const std::string& value) {
    char buf[256];
    snprintf(buf, sizeof(buf), "%-*s : %s\n", width, label.c_str(), value.c_str());
    return buf;
}
inline std::string head(const std::string& lif, const std::string& roce) {
    return kv(42, "Lif id", lif) + kv(42, "ROCE device", roce);
}
inline std::string prof(const std::string& label, const std::string& value) { return "  " + kv(40, label, value); }

inline void put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// The whole content of a file; "<none>" when it cannot be read.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    if (!in) return "<none>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string dcqcn_dir(const std::string& dev) { return "/sys/class/infiniband/" + dev + "/dcqcn"; }

class DcqcnCmd : public cardtest::CardCmd {
  protected:
    void TearDown() override {
        for (const std::string& name : made) {
            testsupport::run({"ip", "link", "del", name});
            std::error_code ec;
            fs::remove_all("/sys/class/net/" + name, ec);
        }
        std::error_code ec;
        for (const std::string& dir : extra) fs::remove_all(dir, ec);
        fs::remove_all("/sys/class/infiniband", ec);
    }

    std::string eth_dir(int card) const { return fs::canonical("/sys/bus/pci/devices/" + cards[card].eth).string(); }

    // An RDMA LIF of the card with its host interface and one RoCE device, as
    // the host's driver shows them; the LIF's UUID.
    std::string roce(int card, const std::string& ifname, const std::string& dev) {
        set(card, "lif", "1 name=" + ifname + " rdma=1");
        made.push_back(ifname);
        EXPECT_EQ(testsupport::run({"ip", "link", "add", ifname, "type", "bridge"}).status, 0);
        fs::create_directories("/sys/class/net/" + ifname);
        fs::create_symlink(eth_dir(card), "/sys/class/net/" + ifname + "/device");
        roce_more(card, dev);
        std::vector<rdma_host_device_s> devices;
        std::string error;
        EXPECT_EQ(rdma_device_list_get(&devices, &error), 0) << error;
        for (const auto& d : devices) {
            if (d.roce_device == dev) return d.lif_uuid;
        }
        ADD_FAILURE() << dev << " is in no card's inventory";
        return "";
    }
    // One more RoCE device on the card's RDMA LIF of roce().
    void roce_more(int card, const std::string& dev) {
        fs::create_directories(eth_dir(card) + "/infiniband/" + dev);
        extra.push_back(eth_dir(card) + "/infiniband");
        fs::create_directories(dcqcn_dir(dev));
    }

    // A profile directory of the host driver with the given parameter files.
    static void host_profile(const std::string& dev, const std::string& id,
                             const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string dir = dcqcn_dir(dev) + "/profiles/" + id;
        fs::create_directories(dir + "/roce_rp");
        fs::create_directories(dir + "/roce_np");
        for (const auto& [name, value] : files) {
            put(dir + (name == "cnp_dscp" || name == "icnp_802p_prio" ? "/roce_np/" : "/roce_rp/") + name, value);
        }
    }

    std::vector<std::string> made, extra;
};

}  // namespace dcqcntest
