// Running programs from tests: argument vector in, exit status and the two
// output streams out. Every run is checked for sanitizer reports.
#pragma once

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

std::string build_dir();
std::string source_dir();
// Absolute path of a program built into the build directory.
std::string built(const std::string& name);
// A firmware package at path, written by mkfwpkg with these arguments; a
// failed run fails the current test. Returns path.
std::string fwpkg_make(const std::string& path, const std::vector<std::string>& args = {});

}  // namespace testsupport
