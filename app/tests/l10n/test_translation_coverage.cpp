#include "utils/languages_build/qal_languages_transform.h"
#include "source_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <optional>

#include <gtest/gtest.h>

using l10n_test::sourceFolder;

// Every text literal the application hands to the translation lookup must have
// a row in the table; otherwise users of every language see Chinese. The
// sources are scanned as they stand, so texts added anywhere in app/ are
// guarded too.

namespace {

// Calls whose arguments at these positions are shown through the lookup.
// A new control that translates an argument joins this list.
struct TranslatingCall {
    const char* name;
    QList<int> arguments;
};
const TranslatingCall kCalls[] = {
    {"qalTr", {0}},
    {"QALText", {0}}, // unless its second argument is false
    {"setSourceText", {0}},
    {"showText", {0}},
    {"toast", {0}},
    {"showErrorListMsg", {0}},
    {"QALModalWinWidget", {4}},
    {"QALVersionButton", {0, 1}},
    {"QALElevatedButton", {0}},
    {"QALElevatedIconButton", {0}},
    {"QALTooltip", {1}},
    {"showProcessLoading", {0}},
    {"showConfirmDialog", {0}},
};

// Members whose text is shown through the lookup ("hint = ..." in a
// control's options).
const char* const kTranslatedMembers[] = {"hint"};

struct Literal {
    QString file;
    int line = 0;
    QString text;
};

// The text of an argument made only of string literals ("a" "b",
// QStringLiteral("a"), QString("a"), u"a"), with C escapes resolved; nothing
// for any other expression.
std::optional<QString> literalText(QString arg)
{
    arg = arg.trimmed();
    static const QRegularExpression wrapper(
        QStringLiteral(R"(^(?:QStringLiteral|QString|QLatin1String|QString::fromUtf8)\s*\((.*)\)$)"),
        QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = wrapper.match(arg); m.hasMatch())
        arg = m.captured(1).trimmed();
    if (arg.isEmpty())
        return std::nullopt;
    QString out;
    int i = 0;
    while (i < arg.size()) {
        if (arg[i].isSpace()) {
            ++i;
            continue;
        }
        if (arg.mid(i, 2) == QLatin1String("u8"))
            i += 2;
        else if (arg[i] == 'u' || arg[i] == 'L')
            ++i;
        if (i >= arg.size() || arg[i] != '"')
            return std::nullopt;
        for (++i; i < arg.size() && arg[i] != '"'; ++i) {
            if (arg[i] != '\\') {
                out += arg[i];
                continue;
            }
            const QChar c = arg[++i];
            out += c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
        }
        if (i >= arg.size())
            return std::nullopt;
        ++i; // closing quote
    }
    return out;
}

// The arguments of the call whose "(" is at `open`, split at top-level commas.
QStringList callArguments(const QString& src, int open)
{
    QStringList args;
    QString current;
    int depth = 0;
    for (int i = open + 1; i < src.size(); ++i) {
        const QChar c = src[i];
        if (c == '"' || c == '\'') {
            const int start = i;
            for (++i; i < src.size() && src[i] != c; ++i)
                if (src[i] == '\\')
                    ++i;
            current += src.mid(start, i - start + 1);
            continue;
        }
        if (c == '(' || c == '{' || c == '[')
            ++depth;
        if (c == ')' || c == '}' || c == ']') {
            if (depth == 0) {
                args << current;
                return args;
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            args << current;
            current.clear();
            continue;
        }
        current += c;
    }
    return {};
}

// The expression that starts at `from`, up to a top-level ",", ";" or the
// closing bracket of the enclosing braces.
QString expressionAt(const QString& src, int from)
{
    int depth = 0;
    for (int i = from; i < src.size(); ++i) {
        const QChar c = src[i];
        if (c == '"') {
            for (++i; i < src.size() && src[i] != '"'; ++i)
                if (src[i] == '\\')
                    ++i;
            continue;
        }
        if (c == '(' || c == '{' || c == '[')
            ++depth;
        else if (c == ')' || c == '}' || c == ']') {
            if (depth == 0)
                return src.mid(from, i - from);
            --depth;
        } else if ((c == ',' || c == ';') && depth == 0)
            return src.mid(from, i - from);
    }
    return src.mid(from);
}

QList<Literal> translatedLiterals(const QString& appDir)
{
    QList<Literal> found;
    QDirIterator it(appDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(appDir).relativeFilePath(path);
        if (relative.startsWith(QLatin1String("tests/")) || relative.startsWith(QLatin1String("utils/languages_build/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString src = QString::fromUtf8(file.readAll());
        for (const TranslatingCall& call : kCalls) {
            const QRegularExpression re(QStringLiteral("\\b%1\\s*\\(").arg(QLatin1String(call.name)));
            for (auto m = re.globalMatch(src); m.hasNext();) {
                const auto match = m.next();
                const QStringList args = callArguments(src, match.capturedEnd() - 1);
                if (QLatin1String(call.name) == QLatin1String("QALText") && args.size() > 1
                    && args[1].trimmed() == QLatin1String("false"))
                    continue;
                for (int index : call.arguments) {
                    if (index >= args.size())
                        continue;
                    if (const auto text = literalText(args[index]); text && !text->isEmpty())
                        found << Literal{relative, int(src.left(match.capturedStart()).count('\n')) + 1, *text};
                }
            }
        }
        for (const char* member : kTranslatedMembers) {
            const QRegularExpression re(QStringLiteral("\\b%1\\s*=(?!=)").arg(QLatin1String(member)));
            for (auto m = re.globalMatch(src); m.hasNext();) {
                const auto match = m.next();
                if (const auto text = literalText(expressionAt(src, match.capturedEnd())); text && !text->isEmpty())
                    found << Literal{relative, int(src.left(match.capturedStart()).count('\n')) + 1, *text};
            }
        }
    }
    return found;
}

QString appDir() { return QDir::cleanPath(sourceFolder() + "/../.."); }

} // namespace

TEST(TranslationCoverage, ScannerFindsLiteralsInEveryForm)
{
    EXPECT_EQ(literalText(R"(QStringLiteral("文件"))"), QStringLiteral("文件"));
    EXPECT_EQ(literalText(R"("a\n" "b")"), QStringLiteral("a\nb"));
    EXPECT_EQ(literalText(R"(u"x")"), QStringLiteral("x"));
    EXPECT_FALSE(literalText("title"));
    EXPECT_FALSE(literalText(R"(QString::number(3) + "%")"));
    EXPECT_EQ(callArguments(R"(f(a(1, 2), "x,y", {3, 4}))", 1), (QStringList{"a(1, 2)", R"( "x,y")", " {3, 4}"}));
    EXPECT_EQ(expressionAt(R"({.hint = QStringLiteral("a;b"), .max = 3})", 8), R"( QStringLiteral("a;b"))");
}

TEST(TranslationCoverage, EveryTextPassedToTheLookupHasARow)
{
    const QALTranslationTable table = QALLanguagesTransform().keys();
    const auto keys = table.value(QStringLiteral("zh_CN"));
    ASSERT_FALSE(keys.isEmpty());

    const QList<Literal> literals = translatedLiterals(appDir());
    // The scan must see the application's own shown texts.
    ASSERT_GT(literals.size(), 5) << appDir().toStdString();

    QStringList missing;
    for (const Literal& l : literals)
        if (!keys.contains(l.text))
            missing << QStringLiteral("%1:%2: \"%3\"").arg(l.file).arg(l.line).arg(l.text);
    EXPECT_TRUE(missing.isEmpty()) << "texts without a row in translations.txt:\n"
                                   << missing.join('\n').toStdString();
}
