/*
 * Checks how stored measurement records become the page model of a Word or PDF report, for both
 * record generations. The tests let the fixture make records, set only the fields that matter, put
 * them into a source object by scene and hand it to buildModel; some call the page, image and text
 * builders directly. Results are compared as page order, text keys, formatted values, table rows
 * and image entries, so order counts as much as content. Settings live in QALConfig outside the
 * records, so a test sets the unit or logo option before it builds. Pictures and the logo go
 * through prepareWorkDirectory first, and the pages then refer to the files on disk.
 */
#include "report_fixture.h"

#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/ir/qal_data_infrared_item.h"
#include "devices/imager/data/ir/qal_data_infrared_sp.h"
#include "pdf/qal_word_v0.h"
#include "utils/qal_language.h"

#include "testsupport/temp_dir.h"

#include <QScopeGuard>

#include "../cfg/log_capture.h"

namespace {

using Builder = ReportFixture;

// Reduces a model to its page types, so a whole report can be compared with one list and a failure
// prints both sequences.
QList<TemplatePageType> types(const QalWordInfo& info)
{
    QList<TemplatePageType> out;
    for (const auto& p : info.templatePageList)
        out << p.pageType;
    return out;
}

// Builds one report with every scene filled and follows it from page order to single table cells.
// The indexes used further down rely on the sequence checked first.
TEST_F(Builder, PageSequenceOverviewAndGasTotals)
{
    QALWordSource src;
    src.base = {v1("b1", QALScenarioSceneModeType::base), v1("b2", QALScenarioSceneModeType::base)};
    auto* p = v1("p1", QALScenarioSceneModeType::power);
    // A valve result and a connected camera make this one power record yield three pages: its own,
    // then a valve page, then an infrared page.
    p->valveTestResult = {1.0};
    p->uvcCameraConnected.set(true);
    src.power = {p};
    auto* g1 = v1("g1", QALScenarioSceneModeType::gas);
    g1->gasLeakage.set(1500.0);
    g1->economicLoss.set(10.0);
    g1->co2Emission.set(2.5);
    auto* g2 = v1("g2", QALScenarioSceneModeType::gas);
    // The second gas record has an emission but no leak or loss, which shows that the gas type
    // decides what its own row prints.
    g2->gasType.set(QALScenarioSceneGasType::n2);
    g2->co2Emission.set(7.0);
    src.gas = {g1, g2};
    // The totals are computed here and travel with the source, so this has to come after the last
    // change to src.gas.
    src.gasTotals = QALWord::gasTotalsOf(src.gas);
    src.mechanical = {v1("m1", QALScenarioSceneModeType::mechanical)};
    src.valve = {v1("v1", QALScenarioSceneModeType::valve)};

    const QalWordInfo info = QALWord::buildModel(src, QALWordLogo(), "/out/r.docx");
    using T = TemplatePageType;
    // Extra pages stay behind the record they belong to: valve and ir follow power directly,
    // before the first gas page. The valve page at the end comes from the separate valve record.
    EXPECT_EQ(types(info), (QList<T>{T::cover, T::overview, T::base, T::base, T::power, T::valve, T::ir, T::gas,
                                     T::gas, T::machinery, T::valve}));
    // Number of texts per page, in the same order as the types above. A 0 skips the overview,
    // whose texts are checked by key below. A new label or value on a page changes its number
    // here.
    const QList<int> counts{14, 0, 29, 29, 37, 39, 52, 51, 51, 32, 39};
    for (int i = 0; i < counts.size(); ++i)
        if (counts[i]) {
            EXPECT_EQ(info.templatePageList[i].text.size(), counts[i]) << i;
        }

    const TemplatePageList& overview = info.templatePageList[1];
    EXPECT_TRUE(overview.image.isEmpty());
    // One label for each of the five scene groups, in the order base, power, gas, machinery,
    // valve; the tables have the same order, so table[2] is gas.
    EXPECT_EQ(keysOf(overview), (QStringList{"label1", "label2", "label3", "label4", "label5"}));
    EXPECT_EQ(overview.text[2].value, "气体概要");
    ASSERT_EQ(overview.table.size(), 5);
    EXPECT_EQ(overview.table[4].key, "table5");
    EXPECT_EQ(overview.table[4].sceneType, T::valve);
    EXPECT_EQ(overview.table[3].sceneType, T::machinery);
    EXPECT_EQ(overview.table[4].sourceRows[0][0], "v1-show"); // the user's name, as on every other row

    const Table& gas = overview.table[2];
    EXPECT_EQ(gas.value.colWidths, (QList<int>{1900, 1900, 1380, 1020, 1380, 1380, 1380}));
    ASSERT_EQ(gas.value.rows.size(), 4); // head, two records, totals
    // The source rows leave out the head: two records and the totals make 3, against 4 rows in the
    // formatted table.
    EXPECT_EQ(gas.sourceRows.size(), 3);
    EXPECT_EQ(gas.sourceRows[0][4], "1.50K mL/s");
    EXPECT_EQ(gas.sourceRows[1][6], "- kg/年"); // nitrogen burns no energy
    // The sums use the stored numbers, not the printed ones: 2.5 + 7.0 gives 9.50 kg although the
    // nitrogen row shows a dash. The leak is 1500 from the first record alone, shortened to 1.50K.
    EXPECT_EQ(gas.sourceRows.last(),
              (QStringList{"", "", "", "总计:", "1.50K mL/s", "10.00$/年", "9.50 kg/年"}));
    EXPECT_EQ(gas.value.rows[0].cells[0].contents.style, QALWord::headTextStyle());
    // The totals row has the look of a data row; only the head row gets the head style.
    EXPECT_EQ(gas.value.rows[3].cells[3].cellStyle, QALWord::dataCellStyle());
    EXPECT_EQ(info.templatePageList[0].templatePath, QALWord::getScriptPath("docx/coverTemplate.docx"));
    EXPECT_TRUE(info.templatePageList[0].templatePath.startsWith(QCoreApplication::applicationDirPath()));

    // Nothing selected: the cover alone.
    EXPECT_EQ(types(QALWord::buildModel(QALWordSource(), QALWordLogo(), "x.pdf")), QList<T>{T::cover});
}

// Follows single values from the record to the printed text, including unit conversion, shortened
// numbers and placeholders, then compares the settings of a PDF and a Word export.
TEST_F(Builder, SceneTextsAndFormats)
{
    auto* p = v1("p", QALScenarioSceneModeType::power);
    // With V as the unit the stored 0.01 prints as 10.0, a factor of 1000, so the stored number is
    // not in the unit shown.
    p->voltage.set(0.01);
    p->voltageUnit.set(QALVoltageUnitType::V);
    auto* g = v1("g", QALScenarioSceneModeType::gas);
    g->gasType.set(QALScenarioSceneGasType::co2);
    g->gasLeakage.set(2500000.0);
    g->dateTime.set("yesterday");
    g->distance.set(2.0);
    // The distance unit is a setting, not part of the record: the stored 2.0 counts as metres, and
    // 2.0 x 3.2808 = 6.56 prints as 6.6 ft.
    QALConfig::distanceUnit().set(QALDistanceUnitType::ft);
    QALWordSource src;
    src.power = {p};
    src.gas = {g};
    const QalWordInfo info = QALWord::buildModel(src, QALWordLogo(), "r.pdf");
    const TemplatePageList& power = info.templatePageList[2];
    // Labels come first and values after them. The 19 labels here and the 18 value keys below make
    // up the 37 texts expected of a power page.
    EXPECT_EQ(keysOf(power).mid(0, 19),
              (QStringList{"测试信息", "文件名称", "测试时间", "资产名称", "资产ID", "天气说明", "测试数据", "声压", "电压",
                           "结果分析", "严重程度", "故障分析", "故障处理", "是否维修", "维修优先级", "维修建议", "文本标记",
                           "相序", "放电类型"}));
    EXPECT_EQ(keysOf(power).mid(19),
              (QStringList{"fileName", "testTime", "assetName", "assetId", "weather", "dB", "aaaa", "faultAnalysis",
                           "faultHandling", "fix", "fixPriority", "fixAdvice", "textTag", "voltage", "voltageUnit",
                           "phaseSequence", "dischargeType", "dischargeValue"}));
    EXPECT_EQ(power.textValue("voltage"), "10.0");
    EXPECT_EQ(power.textValue("testTime"), "2024-03-15 10:20:30");
    EXPECT_EQ(power.textValue("dischargeValue"), "0.0  %");
    // A level that was not set prints as two dashes here; the first generation prints N/A instead.
    EXPECT_EQ(power.textValue("dB"), "--");
    const TemplatePageList& gas = info.templatePageList[3];
    // 2500000 is shortened to 2.50M, as 1500 becomes 1.50K; the unit is not part of this value.
    EXPECT_EQ(gas.textValue("leakage"), "2.50M");
    EXPECT_EQ(gas.textValue("energyCost"), "-");
    EXPECT_EQ(gas.textValue("leakCo2"), "-");
    EXPECT_EQ(gas.textValue("testTime"), "yesterday"); // unreadable dates print as stored
    EXPECT_EQ(gas.textValue("distance"), "6.6");
    EXPECT_EQ(gas.textValue("distanceUnit"), "ft");
    EXPECT_EQ(gas.textValue("economicLossUnit"), "$/年");
    // A PDF export leaves the output and temp paths empty, while the footer logo path is set all
    // the same.
    EXPECT_EQ(info.settings.outputPath, "");
    EXPECT_EQ(info.settings.tempPath, "");
    EXPECT_EQ(info.settings.logoPath, QDir(dir.file("work")).filePath("footLogoPath.png"));

    // The same source with a Word name fills both paths. The upper-case ending shows that the
    // extension is compared without regard to case.
    const QalWordInfo word = QALWord::buildModel(src, QALWordLogo(), "/o/R.DOCX");
    EXPECT_EQ(word.settings.outputPath, "/o/R.DOCX");
    EXPECT_EQ(word.settings.tempPath, dir.file("work") + "/wordTemp/");
}

// An English report names a measurement's state as a reader expects it:
// "Abnormal" for 异常 on the record's page and in the summary alike.
TEST_F(Builder, EnglishSeverityReadsAbnormal)
{
    auto* r = v1("abnormal", QALScenarioSceneModeType::base);
    r->severity.set(QALSeverityLevelType::unNormal);
    QALWordSource src;
    src.base = {r};
    QALLanguages::installTranslations();
    // The locale applies to the whole process and other tests compare Chinese text, so the guard
    // sets it back however this test ends. It stands before the switch to English so that no exit
    // can miss it.
    const auto restore = qScopeGuard([] { QALLanguages::applyLocale({"zh", "CN"}); });
    QALLanguages::applyLocale({"en", "US"});
    const QalWordInfo info = QALWord::buildModel(src, QALWordLogo(), "r.pdf");
    // The severity text sits under the key "aaaa" on the record's page and in column 4 of its
    // summary row; both have to be translated.
    EXPECT_EQ(info.templatePageList[2].textValue("aaaa"), "Abnormal");
    EXPECT_EQ(info.templatePageList[1].table[0].sourceRows[0][4], "Abnormal");
}

TEST(WordFormats, TestTimes)
{
    // A readable time is brought to one form: milliseconds are cut off, a T becomes a space and
    // missing seconds become 00. 30 February is no real date, so it is returned as stored, like
    // "soon" and the empty string.
    for (const auto& [stored, shown] : {std::pair{"2024-03-15 10:20:30", "2024-03-15 10:20:30"},
                                        std::pair{"2023-05-06 12:34:56.789", "2023-05-06 12:34:56"},
                                        std::pair{"2023-05-06T07:08", "2023-05-06 07:08:00"},
                                        std::pair{"2023-02-30 10:00:00", "2023-02-30 10:00:00"},
                                        std::pair{"", ""}, std::pair{"soon", "soon"}})
        EXPECT_EQ(QALWord::formatTestTime(QString::fromLatin1(stored)), QString::fromLatin1(shown)) << stored;
}

// At most three charts are listed, picked in the order waveform, spectrogram, FFT, PRPD, with the
// photo marks after them.
TEST_F(Builder, ImageListsFollowTheThreeChartRule)
{
    struct Case {
        QALScenarioSceneModeType scene;
        bool wave, spec, fft, prpd;
        QList<bool> marks;
        QStringList expected;
    };
    using S = QALScenarioSceneModeType;
    // With all four charts on, PRPD is the one left out. With the spectrogram off, PRPD moves up
    // to image3 and the first mark becomes image4. A base record shows nothing for PRPD. In the
    // last case marks 1 and 3 become image1 and image2: keys are numbered without gaps while file
    // names keep the mark's own number.
    const QList<Case> cases{
        {S::power, true, true, true, true, {}, {"image1=WaveForm.png", "image2=Spectrogram.png", "image3=FFT.png"}},
        {S::power, true, false, true, true, {true}, {"image1=WaveForm.png", "image2=FFT.png", "image3=PRPD.png", "image4=mark1.jpg"}},
        {S::base, false, false, false, true, {}, {}},
        {S::gas, false, false, false, false, {true, false, true, false}, {"image1=mark1.jpg", "image2=mark3.jpg"}},
    };
    for (const Case& c : cases) {
        auto* r = v1("r", c.scene);
        r->showWaveForm.set(c.wave);
        r->showSpectrogram.set(c.spec);
        r->showFFT.set(c.fft);
        r->showPRPD.set(c.prpd);
        // The order must match the marks lists above, which may hold at most four entries; marks
        // beyond the end of a shorter list keep the value the fixture gave them.
        Observable<bool>* marks[] = {&r->firstMarkPhoto, &r->secondMarkPhoto, &r->thirdMarkPhoto, &r->fourthMarkPhoto};
        for (int i = 0; i < c.marks.size(); ++i)
            marks[i]->set(c.marks[i]);
        // The page is only a holder, because imageKeys reads the images from a page.
        TemplatePageList page({}, {}, {}, {}, TemplatePageType::base);
        page.image = QALWord::getImageList(*r);
        EXPECT_EQ(imageKeys(page), c.expected);
        for (const Image& i : page.image) {
            EXPECT_EQ(i.width, 300);
            EXPECT_EQ(i.height, 150);
            EXPECT_FALSE(i.path.contains('\\'));
        }
    }
    auto* r = v1("marks", S::base);
    r->firstMarkPhoto.set(true);
    EXPECT_EQ(QALWord::getImageList(*r)[0].path, QDir(r->dataDir).filePath("mark/mark1.jpg"));
}

// Takes the cover logo through its sizes, the fallback for a missing file and the switched-off
// state. Each step prepares the work directory again, since that is where settings turn into files
// and a logo description.
TEST_F(Builder, CoverLogoKeepsItsRatio)
{
    const QString logo = dir.file("logo.png");
    ASSERT_TRUE(testsupport::writeFile(logo, encodedPicture(1000, 300, "PNG")));
    QALConfig::logoSwitch().set(true);
    QALConfig::homePageLogoPath().set(logo);
    struct Case {
        double scale;
        int width, height;
    };
    // The width is the picture's width times the scale, at most 500, and the height follows the
    // 1000:300 ratio. Scale 0.1 gives 100 x 30, 0.5 gives exactly 500 x 150, and 1.0 would give
    // 1000 but is held at 500 x 150.
    for (const Case c : {Case{1.0, 500, 150}, Case{0.1, 100, 30}, Case{0.5, 500, 150}}) {
        QALConfig::logoScale().set(c.scale);
        const QALWordLogo prepared = QALWord::prepareWorkDirectory("foot", true);
        const auto image = QALWord::logoImage(prepared);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->key, "homeLogo");
        EXPECT_EQ(image->path, logo);
        EXPECT_EQ(image->width, c.width) << c.scale;
        EXPECT_EQ(image->height, c.height) << c.scale;
    }
    // First generation: no scale.
    QALConfig::logoScale().set(0.1);
    // The false flag selects the first generation: with the scale applied the width would be 100,
    // but it stays 500.
    EXPECT_EQ(QALWord::logoImage(QALWord::prepareWorkDirectory("foot", false))->width, 500);

