// Running programs from tests: argument vector in, exit status and the two
// output streams out. Every run is checked for sanitizer reports.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace testsupport {

struct run_result {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// env: "NAME=value" sets a variable for the child, "-NAME" removes it.
// A run whose stderr carries a sanitizer report fails the current test.
run_result run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               const std::string& input = "");

// The process id of a running program of the sandbox whose argument words
// begin with these, or 0 when none is: the run of a test that signals it.
int running_pid(const std::vector<std::string>& argv_head);

// A program run in the background, for a test that signals it while it works.
struct background_run {
    std::future<run_result> done;
    int pid = 0;  // 0 when it had already ended once ready
};
// Starts argv and waits, looking every 20 ms for at most `wait`, until
// ready() holds (the card has been asked what the test waits for).
background_run run_until(const std::vector<std::string>& argv, const std::function<bool()>& ready,
                         std::chrono::milliseconds wait);

std::string build_dir();
std::string source_dir();
// Absolute path of a program built into the build directory.
std::string built(const std::string& name);
// A firmware package at path, written by mkfwpkg with these arguments; a
// failed run fails the current test. Returns path.
std::string fwpkg_make(const std::string& path, const std::vector<std::string>& args = {});

// mkfwpkg's arguments for the package the emulated cards (board 0x00010005)
// take whole, and the partition and package member of each image it writes,
// in the order they are written: soc-zephyr first.
inline const std::vector<std::string> k_fwpkg_whole = {"--whole"};
struct fwpkg_image_s {
    const char* partition;
    const char* member;
};
inline constexpr fwpkg_image_s k_fwpkg_whole_images[] = {
    {"10", "ostrel/zephyr_pcie.img"},   {"9", "ostrel/soc_uboot.img"},
    {"8", "ostrel/soc_uboot_spl.img"},  {"18", "ostrel/uboot_tpl_image.img"},
    {"11", "ostrel/device_config.dtb"}, {"13", "ostrel/firmware_config_default.bin"},
    {"17", "ostrel/bitfiles_0.bin"},    {"1", "ostrel/suc_kernel_fit.img"},
    {"0", "ostrel/suc_boot.img"},       {"12", "ostrel/oprom_0.bin"},
};
// The SHA-512 (hex) of a member of the package at pkg.
std::string fwpkg_member_sha512(const std::string& pkg, const std::string& member);

}  // namespace testsupport
