// Lists that a job closes with an end record, a record whose name field is "END": NOBUP.DTA
// and USER.DTA. The end record is the last record the job wrote, so it is known by its
// place; a file named END before it is an entry like any other.
#pragma once

#include <cstddef>

namespace zebdex {

class RandomFile;

// The records before the end record: all but the last when the last is an end record, all
// of them when the list was cut short before its end record was written.
long entriesBeforeEnd(RandomFile& list, size_t nameWidth);

}  // namespace zebdex