    // A missing user logo falls back to the built-in one, copied.
    QALConfig::homePageLogoPath().set(dir.file("gone.png"));
    const QALWordLogo fallback = QALWord::prepareWorkDirectory("foot", true);
    EXPECT_EQ(fallback.path, QDir(dir.file("work")).filePath("home_logo.png"));
    EXPECT_FALSE(QImage(fallback.path).isNull());
    EXPECT_EQ(QALWord::coverPage(fallback).image.size(), 1);

    // Switch off: no logo, but the footer logo is written all the same; an old model is removed.
    QFile::remove(fallback.path);
    // Plants an old model file, so that its absence afterwards proves the preparation deletes it.
    ASSERT_TRUE(testsupport::writeFile(dir.file("work/word_info.json"), "{}"));
    QALConfig::logoSwitch().set(false);
    const QALWordLogo none = QALWord::prepareWorkDirectory("FOOTER", true);
    EXPECT_TRUE(QALWord::coverPage(none).image.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.file("work/home_logo.png")));
    EXPECT_FALSE(QFile::exists(dir.file("work/word_info.json")));
    EXPECT_EQ(testsupport::readFile(dir.file("work/footLogoPath.png")), QByteArray("FOOTER"));
}

// A valve page appears when the record holds a valve result, or when the caller asks for one with
// the second argument.
TEST_F(Builder, ValvePageMarksAndConditions)
{
    auto* r = v1("valve", QALScenarioSceneModeType::base);
    EXPECT_FALSE(QALWord::getValvePage(*r));
    ASSERT_TRUE(QALWord::getValvePage(*r, true));
    // Files exist for marks 2 to 4, yet only 2 and 3 reach the page: it takes two photos at most.
    // Their keys count from image1 after the valve table, whatever the number in the file name.
    for (int j : {2, 3, 4})
        ASSERT_TRUE(testsupport::writeFile(QDir(r->dataDir).filePath(QString("mark/mark%1.jpg").arg(j)), "x"));
    r->valveTestResult = {3.0};
    // The stored 100.0 prints as 1.0 Bar, which fits a value in kPa divided by 100.
    r->valvePressure.set(100.0);
    QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::bar);
    const auto page = QALWord::getValvePage(*r);
    ASSERT_TRUE(page);
    EXPECT_EQ(imageKeys(*page), (QStringList{"valveImage=valveTable.png", "image1=mark2.jpg", "image2=mark3.jpg"}));
    EXPECT_EQ(page->image[1].height, 200);
    EXPECT_EQ(page->text.size(), 39);
    EXPECT_EQ(page->textValue("pressure"), "1.0 Bar");
    EXPECT_EQ(page->pageType, TemplatePageType::valve);
}

