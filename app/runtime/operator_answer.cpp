#include "app/runtime/operator_answer.h"

#include <cctype>

std::string operator_answer_word(FILE* in) {
    // One word, however long the line: an answer longer than any accepted
    // word is refused all the same, so the rest need not be kept.
    constexpr size_t k_word_max = 16;
    std::string word;
    int ch;
    while ((ch = getc(in)) != EOF && isspace(ch)) {
    }
    for (; ch != EOF && !isspace(ch); ch = getc(in)) {
        if (word.size() <= k_word_max) word += static_cast<char>(tolower(ch));
    }
    return word;
}
