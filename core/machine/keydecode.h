// Decodes the bytes a terminal sends into PC keys (one character, or NUL + extended code).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/machine/keys.h"

namespace zebdex {

// A byte string a terminal sends for one key.
struct KeySequence {
    std::string bytes;
    Key key;
};

// Terminfo capability names of the keys the decoder knows, with the PC key of each. The
// terminal back end looks these up in the terminal's description and passes what it finds
// to the decoder, so keys of terminals the built-in forms miss are decoded too.
const std::vector<std::pair<const char*, Key>>& terminfoKeyNames();

class KeyDecoder {
  public:
    // extra: sequences of this terminal; they take precedence over the built-in forms.
    // Sequences that do not start with ESC are ignored (plain bytes stay themselves).
    explicit KeyDecoder(const std::vector<KeySequence>& extra = {});

    // Takes bytes as they arrive and returns the keys they complete. Bytes that may still
    // be the start of a longer sequence (an ESC, half a UTF-8 character) are held back.
    std::vector<Key> feed(std::string_view bytes);
    // The ESC delay passed with nothing more: the held-back bytes are decoded as they
    // stand, so a lone ESC is the ESC key.
    std::vector<Key> timeout();
    bool pending() const { return !held_.empty(); }

  private:
    // One decoding step over the front of held_: how many bytes it used (0: wait for
    // more) and the key they give (empty: the bytes are dropped).
    struct Step {
        size_t used = 0;
        Key key;
    };
    std::vector<Key> decode(bool final);
    Step decodeOne(std::string_view buf, bool final) const;
    Step escape(std::string_view buf, bool final) const;
    Step controlSequence(std::string_view buf, bool final) const;
    static Step utf8(std::string_view buf, bool final);

    std::map<std::string, Key, std::less<>> sequences_;
    std::string held_;
};

}  // namespace zebdex
