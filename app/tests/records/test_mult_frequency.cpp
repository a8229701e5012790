/*
 * Checks the text form of one frequency entry, its defaults, and which JSON values its reader
 * converts or refuses.
 */
#include "devices/imager/data/qal_mult_frequency.h"

#include "utils/qal_json.h"

#include <gtest/gtest.h>

TEST(MultFrequency, TextFormAndReader)
{
    EXPECT_EQ(QALMultFrequency{}.toString(), QStringLiteral("{\"value\":20.0,\"enable\":false}"));
    EXPECT_EQ((QALMultFrequency{25, true}).toString(), QStringLiteral("{\"value\":25.0,\"enable\":true}"));

    EXPECT_EQ(QALMultFrequency::fromJson(QALJson::object()), QALMultFrequency{});
    // Numbers and flags may come as text: "30" reads as 30 and "1" as true. Unreadable text, null
    // or a non-object throws.
    EXPECT_EQ(QALMultFrequency::fromJson(QALJson::parse(R"({"value":"30","enable":"1"})")),
              (QALMultFrequency{30, true}));
    EXPECT_THROW(QALMultFrequency::fromJson(QALJson::parse(R"({"value":"x"})")), std::runtime_error);
    EXPECT_THROW(QALMultFrequency::fromJson(QALJson::parse(R"({"value":null})")), std::runtime_error);
    EXPECT_THROW(QALMultFrequency::fromJson(QALJson::parse("[1]")), std::runtime_error);
}
