// catalogue_test.cpp: the method catalogue, the reuse query and the version string as a host sees
// them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>

#include "deinterlace.h"
#include "support/harness.h"

namespace {

constexpr size_t kEntryBytes = 72;
constexpr size_t kNameBytes = 64;

struct Expected {
    int32_t id;
    const char* name;
};
constexpr Expected kCatalogue[] = {
    {2002, "New Block VT, Field SAD, Bob"},
    {2003, "New Block VT, Frame SAD, Bob"},
    {2004, "New Block VT, Field SAD, 4 tap"},
    {2005, "New Block VT, Frame SAD, 4 tap"},
    {2006, "Block VT, Frame Group SAD, 4 tap"},
    {2007, "Block VT, Frame Group SAD, Bob"},
    {2008, "Try"},
};

class Catalogue : public ::testing::TestWithParam<uint8_t> {};

// The table is read as raw bytes at the documented offsets, so the record layout is checked
// too; one entry more than the catalogue holds must stay untouched.
TEST_P(Catalogue, WritesEntriesAndKeepsEveryOtherByte) {
    const uint8_t marker = GetParam();
    constexpr size_t kEntries = 8;
    test::Arena table(kEntries * kEntryBytes, 0);
    test::Arena count(4, 0);
    std::memset(table.data(), marker, table.size());
    std::memset(count.data(), marker, count.size());

    InitDeinterlaceSafe(reinterpret_cast<DeinterlaceMethodInfo*>(table.data()),
                        reinterpret_cast<int32_t*>(count.data()));

    int32_t written_count = 0;
    std::memcpy(&written_count, count.data(), 4);
    EXPECT_EQ(written_count, 7);
    test::Arena expected_count(4, 0);
    std::memcpy(expected_count.data(), &written_count, 4);
    EXPECT_EQ(test::describe_difference("count", expected_count, count), "");

    test::Arena expected(kEntries * kEntryBytes, 0);
    std::memset(expected.data(), marker, expected.size());
    for (size_t k = 0; k < 7; ++k) {
        uint8_t* entry = expected.data() + k * kEntryBytes;
        std::memcpy(entry, &kCatalogue[k].id, 4);  // the machine's byte order
        std::memcpy(entry + 4, kCatalogue[k].name, std::strlen(kCatalogue[k].name) + 1);
        entry[68] = 0;
        entry[69] = 1;
        entry[70] = 1;
    }
    EXPECT_EQ(test::describe_difference("table", expected, table, kEntryBytes, kEntries), "")
        << "(rows are entries of 72 bytes)";
}

INSTANTIATE_TEST_SUITE_P(Marker, Catalogue, ::testing::Values(0x00, 0xA5, 0xFF),
                         [](const ::testing::TestParamInfo<uint8_t>& param) {
                             return "Byte" + std::to_string(param.param);
                         });

TEST(CatalogueRecord, LayoutIsFixed) {
    EXPECT_EQ(sizeof(DeinterlaceMethodInfo), kEntryBytes);
    EXPECT_EQ(offsetof(DeinterlaceMethodInfo, name), 4u);
    EXPECT_EQ(sizeof(DeinterlaceMethodInfo::name), kNameBytes);
    EXPECT_EQ(offsetof(DeinterlaceMethodInfo, flagA), 68u);
    EXPECT_EQ(offsetof(DeinterlaceMethodInfo, flagB), 69u);
    EXPECT_EQ(offsetof(DeinterlaceMethodInfo, flagC), 70u);
}

TEST(ReuseQuery, IsZeroExactlyFor2002To2008) {
    struct Case {
        int32_t method;
        int32_t answer;
    };
    constexpr Case kCases[] = {
        {2001, -1},         {2002, 0},
        {2005, 0},          {2008, 0},
        {2009, -1},         {0, -1},
        {-1, -1},           {INT32_MIN, -1},
        {INT32_MAX, -1},    {1, -1},
        {-2002, -1},        {2002 - 65536, -1},
        {2002 + 65536, -1}, {INT32_MIN + 2002, -1},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(IsFrameReusableSafe(c.method), c.answer) << "method " << c.method;
    for (int32_t method = 1900; method <= 2100; ++method)
        EXPECT_EQ(IsFrameReusableSafe(method), method >= 2002 && method <= 2008 ? 0 : -1)
            << "method " << method;
}

TEST(Version, IsOneStaticStringWithTagAndBuildMoment) {
    const char* version = GetDeinterlaceVersionInfo();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(GetDeinterlaceVersionInfo(), version);
    const std::string text(version);
    // The compiler's __DATE__ ("Nov 12 2008", day padded with a space) and __TIME__.
    static const std::regex kForm(
        "DEINTERLACE_01\\.02\\.00  build on "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[12][0-9]|3[01]) [0-9]{4} "
        "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]");
    EXPECT_TRUE(std::regex_match(text, kForm)) << '"' << text << '"';
    EXPECT_EQ(text.size(), 51u) << '"' << text << '"';
}

}  // namespace
