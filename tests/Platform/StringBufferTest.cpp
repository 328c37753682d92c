#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <cwchar>

#include "Platform/StringBuffer.h"

TEST(StringBuffer, TextThatExactlyFillsTheFreeRoomGrowsFirst)
{
    // An empty builder's first append gives it 24 bytes, so after "abc"
    // the free room (room for text, the terminator aside) is 20.
    struct Case {
        size_t appended;
        bool grows;
    };
    const Case cases[] = {{19, false}, {20, true}, {21, true}};
    for (const Case& c : cases) {
        StringBuffer builder;
        ASSERT_TRUE(StringBuffer_AppendFormat(&builder, "%s", "abc"));
        ASSERT_EQ(builder.capacity, 24u);
        const std::string tail(c.appended, 'x');
        ASSERT_TRUE(StringBuffer_AppendFormat(&builder, "%s", tail.c_str()));
        EXPECT_EQ(builder.Text(), "abc" + tail) << c.appended;
        EXPECT_EQ(builder.length, 3 + c.appended);
        EXPECT_EQ(builder.capacity > 24u, c.grows) << c.appended;
        EXPECT_LT(builder.length, builder.capacity);
    }
}

TEST(StringBuffer, LongFormatsAndLongValuesArriveWhole)
{
    StringBuffer builder;
    std::string expected;
    // A value far past what one growth step adds, a format longer than the
    // free room, then many small appends.
    const std::string huge(100000, 'q');
    ASSERT_TRUE(StringBuffer_AppendFormat(&builder, "[%s]", huge.c_str()));
    expected += "[" + huge + "]";
    const std::string longFormat = std::string(3000, 'f') + "%d";
    ASSERT_TRUE(StringBuffer_AppendFormat(&builder, longFormat.c_str(), 42));
    expected += std::string(3000, 'f') + "42";
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(StringBuffer_AppendFormat(&builder, "\"k%d\":\"%s\",", i, i % 7 == 0 ? "seven" : ""));
        expected += "\"k" + std::to_string(i) + "\":\"" + (i % 7 == 0 ? "seven" : "") + "\",";
    }
    EXPECT_EQ(builder.length, expected.size());
    EXPECT_EQ(builder.Text(), expected);
    EXPECT_LT(builder.length, builder.capacity);
}

TEST(StringBuffer, EmptyBuilderAndFailedFormatsLeaveTheTextAlone)
{
    StringBuffer builder;
    EXPECT_STREQ(builder.Text(), "");
    ASSERT_TRUE(StringBuffer_AppendFormat(&builder, "%s", ""));
    EXPECT_STREQ(builder.Text(), "");
    ASSERT_TRUE(StringBuffer_AppendFormat(&builder, "keep"));
    // A wide character the C locale cannot convert makes the format fail.
    EXPECT_FALSE(StringBuffer_AppendFormat(&builder, "lost %lc", wint_t(0xD800)));
    EXPECT_FALSE(StringBuffer_AppendFormat(&builder, nullptr));
    EXPECT_STREQ(builder.Text(), "keep");
    EXPECT_EQ(builder.length, 4u);
}
