// The user-list sort of ZEBDEX01: F9 at the user-list notice sorts USER.DAT with GNU sort,
// rebuilds USER.DTA and goes on with the USER.DTA merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/zebdex01_fixture.h"

namespace zebdex {
namespace {

using testing::catalogRecord;
using testing::commentOf;
using testing::FakePrograms;
using testing::kEndRecord;
using testing::ScriptedMachine;
using testing::SortSetup;
using testing::Suite;
using testing::userRecord;

// Ends each text with CR LF, the last one included, so an empty list gives an empty file and not a
// blank line.
std::string lines(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const auto& t : texts) bytes += t + "\r\n";
    return bytes;
}

TEST(UserSortTest, F9SortsUserDatRebuildsUserDtaAndMerges) {
    // Fifty characters make this comment ten longer than the 40 that a USER.DTA record keeps.
    // USER.DAT must hold all fifty after the sort, while the rebuilt record ends at the fourth
    // "0".
    const std::string fifty = "12345678901234567890123456789012345678901234567890";
    struct Case {
        const char* what;
        std::vector<std::string> userDat;  // as the viewer appended it
        std::vector<std::string> sorted;   // USER.DAT afterwards
        std::string userDta;
        std::vector<std::string> comments;  // of DUP and ZED in the catalog afterwards
    };
    // A USER.DAT line is a 12-character name, a blank and the comment, so padding to 53 leaves 40
    // for the comment. The DUP lines go in as "second", "first" and must come out the other way
    // round, which shows that the text after the name also counts in the sort. Both stay in
    // USER.DTA, and the catalog's DUP record ends up with "first".
    const Case cases[] = {
        {"names in order, equal names kept, a bare name and a long comment",
         {padRight("ZED     .COM Zed comment", 53), "ABC     .TXT ", "LONG    .ZIP " + fifty,
          padRight("DUP     .C   second", 53), padRight("DUP     .C   first", 53)},
         {"ABC     .TXT ", padRight("DUP     .C   first", 53), padRight("DUP     .C   second", 53),
          "LONG    .ZIP " + fifty, padRight("ZED     .COM Zed comment", 53)},
         userRecord("ABC     .TXT", "") + userRecord("DUP     .C  ", "first") +
             userRecord("DUP     .C  ", "second") +
             userRecord("LONG    .ZIP", fifty.substr(0, 40)) +
             userRecord("ZED     .COM", "Zed comment") + kEndRecord,
         {"first", "Zed comment"}},
        {"an empty USER.DAT gives the end record alone", {}, {}, kEndRecord, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMachine sm("<F9>");
        testing::writeConfig(sm, "0", "1");
        sm.write("FILCAT.DTA", catalogRecord("DUP     .C  ") + catalogRecord("ZED     .COM"));
        sm.write("USER.DAT", lines(c.userDat));
        // These 520 bytes are more than the new list needs. The exact comparison below would fail
        // if the rebuild wrote over the old file without cutting it off.
        sm.write("USER.DTA", std::string(10 * 52, 'x'));  // an older, longer list
        Suite suite(sm, "USER.COMMENTS");
        // A failed ASSERT leaves the whole test function, so the cases after it are not run
        // either.
        ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));

        EXPECT_EQ(sm.read("USER.DAT"), lines(c.sorted));
        EXPECT_EQ(sm.read("USER.DTA"), c.userDta);
        // The failure tests below use the same "0", "1" configuration and still read '1' at the
        // end, so '0' here means that the sort and merge cleared the flag.
        EXPECT_EQ(testing::userListFlag(sm), '0');
        EXPECT_FALSE(sm.exists("USER1.DAT"));
        EXPECT_FALSE(sm.exists("USER1.DTA"));
        std::string catalog = sm.read("FILCAT.DTA");
        // Catalog records count from 1 and the vector from 0. Record 1 is DUP and record 2 is ZED,
        // in the order written above.
        for (long n = 1; n <= 2; ++n)
            EXPECT_EQ(commentOf(catalog, n), padRight(c.comments[n - 1], 40));
        EXPECT_EQ(sm.screen().text(9, 1, 22), "FROM USER.DTA:        ");
        EXPECT_EQ(suite.zebdexStarts, 1);
    }
}

