// Run-time services that main and the command code of every family share:
// the operational and configuration directories, the per-card worker
// time-out, a shell runner, and small text helpers for tables and JSON keys.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The operational directory (VELNOR_OPER_DIR, default "/tmp/velnor/") and the
// configuration directory (VELNOR_CONF_DIR, default "/etc/korvex/velnor/").
// The first call fixes the value for the life of the process (held in
// base/dirs.h, where the API reads it too); a directory
// named by the environment that cannot be read, written and searched ends the
// process with status 1 and a message on stderr. Callers append file names
// directly, so a directory from the environment must end in "/".
std::string oper_dir_get();
std::string conf_dir_get();

// The operational directory made again if it is gone (as start-up makes it),
// and refused when it is a link or not root's alone (root_dir_open,
// base/root_dir.h). 0, or errno with *why (may be null) holding one line.
int32_t oper_dir_make(std::string* why);

// Seconds the per-card workers of a command are given: TARVOK_CMD_TIMEOUT
// when it holds a positive number, else the command's default.
int cmd_timeout_get(int default_s);

// Runs a command line through /bin/sh and collects its standard output into
// out (cleared first); drop_newline removes one final line feed. Returns the
// exit code, the raw wait status when the command did not exit normally, or -1
// when it could not be started. Only for lines of fixed or validated text:
// anything that carries outside text goes through run_argv (base/sys_util.h).
int shell_cmd_run(const std::string& cmd, std::string& out, bool drop_newline);

// Appends the comma-separated decimal numbers of text to out. 0, or -1 at the
// first piece that is not a 32-bit number (an empty piece included); numbers
// before it stay appended. Characters after a number's digits are ignored.
int parse_u32_list(const std::string& text, std::vector<uint32_t>& out);

// The local time as ctime writes it, without the line feed.
std::string current_time_str();

// Property-tree key of a display label: blanks become "_", letters are lowered.
std::string format_string_for_json(const std::string& label);

// count "-" characters and a line feed.
void print_separator(int count, FILE* stream);
