// Reading all of a drive as the programs might, for tests of damaged media.
#pragma once

#include <random>
#include <string>

#include "core/machine/dos.h"
#include "support/fat_images.h"

namespace zebdex::testing {

// Reads every directory of dir ("A:\") and below with every attribute, every file to its
// end, and, at the root, the label and the free space. Returns how many DOS errors it met.
int readEverything(Dos& dos, const std::string& dir, int depth = 0);

// The listing of a directory of A: ("" the root, "SUB\\") as the drive reads it, in mdir's
// terms, to compare with mdirListing.
Listing driveListing(Dos& dos, const std::string& dir);

// Damages a medium's bytes at random: one to eight changes, most of them within the first
// hot bytes (where the structure is): single bytes, runs of four bytes of 0 or 0xFF, a cut.
void damageAtRandom(std::string& bytes, size_t hot, std::mt19937& random);

}  // namespace zebdex::testing
