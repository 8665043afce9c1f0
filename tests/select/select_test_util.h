// Helpers of the selection tests: private configuration and operational
// directories, a recording tarvok stand-in, and the selection probe.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/api/api_test_util.h"
#include "tests/support/run.h"

namespace seltest {

inline const std::string k_conf = "/tmp/select_conf/";
inline const std::string k_oper = "/tmp/select_oper/";
inline const std::string k_bin = "/tmp/select_bin/";
inline const std::string k_record = "/tmp/select_replay.rec";

inline bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline void file_write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string file_read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> file_lines(const std::string& path) { return text_lines(file_read(path)); }

// A tarvok that records "RECURSIVE=<RECURSIVE_NIC_DEFAULT_CONFIG> ARGS=<args>"
// per run; "tarvok fail ..." prints a line and exits 3, "tarvok nested ..."
// runs the selection probe on its -c card, as a nested tarvok would. A sudo
// that runs its words through env, so that an assignment after it works.
inline void standins_install() {
    file_write(k_bin + "tarvok",
               "#!/bin/sh\n"
               "printf 'RECURSIVE=%s ARGS=%s\\n' \"$RECURSIVE_NIC_DEFAULT_CONFIG\" \"$*\" >> " + k_record + "\n"
               "case \"$1\" in\n"
               "fail) echo \"standin failing\"; exit 3 ;;\n"
               "nested) while [ $# -gt 0 ]; do [ \"$1\" = -c ] && uuid=$2; shift; done\n"
               "        exec " + testsupport::built("select_probe") + " -c \"$uuid\" ;;\n"
               "esac\n");
    file_write(k_bin + "sudo", "#!/bin/sh\nexec env \"$@\"\n");
    ASSERT_EQ(chmod((k_bin + "tarvok").c_str(), 0755), 0);
    ASSERT_EQ(chmod((k_bin + "sudo").c_str(), 0755), 0);
}

// Empty directories, the stand-ins first on PATH, no record.
inline void dirs_reset() {
    ASSERT_EQ(system(("rm -rf " + k_conf + " " + k_oper + " " + k_bin + " " + k_record + " && mkdir -p " + k_conf +
                      " " + k_oper + " " + k_bin)
                         .c_str()),
              0);
    standins_install();
}

inline std::string path_with_standins() {
    const char* path = getenv("PATH");
    return k_bin.substr(0, k_bin.size() - 1) + ":" + (path ? path : "/usr/bin:/bin");
}

// The environment a selection runs in: the private directories and none of
// the switches unless a test sets them.
inline std::vector<std::string> probe_env(std::vector<std::string> extra = {}) {
    std::vector<std::string> env{"VELNOR_CONF_DIR=" + k_conf,      "VELNOR_OPER_DIR=" + k_oper,
                                 "PATH=" + path_with_standins(),    "-VELNOR_OPERATIONAL_SET",
                                 "-VELNOR_VERSION_CHECK",           "-TARVOK_CARD_STATE_DEBUG",
                                 "-RECURSIVE_NIC_DEFAULT_CONFIG",   "-IGNORE_IPC_ERR",
                                 "-TARVOK_CMD_TIMEOUT"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

inline testsupport::run_result probe(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv{testsupport::built("select_probe")};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, probe_env(env));
}

using apitest::card_uuid;

}  // namespace seltest
