// export --html: the catalog page, opened from its file in headless Chromium with a search
// in its address, shows what zebdex find finds, runs nothing from the catalog's texts and
// asks nothing of the network.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/catalog.h"
#include "support/browser.h"
#include "support/host_files.h"
#include "support/shell_catalog.h"

namespace zebdex {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessBrowser;
using testing::LoadedPage;

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The text from the end of the first tag that begins with start up to the end after it.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
    const size_t at = text.find(start);
    if (at == std::string::npos) return {};
    const size_t open = text.find('>', at) + 1;
    return text.substr(open, text.find(end, open) - open);
}

// Markup's text: the entities a serialized document writes, put back.
std::string unescaped(std::string text) {
    const std::pair<std::string, std::string> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\u00a0"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities)
        for (size_t at = 0; (at = text.find(entity, at)) != std::string::npos;
             at += character.size())
            text.replace(at, entity.size(), character);
    return text;
}

// The rows of <tbody id="records">, each its cells' texts with a tab between two.
std::vector<std::string> shownRows(const std::string& dom) {
    const std::string body = between(dom, "<tbody id=\"records\"", "</tbody>");
    std::vector<std::string> rows;
    for (size_t at = 0; (at = body.find("<tr>", at)) != std::string::npos;) {
        const size_t end = body.find("</tr>", at);
        std::string row;
        bool first = true;
        for (size_t cell = body.find("<td", at); cell < end; cell = body.find("<td", cell)) {
            if (!first) row += '\t';
            first = false;
            const size_t open = body.find('>', cell) + 1, close = body.find("</td>", open);
            row += unescaped(body.substr(open, close - open));
            cell = close;
        }
        rows.push_back(row);
        at = end;
    }
    return rows;
}

// ZEBREAD's catalog of the shell tests, two comments holding markup, and its page.
class CatalogPageTest : public testing::ShellCatalogTest {
  protected:
    void SetUp() override {
        ShellCatalogTest::SetUp();
        if (HasFatalFailure()) return;
        {
            Catalog catalog(dos());  // written whole when it closes
            CatalogRecord config = catalog.read(2);
            config.comment = "<script>document.title='ran'</script>";
            catalog.write(2, config);
            CatalogRecord notes = catalog.read(3);
            notes.comment = "<img src=x onerror=alert(1)> & more";
            catalog.write(3, notes);
            // Lower-case letters that have no upper case here (ß, á) or another (σ, not Σ).
            CatalogRecord kernel = catalog.read(6);
            kernel.comment =
                "Stra\xe1"
                "e \xe5 \xa0 \x81";  // Straße σ á ü
            catalog.write(6, kernel);
        }
        page_ = out_.path() / "catalog page.html";
        ASSERT_EQ(testing::commandOutput(zebdex() + " export --html " + quoted(page_.string()) +
                                         " 2>&1; echo $?"),
                  "0\n");
    }

    std::string zebdex() const {
        return std::string(ZEBDEX_BINARY) + " --data " + quoted(run_->m().dir().string());
    }

    // The page opened with the search in its address.
    LoadedPage opened(const std::string& text, const std::string& mode) const {
        return HeadlessBrowser::open(
            testing::fileUrl(page_, "find=" + testing::percentEncoded(text) + "&in=" + mode),
            {"--virtual-time-budget=5000"});
    }

    testing::TempDir out_;
    fs::path page_;
};

// The options of zebdex find that search where the page's mode does.
const std::pair<std::string, std::string> kModes[] = {{"name", "--name"},
                                                      {"all", "--name --comment"},
                                                      {"comment", "--comment"},
                                                      {"label", "--label"}};

TEST_F(CatalogPageTest, ASearchInTheAddressShowsWhatFindFinds) {
    ZEBDEX_NEED_BROWSER();
    const struct {
        std::string text, mode;
    } cases[] = {
        {"config", "name"},
        {"r\u00e9sum\u00e9", "name"},  // é is É in the other case, as find folds it
        {"SUM\u00c9.t", "name"},       // the name as DOS writes it
        {"kept", "all"},
        {"big", "all"},  // in the name and in the comment: one record
        {".", "all"},
        {"\"TEST\"", "comment"},
        {"<script>", "comment"},
        {"& m", "comment"},
        {"free", "label"},
        {"Work", "label"},
        {"stra\u00dfe", "comment"},  // only the letters a-z fold here
        {"STRASSE", "comment"},
        {"\u03a3", "comment"},  // Σ is not σ
        {"\u00c1", "comment"},  // Á is no letter of code page 437
        {"\u00dc", "all"},      // Ü is ü
        {"autoexec", "name"},   // marked deleted: not on the page
        {"nothing like it", "all"},
    };
    for (const auto& c : cases) {
        std::string options;
        for (const auto& [mode, findOptions] : kModes)
            if (mode == c.mode) options = findOptions;
        const std::string found =
            testing::commandOutput(zebdex() + " find --json " + options + " -- " + quoted(c.text) +
                                   " | jq -r '[.label, .name, .size, .date, .comment] | @tsv'");
        std::vector<std::string> expected;
        for (size_t at = 0; at < found.size(); at = found.find('\n', at) + 1)
            expected.push_back(found.substr(at, found.find('\n', at) - at));
        const LoadedPage page = opened(c.text, c.mode);
        ASSERT_EQ(page.status, 0) << page.errors;
        const std::string count = between(page.dom, "<span id=\"count\"", "</span>");
        EXPECT_EQ(count.substr(0, count.find(' ')), std::to_string(expected.size()))
            << c.text << " in " << c.mode;
        EXPECT_EQ(shownRows(page.dom), expected) << c.text << " in " << c.mode;
    }
}

