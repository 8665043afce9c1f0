/*
 * Holds the stored directories; an empty stored string means "use the default", so setting ""
 * restores it.
 */
#include "base/dirs.h"

const std::string k_default_oper_dir = "/tmp/velnor/";
const std::string k_default_conf_dir = "/etc/korvex/velnor/";

namespace {

std::string g_oper_dir;
std::string g_conf_dir;

}  // namespace

// Returns a reference to a global, valid for the program's life but changed by a later set.
const std::string& dirs_oper() { return g_oper_dir.empty() ? k_default_oper_dir : g_oper_dir; }

const std::string& dirs_conf() { return g_conf_dir.empty() ? k_default_conf_dir : g_conf_dir; }

void dirs_oper_set(const std::string& dir) { g_oper_dir = dir; }

void dirs_conf_set(const std::string& dir) { g_conf_dir = dir; }
