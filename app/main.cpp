/*
 * Prints the release version for a lone -V or --version; otherwise exits 255.
 */
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && (!strcmp(argv[1], "-V") || !strcmp(argv[1], "--version"))) {
        printf("%s\n", TARVOK_RELEASE_VERSION);
        return 0;
    }
    return 255;
}
