// Key expressions: which tag expressions we can evaluate, and the key bytes
// they give for a record.

#include "dbase/KeyExpression.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

const std::vector<std::string> kFields = {"DESCR", "HOST", "PORT", "USER", "PASS", "DATABASE", "DBTYPE"};

struct ParseCase {
    const char* expression;
    std::optional<std::string> field; // nullopt: not an expression we evaluate
    bool upper;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.expression)); }

const ParseCase kParseCases[] = {
    {"DESCR", "DESCR", false},
    {"descr", "DESCR", false},
    {"  Descr\t", "DESCR", false},
    {"UPPER(DESCR)", "DESCR", true},
    {"upper(descr)", "DESCR", true},
    {" UPPER ( DESCR ) ", "DESCR", true},
    {"Upper(host)", "HOST", true},
    {"", std::nullopt, false},
    {"   ", std::nullopt, false},
    {"NOTES", std::nullopt, false}, // no such field
    {"UPPER(NOTES)", std::nullopt, false},
    {"UPPER()", std::nullopt, false},
    {"UPPER(DESCR", std::nullopt, false},
    {"UPPER DESCR", std::nullopt, false},
    {"LOWER(DESCR)", std::nullopt, false},
    {"DESCR+HOST", std::nullopt, false}, // concatenations are not evaluated
    {"UPPER(DESCR)+HOST", std::nullopt, false},
    {"UPPER(UPPER(DESCR))", std::nullopt, false},
    {"DES CR", std::nullopt, false},
};

class KeyExpressionParse : public testing::TestWithParam<ParseCase> {};

TEST_P(KeyExpressionParse, RecognisesFieldOrUpperOfField)
{
    const ParseCase& c = GetParam();
    auto k = KeyExpression::parse(c.expression, kFields);
    ASSERT_EQ(k.has_value(), c.field.has_value()) << '"' << c.expression << '"';
    if (k) {
        EXPECT_EQ(k->fieldName(), *c.field);
        // UPPER() shows in the key it gives.
        EXPECT_EQ(k->evaluate("Ab", 2), c.upper ? "AB" : "Ab");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyExpressionParse, testing::ValuesIn(kParseCases));

struct EvaluateCase {
    const char* expression;
    std::string field;
    std::size_t keyLength;
    std::string key;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EvaluateCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.expression)); }

const EvaluateCase kEvaluateCases[] = {
    {"DESCR", "Sede      ", 10, "Sede      "},
    {"DESCR", "Sede", 8, "Sede    "}, // padded with blanks
    {"DESCR", "Sede dell'ufficio", 8, "Sede del"}, // cut to the key length
    {"DESCR", "prod", 4, "prod"},
    {"UPPER(DESCR)", "prod-Zz 9", 10, "PROD-ZZ 9 "}, // only a-z change
    {"UPPER(DESCR)", "Citt\xe0", 6, "CITT\xe0 "}, // other bytes kept as they are
    {"UPPER(DESCR)", "citt\xc3\xa0", 7, "CITT\xc3\xa0 "},
    {"DESCR", "", 3, "   "},
    {"DESCR", std::string("a\0b", 3), 4, std::string("a\0b ", 4)},
};

class KeyExpressionEvaluate : public testing::TestWithParam<EvaluateCase> {};

TEST_P(KeyExpressionEvaluate, GivesKeyBytesOfTheKeyLength)
{
    const EvaluateCase& c = GetParam();
    auto k = KeyExpression::parse(c.expression, kFields);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->evaluate(c.field, c.keyLength), c.key);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyExpressionEvaluate, testing::ValuesIn(kEvaluateCases));

} // namespace
