#include "examples/solar/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vuro {
namespace {

// Sets the variables of one test and removes them afterwards.
class Environment : public testing::Test {
  protected:
    void set(const std::string& name, const std::string& value) {
        ASSERT_EQ(setenv(name.c_str(), value.c_str(), 1), 0) << name;
        names_.push_back(name);
    }
    void TearDown() override {
        for (const std::string& name : names_) {
            unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::string> names_;
};

std::string repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST_F(Environment, ReturnsTheExactValue) {
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"VURO_ENV_ASCII", "1"},
        {"VURO_ENV_SPACES", " 1 \n"},
        {"VURO_ENV_TEXT", "Gr\xC3\xBC\xC3\x9F"
                          "e \xE2\x82\xAC \xF0\x9F\x8C\x8D"},
        {"VURO_ENV_\xC3\xA9t\xC3\xA9", "summer"},
    };
    for (const auto& c : cases) {
        set(c.name, c.value);
        EXPECT_EQ(get_environment_utf8(c.name), c.value) << c.name;
    }
}

TEST_F(Environment, UnsetAndEmptyVariablesGiveAnEmptyString) {
    unsetenv("VURO_ENV_UNSET");
    EXPECT_EQ(get_environment_utf8("VURO_ENV_UNSET"), "");
    set("VURO_ENV_EMPTY", "");
    EXPECT_EQ(get_environment_utf8("VURO_ENV_EMPTY"), "");
}

TEST_F(Environment, RefusesNamesThatCannotBeReadExactly) {
    set("VURO_ENV_A", "a");
    ASSERT_EQ(putenv(const_cast<char*>("VURO_ENV_C=x=y")), 0);
    set("VURO_ENV_\xFF", "bad name");
    const std::string cases[] = {
        "",
        std::string("VURO_ENV_A\0B", 12),
        std::string("VURO_ENV_A\0", 11),
        "VURO_ENV_\xFF",
        "VURO_ENV_C=x", // would otherwise match the tail of VURO_ENV_C's entry and give "y"
        repeat("N", 32768),
    };
    for (const std::string& name : cases) {
        EXPECT_EQ(get_environment_utf8(name), "") << name.substr(0, 20);
    }
    EXPECT_EQ(get_environment_utf8("VURO_ENV_C"), "x=y");
    unsetenv("VURO_ENV_C");
}

TEST_F(Environment, AcceptsANameOf32767Units) {
    const std::string name = repeat("N", 32767);
    set(name, "long name");
    EXPECT_EQ(get_environment_utf8(name), "long name");
}

TEST_F(Environment, RefusesValuesThatAreNotStrictUtf8) {
    const std::string cases[] = {
        "\xFF",
        "ab\x80",
        "\xC0\xAF",         // overlong "/"
        "\xE0\x80\xAF",     // overlong "/"
        "\xE0\x9F\xBF",     // overlong U+07FF, the last two-byte character
        "\xED\xA0\x80",     // an unpaired high surrogate
        "\xED\xBF\xBF",     // an unpaired low surrogate
        "\xE2\x82",         // cut short
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF8\x88\x80\x80\x80",
    };
    for (const std::string& value : cases) {
        set("VURO_ENV_BAD", value);
        EXPECT_EQ(get_environment_utf8("VURO_ENV_BAD"), "") << testing::PrintToString(value);
    }
}

// The limit is 32767 UTF-16 units: characters beyond the basic plane count twice, three-byte
// characters once.
TEST_F(Environment, ValuesUpTo32767Utf16UnitsAreReturned) {
    const struct {
        std::string value;
        bool returned;
    } cases[] = {
        {repeat("a", 32767), true},
        {repeat("a", 32768), false},
        {repeat("\xE2\x82\xAC", 32767), true},
        {repeat("\xE2\x82\xAC", 32768), false},
        {repeat("\xF0\x9F\x8C\x8D", 16383) + "a", true},
        {repeat("\xF0\x9F\x8C\x8D", 16384), false},
        // U+10000, the first character that takes two units, and U+FFFF, the last that takes one.
        {repeat("\xF0\x90\x80\x80", 16384), false},
        {repeat("\xEF\xBF\xBF", 32767), true},
    };
    for (const auto& c : cases) {
        set("VURO_ENV_LONG", c.value);
        EXPECT_EQ(get_environment_utf8("VURO_ENV_LONG"), c.returned ? c.value : "")
            << c.value.size() << " bytes";
    }
}

} // namespace
} // namespace vuro
