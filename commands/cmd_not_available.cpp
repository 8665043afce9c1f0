/*
 * Prints on stderr that the invoked command path is not available yet and returns -1.
 */
#include "commands/cmd_not_available.h"

#include <cstdio>
#include <string>

int cmd_not_available(Cobalt::Talkback node) {
    std::string path = node->CommandPath();
    fprintf(stderr, "ERROR - %s is not available yet\n", path.c_str());
    return -1;
}
