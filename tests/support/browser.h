// Opens a page in headless Chromium, as a user's browser opens it from a file, and gives back
// its document once its scripts have run, and the browser's log of what it fetched.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/outside_program.h"

namespace zebdex::testing {

struct LoadedPage {
    int status = -1;     // the browser's exit status
    std::string dom;     // the document as serialized after load
    std::string netLog;  // Chromium's network log (JSON, one event a line)
    std::string errors;  // what the browser wrote on its error stream
};

class HeadlessBrowser {
  public:
    // True when Chromium can be run here (tests skip otherwise, unless it is required).
    static bool available();
    // True when the run requires it (ZEBDEX_REQUIRE_BROWSER is set, as the CI script does):
    // a missing Chromium then fails the browser tests instead of skipping them.
    static bool required();

    // Loads url in a fresh profile that is removed after; extraFlags go before the address.
    static LoadedPage open(const std::string& url, const std::vector<std::string>& extraFlags = {});
};

// file:// address of a host file, with a fragment ("find=x&in=name") when one is given.
std::string fileUrl(const std::filesystem::path& file, const std::string& fragment = "");
// The text with every byte but letters, digits and -._~ written %XX, as in an address.
std::string percentEncoded(std::string_view text);
// The addresses a page asked for over the network: the log's requests made for a page
// opened from a file (the browser's own requests belong to no page).
std::vector<std::string> pageRequests(const std::string& netLog);

}  // namespace zebdex::testing

// Ends a browser test where Chromium is missing: skipped, or failed where it is required.
#define ZEBDEX_NEED_BROWSER() ZEBDEX_NEED_PROGRAM(::zebdex::testing::HeadlessBrowser, "chromium")
