// Assertions of the card-access layers stay on in every build type: an
// unaligned register address or a bad control operation is a programming
// error that must stop the program before it touches the card.
#pragma once

#include <cstdio>
#include <cstdlib>

#define PAL_ASSERT(cond)                                                                                \
    do {                                                                                                \
        if (!(cond)) {                                                                                  \
            fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", __FILE__, __LINE__, __func__, #cond); \
            abort();                                                                                    \
        }                                                                                               \
    } while (0)
