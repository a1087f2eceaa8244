/*
 * Reads only the last record and compares its whole padded name field, so ENDING does not pass for
 * END.
 */
#include "core/end_record.h"

#include "core/library.h"
#include "core/machine/random_file.h"

namespace zebdex {

long entriesBeforeEnd(RandomFile& list, size_t nameWidth) {
    const long count = list.recordCount();
    if (count == 0) return 0;
    const std::string last = list.get(count);
    return last.compare(0, nameWidth, padRight("END", nameWidth)) == 0 ? count - 1 : count;
}

}  // namespace zebdex
