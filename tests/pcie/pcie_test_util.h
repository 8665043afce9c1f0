// Helpers of the PCIe reset tests: the reset probe, the host port's
// registers as setpci reads them, the host's actions in the emulator's log,
// and the driver links of the tree.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/emu_ctl.h"
#include "tests/support/run.h"

namespace pcietest {

// What the probe printed: "name=value" lines, then "error=" and the
// operation's error text as it is.
struct probe_out_s {
    std::map<std::string, std::string> v;
    std::string error;
    int status() const { return v.count("status") ? std::stoi(v.at("status")) : -1; }
    int result() const { return v.count("result") ? std::stoi(v.at("result")) : -99; }
    std::string operator[](const std::string& key) const { return v.count(key) ? v.at(key) : ""; }
};

// env: as testsupport::run takes it ("PATH=..." puts stand-ins first).
inline probe_out_s probe(std::vector<std::string> words, const std::vector<std::string>& env = {}) {
    words.insert(words.begin(), testsupport::built("pcie_probe"));
    testsupport::run_result r = testsupport::run(words, env);
    EXPECT_EQ(r.status, 0) << r.err;
    probe_out_s out;
    size_t at = r.out.find("error=");
    std::istringstream in(r.out.substr(0, at));
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) out.v[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (at != std::string::npos) out.error = r.out.substr(at + 6);
    return out;
}

// A register of a function as setpci reads it ("ECAP_AER+8.l").
inline std::string reg_read(const std::string& bdf, const std::string& reg) {
    testsupport::run_result r = testsupport::run({"setpci", "-s", bdf, reg});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

inline void reg_write(const std::string& bdf, const std::string& assignment) {
    testsupport::run_result r = testsupport::run({"setpci", "-s", bdf, assignment});
    EXPECT_EQ(r.status, 0) << r.err;
}

// The card's log without the card prefix: its requests ("grell ep=19
// op=0x10008 ...") and the host's writes ("host remove ...").
inline std::vector<std::string> card_log(int card) {
    std::vector<std::string> lines;
    std::istringstream in(emu::ctl({"log", std::to_string(card)}));
    const std::string prefix = "card=" + std::to_string(card) + " ";
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(prefix.size()));
    return lines;
}

// The host's writes of the whole log, in order.
inline std::vector<std::string> host_actions() {
    std::vector<std::string> lines;
    std::istringstream in(emu::ctl(std::string("log")));
    for (std::string line; std::getline(in, line);) {
        if (line.find("host ") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

inline bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline bool present(const std::string& bdf) { return exists("/sys/bus/pci/devices/" + bdf); }

// Every driver link of the tree: "bus/driver/device".
inline std::set<std::string> driver_links() {
    std::set<std::string> links;
    for (const char* bus : {"pci", "auxiliary"}) {
        std::string drivers = std::string("/sys/bus/") + bus + "/drivers";
        DIR* d = opendir(drivers.c_str());
        if (!d) continue;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::string dir = drivers + "/" + e->d_name;
            DIR* dd = opendir(dir.c_str());
            if (!dd) continue;
            while (dirent* f = readdir(dd)) {
                std::string name = f->d_name;
                if (name != "." && name != ".." && name != "bind" && name != "unbind") {
                    links.insert(std::string(bus) + "/" + e->d_name + "/" + name);
                }
            }
            closedir(dd);
        }
        closedir(d);
    }
    return links;
}

// The RDMA auxiliary devices of a card ("lumiq.rdma.0,lumiq.rdma.1").
inline std::vector<std::string> rdma_devices(const emu::card_info& c) {
    return {c.rdma.substr(0, c.rdma.find(',')), c.rdma.substr(c.rdma.find(',') + 1)};
}

inline void file_write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

}  // namespace pcietest
