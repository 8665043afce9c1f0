// Small helpers the engine shares: directories, running programs, files,
// the SIGINT handler of the flashing operations, a stack printer.
//
// No shell line ever carries outside text (package paths, member names,
// directories, card texts): programs run from argument vectors, and a
// two-program pipeline is joined here, not by a shell.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sdk/include/sdk/sdk_ret.h"

struct fw_session_s;

// Creates a directory and its parents. 0, or the system error number after
// "Failed to create directory <path>, err - <system text>" on standard error.
int32_t fw_mkdir_p(const std::string& path);

// Runs argv[0] (searched on PATH) with its arguments as they are and captures
// its standard output, less one trailing newline. 0 when it exited 0, else
// 255 (also when it could not be started).
//
//   fw_shell_exec_capture({"jq", "-r", ".package_version", manifest}, out);
int32_t fw_shell_exec_capture(const std::vector<std::string>& argv, std::string& out);

// The same for a pipeline, each stage's output feeding the next; 0 only when
// every stage exited 0.
//
//   fw_pipeline_exec_capture({{"tar", "-xOf", pkg, member}, {"sha512sum"}}, out);
int32_t fw_pipeline_exec_capture(const std::vector<std::vector<std::string>>& stages, std::string& out);

// Whether the file can be opened for reading.
bool fw_file_exists(const std::string& path);

// The SHA-512 digest of a file as 128 lower-case hexadecimal digits; false
// (out untouched) when the file cannot be read.
bool calculate_sha512_hash(const std::string& path, std::string& out);

// Installed for SIGINT by the flashing operations, which must not be cut short
// half-way through a partition; never uninstalled.
void fw_sigint_ignore(int signo);

// The status of a partition the command's stop kept from beginning
// (sdk::store_write_scope): 255 after "Interrupted, <partition> left as it
// was".
sdk::sdk_ret_t fw_interrupted_before(const fw_session_s& ses, const std::string& partition);

// The calling thread's stack, one frame a line, demangled where possible.
void fw_print_stack_trace(FILE* out = stderr);
