// What the package tests share: packages written by mkfwpkg, engine calls in
// a worker thread whose session points at a scratch work directory, the
// trace they leave.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "base/sys_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_package.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_util.h"
#include "tests/fwupdate/fw_test_util.h"
#include "tests/support/run.h"

namespace fwpkg_test {

inline const std::string k_root = "/tmp/fw_package_test";
inline const std::string k_work = k_root + "/work/";

inline void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

inline bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

struct outcome_s {
    sdk::sdk_ret_t rc = sdk::SDK_RET_INVALID;
    std::vector<std::string> trace;  // "<level> <text>"
};

class FwPackage : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(system(("rm -rf " + k_root + " && mkdir -p " + k_work + " " + k_root + "/conf/ostrel").c_str()), 0);
    }

    // A package written by mkfwpkg with these arguments.
    std::string package(const std::vector<std::string>& args, const std::string& name = "p.tar") {
        return testsupport::fwpkg_make(k_root + "/" + name, args);
    }

    // fn in a fresh worker thread with a session on the scratch directories.
    template <class Fn>
    outcome_s in_session(Fn fn, const std::string& conf_dir = k_root + "/conf/") {
        outcome_s out;
        fw_in_worker([&] {
            fw_trace_lines_s lines;
            session_open(conf_dir);
            ses.trace = {fw_collect_cb, TRACE_LEVEL_VERBOSE, &lines};
            out.rc = fn();
            out.trace = lines.lines;
        });
        return out;
    }

    fw_session_s ses;  // the session in_session opens

    void session_open(const std::string& conf_dir) {
        ses = fw_session_s{};
        ses.workdir = k_work;
        ses.conf_dir = conf_dir;
        ses.asic_name = "ostrel";
        fw_tables_select_by_package_rev(ses.tables, "rev2");
    }

    // The integrity check, then the verification, as an installation runs them.
    outcome_s check(const std::string& pkg) {
        return in_session([&] {
            sdk::sdk_ret_t rc = verify_package_manifests(ses, pkg, fw_work_asic_manifest(ses));
            return rc != sdk::SDK_RET_OK ? rc : verify_package(ses, pkg);
        });
    }
};

}  // namespace fwpkg_test
