// The field editor: every typed input of the suite. It edits one field of fixed width at
// the cursor position in reverse video and reports the text and the key that ended it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/library.h"

namespace zebdex {

class FieldEditor {
  public:
    // altX hands control to OPTIONS (it does not return). zeblistKeys adds ALT/P and ALT/D
    // to the exit keys, as ZEBLIST has them.
    FieldEditor(Library& library, std::function<void()> altX, bool zeblistKeys = false);

    // The request, set before each call; mask and keysOnly apply to one call only.
    int16_t fieldLength = 1;  // cells + 100 x input type
    std::string initialText;
    std::string mask;
    bool keysOnly = false;

    // The result of the last call.
    std::string result;
    int16_t exitKey = 0;
    int16_t lastKey = 0;

    // Edits the field that starts at the cursor position.
    void edit();
    // Places the cursor at (row, col), sets length and initial text, edits; returns result.
    const std::string& edit(int row, int col, int16_t length, const std::string& initial);

    // Cursor shapes from the display kind (colour adapter: 7-7 and 4-7; monochrome: 13-13
    // and 11-13).
    bool colourDisplay() const { return colourDisplay_; }

  private:
    Library& lib_;
    std::function<void()> altX_;
    bool zeblistKeys_;
    bool colourDisplay_;
};

}  // namespace zebdex
