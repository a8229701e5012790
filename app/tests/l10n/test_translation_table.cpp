/*
 * Checks the application's translation table against a golden list of keys and English texts, and
 * against rules that hold across locales. The fixture builds the table once, and the tests read it
 * through table() and text() without changing it. goldenEnglish() reads the list from a file
 * beside the tests, so the expected keys and their order don't come from the table under test. The
 * other tests look at scripts, weekday names, model names, trailing blanks and rows that must
 * agree in meaning.
 */
#include "utils/languages_build/qal_languages_transform.h"
#include "source_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <gtest/gtest.h>

using l10n_test::sourceFolder;

namespace {

// Compared as a list, so order counts as well: a new locale has to be added here at the position
// it has in the table.
const QStringList kAllLocales = {"zh_CN", "en_US", "ko_KR", "ru_RU", "ja_JP", "fr_FR", "it_IT", "es_ES", "pt_PT",
                                 "hu_HU", "nl_NL", "vi_VN", "pl_PL", "tr_TR", "km_KH", "zh_Hant", "th_TH", "de_DE",
                                 "ar_AE", "sv_SE", "bg_BG", "ro_RO", "cs_CZ", "mk_MK", "no_NO", "da_DK"};
// Starts with Sunday; the index of a key is also the index into the expected weekday lists below.
const QStringList kWeekdayKeys = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};

// Turns \n, \s and \t into line break, blank and tab; a backslash before another character gives
// that character. So "Report\s" reads as "Report " and its trailing blank stays visible in the
// file.
QString unescape(const QString& raw)
{
    QString out;
    for (int i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept; without this test the
        // step below would read past the string.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const QChar c = raw[++i];
        out += c == 'n' ? QChar('\n') : c == 's' ? QChar(' ') : c == 't' ? QChar('\t') : c;
    }
    return out;
}

// The reviewed key list with its en_US texts, kept apart from the table.
QList<std::pair<QString, QString>> goldenEnglish()
{
    QFile file(sourceFolder() + "/golden_en_US.txt");
    // The ASSERT macros return no value and can't be used in a function that returns a list. A
    // failed open is recorded here and leads to an empty list.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QTextStream in(&file);
    // Qt 5 streams otherwise decode with the system's codec, which could garble the Chinese keys.
    in.setCodec("UTF-8");
    QList<std::pair<QString, QString>> rows;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The line is split before unescaping, so an escaped tab inside a key isn't taken for the
        // separator. The second part runs to the end of the line, further tabs included.
        rows.append({unescape(line.section('\t', 0, 0)), unescape(line.section('\t', 1))});
    }
    return rows;
}

class TranslationTable : public ::testing::Test {
protected:
    // GoogleTest creates a new fixture object for each test, so the table is static: built before
    // the first test and deleted after the last.
    static void SetUpTestSuite() { s_table = new QALTranslationTable(QALLanguagesTransform().keys()); }
    static void TearDownTestSuite() { delete s_table; }
    static const QALTranslationTable& table() { return *s_table; }
    static QString text(const QString& locale, const QString& key) { return table().value(locale).value(key); }
    static QALTranslationTable* s_table;
};
QALTranslationTable* TranslationTable::s_table = nullptr;

TEST_F(TranslationTable, HoldsAllLocalesInOrder)
{
    EXPECT_EQ(table().keys(), kAllLocales);
}

TEST_F(TranslationTable, EveryLocaleHasTheGoldenKeysInOrderWithoutEmptyValues)
{
    const auto golden = goldenEnglish();
    // An empty or shortened list would let the prefix comparison below pass with few or no keys,
    // so the test stops here.
    ASSERT_GE(golden.size(), 358);
    QStringList keys;
    for (const auto& row : golden)
        keys << row.first;
    for (const auto& [locale, texts] : table()) {
        // Rows appended after the reviewed list are guarded by the coverage
        // test; the reviewed ones keep their order.
        EXPECT_EQ(texts.keys().mid(0, keys.size()), keys) << locale.toStdString();
        // Covers the rows after the golden ones too: each locale needs the same keys as zh_CN in
        // the same order.
        EXPECT_EQ(texts.keys(), table().value("zh_CN").keys()) << locale.toStdString();
        for (const auto& [key, value] : texts)
            EXPECT_FALSE(value.trimmed().isEmpty()) << locale.toStdString() << " " << key.toStdString();
    }
}

TEST_F(TranslationTable, EnglishMatchesTheGoldenList)
{
    for (const auto& [key, english] : goldenEnglish())
        EXPECT_EQ(text("en_US", key), english) << key.toStdString();
    // These two values are checked without the golden file, so changing table and file together
    // still fails here: the trailing blank and the four-letter "Thur".
    EXPECT_EQ(text("en_US", "报告"), "Report ");
    EXPECT_EQ(text("en_US", "星期四"), "Thur");
}

TEST_F(TranslationTable, SimplifiedChineseIsTheKeyExceptOneCharacterWeekdays)
{
    for (const auto& [key, value] : table().value("zh_CN")) {
        const int day = kWeekdayKeys.indexOf(key);
        // indexOf gives -1 for a key that isn't a weekday, and the value must then equal the key.
        // For 星期三 it gives 3, which picks 三.
        EXPECT_EQ(value, day < 0 ? key : QString(u"日一二三四五六"[day])) << key.toStdString();
    }
}

