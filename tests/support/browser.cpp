/*
 * Runs Chromium as a child process and turns what it leaves behind into strings a test can check.
 * The document comes from its standard output and the network log from a file in a temporary
 * directory. fileUrl builds the address to open, encoding each path part with percentEncoded, and
 * pageRequests later picks the page's own fetches out of the log text.
 */
#include "support/browser.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "support/host_files.h"
#include "support/run_program.h"
#include "support/scripted_machine.h"

namespace zebdex::testing {

namespace {
constexpr const char* kChromium = "chromium";
}  // namespace

bool HeadlessBrowser::available() {
    // Only the shell's lookup of the name is run, so asking does not start a browser.
    return runProgram({"sh", "-c", std::string("command -v ") + kChromium}).status == 0;
}

bool HeadlessBrowser::required() {
    return requiredBy("ZEBDEX_REQUIRE_BROWSER");
}

LoadedPage HeadlessBrowser::open(const std::string& url,
                                 const std::vector<std::string>& extraFlags) {
    TempDir profile;
    // The log lies inside the temporary directory, so it has to be read into the result before
    // profile goes out of scope.
    const std::filesystem::path netLog = profile.path() / "netlog.json";
    std::vector<std::string> argv = {kChromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + (profile.path() / "profile").string(),
                                     "--log-net-log=" + netLog.string()};
    // Chromium's sandbox refuses to start as root; as any other user it stays on.
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), extraFlags.begin(), extraFlags.end());
    argv.push_back("--dump-dom");
    argv.push_back(url);
    const ProgramRun run = runProgram(argv);
    LoadedPage page{run.status, run.out, "", run.err};
    // A browser that ended before creating its log leaves netLog empty; the status and error text
    // still tell what happened.
    if (std::filesystem::exists(netLog)) page.netLog = readHostFile(netLog);
    return page;
}

std::string percentEncoded(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: 0xC3 as a negative char would index before the start of kHex.
    // The two UTF-8 bytes C3 A9 become %C3%A9.
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string fileUrl(const std::filesystem::path& file, const std::string& fragment) {
    std::string url = "file://";
    for (const auto& part : std::filesystem::absolute(file).relative_path())
        url += "/" + percentEncoded(part.string());
    return fragment.empty() ? url : url + "#" + fragment;
}

std::vector<std::string> pageRequests(const std::string& netLog) {
    std::vector<std::string> urls;
    std::istringstream lines(netLog);
    // The log is searched as text, one event a line, not parsed as JSON. The first pattern has no
    // closing quote, so it matches a page at whatever file path; an address logged twice is
    // returned twice.
    const std::string ofPage = "\"network_isolation_key\":\"file://", urlKey = "\"url\":\"";
    for (std::string line; std::getline(lines, line);) {
        if (line.find(ofPage) == std::string::npos) continue;
        const size_t at = line.find(urlKey);
        if (at == std::string::npos) continue;
        const size_t start = at + urlKey.size();
        urls.push_back(line.substr(start, line.find('"', start) - start));
    }
    return urls;
}

}  // namespace zebdex::testing
