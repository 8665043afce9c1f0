// The checks of a firmware package before an installation (integrity of its
// manifests, then every image against its digest) beside sha512sum of the
// same file: a 256 MiB package of 24 images written by mkfwpkg.
//
//   bench_fwpkg             writes the package, runs both interleaved, prints medians
//   bench_fwpkg --check PKG the checks once, in a worker thread as the engine runs them
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_package.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_tables.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_state.h"

namespace {

constexpr int k_runs = 5;
constexpr size_t k_images = 24;
constexpr size_t k_total = size_t{256} << 20;
constexpr double k_target = 3;
const std::string k_dir = "/tmp/bench_fwpkg";

int check(const std::string& pkg) {
    sdk::sdk_ret_t rc = sdk::SDK_RET_ERR;
    std::thread([&] {
        fw_session_s ses;
        ses.workdir = k_dir + "/work/";
        fw_tables_select_by_package_rev(ses.tables, "rev2");
        rc = verify_package_manifests(ses, pkg, fw_work_asic_manifest(ses));
        if (rc == sdk::SDK_RET_OK) rc = verify_package(ses, pkg);
    }).join();
    return rc == sdk::SDK_RET_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--check") return check(argv[2]);

    const char* build = getenv("TARVOK_BUILD_DIR");
    const std::string dir = build ? build : std::filesystem::path(argv[0]).parent_path().string();
    std::filesystem::remove_all(k_dir);
    std::filesystem::create_directories(k_dir + "/work");
    const std::string pkg = k_dir + "/package.tar";

    // The firmware objects' images and the four lists, 24 in all.
    const std::vector<std::string> kinds = {
        "fw:suc:kernel_fit", "fw:suc:boot", "fw:soc:kernel_fit", "fw:soc:uboot", "fw:soc:uboot_spl",
        "fw:gold:kernel_fit", "fw:gold:goldubootspl", "fw:partition_table:image", "fw:uboot_tpl:image",
        "list:bitfiles", "list:bitfiles", "list:bitfiles", "list:bitfiles", "list:fw_cfg", "list:fw_cfg",
        "list:fw_cfg", "list:fw_cfg", "list:device_config", "list:device_config", "list:device_config",
        "list:device_config", "list:oprom", "list:oprom", "list:oprom"};
    std::vector<std::string> make = {dir + "/mkfwpkg", pkg, "--algo", "sha512", "--size",
                                     std::to_string(k_total / k_images)};
    make.insert(make.end(), kinds.begin(), kinds.end());
    if (bench::run_once(make) < 0) {
        fprintf(stderr, "bench_fwpkg: mkfwpkg failed\n");
        return 1;
    }

    std::vector<bench::prog_s> progs = {
        {"sha512sum of the package", {"sha512sum", pkg}},
        {"integrity check + verify_package", {argv[0], "--check", pkg}, k_target},
    };
    if (!bench::run_interleaved(progs, k_runs, "bench_fwpkg")) return 1;
    printf("%d runs each, interleaved; package of %zu images, %zu MiB; medians; load %.1f\n", k_runs, kinds.size(),
           static_cast<size_t>(std::filesystem::file_size(pkg) >> 20), [] {
               double l[1] = {0};
               return getloadavg(l, 1) == 1 ? l[0] : -1.0;
           }());
    const bool ok = bench::report_ratios(progs);
    std::filesystem::remove_all(k_dir);
    return ok ? 0 : 2;
}