// Covers how a comparison row reads its two cells: the name of a measuring spot stands for that
// spot's temperature, a number for itself, and anything else is plain text without a difference.
TEST_F(Builder, InfraredComparisonTable)
{
    auto* r = v1("ir", QALScenarioSceneModeType::base);
    EXPECT_FALSE(QALWord::getIrPage(*r));
    r->uvcCameraConnected.set(true);
    auto sp = std::make_shared<QALDataInfraredSp>(1.0, 1.0);
    sp->name.set("Sp1");
    sp->temperature.set("40.0");
    r->infraredData.spList.set({sp});
    std::vector<std::shared_ptr<QALDataInfraredItem>> items;
    // Four kinds of target: a spot name, nothing, a word that is neither spot nor number, and a
    // number compared with a spot. The last one puts the spot on the other side and gives a
    // negative difference.
    for (auto [target, temperature] : {std::pair{"Sp1", "25"}, std::pair{"", "25"}, std::pair{"hot", "25"},
                                       std::pair{"30", "Sp1"}}) {
        auto item = std::make_shared<QALDataInfraredItem>();
        item->targetTemperature.set(target);
        item->temperature.set(temperature);
        item->mark.set("note");
        items.push_back(item);
    }
    r->infraredData.itemList.set(items);
    const QString captured = QDir(QALWord::captureDir(r->dataDir, r->fileName)).filePath("infrared.png");
    QDir().mkpath(QFileInfo(captured).path());
    // The picture exists before the page is asked for. Its size of 4 x 4 is checked again at the
    // end to show that it was not made anew.
    ASSERT_TRUE(testsupport::writeFile(captured, encodedPicture(4, 4, "PNG")));

    struct Case {
        QALScenarioIRTempUnitType unit;
        QStringList row1, row4;
    };
    using U = QALScenarioIRTempUnitType;
    const QString cs = qalTempUnitSymbol(U::c), fs = qalTempUnitSymbol(U::f);
    // The difference is target minus temperature: 40 - 25 = 15 and 30 - 40 = -10. In Fahrenheit it
    // is taken between converted values, 104 - 77 = 27 and 86 - 104 = -18; converting the 15
    // itself as a temperature would wrongly add 32.
    for (const Case& c : {Case{U::c, {"Sp1 40.0°C", "25.0°C", "15.0" + cs}, {"30.0°C", "Sp1 40.0°C", "-10.0" + cs}},
                          Case{U::f, {"Sp1 104.0°F", "77.0°F", "27.0" + fs}, {"86.0°F", "Sp1 104.0°F", "-18.0" + fs}}}) {
        QALConfig::temperatureUnit().set(c.unit);
        const auto page = QALWord::getIrPage(*r);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->text.size(), 52);
        // Reads the three cells of a row by key. Row numbers start at 1, and dereferencing needs
        // the keys to be there, even for blank cells.
        auto row = [&](int i) {
            return QStringList{*page->textValue(QString("targetTemperature%1").arg(i)),
                               *page->textValue(QString("temperature%1").arg(i)), *page->textValue(QString("diff%1").arg(i))};
        };
        EXPECT_EQ(row(1), c.row1);
        EXPECT_EQ(row(2), (QStringList{"", c.row1[1], ""}));
        EXPECT_EQ(row(3), (QStringList{"hot", c.row1[1], ""}));
        EXPECT_EQ(row(4), c.row4);
        EXPECT_EQ(page->textValue("mark4"), "note");
    }
    // An existing picture is used as it is.
    EXPECT_EQ(QImage(captured).size(), QSize(4, 4));
}

