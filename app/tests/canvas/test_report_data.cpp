// The report fonts and the footer logo.

#include "cfg/qal_config.h"
#include "data/qal_report_data.h"
#include "utils/qal_language_type.h"
#include "utils/qal_service_locator.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using L = QALLanguageType;

TEST(ReportData, FontOfTheRunningLanguageAndFallbackOrder)
{
    // The running language is shared by the whole process, so it is put back at the end. The
    // assertions that can leave the test early all come before the first change.
    const L saved = QALConfig::runningLanguageType().get();
    QALReportData data;
    data.initConfig();
    const QStringList all = QALReportData::allFontList();
    // Fatal on purpose, because the loops below index up to entry 6.
    ASSERT_EQ(all.size(), 7);
    const QList<QALReportFont> fonts = data.fonts();
    ASSERT_EQ(fonts.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(fonts[i].family, all[i]) << i;
    struct Case {
        L language;
        int font;
    };
    // The number is an index into allFontList. Both Chinese variants share entry 0, and languages
    // without an entry of their own, such as German, fall through to the last one, 6.
    for (const Case& c : QList<Case>{{L::chineseSimplified, 0},
                                     {L::traditionalChinese, 0},
                                     {L::englishUS, 1},
                                     {L::korean, 2},
                                     {L::japanese, 3},
                                     {L::thai, 4},
                                     {L::khmer, 5},
                                     {L::german, 6},
                                     {L::russia, 6},
                                     {L::useSystem, 6}}) {
        // A change after start-up needs no reload.
        QALConfig::runningLanguageType().set(c.language);
        EXPECT_EQ(QALReportData::getReportFont(), all[c.font]) << int(c.language);
    }
    QALConfig::runningLanguageType().set(saved);
    // The footer logo is read whole when the asset is beside the program.
    QFile logo(QALReportData::assetsDir() + "/images/logo/footer_qal.png");
    // Without the asset the test still checks something: the footer data must then be empty.
    if (logo.open(QIODevice::ReadOnly))
        EXPECT_EQ(data.footerData(), logo.readAll());
    else
        EXPECT_TRUE(data.footerData().isEmpty());
}

} // namespace
