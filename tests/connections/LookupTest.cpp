// The lookup by description: its star patterns, its final comparison that
// lowers A to Z only, and the narrowing it leaves behind.

#include "Fixtures.h"
#include "SavedConnections.h"
#include "TempDir.h"

#include "connections/DescriptionMatch.h"
#include "connections/SavedConnectionsTable.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

struct LookupCase {
    const char* fixture;
    std::string text;
    bool found;
    std::string current; // description of the current row afterwards, "-" for none
};

std::ostream& operator<<(std::ostream& out, const LookupCase& c) { return out << c.fixture << " \"" << c.text << "\""; }

} // namespace

class LookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, FindsOnlyWhatTheRulesSay)
{
    const LookupCase& c = GetParam();
    TempDir dir;
    copyFixture(c.fixture, dir.path());
    SavedConnectionsTable t;
    int scrolls = 0;
    t.AfterScroll = [&](SavedConnectionsTable&) { ++scrolls; };
    openTableIn(t, dir.path());
    int count = t.recordCount();
    scrolls = 0;
    EXPECT_EQ(t.lookupByDescription(c.text), c.found);
    EXPECT_EQ(t.currentIndex() < 0 ? std::string("-") : t.fieldText("descr"), c.current);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(t.recordCount(), count);
}

INSTANTIATE_TEST_SUITE_P(
    SavedConnectionsTable, LookupTest,
    testing::Values(LookupCase{"basic", "SEDE", true, "Sede"}, LookupCase{"basic", "Sede ", false, "-"},
                    LookupCase{"basic", "PROD", true, "Prod"}, LookupCase{"basic", "prod", true, "Prod"},
                    LookupCase{"basic", "città", true, "Città"}, LookupCase{"basic", "CITTÀ", false, "Città"},
                    LookupCase{"basic", "Sede dell'ufficio", true, "Sede dell'ufficio"},
                    LookupCase{"basic", "Sede*", false, "Sede"},
                    LookupCase{"basic", "*ufficio", false, "Sede dell'ufficio"},
                    LookupCase{"basic", "*rchivi*", false, "Archivio"}, LookupCase{"basic", "", false, "-"},
                    LookupCase{"basic", "Nessuna", false, "-"}, LookupCase{"stars", "Prod*", false, "Prod"},
                    LookupCase{"stars", "*Sede", true, "*Sede"}, LookupCase{"stars", "", true, ""},
                    LookupCase{"stars", "*", false, "-"}, LookupCase{"stars", "**", false, "-"},
                    LookupCase{"no-index", "prod", true, "Prod"}));

TEST(LookupNarrowing, StaysAndHidesSavedRowsItDoesNotAdmit)
{
    TempDir dir;
    copyFixture("basic", dir.path());
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_FALSE(t.lookupByDescription("Sede*"));
    EXPECT_EQ(t.presentedCount(), 2);
    t.next();
    EXPECT_EQ(t.fieldText("descr"), "Sede dell'ufficio");
    t.edit();
    t.setFieldText("descr", "Ufficio");
    t.post();
    EXPECT_EQ(t.presentedCount(), 1);
    t.refresh();
    EXPECT_EQ(t.presentedCount(), 1);
    EXPECT_EQ(t.recordCount(), 6);
}

TEST(LookupNarrowing, NothingFoundLeavesNoRowPresented)
{
    TempDir dir;
    copyFixture("basic", dir.path());
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_FALSE(t.lookupByDescription("assente"));
    EXPECT_EQ(t.presentedCount(), 0);
    t.first();
    EXPECT_EQ(t.currentIndex(), -1);
    EXPECT_EQ(t.fieldText("host"), "");
    EXPECT_EQ(t.recordCount(), 6);
}

TEST(DescriptionMatchRules, StarsAndCase)
{
    struct Case {
        const char* text;
        const char* description;
        bool admitted;
    } cases[] = {
        {"sede", "SEDE", true},
        {"Sede", "Sede ", false},
        {"Se*", "sede", true},
        {"*DE", "sede", true},
        {"*ed*", "Sede", true},
        {"*", "anything", false},
        {"**", "", false},
        {"città", "CITTÀ", true},
        {"a*b", "a*b", true},
        {"a*b", "axb", false},
        {"", "", true},
        {"x*", "x", true},
        // Plain ASCII on one side only, and texts shorter than the pattern.
        {"CITT*", "Città", true},
        {"*À", "città", true},
        {"cittÀ", "citta", false},
        {"Se*", "S", false},
        {"*xyz*", "xy", false},
        {"*DE", "de", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescriptionMatch(c.text).admits(c.description), c.admitted) << c.text << " / " << c.description;
    EXPECT_TRUE(DescriptionMatch::sameIgnoringAsciiCase("Città", "cITTà"));
    EXPECT_FALSE(DescriptionMatch::sameIgnoringAsciiCase("Città", "CITTÀ"));
}
