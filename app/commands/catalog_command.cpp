/*
 * Carries what the commands reading the catalog have in common: options, opening the snapshot,
 * messages and output. A run calls parse, then openCatalog, which keeps a pointer into the
 * caller's optional; isDamaged and writeOutput look through that pointer, so the snapshot must
 * stay in place until the output is written. Damaged records are counted over the whole run and
 * summed up by writeOutput at its end. A failure prints one line on the error stream and comes
 * back as status 2 or false.
 */
#include "app/commands/catalog_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/commands/record_text.h"
#include "core/machine/file_replacement.h"

namespace zebdex {

namespace {

// Damaged records named one by one up to this many; the rest are counted.
constexpr long kDamageReports = 20;

// The words of a failed file operation.
std::string reasonOf(const DosError& e) {
    switch (e.code()) {
        case doserr::kFileNotFound:
            return "no such file";
        case doserr::kPathNotFound:
            return "no such directory";
        case doserr::kPermissionDenied:
            return "permission denied";
        case doserr::kAccessError:
            return "not a file that can be read";
        case doserr::kDiskFull:
            return "the disk is full";
        case doserr::kInputPastEnd:
            return "another program cut it short while it was read";
        default:
            return "DOS error " + std::to_string(e.code());
    }
}

}  // namespace

bool CommandOptions::has(std::string_view option) const {
    return std::find(given.begin(), given.end(), option) != given.end();
}

bool CatalogCommand::parse(const Arguments& args, const std::string& allowed,
                           CommandOptions& options) {
    bool operandsOnly = false;
    for (const std::string& a : args) {
        // An empty word and a lone "-" are too short to be options and count as operands; once
        // "--" has been met, "--json" is an operand too.
        if (operandsOnly || a.size() < 2 || a[0] != '-') {
            options.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            operandsOnly = true;
            continue;
        }
        // The blanks around the word demand a whole match: " --js " does not occur in " --csv
        // --json ", so a shortened option is refused.
        if (allowed.find(" " + a + " ") == std::string::npos) {
            usageError("unknown option '" + a + "'");
            return false;
        }
        options.given.push_back(a);
    }
    return true;
}

int CatalogCommand::usageError(const std::string& problem) {
    std::fprintf(context_.err, "zebdex %s: %s (zebdex --help shows the usage)\n", name_,
                 problem.c_str());
    return 2;
}

int CatalogCommand::fileFailure(const DosError& e) {
    std::string path = e.name();
    try {
        // The message names the host's path when there is one; if hostPath throws, the DOS name
        // already in path stands.
        path = dos().hostPath(e.name()).string();
    } catch (const DosError&) {
    }
    std::fprintf(context_.err, "zebdex %s: cannot read %s: %s\n", name_, path.c_str(),
                 reasonOf(e).c_str());
    return 2;
}

int CatalogCommand::writeFailure(const std::string& what) {
    std::fprintf(context_.err, "zebdex %s: cannot write %s: %s\n", name_, what.c_str(),
                 std::strerror(errno));
    return 2;
}

int CatalogCommand::outOfMemory(long records) {
    std::fprintf(context_.err, "zebdex %s: not enough memory for a catalog of %ld records\n", name_,
                 records);
    return 2;
}

bool CatalogCommand::refusesOutput(const std::string& target) {
    const std::optional<std::string> file = dataFileAt(target, dos().hostDir());
    if (file)
        std::fprintf(context_.err, "zebdex %s: will not write %s: it is the data directory's %s\n",
                     name_, target.c_str(), file->c_str());
    return file.has_value();
}

bool CatalogCommand::openCatalog(std::optional<CatalogSnapshot>& catalog) {
    try {
        catalog.emplace(dos());
    } catch (const DosError& e) {
        fileFailure(e);
        return false;
    }
    catalog_ = &*catalog;
    partial_ = catalog->partialBytes();
    // The cut record follows the whole ones: after 120 whole records it is reported as record 121.
    partialNumber_ = catalog->count() + 1;
    return true;
}

bool CatalogCommand::isDamaged(long n, std::string_view record) {
    // Once the snapshot is cut short the answer is true whatever the record's bytes say, so
    // callers leave the record out.
    auto why = recordDamage(record);
    // Records read after the catalog was cut short are zeros: the command fails on that
    // alone, without a report of each.
    if (catalog_ && catalog_->cutShort()) return true;
    if (why) damaged(n, *why);
    return why.has_value();
}

bool CatalogCommand::writeOutput(const std::function<void(CommandOutput& output)>& write,
                                 const std::optional<std::string>& target) {
    // A catalog cut short while it was read (by another program) fails the command before
    // a file target takes its place.
    const auto cutShort = [&] { return catalog_ && catalog_->cutShort(); };
    // Memory that runs out on the way is told like any other: the work file goes.
    bool memoryFailed = false;
    // The result decides what becomes of a file target: on false the work file is not renamed over
    // it. The exception is caught here, inside the callback, so that replaceHostFile gets an
    // ordinary false.
    const auto written = [&](CommandOutput& output) {
        try {
            write(output);
        } catch (const std::bad_alloc&) {
            memoryFailed = true;
            return false;
        }
        // The length is checked after write has read its last record and before finish, while the
        // target can still be left as it was.
        if (catalog_) catalog_->checkLength();
        return !cutShort() && output.finish();
    };
    bool sent;
    if (!target) {
        CommandOutput output(context_.out);
        sent = written(output);
    } else {
        // replaceHostFile returns an error number, 0 for success; it goes into errno because
        // writeFailure takes its cause from there.
        errno = replaceHostFile(*target, [&](int fd) {
            CommandOutput output(fd);
            return written(output);
        });
        sent = errno == 0;
    }
    // The steps below may change errno, so the cause is kept here and put back just before
    // writeFailure reads it.
    const int err = errno;
    // A cut catalog and lost memory also leave sent false, but errno does not name their cause, so
    // both are told before the write failure is considered.
    if (cutShort()) {
        fileFailure(DosError(doserr::kInputPastEnd, kCatalogFile));
        return false;
    }
    if (memoryFailed) {
        outOfMemory(catalog_ ? catalog_->count() : 0);
        return false;
    }
    endDamageReport();
    errno = err;
    if (!sent) writeFailure(target.value_or("the output"));
    return sent;
}

void CatalogCommand::damaged(long n, const std::string& why) {
    // The count runs on when the printing stops: 25 damaged records give 20 lines, then "5 more
    // damaged records left out".
    if (++damaged_ <= kDamageReports)
        std::fprintf(context_.err, "zebdex %s: %s record %ld is damaged (%s), left out\n", name_,
                     kCatalogFile, n, why.c_str());
}

void CatalogCommand::endDamageReport() {
    // The partial record must be counted before the total is tested: as the 21st it gets no line
    // of its own but makes the "1 more".
    if (partial_ > 0)
        damaged(partialNumber_, "only " + std::to_string(partial_) + " of its 80 bytes");
    if (damaged_ > kDamageReports)
        std::fprintf(context_.err, "zebdex %s: %ld more damaged records left out\n", name_,
                     damaged_ - kDamageReports);
}

}  // namespace zebdex
