// The line formatter of the RDMA queue views: each line formatted into a
// 256-byte buffer (a longer one is cut there) and appended.
#pragma once

#include <string>

void rdma_line_append(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
