/*
 * Pins the exact JSON text that a report model is turned into. A small hand-built model goes
 * through qalWordInfoToJson and is compared character by character, so key order, number format
 * and escaping all count. Further tests cover control characters, the sharing of style objects
 * between tables and the text form of each page type. They work in memory and need no order among
 * themselves.
 */
#include "pdf/qal_word_info.h"
#include "pdf/qal_word_styles.h"

#include <gtest/gtest.h>

namespace {

QalWordInfo tinyModel()
{
    // The quotes, the backslash and the line break are there to exercise escaping inside otherwise
    // ordinary settings.
    Settings settings(QStringLiteral("宋体"), QStringLiteral("页脚 \"F\""), QStringLiteral("H\\1\nH2"),
                      QStringLiteral("/opt/LibreOffice"), QStringLiteral("/w/footLogoPath.png"), true,
                      QStringLiteral("/out/r.docx"), QStringLiteral("/w/wordTemp/"));
    // Image takes height first and width last: 200 and 500 here come out as "height":200 and
    // "width":500.
    TemplatePageList cover({Image(200, QStringLiteral("homeLogo"), QStringLiteral("/w/home_logo.png"), 500)}, {},
                           QStringLiteral("/t/coverTemplate.docx"),
                           {Text(QStringLiteral("概览"), QStringLiteral("สรุป")),
                            Text(QStringLiteral("name"), QStringLiteral("a\tb"))},
                           TemplatePageType::cover);
    const QList<QStringList> rows{{QStringLiteral("F1"), QStringLiteral("1.5")}};
    // The rows go in twice, plain and as styled cells. Only the styled ones reach the expected
    // JSON, where a table has just "value" and "key".
    Table table(QStringLiteral("table1"), TemplatePageType::base, rows,
                Value({1900, 4300},
                      QALWordStyles::overViewTableData({QStringLiteral("File name"), QStringLiteral("dB")}, rows)));
    TemplatePageList overview({}, {table}, QStringLiteral("/t/overview.docx"),
                              {Text(QStringLiteral("label1"), QStringLiteral("基础概要"))}, TemplatePageType::overview);
    return QalWordInfo(settings, {cover, overview});
}

TEST(WordInfoJson, GoldenTinyModel)
{
    // %1 takes the cell's text. Spacing prints as 3.0 but fontSize as 9, so a change of number
    // type would break the match.
    const QString head =
        R"({"contents":{"style":{"color":"333333","fontSize":9,"bold":true,"characterSpacing":1,)"
        R"("spacingBefore":3.0,"spacingAfter":3.0},"text":"%1"},"cellStyle":{"backgroundColor":"F7F7F7","vertAlign":"TOP"}})";
    const QString data =
        R"({"contents":{"style":{"color":"333333","fontSize":9,"bold":false,"characterSpacing":1,)"
        R"("spacingBefore":0.0,"spacingAfter":0.0},"text":"%1"},"cellStyle":{"backgroundColor":"FFFFFF","vertAlign":"TOP"}})";
    // Page paddings and pageBreakPath are not set by tinyModel, so their defaults are pinned too.
    // The page type does not appear in the output.
    const QString expected =
        QStringLiteral(R"({"settings":{"fontFamily":"宋体","footer":"页脚 \"F\"","outputPath":"/out/r.docx",)")
        + QStringLiteral(R"("logoPath":"/w/footLogoPath.png","tempPath":"/w/wordTemp/","header":"H\\1\nH2",)")
        + QStringLiteral(R"("logoSwitch":true,"pageBreakPath":"","pagePaddingLeft":1.91,"pagePaddingRight":1.91,)")
        + QStringLiteral(R"("pagePaddingTop":2.54,"pagePaddingBottom":2.54,"libreOfficePath":"/opt/LibreOffice"},)")
        + QStringLiteral(R"("templatePageList":[)")
        + QStringLiteral(R"({"image":[{"path":"/w/home_logo.png","width":500,"key":"homeLogo","height":200}],)")
        + QStringLiteral(R"("text":[{"value":"สรุป","key":"概览"},{"value":"a\tb","key":"name"}],)")
        + QStringLiteral(R"("templatePath":"/t/coverTemplate.docx","table":[]},)")
        + QStringLiteral(R"({"image":[],"text":[{"value":"基础概要","key":"label1"}],"templatePath":"/t/overview.docx",)")
        + QStringLiteral(R"("table":[{"value":{"colWidths":[1900,4300],"rows":[{"cells":[)") + head.arg("File name")
        + "," + head.arg("dB") + R"(]},{"cells":[)" + data.arg("F1") + "," + data.arg("1.5")
        + QStringLiteral(R"(]}]},"key":"table1"}]}]})");
    EXPECT_EQ(qalWordInfoToJson(tinyModel()), expected);
    // Stored as UTF-8, Chinese and Thai as themselves.
    EXPECT_TRUE(qalWordInfoToJsonUtf8(tinyModel()).contains(QStringLiteral("สรุป").toUtf8()));
}

TEST(WordInfoJson, ControlCharactersAreEscaped)
{
    TemplatePageList page({}, {}, QString(), {Text(QStringLiteral("k"), QString(QChar(0x01)) + "\r")},
                          TemplatePageType::base);
    const QString json = qalWordInfoToJson(QalWordInfo(Settings(), {page}));
    EXPECT_TRUE(json.contains(R"({"value":"\u0001\r","key":"k"})")) << json.toStdString();
}

TEST(WordInfoJson, StylesAreSharedAcrossTables)
{
    const auto a = QALWordStyles::overViewTableData({"h"}, {{"x"}});
    const auto b = QALWordStyles::overViewTableData({"h"}, {{"y"}, {"z"}});
    // Compares addresses, not contents: two separate calls must hand out the same style object.
    EXPECT_EQ(a[0].cells[0].contents.style.get(), b[0].cells[0].contents.style.get());
    // Row 0 is the header, so this sets the first data row of one table against the second of the
    // other.
    EXPECT_EQ(a[1].cells[0].cellStyle.get(), b[2].cells[0].cellStyle.get());
    EXPECT_NE(a[0].cells[0].cellStyle.get(), a[1].cells[0].cellStyle.get());
}

TEST(WordInfoJson, PageTypeTextForms)
{
    const QStringList names{"cover", "overview", "base", "gas", "power", "machinery", "valve", "ir"};
    // Stops the test here on a mismatch, so the loop casts only indexes that have a name; a newly
    // added page type must be listed above.
    ASSERT_EQ(qalEnumCount<TemplatePageType>(), names.size());
    // The list follows the enum's numeric order: 3 must give "TemplatePageType.gas".
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(qalEnumText(static_cast<TemplatePageType>(i)), "TemplatePageType." + names[i]);
}

} // namespace
