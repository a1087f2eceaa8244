// OPTIONS, reached by ALT/X in any input field: a stand-in that says it is not installed
// and goes back to ZEBDEX on a key.
#pragma once

#include <memory>

#include "core/chain.h"

namespace zebdex {

class Options : public Program {
  public:
    using Program::Program;
    void run() override;

    static std::unique_ptr<Program> make(Machine& machine, ChainState& chain, Launcher& launcher) {
        return std::make_unique<Options>(machine, chain, launcher);
    }
};

}  // namespace zebdex
