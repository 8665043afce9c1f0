// The operator's answer to a command's question (a confirmation before it
// changes cards in a way that cannot be taken back).
#pragma once

#include <cstdio>
#include <string>

// The first word of the answer (leading white space skipped, ended by the
// next white space), lower-cased; empty at the end of input. What follows the
// word is left unread.
std::string operator_answer_word(FILE* in);