// The x answers the "Press any key" line, and no keys left over proves that the program waited for
// it. The flag stays '1' and no USER.DTA appears, so a later start still finds the list unsorted.
TEST(UserSortTest, AMissingUserDatIsReported) {
    ScriptedMachine sm("<F9>x");
    testing::writeConfig(sm, "0", "1");
    Suite suite(sm, "USER.COMMENTS");
    ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));
    EXPECT_EQ(sm.screen().text(5, 20, 37), "You have not created a user list yet.");
    EXPECT_EQ(sm.screen().at(5, 20).attr, 14);
    EXPECT_EQ(sm.screen().text(8, 20, 37), "Press any key to return to main menu.");
    EXPECT_EQ(sm.screen().at(8, 20).attr, 14);
    EXPECT_EQ(sm.console().keysLeft(), 0u);
    EXPECT_EQ(testing::userListFlag(sm), '1');
    EXPECT_FALSE(sm.exists("USER.DTA"));
    EXPECT_EQ(suite.zebdexStarts, 1);
}

// When the sort utility does not leave a complete USER1.DAT, USER.DAT and USER.DTA stay
// as they were and the user is sent to the configuration by way of ZEBDEX.
TEST(UserSortTest, AFailedSortKeepsUserDatAndUserDta) {
    struct Case {
        const char* what;
        SortSetup sort;
        const char* fakeBody;
        bool staleOutput;                 // a USER1.DAT left over from an earlier run
        std::vector<std::string> logged;  // the ends its ERRORS.LOG line may have
    };
    // The two "true" cases have empty redirection strings, so nothing creates USER1.DAT and the
    // log ends in 53. Output that is empty or a line short gives 62, and a line too many gives 63.
    const Case cases[] = {
        {"a missing sort utility", {"nosuchsrt", "<", ">"}, nullptr, false, {"ERROR > 62"}},
        {"a utility that writes no USER1.DAT", {"true", "", ""}, nullptr, false, {"ERROR > 53"}},
        {"a utility that writes an empty USER1.DAT",
         {"emptysrt", "<", ">"},
         "exit 0",
         false,
         {"ERROR > 62"}},
        {"a utility that writes part of USER1.DAT",
         {"halfsrt", "<", ">"},
         "head -n 1",
         false,
         {"ERROR > 62"}},
        {"a utility that adds a line of its own",
         {"noisysrt", "<", ">"},
         "echo 'SORT V1.0'; sort",
         false,
         {"ERROR > 63"}},
        {"a USER1.DAT left over from an earlier run",
         {"true", "", ""},
         nullptr,
         true,
         {"ERROR > 53"}},
    };
    // ZED stands before ABC on purpose: if a sorted result were copied back, the file would differ
    // from this text.
    const std::string userDat =
        lines({padRight("ZED     .COM Zed", 53), padRight("ABC     .TXT Abc", 53)});
    const std::string userDta = userRecord("OLD     .TXT", "old") + kEndRecord;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePrograms fakes;
        if (c.fakeBody) fakes.add(c.sort.utility, c.fakeBody);
        ScriptedMachine sm("<F9>x");
        testing::writeConfig(sm, "0", "1", c.sort);
        sm.write("USER.DAT", userDat);
        sm.write("USER.DTA", userDta);
        // The stale file has the same lines as USER.DAT and would pass as a complete result. Only
        // an end of 53 shows that it was gone before the utility ran.
        if (c.staleOutput) sm.write("USER1.DAT", userDat);
        Suite suite(sm, "USER.COMMENTS");
        ASSERT_TRUE(sm.run(suite.launcher, "ZEBDEX01"));

        EXPECT_EQ(sm.read("USER.DAT"), userDat);
        EXPECT_EQ(sm.read("USER.DTA"), userDta);
        // The sort's work files go with the failure.
        EXPECT_FALSE(sm.exists("USER1.DAT"));
        EXPECT_FALSE(sm.exists("USER1.DTA"));
        EXPECT_EQ(testing::userListFlag(sm), '1');
        EXPECT_EQ(sm.screen().text(5, 10, 55),
                  "  There appears to be a problem with your sort utility.");
        std::string log = sm.read("ERRORS.LOG");
        // One newline in the whole log means that the failure was logged once and not again on the
        // way out.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        // The error text follows the last comma, and the final two characters dropped below are
        // its CR LF: "ERROR > 62\r\n" becomes "ERROR > 62". With an empty log, rfind gives npos,
        // which wraps to 0 when 1 is added, so the check fails normally and does not throw.
        std::string error = log.substr(log.rfind(',') + 1);
        EXPECT_NE(std::find(c.logged.begin(), c.logged.end(), error.substr(0, error.size() - 2)),
                  c.logged.end())
            << log;
        EXPECT_EQ(suite.launcher.chain().configRequest, "DO.CONF");
        EXPECT_EQ(suite.zebdexStarts, 1);
    }
}

}  // namespace
}  // namespace zebdex