// The export's rise is the screen's: equal temperatures never read "-0.0".
TEST_F(Builder, InfraredRiseOfEqualTemperaturesHasNoSign)
{
    QALConfig::temperatureUnit().set(QALScenarioIRTempUnitType::c);
    auto* r = v1("ir", QALScenarioSceneModeType::base);
    r->uvcCameraConnected.set(true);
    auto sp = std::make_shared<QALDataInfraredSp>(1.0, 1.0);
    sp->name.set("Sp1");
    sp->temperature.set("40.0");
    r->infraredData.spList.set({sp});
    std::vector<std::shared_ptr<QALDataInfraredItem>> items;
    // 40.0 - 40.04 = -0.04 would round to "-0.0", and so would the tiny difference in the second
    // pair; both must lose the sign. The third, -0.06, rounds to -0.1 and keeps it, so the sign is
    // dropped only when the rounded value is zero.
    for (auto [target, temperature] : {std::pair{"Sp1", "40.04"}, std::pair{"40", "40.000000001"},
                                       std::pair{"Sp1", "40.06"}, std::pair{"40.0", "Sp1"}}) {
        auto item = std::make_shared<QALDataInfraredItem>();
        item->targetTemperature.set(target);
        item->temperature.set(temperature);
        items.push_back(item);
    }
    r->infraredData.itemList.set(items);
    const auto page = QALWord::getIrPage(*r);
    ASSERT_TRUE(page);
    const QString cs = qalTempUnitSymbol(QALScenarioIRTempUnitType::c);
    EXPECT_EQ(page->textValue("diff1"), "0.0" + cs);
    EXPECT_EQ(page->textValue("diff2"), "0.0" + cs);
    EXPECT_EQ(page->textValue("diff3"), "-0.1" + cs);
    EXPECT_EQ(page->textValue("diff4"), "0.0" + cs);
}