// A value left in Chinese is what an untranslated row looks like.
TEST_F(TranslationTable, NonChineseLocalesHoldNoHanCharacters)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    for (const auto& [locale, texts] : table()) {
        // These three languages are themselves written with Han characters.
        if (locale == "zh_CN" || locale == "zh_Hant" || locale == "ja_JP")
            continue;
        for (const auto& [key, value] : texts)
            EXPECT_FALSE(value.contains(han)) << locale.toStdString() << " " << key.toStdString();
    }
}

TEST_F(TranslationTable, WeekdayHeadingsFollowEachLanguage)
{
    const QHash<QString, QStringList> fixed = {
        {"zh_CN", {"日", "一", "二", "三", "四", "五", "六"}},
        {"zh_Hant", {"日", "一", "二", "三", "四", "五", "六"}},
        {"ja_JP", {"日", "月", "火", "水", "木", "金", "土"}},
        {"en_US", {"Sun", "Mon", "Tue", "Wed", "Thur", "Fri", "Sat"}},
        {"no_NO", {"Søn", "Man", "Tirs", "Ons", "Tors", "Fre", "Lør"}},
        {"da_DK", {"Søn", "Man", "Tirs", "Ons", "Tors", "Fre", "Lør"}},
    };
    for (const QString& locale : table().keys()) {
        QStringList days;
        for (const QString& key : kWeekdayKeys)
            days << text(locale, key);
        // Fixed headings are compared exactly and skip the general rule, which one-character names
        // such as 日 couldn't meet.
        if (fixed.contains(locale)) {
            EXPECT_EQ(days, fixed.value(locale)) << locale.toStdString();
            continue;
        }
        // Full names elsewhere: seven different words, none cut short.
        EXPECT_EQ(QSet<QString>(days.begin(), days.end()).size(), 7) << locale.toStdString();
        // A closing full stop would mark an abbreviation. The size counts UTF-16 units, so
        // combining vowel signs in Thai or Khmer count as well.
        for (const QString& day : days)
            EXPECT_TRUE(day.size() >= 3 && !day.endsWith('.')) << locale.toStdString() << " " << day.toStdString();
    }
}

TEST_F(TranslationTable, FftStaysFftButArabicNamesTheTransform)
{
    for (const QString& locale : table().keys()) {
        const QString fft = text(locale, "FFT");
        if (locale == "ar_AE") {
            // The suffix alone isn't enough: the text must also contain at least one Arabic
            // character.
            EXPECT_TRUE(fft.endsWith(" - FFT")) << fft.toStdString();
            EXPECT_TRUE(fft.contains(QRegularExpression("\\p{Arabic}")));
        } else {
            EXPECT_EQ(fft, "FFT") << locale.toStdString();
        }
    }
}

TEST_F(TranslationTable, ModelNamesAndTrailingBlanksSurviveTranslation)
{
    // Matches the whole name with its optional endings, so for "QAL1234G-ATEX" a translation that
    // keeps only "QAL1234" fails.
    static const QRegularExpression model(QStringLiteral("QAL\\d{4}G?(-ATEX|-IECEx)?"));
    for (const auto& [key, english] : table().value("en_US")) {
        QStringList models;
        for (auto it = model.globalMatch(key); it.hasNext();)
            models << it.next().captured();
        // English is the reference: 报告 is "Report " there, so its other translations must end with
        // a blank too. zh_CN is left out below because its values follow the keys.
        const bool trailingBlank = english.endsWith(' ');
        for (const QString& locale : table().keys()) {
            if (locale == "zh_CN")
                continue;
            const QString value = text(locale, key);
            for (const QString& name : models)
                EXPECT_TRUE(value.contains(name, Qt::CaseInsensitive))
                    << locale.toStdString() << " lacks " << name.toStdString();
            if (trailingBlank) {
                EXPECT_TRUE(value.endsWith(' ')) << locale.toStdString() << " " << key.toStdString();
            }
        }
    }
}

TEST_F(TranslationTable, EveryCallBuildsAnEqualNewTable)
{
    // Equal contents at different iterators show that keys() doesn't hand out one shared table.
    const QALTranslationTable again = QALLanguagesTransform().keys();
    EXPECT_EQ(again, table());
    EXPECT_NE(again.find("zh_CN"), table().find("zh_CN"));
}

} // namespace

// A row means one thing in every language: the severity scale reads
// low / high and the leak type names the hose, as in English.
TEST_F(TranslationTable, RowsKeepOneMeaningAcrossLocales)
{
    const struct {
        const char* key;
        const char* sameAs; // a row of that meaning, where there is one
        QStringList locales;
    } rows[] = {
        {"正常", "低", {"ko_KR", "ja_JP", "vi_VN", "km_KH", "th_TH"}},
        {"严重", "高", {"ko_KR", "ja_JP", "vi_VN", "km_KH", "th_TH"}},
    };
    // Two cells of one locale are compared with each other, so a wording may change as long as
    // both rows change together.
    for (const auto& r : rows)
        for (const QString& locale : r.locales)
            EXPECT_EQ(text(locale, r.key), text(locale, r.sameAs)) << r.key << " " << locale.toStdString();

    // No other row carries this meaning, so the expected words are written out.
    const std::pair<const char*, const char*> hose[] = {{"ko_KR", "호스"}, {"ru_RU", "Шланг"}, {"ja_JP", "ホース"},
                                                        {"de_DE", "Schlauch"}, {"fr_FR", "Tuyau"}};
    for (const auto& [locale, value] : hose)
        EXPECT_EQ(text(locale, "开孔"), QString::fromUtf8(value)) << locale;
}
