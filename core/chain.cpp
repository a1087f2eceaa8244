#include "core/chain.h"

#include "core/machine/dos_error.h"
#include "core/machine/machine.h"

namespace zebdex {

namespace {
constexpr int kInterruptedStatus = 130;  // as a shell reports a program ended by SIGINT
}  // namespace

ColourTable buildColourTable(int videoMode) {
    ColourTable table{};
    for (int n = 0; n < 16; ++n) {
        if (videoMode == 7)
            table[n] = n == 0 ? 0 : (n < 8 ? 7 : 15);
        else
            table[n] = static_cast<int16_t>(n);
    }
    return table;
}

void showClosingLine(Machine& machine, int colour) {
    machine.screen().clear();
    machine.screen().putText(12, 15, "THANKS FOR TRYING ZEBDEX", static_cast<uint8_t>(colour));
    machine.screen().locate(13, 1);  // the prompt comes on the line below, as under DOS
}

void Program::transferTo(const std::string& name) {
    if (!launcher_.has(name)) throw DosError(doserr::kFileNotFound, name);
    throw TransferControl{name};
}

void Program::endSuite(int status) {
    throw EndSuite{status};
}

int Launcher::run(const std::string& first) {
    current_ = first;
    for (;;) {
        auto it = registry_.find(current_);
        if (it == registry_.end()) throw DosError(doserr::kFileNotFound, current_);
        std::unique_ptr<Program> program = it->second(machine_, chain_, *this);
        try {
            program->run();
            machine_.present();
            return 0;
        } catch (const TransferControl& transfer) {
            current_ = transfer.target;
        } catch (const EndSuite& end) {
            machine_.present();
            return end.status;
        } catch (const SuiteInterrupted&) {
            showClosingLine(machine_, tableColour(chain_.colours, 2));
            machine_.present();
            return kInterruptedStatus;
        } catch (const DosError& error) {
            // A failure no trap took: the program ends with a plain message, as under DOS.
            machine_.print("\r\n" + std::string(error.what()) + " in " + current_ + "\r\n");
            machine_.present();
            return 1;
        }
    }
}

}  // namespace zebdex
