/*
 * Checks that a message streamed through QALDoaLogging reaches the installed callback once, when
 * the last copy of its stream is destroyed, with its text assembled from the inserted items. The
 * fixture clears g_delivered and installs collect before each test, and the tests then inspect
 * what the callback recorded. Destruction triggers delivery, so streams live in inner scopes or as
 * temporaries, and the checks on their text come after they are gone.
 */
#include <QALDoa5/qaldoalogging.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Owns its strings, so a record does not depend on how long the callback's pointers stay valid.
struct Delivered {
    std::string file;
    int line;
    std::string function;
    std::string text;
};

std::vector<Delivered> g_delivered;

// Builds a std::string from each pointer, so the logger has to pass non-null strings even when a
// message has no source position.
void collect(const char* file, int line, const char* function, const char* text)
{
    g_delivered.push_back({file, line, function, text});
}

class Logging : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_delivered.clear();
        InstallDoaMessageHandler(&collect);
    }
    void TearDown() override { InstallDoaMessageHandler(nullptr); }
};

} // namespace

TEST_F(Logging, DeliversSourcePositionAndText)
{
    // The temporary stream dies at the end of this statement, so the message has already arrived
    // on the next line. By default each item is followed by a space and the message ends with CR
    // LF.
    QALMessage("a.cpp", 42, "void f()").debug() << "abc" << 5;
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].file, "a.cpp");
    EXPECT_EQ(g_delivered[0].line, 42);
    EXPECT_EQ(g_delivered[0].function, "void f()");
    EXPECT_EQ(g_delivered[0].text, "abc 5 \r\n");
}

TEST_F(Logging, FormatsItemsAndSwitches)
{
    // These are std::string because the logger quotes that type, while char pointers go out bare.
    const std::string x = "x";
    const std::string commaSpace = ", ";
    const struct {
        std::function<void(QALDoaLogging&)> recipe;
        std::string expected;
    } cases[] = {
        {[](QALDoaLogging& s) { s.nospace() << "abc" << 5; }, "abc5\r\n"},
        {[](QALDoaLogging& s) { s.noenter() << "abc" << 5; }, "abc 5 "},
        {[&](QALDoaLogging& s) { s << x; }, "\"x\" \r\n"},
        {[&](QALDoaLogging& s) { s.noquote() << x; }, "x \r\n"},
        {[&](QALDoaLogging& s) { s.changeSpace(commaSpace) << 1 << 2; }, "1, 2, \r\n"},
        {[](QALDoaLogging& s) { s << 0.5f << 1234567.0 << 2.0f << 1e-5; }, "0.5 1.23457e+06 2 1e-05 \r\n"},
        {[](QALDoaLogging& s) { s << true << false << 'c'; }, "true false c \r\n"},
        {[](QALDoaLogging& s) {
             s << short(-3) << -4L << 5u << static_cast<unsigned short>(65535) << 4294967295UL;
         },
         "-3 -4 5 65535 4294967295 \r\n"},
        {[](QALDoaLogging& s) { s.nospace() << "a"; s.maybeSpace(); s.space().maybeSpace(); }, "a \r\n"},
        {[](QALDoaLogging& s) {
             char buf[] = "mutable";
             s << buf;
         },
         "mutable \r\n"},
        // A null text stops the rest of its own message; what came before is kept.
        {[](QALDoaLogging& s) { s << "kept" << static_cast<const char*>(nullptr) << "lost" << 7; }, "kept "},
    };
    for (const auto& c : cases) {
        g_delivered.clear();
        {
            // The stream is destroyed at the closing brace, which delivers the text before the
            // size check below.
            QALDoaLogging stream = QALMessage("f", 1, "g").debug();
            c.recipe(stream);
        }
        ASSERT_EQ(g_delivered.size(), 1u) << c.expected;
        EXPECT_EQ(g_delivered[0].text, c.expected);
    }
}

TEST_F(Logging, CopiesDeliverOnceAtTheLastDestruction)
{
    {
        QALDoaLogging a = QALMessage("f", 3, "g").debug();
        a << 1;
        {
            // All three objects feed one message: the 2 written through c lands between a's 1 and
            // 3, and the end of b and c delivers nothing while a lives.
            QALDoaLogging b(a);
            QALDoaLogging c(b);
            c << 2;
        }
        EXPECT_TRUE(g_delivered.empty());
        a << 3;
    }
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].text, "1 2 3 \r\n");
}

TEST_F(Logging, AssignmentDeliversTheMessageItDrops)
{
    {
        QALDoaLogging a = QALMessage("first", 1, "f").debug();
        a << "one";
        QALDoaLogging b = QALMessage("second", 2, "g").debug();
        b << "two";
        // This releases the only hold on the first message, so it is delivered at once. Afterwards
        // a and b share the second message.
        a = b;
        ASSERT_EQ(g_delivered.size(), 1u);
        EXPECT_EQ(g_delivered[0].file, "first");
        EXPECT_EQ(g_delivered[0].text, "one \r\n");
        QALDoaLogging& same = a; // self-assignment (clang warns at the plain form)
        // Self-assignment must not count as a release. The text "more" still joins the shared
        // message, and the final count stays at 2.
        a = same;
        a << "more";
    }
    ASSERT_EQ(g_delivered.size(), 2u);
    EXPECT_EQ(g_delivered[1].file, "second");
    EXPECT_EQ(g_delivered[1].text, "two more \r\n");
}

TEST_F(Logging, DefaultStreamHasNoSourcePosition)
{
    {
        QALDoaLogging s;
        s << 1;
    }
    QALMessage().debug() << 2;
    ASSERT_EQ(g_delivered.size(), 2u);
    for (const auto& d : g_delivered) {
        EXPECT_EQ(d.line, -1);
        EXPECT_EQ(d.file, "");
        EXPECT_EQ(d.function, "");
    }
}

TEST_F(Logging, WithoutCallbackMessagesAreDropped)
{
    // A message that ends while no handler is set is not queued, so installing collect again does
    // not replay it.
    InstallDoaMessageHandler(nullptr);
    QALMessage("f", 1, "g").debug() << "nobody listens";
    InstallDoaMessageHandler(&collect);
    EXPECT_TRUE(g_delivered.empty());
    EXPECT_EQ(m_messageHandler.load(), &collect);
}
