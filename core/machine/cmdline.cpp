/*
 * Splits a DOS line in one left-to-right pass, collecting a word and filing it as an argument,
 * input or output name according to the pending target. A redirection sets that target, and the
 * next finished word uses it up.
 */
#include "core/machine/cmdline.h"

namespace zebdex {

namespace {
enum class Target { Word, Input, Output };

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
}  // namespace

CommandLine parseCommandLine(std::string_view line) {
    CommandLine cl;
    Target target = Target::Word;
    std::string word;
    bool inWord = false, quoted = false;
    auto finish = [&] {
        if (!inWord) return;
        if (target == Target::Input)
            cl.input = word;
        else if (target == Target::Output)
            cl.output = word;
        else
            cl.words.push_back(word);
        word.clear();
        inWord = false;
        target = Target::Word;
    };
    // The word before the operator is filed first, so "A>B" keeps A as an argument. A target still
    // pending after that never got its name.
    auto redirect = [&](Target next) {
        finish();
        if (target != Target::Word) cl.valid = false;  // "< <" or "> <"
        target = next;
    };
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            // Set even before any character follows, so "" counts as an empty word.
            inWord = true;
        } else if (quoted) {
            word += c;
        } else if (isBlank(c)) {
            finish();
        } else if (c == '<') {
            redirect(Target::Input);
        } else if (c == '>') {
            redirect(Target::Output);
            cl.append = i + 1 < line.size() && line[i + 1] == '>';
            if (cl.append) ++i;
        } else {
            word += c;
            inWord = true;
        }
    }
    finish();
    if (target != Target::Word) cl.valid = false;
    return cl;
}

}  // namespace zebdex
