// Runs one command line against the toy tree, as tarvok's main does.
#include "tests/cli/toy_tree.h"

int main(int argc, char** argv) {
    auto root = toy_root();
    return root->Execute({argv + 1, argv + argc});
}
