// The operational and configuration directories of the process, held here
// only. The program fixes them from its environment at start-up
// (oper_dir_get and conf_dir_get, app/runtime/runtime.h) and the API's start-up
// stores its parameters (jvx_init); both read them back from here. Written in
// the main thread before any worker exists, only read afterwards.
#pragma once

#include <string>

extern const std::string k_default_oper_dir;  // "/tmp/velnor/"
extern const std::string k_default_conf_dir;  // "/etc/korvex/velnor/"

// The stored directory, or the default while none is stored.
const std::string& dirs_oper();
const std::string& dirs_conf();
void dirs_oper_set(const std::string& dir);
void dirs_conf_set(const std::string& dir);