// Preparing the work directory turns the camera photo into the infrared picture, which the page
// then uses.
TEST_F(Builder, InfraredPictureIsMadeFromTheCameraPhoto)
{
    auto* r = v1("cam", QALScenarioSceneModeType::base);
    r->uvcCameraConnected.set(true);
    QImage photo(8, 6, QImage::Format_RGB32);
    photo.fill(Qt::white);
    // One red corner on white makes the turn visible. PNG loses nothing, so the exact colour can
    // be compared later, which JPEG compression would not allow.
    photo.setPixel(0, 0, qRgb(255, 0, 0));
    QByteArray jpg;
    {
        QBuffer b(&jpg);
        b.open(QIODevice::WriteOnly);
        photo.save(&b, "PNG"); // content decides, not the name
    }
    ASSERT_TRUE(testsupport::writeFile(QDir(r->dataDir).filePath("cam_ir.jpg"), jpg));
    // Runs the preparation for one record: a normal plan whose list of pictures to turn is
    // replaced by this record's picture. It has to run before getIrPage.
    const auto prepare = [](const QALDataImageV1& record) {
        QALWordWorkPlan plan = QALWord::workPlan("foot", true);
        plan.turned = {QALWord::infraredPicture(record)};
        QALWord::prepareWorkDirectory(plan);
    };
    prepare(*r);
    ASSERT_TRUE(QALWord::getIrPage(*r));
    // Into the record's folder of export pictures, never its data folder.
    const QString made = QDir(QALWord::captureDir(r->dataDir, r->fileName)).filePath("infrared.png");
    EXPECT_FALSE(QFile::exists(QDir(r->dataDir).filePath("infrared.png")));
    EXPECT_TRUE(testsupport::readFile(made).startsWith("\x89PNG"));
    const QImage turned(made);
    // The red pixel moved from (0, 0) to (7, 5), the opposite corner of the 8 x 6 photo, which is
    // a half turn.
    EXPECT_EQ(turned.pixel(7, 5), qRgb(255, 0, 0));

    auto* broken = v1("broken", QALScenarioSceneModeType::base);
    broken->uvcCameraConnected.set(true);
    ASSERT_TRUE(testsupport::writeFile(QDir(broken->dataDir).filePath("broken_ir.jpg"), "not a picture"));
    // The capture must exist before the preparation runs, as the message is logged there. A photo
    // that cannot be decoded costs only the log entry: the page is still built and keeps its
    // irImage entry.
    LogCapture log;
    prepare(*broken);
    const auto page = QALWord::getIrPage(*broken);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->image[0].key, "irImage");
    EXPECT_TRUE(log.contains("Failed to decode image"));
}