TEST_F(CatalogPageTest, MarkupInACommentIsShownAsText) {
    ZEBDEX_NEED_BROWSER();
    const LoadedPage page = opened("", "all");
    ASSERT_EQ(page.status, 0) << page.errors;
    const std::vector<std::string> rows = shownRows(page.dom);
    ASSERT_EQ(rows.size(), 8u);  // the nine records but the one marked deleted
    EXPECT_EQ(rows[1], "WORK\tCONFIG.SYS\t209\t1999-05-04\t<script>document.title='ran'</script>");
    EXPECT_EQ(rows[2], "WORK\tNOTES\t7\t1990-11-30\t<img src=x onerror=alert(1)> & more");
    // No element made from them: the rows hold nothing but their cells, the title stands.
    std::string body = between(page.dom, "<tbody id=\"records\"", "</tbody>");
    for (const char* tag : {"<tr>", "</tr>", "<td class=\"number\">", "<td>", "</td>"})
        for (size_t at; (at = body.find(tag)) != std::string::npos;)
            body.erase(at, std::string_view(tag).size());
    EXPECT_EQ(body.find('<'), std::string::npos) << body;
    EXPECT_NE(page.dom.find("<title>ZEBDEX catalog</title>"), std::string::npos);
}

TEST_F(CatalogPageTest, NothingIsAskedOfTheNetwork) {
    ZEBDEX_NEED_BROWSER();
    // The page names no address, and its policy forbids every source but its own two
    // elements.
    const std::string text = testing::readHostFile(page_);
    EXPECT_EQ(text.find("://"), std::string::npos);
    EXPECT_NE(text.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                        "'none'; script-src 'sha256-"),
              std::string::npos);
    const LoadedPage page = opened("config", "all");
    ASSERT_EQ(page.status, 0) << page.errors;
    ASSERT_NE(page.netLog, "");
    EXPECT_EQ(testing::pageRequests(page.netLog), std::vector<std::string>{});

    // The log shows what a page does fetch.
    const fs::path fetching = out_.path() / "fetching.html";
    testing::writeHostFile(fetching, "<!DOCTYPE html><img src=\"http://127.0.0.1:9/outside.png\">");
    const LoadedPage control = HeadlessBrowser::open(testing::fileUrl(fetching));
    EXPECT_EQ(testing::pageRequests(control.netLog),
              std::vector<std::string>{"http://127.0.0.1:9/outside.png"});
}

// What a user does, done by a script put in a copy of the page (whose policy would refuse
// it): a text typed and a mode chosen, then a click on Size and another.
TEST_F(CatalogPageTest, TheAddressFollowsTheSearchAndAClickSorts) {
    ZEBDEX_NEED_BROWSER();
    std::string text = testing::readHostFile(page_);
    const size_t policy = text.find("<meta http-equiv=\"Content-Security-Policy\"");
    ASSERT_NE(policy, std::string::npos);
    text.erase(policy, text.find('>', policy) + 1 - policy);
    text.insert(text.rfind("</body>"), R"(<script>
setTimeout(() => {
  const input = document.getElementById('find'), mode = document.getElementById('in');
  input.value = 'sys';
  input.dispatchEvent(new Event('input'));
  mode.value = 'name';
  mode.dispatchEvent(new Event('change'));
  setTimeout(() => {
    const size = document.querySelector('th[data-key="size"]');
    size.click();
    size.click();
    document.body.dataset.address = location.hash;
  }, 1000);
}, 100);
</script>)");
    const fs::path user = out_.path() / "user.html";
    testing::writeHostFile(user, text);
    const LoadedPage page =
        HeadlessBrowser::open(testing::fileUrl(user), {"--virtual-time-budget=5000"});
    ASSERT_EQ(page.status, 0) << page.errors;
    EXPECT_NE(page.dom.find("data-address=\"#find=sys&amp;in=name\""), std::string::npos);
    const std::string count = between(page.dom, "<span id=\"count\"", "</span>");
    EXPECT_EQ(count.substr(0, count.find(' ')), "3");
    EXPECT_EQ(shownRows(page.dom),
              (std::vector<std::string>{"FREEDOS\tKERNEL.SYS\t45450\t2018-10-19\tStra\u00dfe "
                                        "\u03c3 \u00e1 \u00fc",
                                        "FREEDOS\tCONFIG.SYS\t209\t2018-10-19\t",
                                        "WORK\tCONFIG.SYS\t209\t1999-05-04\t<script>document."
                                        "title='ran'</script>"}));
}

TEST_F(CatalogPageTest, TheChartShowsEveryVolumeLargestFirst) {
    ZEBDEX_NEED_BROWSER();
    const LoadedPage page = opened("", "all");
    ASSERT_EQ(page.status, 0) << page.errors;
    const std::string chart = between(page.dom, "<svg id=\"chart\"", "</svg>");
    // FREEDOS holds 111 963 bytes; WORK 216, and a size in K not counted.
    const size_t freedos = chart.find("class=\"label\">FREEDOS</text>");
    const size_t work = chart.find("class=\"label\">WORK</text>");
    ASSERT_NE(freedos, std::string::npos) << chart;
    ASSERT_NE(work, std::string::npos) << chart;
    EXPECT_LT(freedos, work);
    EXPECT_NE(chart.find(">FREEDOS: 111963 bytes, "), std::string::npos) << chart;
    const std::string volumes = between(page.dom, "<table id=\"volumes\"", "</table>");
    EXPECT_NE(volumes.find("<td>WORK</td><td class=\"number\">3</td><td class=\"number\">216 + 1 "
                           "sized in K or M</td>"),
              std::string::npos)
        << volumes;
}

}  // namespace
}  // namespace zebdex
