// tarvok's command tree built in the test's own process, the way tarvok
// builds it, for what needs no card and no exit: help, usage, routing.
#pragma once

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tree/root.h"
#include "cli/cobalt.h"
#include "tests/support/run.h"

namespace entrytest {

// Standard output and standard error of the calls made during its life.
class captured {
  public:
    captured() : out_(std::cout.rdbuf(out.rdbuf())), err_(std::cerr.rdbuf(err.rdbuf())) {}
    ~captured() {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    captured(const captured&) = delete;
    captured& operator=(const captured&) = delete;
    std::ostringstream out, err;

  private:
    std::streambuf* out_;
    std::streambuf* err_;
};

// One tree for the whole test program, as one tarvok process has.
inline Cobalt::detail::Command& tree() {
    static std::shared_ptr<Cobalt::detail::Command> root = tarvok_tree_create();
    return *root;
}

// A command line through a tree (by default the program's one tree): its
// result as tarvok's exit status, and what it printed.
inline testsupport::run_result execute(Cobalt::detail::Command& root, const std::vector<std::string>& words) {
    testsupport::run_result r;
    captured c;
    r.status = root.Execute(words) & 0xff;
    r.out = c.out.str();
    r.err = c.err.str();
    return r;
}

inline testsupport::run_result execute(const std::vector<std::string>& words) { return execute(tree(), words); }

}  // namespace entrytest
