// The members of an archive in a window over the browse screen: ALT/M on the detail of a
// record whose file the member index lists. UP, DN, PG.UP, PG.DN, HOME and END scroll it;
// ESC puts the screen back as it was.
#pragma once

#include <string>
#include <vector>

#include "core/library.h"
#include "core/member_index.h"

namespace zebdex {

class Machine;

// A member path in code page 437 for the screen: each character the code page lacks as '?'.
std::string screenPath(std::string_view utf8);

// Shows the window until ESC; colours are the colour table's entries already looked up.
void showMemberWindow(Library& lib, Machine& machine, const std::string& archive,
                      const std::vector<MemberEntry>& members, int frameColour, int textColour,
                      int keyColour);

}  // namespace zebdex
