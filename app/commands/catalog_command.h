// One run of a shell command that reads the catalog: its options, its messages (usage
// errors, files that cannot be read or written, damaged records named and counted, each as
// "zebdex NAME: ..." on the error stream) and where its output goes. Commands read the
// catalog as a snapshot and never write it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/command.h"
#include "app/commands/field_forms.h"
#include "app/commands/output_file.h"
#include "core/catalog.h"
#include "core/machine/dos.h"

namespace zebdex {

// What the command line asked for: the options given (as "--json") and the operands.
struct CommandOptions {
    std::vector<std::string> given;
    std::vector<std::string> operands;

    bool has(std::string_view option) const;
};

class CatalogCommand {
  public:
    CatalogCommand(const char* name, CommandContext& context) : name_(name), context_(context) {}

    Dos& dos() { return context_.machine.dos(); }

    // Reads the options, each of which must stand in allowed (" --csv --json "); words not
    // starting with '-', and all after "--", are operands. False after the message on an
    // option the command does not take.
    bool parse(const Arguments& args, const std::string& allowed, CommandOptions& options);

    // Each returns the exit status 2 after its message.
    int usageError(const std::string& problem);
    int fileFailure(const DosError& e);
    int writeFailure(const std::string& what);  // the cause in errno
    int outOfMemory(long records);

    // True after the message when target is one of the data directory's own files.
    bool refusesOutput(const std::string& target);

    // Opens the catalog; false after the message when it cannot be read.
    bool openCatalog(std::optional<CatalogSnapshot>& catalog);

    // True for a damaged record (n from 1), reported; such a record is left out.
    bool isDamaged(long n, std::string_view record);

    // Runs write on the command's output: the output stream, or the host file target,
    // written through a work file renamed over it once whole. Then ends the damage report.
    // False after the message when the output could not be written.
    bool writeOutput(const std::function<void(CommandOutput& output)>& write,
                     const std::optional<std::string>& target = std::nullopt);

    // An export: write(output, form) called with the form --csv or --json chose, writing to
    // the FILE operand when there is one.
    template <class Write>
    bool writeExport(const CommandOptions& options, const Write& write) {
        std::optional<std::string> target;
        if (!options.operands.empty()) target = options.operands[0];
        return writeOutput(
            [&](CommandOutput& output) {
                if (options.has("--csv"))
                    write(output, CsvForm{});
                else
                    write(output, JsonLinesForm{});
            },
            target);
    }

    // Reports record n (from 1) damaged, for why, and left out.
    void damaged(long n, const std::string& why);

  private:
    void endDamageReport();

    const char* name_;
    CommandContext& context_;
    CatalogSnapshot* catalog_ = nullptr;
    long damaged_ = 0;
    int partial_ = 0;  // the bytes of a record cut short at the catalog's end
    long partialNumber_ = 0;
};

}  // namespace zebdex
