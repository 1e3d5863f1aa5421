// FIELD=VALUE lists of /find and /setdir.
#include "apps/directory_fields.hpp"

#include <gtest/gtest.h>

namespace tolvane::app {
namespace {

// Builds an expected value from the few fields a row cares about and leaves the others empty. A
// name that matches none of the tests below is dropped silently, so a misspelt one shows up as a
// failed comparison, not as an error here.
DirectoryFields With(std::initializer_list<std::pair<std::string_view, std::string>> values) {
  DirectoryFields f;
  for (const auto& [name, value] : values) {
    if (name == "first") f.first = value;
    if (name == "last") f.last = value;
    if (name == "middle") f.middle = value;
    if (name == "maiden") f.maiden = value;
    if (name == "country") f.country = value;
    if (name == "state") f.state = value;
    if (name == "city") f.city = value;
    if (name == "nick") f.nick = value;
    if (name == "zip") f.zip = value;
    if (name == "address") f.address = value;
  }
  return f;
}

struct FieldsCase {
  std::string text;
  DirectoryFields expected;
};

class GoodFields : public ::testing::TestWithParam<FieldsCase> {};

// The comparison covers all ten fields, so a value that lands in a second field as well is caught.
TEST_P(GoodFields, GiveTheirValues) {
  const auto parsed = ParseDirectoryFields(GetParam().text);
  ASSERT_TRUE(parsed) << parsed.error;
  EXPECT_EQ(*parsed.value, GetParam().expected);
}

// An empty value counts as a field not given, with or without quotes. A backslash is an escape
// only inside quotes: the quoted nick turns two into one, while the unquoted state keeps its
// single one. Only the first '=' separates, so "city=a=b" gives "a=b". The last row fills the
// struct by position, which ties it to the order in which DirectoryFields declares its members.
INSTANTIATE_TEST_SUITE_P(
    Lists, GoodFields,
    ::testing::Values(
        FieldsCase{"", {}}, FieldsCase{"   ", {}},
        FieldsCase{"first=Ann last=\"van Dyke\"", With({{"first", "Ann"}, {"last", "van Dyke"}})},
        FieldsCase{"FIRST=Ann City=Oslo", With({{"first", "Ann"}, {"city", "Oslo"}})},
        FieldsCase{"\tzip=0150   country=NO\t", With({{"zip", "0150"}, {"country", "NO"}})},
        FieldsCase{"city= nick=annie", With({{"nick", "annie"}})},
        FieldsCase{"nick=\"\"", {}},
        FieldsCase{"address=\"1 Main St, Apt \\\"B\\\"\"", With({{"address", "1 Main St, Apt \"B\""}})},
        FieldsCase{"nick=\"back\\\\slash\" state=a\\b", With({{"nick", "back\\slash"}, {"state", "a\\b"}})},
        FieldsCase{"city=a=b", With({{"city", "a=b"}})},
        FieldsCase{"first=A last=B middle=C maiden=D country=E state=F city=G nick=H zip=I address=J",
                   DirectoryFields{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}}));

struct BadFieldsCase {
  std::string text;
  std::string messagePart;
};

class BadFields : public ::testing::TestWithParam<BadFieldsCase> {};

TEST_P(BadFields, AreRefused) {
  const auto parsed = ParseDirectoryFields(GetParam().text);
  ASSERT_FALSE(parsed) << GetParam().text;
  EXPECT_NE(parsed.error.find(GetParam().messagePart), std::string::npos) << parsed.error;
}

// "=Ann" is reported as an unknown field because its name is empty, not as a missing '='. Field
// names ignore case, so First repeats first and is refused; the later value does not replace the
// earlier one.
INSTANTIATE_TEST_SUITE_P(
    Lists, BadFields,
    ::testing::Values(BadFieldsCase{"first", "expected FIELD=VALUE"},
                      BadFieldsCase{"first=Ann last", "expected FIELD=VALUE"},
                      BadFieldsCase{"=Ann", "unknown directory field"},
                      BadFieldsCase{"colour=red", "unknown directory field \"colour\""},
                      BadFieldsCase{"first=\"Ann", "lacks its closing quote"},
                      BadFieldsCase{"first=\"Ann\"x", "a blank must follow"},
                      BadFieldsCase{"first=An\"n\"", "a quote inside"},
                      BadFieldsCase{"first=A First=B", "given twice"}));

}  // namespace
}  // namespace tolvane::app
