/*
 * Checks the lenient JSON readers and the strict text parsers beneath settings and results. asT
 * turns a JSON value into the wanted type, also when it is wrapped in text, and on failure returns
 * nothing and logs one error; null returns nothing without a message. The strict parsers take a
 * text only as a whole. LogCapture collects the messages, so the tests can tell a silent result
 * from a reported one.
 */
#include "utils/qal_json.h"

#include "log_capture.h"
#include "qt_print.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Takes JSON text, so a JSON string needs its own escaped quotes: "42" in C++ is a number here,
// "\"42\"" a string.
QALJson j(const char* text) { return QALJson::parse(text); }
} // namespace

TEST(AsT, IntegerReader)
{
    LogCapture log;
    EXPECT_EQ(asT<int>(j("42")), 42);
    EXPECT_EQ(asT<int>(j("\"42\"")), 42);
    EXPECT_EQ(asT<int>(j("\"-7\"")), -7);
    // Five thousand million exceeds a 32-bit int but fits a long long; the same number is refused
    // for int below.
    EXPECT_EQ(asT<long long>(j("5000000000")), 5000000000LL);
    EXPECT_TRUE(log.empty());

    // A real is no integer, even when whole; its text form is "3.0".
    for (const char* bad : {"3.0", "\"1.5\"", "\" 3\"", "\"0x1\"", "true", "5000000000"}) {
        // Cleared for each input, so that the count of 1 means exactly one message for this
        // failure.
        log.clear();
        EXPECT_FALSE(asT<int>(j(bad))) << bad;
        EXPECT_EQ(log.count("asT<int>  error:"), 1) << bad;
    }
}

TEST(AsT, RealTextAndFlagReaders)
{
    LogCapture log;
    EXPECT_EQ(asT<double>(j("3")), 3.0);
    EXPECT_EQ(asT<double>(j("1.5")), 1.5);
    EXPECT_EQ(asT<double>(j("\"2.5e3\"")), 2500.0);
    EXPECT_EQ(asT<QString>(j("12")), "12");
    EXPECT_EQ(asT<QString>(j("3.0")), "3.0");
    EXPECT_EQ(asT<QString>(j("\"x\"")), "x");
    // A value that is no string is given as its JSON text, so reading text does not fail for a
    // list.
    EXPECT_EQ(asT<QString>(j("[1,2]")), "[1,2]");
    EXPECT_EQ(asT<bool>(j("true")), true);
    EXPECT_EQ(asT<bool>(j("1")), true);
    EXPECT_EQ(asT<bool>(j("0")), false);
    // Among texts only the exact lower-case word counts as true; "TRUE" reads as false without an
    // error, not as a failure.
    EXPECT_EQ(asT<bool>(j("\"true\"")), true);
    EXPECT_EQ(asT<bool>(j("\"TRUE\"")), false);
    EXPECT_TRUE(log.empty());

    // Infinite and undefined values are refused even as text, and "1e999" is refused because it
    // overflows a double.
    for (const char* bad : {"\"nan\"", "\"inf\"", "\"x\"", "\"1e999\"", "[1.5]"}) {
        log.clear();
        EXPECT_FALSE(asT<double>(j(bad))) << bad;
        EXPECT_EQ(log.count("asT<double>  error:"), 1) << bad;
    }
}

TEST(AsT, ListsThroughTheJsonConverter)
{
    LogCapture log;
    EXPECT_EQ(asT<std::vector<int>>(j("[1,2]")), (std::vector<int>{1, 2}));
    // A string is parsed as JSON a second time before conversion. In the last bad input below that
    // inner parse succeeds, but the element "b" is no int.
    EXPECT_EQ(asT<std::vector<int>>(j("\"[1,2]\"")), (std::vector<int>{1, 2}));
    EXPECT_EQ(asT<QALJson>(j("{\"a\":1}")), j("{\"a\":1}"));
    EXPECT_TRUE(log.empty());

    for (const char* bad : {"\"x\"", "{\"a\":1}", "\"[1,\\\"b\\\"]\""}) {
        log.clear();
        EXPECT_FALSE(asT<std::vector<int>>(j(bad))) << bad;
        EXPECT_EQ(log.count("asT<List<int>>  error:"), 1) << bad;
    }
}

TEST(AsT, NullGivesNothingSilently)
{
    // Null stands for a missing value, which is normal, so no reader may log it as an error.
    LogCapture log;
    const QALJson null;
    EXPECT_FALSE(asT<int>(null));
    EXPECT_FALSE(asT<double>(null));
    EXPECT_FALSE(asT<QString>(null));
    EXPECT_FALSE(asT<bool>(null));
    EXPECT_FALSE(asT<std::vector<int>>(null));
    EXPECT_TRUE(log.empty());
}

TEST(JsonHelpers, StrictNumberTexts)
{
    EXPECT_EQ(qalParseStrictDouble("8760.0"), 8760.0);
    EXPECT_EQ(qalParseStrictDouble("-1e-3"), -0.001);
    EXPECT_EQ(qalParseStrictDouble(".5"), 0.5);
    // Spaces, decimal commas, hexadecimal and unfinished exponents are refused, as are numbers too
    // large for a double.
    for (const char* bad : {"", " 1", "1 ", "nan", "inf", "-Infinity", "1,5", "1e", "0x10", "1e400"})
        EXPECT_FALSE(qalParseStrictDouble(bad)) << bad;
    EXPECT_EQ(qalParseStrictInt("+12"), 12);
    EXPECT_FALSE(qalParseStrictInt("99999999999999999999"));

    // Whole values get a ".0" so they still read as reals; otherwise the text has just the digits
    // needed to give back the same double.
    EXPECT_EQ(qalDoubleText(8760), "8760.0");
    EXPECT_EQ(qalDoubleText(0.1), "0.1");
    EXPECT_EQ(qalDoubleText(0.09379310344827586), "0.09379310344827586");
}

TEST(JsonHelpers, ValveTestResultList)
{
    LogCapture log;
    EXPECT_EQ(getValueArray<double>(j(R"({"valveTestResult":[1.5,2.0]})")), (std::vector<double>{1.5, 2.0}));
    // Whole numbers written without a fraction are still reals.
    EXPECT_EQ(getValueArray<double>(j(R"({"valveTestResult":[1.5,2]})")), (std::vector<double>{1.5, 2.0}));
    // A missing key, a value that is no list and a root that is no object all give an empty list;
    // only a wrong element inside a real list throws.
    EXPECT_TRUE(getValueArray<double>(j(R"({"other":[1.5]})")).empty());
    EXPECT_TRUE(getValueArray<double>(j(R"({"valveTestResult":"1.5"})")).empty());
    EXPECT_TRUE(getValueArray<double>(j("[1.5]")).empty());
    EXPECT_THROW(getValueArray<double>(j(R"({"valveTestResult":[1.5,"x"]})")), std::runtime_error);
}

TEST(JsonHelpers, TryCatchLogsAndSwallows)
{
    LogCapture log;
    bool ran = false;
    tryCatch([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.empty());
    // The exception must end inside tryCatch; if it escaped, the test would stop here.
    tryCatch([] { throw std::runtime_error("boom"); });
    // The error's text, then, as an entry of its own, the stack it was run
    // from (frames numbered from #0), both logged by tryCatch itself (g++
    // names it with its signature, clang by its name).
    EXPECT_EQ(log.count("boom"), 1);
    EXPECT_EQ(log.count("utils/qal_json.cpp:"), 2) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains("#0   ")) << log.lines().join('\n').toStdString();
}
