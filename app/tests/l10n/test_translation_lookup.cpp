/*
 * Runs a translation store through its fallback steps on a small hand-made table, then checks how
 * tables merge and how system locales map to table codes. The parameterised test loads fixture()
 * into a new store for each case, sets the fallback and current locales and compares one text.
 * Together the cases pin the lookup order: the exact locale, another locale of the same language,
 * the fallback locale, and last the source text itself.
 */
#include "utils/qal_language.h"
#include "utils/qal_translation_store.h"

#include <gtest/gtest.h>

namespace {

QALTextMap texts(std::initializer_list<std::pair<QString, QString>> rows)
{
    QALTextMap map;
    for (const auto& [k, v] : rows)
        map.insert(k, v);
    return map;
}

// A small table in the real table's shape: zh_Hant after zh_CN, pt_PT alone
// for Portuguese, a row that only en_US has, and one no locale has.
QALTranslationTable fixture()
{
    QALTranslationTable t;
    t.insert("zh_CN", texts({{"保存", "保存"}, {"星期一", "一"}}));
    t.insert("en_US", texts({{"保存", "Save"}, {"星期一", "Mon"}, {"只有英文", "English only"}}));
    t.insert("pt_PT", texts({{"保存", "Guardar"}}));
    // The zh_TW case finds no table of its own and expects the later of the two zh entries, so
    // this row has to come after zh_CN.
    t.insert("zh_Hant", texts({{"保存", "儲存"}}));
    // The second value equals its key on purpose: a lookup that took such a value for a missing
    // row would go on to en_US and give "Mon".
    t.insert("de_DE", texts({{"保存", "Speichern"}, {"星期一", "星期一"}}));
    return t;
}

struct LookupCase {
    const char* name;
    // With nullopt the store returns the text unchanged, even though the test has set a fallback
    // locale.
    std::optional<QALLocale> current;
    const char* text;
    const char* expected;
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class TranslationLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(TranslationLookup, FallsBackStepByStep)
{
    QALTranslationStore store;
    store.addTable(fixture());
    store.setFallbackLocale(QALLocale{"en", "US"});
    store.setCurrentLocale(GetParam().current);
    EXPECT_EQ(store.translate(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().expected));
}

// The lambda turns each name into a test name suffix, so names must be unique and made of letters
// and digits. In the last case "DE", "de" matches neither the code de_DE nor the language de,
// which leaves the en_US text.
INSTANTIATE_TEST_SUITE_P(
    Steps, TranslationLookup,
    ::testing::Values(
        LookupCase{"NoLocaleGivesTheSource", std::nullopt, "保存", "保存"},
        LookupCase{"ExactLocale", QALLocale{"de", "DE"}, "保存", "Speichern"},
        LookupCase{"ValueEqualToKeyIsKept", QALLocale{"de", "DE"}, "星期一", "星期一"},
        LookupCase{"SimplifiedWeekdayShortened", QALLocale{"zh", "CN"}, "星期一", "一"},
        LookupCase{"BrazilReadsPortugal", QALLocale{"pt", "BR"}, "保存", "Guardar"},
        LookupCase{"LaterLocaleWinsTheLanguage", QALLocale{"zh", "TW"}, "保存", "儲存"},
        LookupCase{"BritishReadsAmerican", QALLocale{"en", "GB"}, "保存", "Save"},
        LookupCase{"MissingRowFallsToEnglish", QALLocale{"de", "DE"}, "只有英文", "English only"},
        LookupCase{"SameLanguageMissFallsToEnglish", QALLocale{"pt", "BR"}, "星期一", "Mon"},
        LookupCase{"UnknownLanguageReadsEnglish", QALLocale{"ar", "AE"}, "保存", "Save"},
        LookupCase{"NoRowAnywhereGivesTheSource", QALLocale{"de", "DE"}, "/kWh", "/kWh"},
        LookupCase{"CodesCompareExactly", QALLocale{"DE", "de"}, "保存", "Save"}),
    [](const auto& info) { return std::string(info.param.name); });

// en_US holds this row, but without a fallback locale the store doesn't look there.
TEST(TranslationStore, WithoutFallbackAMissGivesTheSource)
{
    QALTranslationStore store;
    store.addTable(fixture());
    store.setCurrentLocale(QALLocale{"de", "DE"});
    EXPECT_EQ(store.translate("只有英文"), "只有英文");
}

// A second table for a known locale is merged by key: 保存 changes from "Speichern" to "Sichern",
// and 取消 is new.
TEST(TranslationStore, MergingReplacesAndAddsTexts)
{
    QALTranslationStore store;
    store.addTable(fixture());
    QALTranslationTable more;
    more.insert("de_DE", texts({{"保存", "Sichern"}, {"取消", "Abbrechen"}}));
    store.addTable(more);
    store.setCurrentLocale(QALLocale{"de", "DE"});
    EXPECT_EQ(store.translate("保存"), "Sichern");
    EXPECT_EQ(store.translate("取消"), "Abbrechen");
    EXPECT_EQ(store.translate("星期一"), "星期一");
}

struct SystemCase {
    const char* system;
    const char* tableLocale;
};

// Codes such as pt_BR and fr_CA pass through unchanged; reading pt_PT for them is the store's job,
// not this mapping's.
TEST(SystemLocale, ChineseByScriptAndNorwegianByTableCode)
{
    const SystemCase cases[] = {
        {"zh_CN", "zh_CN"}, {"zh_SG", "zh_CN"}, {"zh_MY", "zh_CN"},     {"zh_TW", "zh_Hant"},
        {"zh_HK", "zh_Hant"}, {"zh_MO", "zh_Hant"}, {"nb_NO", "no_NO"}, {"nn_NO", "no_NO"},
        {"pt_BR", "pt_BR"}, {"en_GB", "en_GB"},   {"fr_CA", "fr_CA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QALLanguages::tableLocaleFor(QLocale(c.system)).key(), c.tableLocale) << c.system;
}

} // namespace
