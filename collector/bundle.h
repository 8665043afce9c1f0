// Packing a directory into a gzip-compressed tar archive in-process.
#pragma once

#include <string>
#include <vector>

namespace sdk::rvk {

// Writes base_dir/top and everything beneath it, as members named from top
// on, to fd as one gzip stream holding a GNU tar archive; each member's name
// goes to standard output as it is added. Returns 0, or an errno value with
// err naming what failed.
//
// The task outputs are gzip streams already, and deflating them again costs
// time and gains nothing: members that begin with the gzip magic are stored,
// everything else is compressed at zlib's default level.
int rvk_bundle_write(int fd, const std::string& base_dir, const std::string& top, std::string& err);

// Reads a bundle back whole: the gzip stream with its checksum and length,
// and every tar header with its checksum. Fills names with the members in
// archive order; returns 0, or an errno value with err saying what is wrong.
int rvk_bundle_list(const std::string& path, std::vector<std::string>& names, std::string& err);

}  // namespace sdk::rvk
