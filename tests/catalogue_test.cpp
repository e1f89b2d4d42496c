// SPDX-License-Identifier: BSD-2-Clause
// catalogue_test.cpp: the catalogue, the reuse query and the version string, as a host sees them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "deinterlace.h"
#include "support/harness.h"

namespace {

// Checks what a host gets from three library calls: the method catalogue, the reuse query and the
// version string, along with the layout of the two records it shares with the library. The
// catalogue test fills memory with a marker byte, lets the library write into it and compares the
// result with an image built from kCatalogue, so a wrong value and a stray write both show. The
// layout tests pin the sizes and offsets which that raw reading relies on. The tests share
// constants but no changing state, so their order does not matter.
constexpr size_t kEntryBytes = 72;
constexpr size_t kNameBytes = 64;

struct Expected {
    int32_t id;
    const char* name;
};
// Entries are compared by position, so the order here is part of the expectation: 2002 starts at
// byte 0 and 2008 at 6 * 72 = 432.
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
    // One marker is not enough: a stray zero cannot be seen over 0x00 but shows over 0xA5 and
    // 0xFF.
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
    // The value was judged above, so it is copied into the expected arena as it came. This
    // comparison can then only report a change outside those four bytes.
    test::Arena expected_count(4, 0);
    std::memcpy(expected_count.data(), &written_count, 4);
    EXPECT_EQ(test::describe_difference("count", expected_count, count), "");

    test::Arena expected(kEntries * kEntryBytes, 0);
    std::memset(expected.data(), marker, expected.size());
    // Only the bytes the library should write are set. For "Try" these are the id, four name bytes
    // with the terminator and three flags. The rest of the name field, byte 71 and the eighth
    // entry keep the marker, so clearing or padding the name would fail.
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

INSTANTIATE_TEST_SUITE_P(, Catalogue, ::testing::Values(0x00, 0xA5, 0xFF),
                         [](const ::testing::TestParamInfo<uint8_t>& param) {
                             // Test names must be distinct and alphanumeric, so the marker is
                             // spelled as two hex digits: 0xA5 gives 10 and 5, hence "MarkerA5".
                             static constexpr char kHex[] = "0123456789ABCDEF";
                             return std::string("Marker") + kHex[param.param >> 4] +
                                    kHex[param.param & 15];
                         });

TEST(CatalogueRecord, LayoutIsFixed) {
    // The fields end at 4 + 64 + 3 = 71 bytes; one byte of padding brings the record to 72, which
    // keeps the id of the next entry aligned.
    EXPECT_EQ(sizeof(DeinterlaceMethodInfo), kEntryBytes);
    EXPECT_EQ(offsetof(DeinterlaceMethodInfo, name), 4u);
    EXPECT_EQ(sizeof(DeinterlaceMethodInfo::name), kNameBytes);
    EXPECT_EQ(offsetof(DeinterlaceMethodInfo, flagA), 68u);
    EXPECT_EQ(offsetof(DeinterlaceMethodInfo, flagB), 69u);
    EXPECT_EQ(offsetof(DeinterlaceMethodInfo, flagC), 70u);
}

// On the 32-bit target every field of the job record is one word, in the documented order.
TEST(JobRecord, IsSeventeenWordsOnA32BitTarget) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "the word layout is fixed for 32-bit targets only";
    const size_t offsets[] = {
        offsetof(DeinterlaceParams, reservedY),    offsetof(DeinterlaceParams, reservedU),
        offsetof(DeinterlaceParams, reservedV),    offsetof(DeinterlaceParams, curY),
        offsetof(DeinterlaceParams, curU),         offsetof(DeinterlaceParams, curV),
        offsetof(DeinterlaceParams, refY),         offsetof(DeinterlaceParams, refU),
        offsetof(DeinterlaceParams, refV),         offsetof(DeinterlaceParams, lumaStride),
        offsetof(DeinterlaceParams, chromaStride), offsetof(DeinterlaceParams, chromaFormat),
        offsetof(DeinterlaceParams, width),        offsetof(DeinterlaceParams, height),
        offsetof(DeinterlaceParams, field),        offsetof(DeinterlaceParams, method),
        offsetof(DeinterlaceParams, reserved)};
    // The last field, k = 16, sits at byte 64, so the record ends at 68 with no gap between
    // fields.
    for (size_t k = 0; k < 17; ++k) EXPECT_EQ(offsets[k], 4 * k) << "field " << k + 1;
    EXPECT_EQ(sizeof(DeinterlaceParams), 68u);
}

TEST(ReuseQuery, IsZeroExactlyFor2002To2008) {
    struct Case {
        int32_t method;
        int32_t answer;
    };
    // The far values catch a narrowed comparison: 2002 + 65536 has the same low 16 bits as 2002,
    // and INT32_MIN + 2002 differs from it only in the sign bit.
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

// The compiler's __DATE__ ("Nov 12 2008", a day below 10 padded with a space) and __TIME__
// ("11:22:30"), read field by field.
bool is_build_moment(const std::string& t) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto digit = [&](size_t k) { return t[k] >= '0' && t[k] <= '9'; };
    auto number = [&](size_t k) { return (t[k] - '0') * 10 + (t[k + 1] - '0'); };
    // The length is tested first, so the indexing here and below stays inside the string. A match
    // has 11 characters of date, a space and 8 of time, 20 in all.
    if (t.size() != 20 || t[3] != ' ' || t[6] != ' ' || t[11] != ' ' || t[14] != ':' ||
        t[17] != ':')
        return false;
    bool month = false;
    for (const char* m : kMonths) month = month || t.compare(0, 3, m) == 0;
    // A day below 10 must have a space before it: " 7" passes the first form, while "07" fails
    // both, since number gives 7. The day is not checked against the month.
    const bool day = (t[4] == ' ' && digit(5) && t[5] != '0') ||
                     (digit(4) && digit(5) && number(4) >= 10 && number(4) <= 31);
    const bool year = digit(7) && digit(8) && digit(9) && digit(10);
    const bool time = digit(12) && digit(13) && number(12) <= 23 && digit(15) && digit(16) &&
                      number(15) <= 59 && digit(18) && digit(19) && number(18) <= 59;
    return month && day && year && time;
}

TEST(Version, IsOneStaticStringWithTagAndBuildMoment) {
    const char* version = GetDeinterlaceVersionInfo();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(GetDeinterlaceVersionInfo(), version);
    const std::string text(version);
    const std::string tag = "DEINTERLACE_01.02.00  build on ";
    // Must stop the test on a mismatch: substr below throws if the text is shorter than the tag.
    // The tag has 31 characters, and with the 20 of the build moment the total is 51.
    ASSERT_EQ(text.compare(0, tag.size(), tag), 0) << '"' << text << '"';
    EXPECT_TRUE(is_build_moment(text.substr(tag.size()))) << '"' << text << '"';
    EXPECT_EQ(text.size(), 51u) << '"' << text << '"';
}

}  // namespace
