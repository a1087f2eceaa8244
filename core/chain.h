// The chain state that travels with every transfer of control, the programs of the suite,
// the loop that steps a program through its entry points, and the launcher that runs one
// program after another.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/machine/dos_error.h"

namespace zebdex {

class Machine;

// The attribute of each of the 16 colour numbers the programs write in.
using ColourTable = std::array<int16_t, 16>;
inline int tableColour(const ColourTable& colours, int n) {
    return colours[n & 15];
}

// The codes the programs pass one another in the chain state, named once, so that a code
// misspelt does not compile where a text misspelt would run another function or none.
namespace chaincode {
// Action codes: the function of ZEBDEX02 or ZEBDEX01 that ZEBDEX hands over to.
inline constexpr char kPrintCatalog[] = "DO.ZEBPRINT";
inline constexpr char kDeleteVolumes[] = "DO.ZEBDEL";
inline constexpr char kCompareBbsLists[] = "DO.ZEBBBS";
inline constexpr char kMasterComments[] = "ADD.COMMENTS";
inline constexpr char kUserComments[] = "USER.COMMENTS";
// The configuration request: a sub-program asks ZEBDEX for its configuration menu.
inline constexpr char kConfigMenu[] = "DO.CONF";
}  // namespace chaincode

struct ChainState {
    ColourTable colours{};
    std::string activeMarker;   // "ACTIVE" once ZEBDEX has transferred control
    std::string configRequest;  // chaincode::kConfigMenu, or empty
    std::string actionCode;     // the receiving program's function (chaincode), or empty
};

// Builds the colour table from the video mode: mode 7 gives 0, seven 7s and eight 15s.
ColourTable buildColourTable(int videoMode);

class Launcher;

// A program of the suite. A new object is built at every start, so every program-wide
// value starts afresh; only the chain state and the screen survive a transfer.
class Program {
  public:
    Program(Machine& machine, ChainState& chain, Launcher& launcher)
        : machine_(machine), chain_(chain), launcher_(launcher) {}
    virtual ~Program() = default;
    // Runs the program. Returning ends the suite (back to DOS).
    virtual void run() = 0;

  protected:
    // Ends this program and starts another with the chain state. A name the launcher does
    // not know raises DosError 53 here, in the transferring program.
    [[noreturn]] void transferTo(const std::string& name);
    // Ends the program and the suite with it (back to DOS) with the given exit status.
    [[noreturn]] void endSuite(int status);
    // Colour n of the colour table.
    int colour(int n) const { return tableColour(chain_.colours, n); }

    // What the error trap reports: the routine marker, the result of the last file-existence
    // test and the name last tested (or, in ZEBDEX, the program last transferred to).
    std::string marker_;
    int16_t existence_ = 0;
    std::string lastName_;

    Machine& machine_;
    ChainState& chain_;
    Launcher& launcher_;
};

// Steps a program's entry points from first until a step returns end: each step returns the
// entry point to go on at, and a DOS failure goes to the trap, which picks where to resume.
template <typename Entry, typename Step, typename Trap>
void runEntryPoints(Entry first, Entry end, Step step, Trap trap) {
    for (Entry next = first; next != end;) {
        try {
            next = step(next);
        } catch (const DosError& error) {
            next = trap(error);
        }
    }
}

// The same for a program that ends only by a transfer of control.
template <typename Entry, typename Step, typename Trap>
[[noreturn]] void runEntryPoints(Entry first, Step step, Trap trap) {
    for (Entry next = first;;) {
        try {
            next = step(next);
        } catch (const DosError& error) {
            next = trap(error);
        }
    }
}

// Thrown by Program::transferTo and caught by the launcher.
struct TransferControl {
    std::string target;
};

// Thrown by Program::endSuite and caught by the launcher, which returns the status.
struct EndSuite {
    int status = 0;
};

// The suite's closing screen: "THANKS FOR TRYING ZEBDEX" on a cleared screen in the given
// colour, the cursor on the line below, where the prompt comes.
void showClosingLine(Machine& machine, int colour);

class Launcher {
  public:
    using Factory = std::function<std::unique_ptr<Program>(Machine&, ChainState&, Launcher&)>;

    explicit Launcher(Machine& machine) : machine_(machine) {}

    void add(const std::string& name, Factory factory) { registry_[name] = std::move(factory); }
    void remove(const std::string& name) { registry_.erase(name); }
    bool has(const std::string& name) const { return registry_.count(name) != 0; }

    // Runs the named program and every program it transfers control to, until one ends the
    // suite. A failure that no trap took ends the suite with a plain message on the screen;
    // the return value is then 1. A program that ends the suite itself gives its status.
    // Ctrl-C ends it as the main menu's quit does, with status 130.
    int run(const std::string& first);

    ChainState& chain() { return chain_; }
    // The name of the program running now.
    const std::string& current() const { return current_; }

  private:
    Machine& machine_;
    std::map<std::string, Factory> registry_;
    ChainState chain_;
    std::string current_;
};

// A registry with every program of the suite: ZEBDEX, ZEBREAD, ZEBDEX01, ZEBLIST, ZEBCOMP,
// ZEBDEX02, and the stand-ins for ZEBSORT and OPTIONS.
void registerSuite(Launcher& launcher);

}  // namespace zebdex