// The first generation has its own source type, builder and templates, with other texts, image
// numbers and placeholders than the second. The expectations here are therefore not
// interchangeable with those above.
TEST_F(Builder, FirstGenerationTablesAndTotals)
{
    auto* b = v0("b", QALScenarioSceneModeType::base);
    b->showWaveForm.set(true);
    b->showSpectrogram.set(true);
    b->showFFT.set(true);
    b->showPRPD.set(true);
    for (auto* m : {&b->firstMarkPhoto, &b->secondMarkPhoto, &b->thirdMarkPhoto, &b->fourthMarkPhoto, &b->fifthMarkPhoto})
        m->set(true);
    auto* pImage = v0("pi", QALScenarioSceneModeType::power);
    auto* pVideo = v0("pv", QALScenarioSceneModeType::power, QALDataFileType::video);
    // Only the video carries discharge data, so its page prints "80.0  %" with two spaces, while
    // the image's page prints a single space.
    pVideo->prpdData.set(QALPRPDDataType({}, 0, 0, 0, 0, 80.0, 10.0, 10.0));
    auto* g = v0("g", QALScenarioSceneModeType::gas);
    g->gasType.set("Argon");
    g->gasLeakage.set(12.0);
    // The camera's currency, not the settings' ("USD $").
    g->currencyLabel.set("EUR €");
    g->economicLoss.set(0.0);
    g->co2Emission.set(0.0);
    QALWordSourceV0 src;
    src.base = {b};
    src.power = {pImage, pVideo};
    src.gas = {g};
    src.gasTotals = QALWordV0::gasTotalsOf(src.gas);
    const QalWordInfo info = QALWordV0::buildModel(src, QALWordLogo(), "r.docx");
    using T = TemplatePageType;
    ASSERT_EQ(types(info), (QList<T>{T::cover, T::overview, T::base, T::power, T::power, T::gas}));

    const TemplatePageList& base = info.templatePageList[2];
    EXPECT_EQ(base.text.size(), 31);
    // The first 17 texts are labels and the remaining 14 are values, together the 31 counted
    // above.
    EXPECT_EQ(keysOf(base).mid(17), (QStringList{"fileName", "testTime", "assetName", "assetId", "weather", "faultSite",
                                                 "dB", "aaaa", "faultAnalysis", "faultHandling", "fix", "fixPriority",
                                                 "fixAdvice", "textTag"}));
    // Four chart flags and five mark flags are on and nine images come back, so the limit of three
    // charts does not hold here. The ninth image has the key image8 and the file tag/06.jpg;
    // neither number is its position.
    EXPECT_EQ(base.image.size(), 9);
    EXPECT_EQ(base.image.last().key, "image8");
    EXPECT_EQ(base.image.last().path, QDir(b->dataDir).filePath("tag/06.jpg"));
    EXPECT_EQ(base.textValue("dB"), "N/A");
    EXPECT_TRUE(base.templatePath.endsWith("docx/basePageTemplateV0.docx"));

    EXPECT_EQ(info.templatePageList[3].text.size(), 42);
    EXPECT_EQ(info.templatePageList[3].textValue("dischargeValue"), " ");
    EXPECT_EQ(info.templatePageList[3].textValue("dischargeType"), "无");
    EXPECT_EQ(info.templatePageList[4].textValue("dischargeValue"), "80.0  %");

    const TemplatePageList& gas = info.templatePageList[5];
    EXPECT_EQ(gas.text.size(), 66);
    // Key and printed text differ for this label, because the leak is shown together with its
    // level in this generation.
    EXPECT_EQ(gas.text[25], Text("泄漏量", "泄漏量/等级"));
    EXPECT_EQ(keysOf(gas).mid(43, 5), (QStringList{"distance", "distanceUnit", "leakType", "gasType", "gasPressure"}));
    EXPECT_EQ(gas.textValue("gasType"), "Argon");
    EXPECT_EQ(gas.textValue("leakCo2"), "-");
    // A loss of zero is printed as an amount, whereas the emission of this gas shows a dash.
    EXPECT_EQ(gas.textValue("economicLoss"), "0.00");
    // The unit is built from the record's own currency label followed by "/m³".
    EXPECT_EQ(gas.textValue("gasPriceUnit"), "EUR €/m³");

    const TemplatePageList& overview = info.templatePageList[1];
    EXPECT_EQ(overview.text, (QList<Text>{Text("label1", "基础概要"), Text("label2", "电力概要"), Text("label3", "气体概要")}));
    EXPECT_EQ(overview.table[0].value.colWidths, (QList<int>{1900, 4300, 1380, 1380, 1380}));
    const auto& rows = overview.table[2].sourceRows;
    ASSERT_EQ(rows.size(), 2);
    // The record's last cell ends with a space and the totals' cell does not; the comparison is
    // exact, so both must stay as they are. The level in brackets also appears only in the
    // record's row.
    EXPECT_EQ(rows[0], (QStringList{"g", "site g", "N/A", "12.00 mL/s (Lv.0.0)", "0.00EUR €/年", "- kg/年 "}));
    EXPECT_EQ(rows[1], (QStringList{"", "", "总计:", "12.00 mL/s", "0.00EUR €/年", "- kg/年"}));

    // Only power records: one group, numbered 1.
    QALWordSourceV0 onlyPower;
    onlyPower.power = {pImage};
    const auto page = QALWordV0::buildModel(onlyPower, QALWordLogo(), "r.pdf").templatePageList[1];
    // Power was label2 above, behind base. Labels and table keys count the groups that are
    // present, not fixed scene numbers.
    EXPECT_EQ(page.text, QList<Text>{Text("label1", "电力概要")});
    EXPECT_EQ(page.table[0].key, "table1");
}

} // namespace
