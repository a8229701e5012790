#include "report_fixture.h"

#include "docx_check.h"
#include "samplegen/sample_gen.h"
#include "utils/qal_language.h"

#include "testsupport/qt_wait.h"

#include "../cfg/log_capture.h"
#include "devices/imager/painter/qal_max_spl_widget.h"
#include "pages/workpage/report/card/qal_sound_max_db_select_box.h"
#include "pages/workpage/report/card/testdata/qal_test_data_cards.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "pages/workpage/report/page/qal_contents_model.h"
#include "pdf/capture/qal_pdf_capture_views.h"
#include "pdf/qal_pdf.h"
#include "pdf/qal_pdf_v0.h"
#include "pdf/qal_word_page_texts.h"
#include "pdf/qal_word_v0.h"
#include "utils/picture/qal_picture_reader.h"

#include <QCoreApplication>
#include <cmath>
#include <optional>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

namespace {

// A whole export: the model built, the Word builder run as a program of its
// own and its document written, and the PDF beside it.
constexpr testsupport::WaitBound kWordExportBound = testsupport::buildBound().times(2);

// Collects what the end of an export shows, and every progress value.
class RouteFixture : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        m_oldHooks = QALWordRoute::hooks();
        QALWordRoute::hooks().toast = [this](const QString& t) { toasts << t; };
        QALWordRoute::hooks().removeGroup = [this](const QString& g) { groups << g; };
        m_progressWatch = QALConfig::exportProgress().watch([this](const int& p) { progress << p; });
    }
    void TearDown() override
    {
        m_progressWatch = QALSubscription();
        QALWordRoute::hooks() = m_oldHooks;
        QALWordRoute::wordBuilderProgram().clear();
        QALWordRoute::wordTimeoutMs() = 10 * 60 * 1000;
        ReportFixture::TearDown();
    }

    // The texts a reader gets of the PDF and of the Word document that one
    // report model (made for each target by `model`) is exported as.
    // A first-generation model is drawn by its own PDF writer.
    void exportBoth(const std::function<QalWordInfo(const QString&)>& model, const QString& stem, QString& pdfText,
                    QString& wordText, bool firstGeneration = false)
    {
        QDir().mkpath(dir.file("out"));
        const QString pdf = dir.file("out/" + stem + ".pdf"), word = dir.file("out/" + stem + ".docx");
        const std::unique_ptr<QALPdf> writer =
            firstGeneration ? std::make_unique<QalPdfV0>(model(pdf)) : std::make_unique<QALPdf>(model(pdf));
        writer->setKeepPages(true);
        ASSERT_EQ(writer->saveToPdf(pdf, {}), 0);
        for (const auto& page : writer->pages())
            pdfText += page.text() + "\n";
        ASSERT_TRUE(exportTo(model(word), word));
        const auto doc = createword::checkDocx(word);
        ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
        wordText = doc.documentText;
    }
    void exportBoth(const QALWordSource& src, const QString& stem, QString& pdfText, QString& wordText)
    {
        exportBoth([&](const QString& target) { return QALWord::buildModel(src, QALWordLogo(), target); }, stem,
                   pdfText, wordText);
    }
    void exportBoth(const QALWordSourceV0& src, const QString& stem, QString& pdfText, QString& wordText)
    {
        exportBoth([&](const QString& target) { return QALWordV0::buildModel(src, QALWordLogo(), target); }, stem,
                   pdfText, wordText, true);
    }

    // Runs the export and waits for its end on the event loop.
    bool exportTo(const QalWordInfo& info, const QString& target, const QALWordRoute::PdfWriter& pdf = {})
    {
        bool finished = false, result = false;
        QALWordRoute::produce(info, target, pdf, [&](bool ok) {
            finished = true;
            result = ok;
        });
        EXPECT_TRUE(testsupport::waitFor([&] { return finished; }, kWordExportBound));
        return result;
    }

    // Generated records of every scene but the sound-level meter, with the
    // captures the export page would have written; `names` gets their show names.
    void sampleRecords(QALWordSource& src, std::vector<std::unique_ptr<QALDataImageV1>>& records, QStringList& names)
    {
        using samplegen::Scene;
        int n = 0;
        for (Scene scene : {Scene::base, Scene::power, Scene::gas, Scene::mechanical, Scene::valve}) {
            samplegen::SecondGenerationSpec spec;
            spec.fileName = QString("S%1").arg(++n);
            spec.showName = QString("样本%1 ภาพ").arg(n);
            spec.scene = scene;
            const QString folder = dir.file("records/" + spec.fileName);
            ASSERT_TRUE(samplegen::writeMembers(folder, samplegen::secondGenerationMembers(spec)));
            auto r = std::make_unique<QALDataImageV1>(spec.fileName, folder + ".qdat", folder, QALDataFileType::image);
            QString error;
            ASSERT_TRUE(r->loadInfo(&error)) << error.toStdString();
            const QDir captures(QALWord::captureDir(folder, spec.fileName));
            ASSERT_TRUE(QDir().mkpath(captures.path()));
            ASSERT_TRUE(testsupport::writeFile(captures.filePath("cloud.png"), encodedPicture(600, 340, "JPG")));
            for (const char* chart : {"WaveForm.png", "Spectrogram.png", "FFT.png", "PRPD.png"})
                ASSERT_TRUE(testsupport::writeFile(captures.filePath(chart), encodedPicture(600, 300, "PNG")));
            names << r->showName();
            auto* raw = r.get();
            records.push_back(std::move(r));
            switch (scene) {
            case Scene::base: src.base << raw; break;
            case Scene::power: src.power << raw; break;
            case Scene::gas: src.gas << raw; break;
            case Scene::mechanical: src.mechanical << raw; break;
            default: src.valve << raw; break;
            }
        }
        src.gasTotals = QALWord::gasTotalsOf(src.gas);
        src.footerData = encodedPicture(200, 40, "PNG");
    }

    QString fakeBuilder(const QString& body)
    {
        const QString path = dir.file("fake_builder.sh");
        EXPECT_TRUE(testsupport::writeFile(path, ("#!/bin/sh\n" + body + "\n").toUtf8()));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QalWordInfo model(const QString& target)
    {
        QalWordInfo info = QALWord::buildModel(QALWordSource(), QALWordLogo(), target);
        return info;
    }

    QStringList toasts, groups;
    QList<int> progress;

private:
    QALWordRoute::Hooks m_oldHooks;
    QALSubscription m_progressWatch;
};

TEST(WordRoute, TargetAndProgressTables)
{
    for (const auto& [path, word] : {std::pair{"a/r.docx", true}, std::pair{"R.DOCX", true}, std::pair{"r.Docx", true},
                                     std::pair{"r.pdf", false}, std::pair{"r.docx.pdf", false}, std::pair{"docx", false}})
        EXPECT_EQ(QALWordRoute::isWordTarget(QString::fromLatin1(path)), word) << path;

    struct Case {
        long long done, total;
        std::optional<int> expected;
    };
    for (const Case c : {Case{0, 10, 20}, Case{5, 10, 60}, Case{10, 10, 99}, Case{1, 3, 46}, Case{11, 10, 99},
                         Case{3, 0, std::nullopt}, Case{-1, 5, std::nullopt}})
        EXPECT_EQ(QALWordRoute::progressOf(c.done, c.total), c.expected) << c.done << "/" << c.total;
}

TEST(WordRoute, OutputIsParsedAsCompleteLines)
{
    QALConfig::exportProgress().set(0);
    QList<int> seen;
    auto sub = QALConfig::exportProgress().watch([&](const int& p) { seen << p; });
    QStringList lines;
    QALWordRoute::LineBuffer buffer([&](const QString& line) {
        lines << line;
        QALWordRoute::handleOutputLine(line);
    });
    // Two lines in one chunk, one line split over two, a line without numbers,
    // a total of 0, bad UTF-8, and a last line without its end.
    buffer.feed("mergeTemplates 1 4\nmergeTemplates 2 4\nmergeTem");
    buffer.feed("plates 3 4\r\nmergeTemplates a b\nmergeTemplates 1 0\nnoise \xff\n");
    EXPECT_EQ(seen, (QList<int>{40, 60, 80}));
    buffer.feed("  mergeTemplates 4 4");
    EXPECT_EQ(seen.size(), 3);
    buffer.finish();
    EXPECT_EQ(seen, (QList<int>{40, 60, 80, 99}));
    EXPECT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[5], QString("noise ") + QChar(0xFFFD));
    QALConfig::exportProgress().set(0);
}

TEST_F(RouteFixture, WordRouteOutcomes)
{
    const QString target = dir.file("out/report.docx");
    QDir().mkpath(dir.file("out"));
    const QString tq = "'" + target + "'";
    struct Case {
        const char* name;
        QString script; // empty: a program that does not exist
        int timeoutMs;
        bool ok;
        QList<int> progress;
        QString toast = {};
    };
    const QList<Case> cases{
        {"writes the document", "echo 'mergeTemplates 1 2'; echo 'mergeTemplates 2 2'; echo oops >&2; printf new > " + tq,
         60000, true, {60, 99, 100, 0}},
        {"exit 0 without a document", "echo 'mergeTemplates 1 1'", 60000, false, {99, 100, 0}},
        {"exit -1", "echo 'mergeTemplates 1 2'; exit 255", 60000, false, {60, 100, 0}},
        {"exit -1 with its reason", "echo 'create_word: no space left on /media/usb' >&2; exit 255", 60000, false,
         {100, 0}, "导出失败: no space left on /media/usb"},
        {"a failed write, told in the user's language",
         "echo 'create_word-errno: 28' >&2; echo 'create_word: cannot write: No space left on device' >&2; exit 255",
         60000, false, {100, 0},
         qalTr("导出失败") + ": " + qalTr("磁盘空间不足：") + QDir::toNativeSeparators(dir.file("out"))},
        {"killed", "kill -9 $$", 60000, false, {100, 0}},
        {"too slow", "sleep 20", 300, false, {100, 0}},
        {"missing program", QString(), 60000, false, {100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::writeFile(target, "old"));
        toasts.clear();
        groups.clear();
        progress.clear();
        QALWordRoute::wordBuilderProgram() = c.script.isEmpty() ? dir.file("none") : fakeBuilder(c.script);
        QALWordRoute::wordTimeoutMs() = c.timeoutMs;
        LogCapture log;
        EXPECT_EQ(exportTo(model(target), target), c.ok);
        EXPECT_EQ(toasts, QStringList{!c.toast.isEmpty() ? c.toast : c.ok ? "导出成功" : "导出失败"});
        EXPECT_EQ(groups, QStringList{"exportPDFDialogGroupKey"});
        EXPECT_EQ(progress, c.progress);
        // The old document stays unless a new one replaced it.
        EXPECT_EQ(testsupport::readFile(target), c.ok ? QByteArray("new") : QByteArray("old"));
        // The log tells the outcome as it is.
        EXPECT_EQ(log.contains("导出完成 " + target), c.ok);
        EXPECT_EQ(log.contains("导出失败 " + target), !c.ok);
        if (c.ok) {
            EXPECT_TRUE(log.contains("stderr: oops"));
        }
        // The model handed over is the one built.
        const QByteArray json = testsupport::readFile(dir.file("work/word_info.json"));
        EXPECT_TRUE(json.contains(("\"outputPath\":\"" + target + "\"").toUtf8()));
        EXPECT_TRUE(QDir(dir.file("work/wordTemp")).exists());
    }
}

TEST_F(RouteFixture, PdfRouteUsesTheWriterAndSharedProgress)
{
    int pages = 0;
    const auto writer = [&](const QalWordInfo& info, qalpdf::DrawnDocument* document,
                            const std::function<void(int, int)>& step,
                            QString*) {
        EXPECT_EQ(info.settings.outputPath, "");
        for (int i = 0; i < 5; ++i)
            step(i, 5);
        pages = 5;
        document->written = "%PDF drawn";
        return 0;
    };
    const QString target = dir.file("r.pdf");
    EXPECT_TRUE(exportTo(model("r.pdf"), target, writer));
    EXPECT_EQ(pages, 5);
    // What the writer drew is what lands at the target.
    EXPECT_EQ(testsupport::readFile(target), "%PDF drawn");
    EXPECT_EQ(progress, (QList<int>{20, 36, 52, 68, 84, 100, 0}));
    EXPECT_EQ(toasts, QStringList{"导出成功"});

    toasts.clear();
    EXPECT_FALSE(exportTo(model("r.pdf"), target,
                          [](const QalWordInfo&, qalpdf::DrawnDocument*, const auto&, QString* why) {
                              *why = "no space left on /media/usb";
                              return -1;
                          }));
    EXPECT_FALSE(exportTo(model("r.pdf"), target, QALWordRoute::PdfWriter()));
    EXPECT_EQ(testsupport::readFile(target), "%PDF drawn");
    // The writer's reason reaches the toast.
    EXPECT_EQ(toasts, (QStringList{"导出失败: no space left on /media/usb", "导出失败"}));
}

// The PDF route lets the event loop run between pages: the dialog's progress
// is drawn and timers fire while the document is written.
TEST_F(RouteFixture, PdfRouteKeepsTheEventLoopRunningBetweenPages)
{
    QList<int> seenDuringWriting;
    int pagesWritten = 0;
    const auto writer = [&](const QalWordInfo&, qalpdf::DrawnDocument*, const std::function<void(int, int)>& step,
                            QString*) {
        // The export starts writing once it knows its missing pictures.
        QTimer::singleShot(0, [&] { seenDuringWriting << pagesWritten; });
        for (int i = 0; i < 4; ++i) {
            ++pagesWritten;
            step(i, 4);
        }
        return 0;
    };
    EXPECT_TRUE(exportTo(model("r.pdf"), dir.file("r.pdf"), writer));
    ASSERT_EQ(seenDuringWriting.size(), 1);
    EXPECT_EQ(seenDuringWriting[0], 1); // after the first page, before the second
}

// An export that lacks a picture says which, on either route, in the words
// the user knows: the record by its shown name, the picture by what it shows
// (never a file name of the work folder); it never ends with a plain success.
TEST_F(RouteFixture, MissingPicturesAreNamedAtTheEnd)
{
    ASSERT_TRUE(testsupport::writeFile(dir.file("fine.png"), encodedPicture(8, 8, "PNG")));
    ASSERT_TRUE(testsupport::writeFile(dir.file("broken.png"), "not a picture"));
    const QalWordInfo info(
        Settings("", "", "", "", "", false, "", ""),
        {TemplatePageList({Image(120, "homeLogo", dir.file("home_logo.png"), 300)}, {}, {}, {Text("name", "Report")},
                          TemplatePageType::cover),
         TemplatePageList({Image(170, "sonogram", dir.file("fine.png"), 300),
                           Image(150, "image1", dir.file("R1/capture/FFT.png"), 300),
                           Image(150, "image2", dir.file("R1/mark/mark2.jpg"), 300)},
                          {}, {}, {Text("fileName", "Record 1")}, TemplatePageType::base),
         TemplatePageList({Image(390, "irImage", dir.file("broken.png"), 300)}, {}, {}, {Text("fileName", "Record 2")},
                          TemplatePageType::ir),
         TemplatePageList({Image(150, "valveImage", dir.file("R3/valve.png"), 300),
                           Image(200, "image1", dir.file("R3/tag/03.jpg"), 300)},
                          {}, {}, {Text("fileName", "Record 3")}, TemplatePageType::valve)});
    const QStringList missing{"Logo", "Record 1 (FFT)", "Record 1 (图片标记 2)", "Record 2 (红外图像)",
                              "Record 3 (阀门图片)", "Record 3 (图片标记 2)"};
    LogCapture log;
    EXPECT_EQ(QALWordRoute::missingPictures(info), missing);
    // The files themselves are in the log, for whoever looks into it.
    EXPECT_TRUE(log.contains(dir.file("R1/mark/mark2.jpg")));
    // The export reads the pictures' headers on the pool, never on the
    // window's thread.
    std::atomic<int> readOnWindow{0}, read{0};
    QALPictureReader::setFileReadHookForTesting([&](const QString&) {
        ++read;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++readOnWindow;
    });
    const auto unhook = qScopeGuard([] { QALPictureReader::setFileReadHookForTesting({}); });
    EXPECT_TRUE(exportTo(info, dir.file("r.pdf"),
                         [](const QalWordInfo&, qalpdf::DrawnDocument*, const auto&, QString*) { return 0; }));
    QALPictureReader::setFileReadHookForTesting({});
    EXPECT_GT(read.load(), 0);
    EXPECT_EQ(readOnWindow.load(), 0);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_NE(toasts[0], "导出成功");
    EXPECT_TRUE(toasts[0].contains("Record 1 (FFT)")) << toasts[0].toStdString();
    EXPECT_TRUE(toasts[0].contains("Record 2 (红外图像)")) << toasts[0].toStdString();
    for (const char* file : {".png", ".jpg", "mark2", "broken"})
        EXPECT_FALSE(toasts[0].contains(file)) << file;
    // A capture that failed is named even when a stand-in was made for it.
    EXPECT_EQ(QALWordRoute::missingPictures(info, {dir.file("fine.png")}),
              (QStringList{"Logo", "Record 1 (声学图像)"} + missing.mid(1)));
    // In the user's language, through the translation table.
    QALLanguages::installTranslations();
    const auto restore = qScopeGuard([] { QALLanguages::applyLocale({"zh", "CN"}); });
    QALLanguages::applyLocale({"en", "US"});
    EXPECT_EQ(QALWordRoute::resultMessage(true, QALWordRoute::missingPictures(info, {dir.file("fine.png")})),
              "Export finished; pictures missing: Logo, Record 1 (Acoustic picture), Record 1 (FFT), Record 1 (Photo "
              "notes 2), Record 2 (Infrared picture), Record 3 (Valve picture), … (7)");
    QALLanguages::applyLocale({"zh", "CN"});
    // A failure stays a failure; a complete export a plain success.
    EXPECT_EQ(QALWordRoute::resultMessage(false, {"x.png"}), "导出失败");
    EXPECT_EQ(QALWordRoute::resultMessage(true, {}), "导出成功");
}

// A cover logo picked earlier that cannot be read when the report is made
// (its stored copy damaged or gone) is named at the end like any record's
// picture, not only in the log.
TEST_F(RouteFixture, ChosenLogoThatCannotBeReadIsNamedAtTheEnd)
{
    const QByteArray good = encodedPicture(40, 20, "PNG");
    QByteArray cut = encodedPicture(400, 200, "JPG");
    cut.truncate(40);
    struct Case {
        const char* name;
        std::optional<QByteArray> stored; // none: the file is gone
        QString toast;
    };
    const Case cases[] = {{"readable", good, "导出成功"},
                          {"damaged", QByteArray("not a picture any more"), "导出完成，缺少图片：Logo"},
                          {"cut short", cut, "导出完成，缺少图片：Logo"},
                          {"gone", std::nullopt, "导出完成，缺少图片：Logo"}};
    const QString logo = dir.file("picked/logo.jpg");
    QALConfig::logoSwitch().set(true);
    QALConfig::homePageLogoPath().set(logo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logo);
        if (c.stored) {
            ASSERT_TRUE(testsupport::writeFile(logo, *c.stored));
        }
        toasts.clear();
        const QString target = dir.file("r.pdf");
        QALWordRoute::buildAndProduce(
            target, QALWord::workPlan("foot", true),
            [target](const QALWordLogo& prepared) { return QALWord::buildModel(QALWordSource(), prepared, target); },
            [](const QalWordInfo&, qalpdf::DrawnDocument* document, const auto&, QString*) {
                document->written = "%PDF";
                return 0;
            });
        EXPECT_TRUE(testsupport::waitFor([&] { return !toasts.isEmpty(); }));
        EXPECT_EQ(toasts, QStringList{c.toast});
    }
}

// A user's text goes into both documents with the same characters: the
// control characters a font or XML cannot show are dropped from both, line
// breaks stay, the Unicode line and paragraph separators break the line in
// both, and a tab is a tab in both.
TEST_F(RouteFixture, BothDocumentsDropTheSameControlCharacters)
{
    // BEL, DEL, NEL, another C1 control, a non-character; lines ended by a
    // carriage return alone, by CR LF, by LF, by U+2028 and by U+2029.
    const QString advice = QString::fromUtf16(u"a\x07" u"b\x7F" u"c\x85" u"d\x9B" u"e\xFFFE"
                                              u"f\rline 2\r\nline 3\nline 4\x2028line 5\x2029line 6\tcolumn");
    const QString kept = QStringLiteral("abcdef");
    auto withAdvice = [&](const QString& target) {
        QalWordInfo info = model(target);
        for (Text& t : info.templatePageList[0].text)
            if (t.key == "reportAdvice")
                t.value = advice;
        return info;
    };
    QString pdfText, wordText;
    ASSERT_NO_FATAL_FAILURE(exportBoth(withAdvice, "advice", pdfText, wordText));
    for (const QString& text : {pdfText, wordText}) {
        EXPECT_TRUE(text.contains(kept)) << text.toStdString();
        for (const char* line : {"\nline 2\n", "\nline 3\n", "\nline 4\n", "\nline 5\n", "\nline 6\tcolumn"})
            EXPECT_TRUE(text.contains(line)) << line << " in " << text.toStdString();
        EXPECT_FALSE(text.contains("fline 2")) << "a lone carriage return joined two lines";
        for (const char16_t c : {u'\x2028', u'\x2029'})
            EXPECT_FALSE(text.contains(QChar(c))) << int(c);
        for (const QChar c : text)
            EXPECT_FALSE(c.unicode() < 0x20 && c != '\n' && c != '\t') << int(c.unicode());
        for (const char16_t c : {u'\x7F', u'\x85', u'\x9B', u'\xFFFE'})
            EXPECT_FALSE(text.contains(QChar(c))) << int(c);
    }
    // Word sets the tab as a tab (a raw one inside a text is a blank).
    const QByteArray xml = createword::checkDocx(dir.file("out/advice.docx")).parts["word/document.xml"];
    EXPECT_TRUE(xml.contains("line 6</w:t><w:tab/><w:t>column")) << xml.constData();
}

// A record whose chosen peak lies beyond its point limit, before any render
// clamped the index: the contents table, the test-data card and both
// documents show the same level, the one the screen shows after a render.
TEST_F(RouteFixture, SelectedPeakLevelIsTheSameEverywhereBeforeAnyRender)
{
    auto peak = [](double db) { return fpoint2d{float(std::pow(10.0, (db - 131.5) / 20.0)), 1, 1}; };
    QALDataImageV1* r = v1("R1", QALScenarioSceneModeType::base);
    r->threshold.set(60);
    r->multiPoints.set(QALScenarioMultiPointType::one);
    r->doaPeaksList.update([&](QList<fpoint2d>& l) { l = {peak(90), peak(80), peak(70)}; });
    r->selectedPointIndex.set(3);
    const QString level = QStringLiteral("90.0");

    const std::string shown = (level + " dB").toStdString();
    EXPECT_EQ(qal_contents::row(*r, QALScenarioSceneModeType::base).value(3).toStdString(), shown);
    EXPECT_EQ(QALTestDataText::soundPressure(*r).toStdString(), shown);

    QALWordSource src;
    src.base << r;
    QString pdfText, wordText;
    ASSERT_NO_FATAL_FAILURE(exportBoth(src, "level", pdfText, wordText));
    // The overview row and the record's page of each document.
    EXPECT_EQ(pdfText.count(QRegularExpression("^" + level + "( dB)?$", QRegularExpression::MultilineOption)), 2)
        << pdfText.toStdString();
    // Word's text joins the number and its unit by a no-break space.
    EXPECT_EQ(wordText.count(level + QChar(0x00A0) + "dB"), 2) << wordText.toStdString();
    for (const QString& text : {pdfText, wordText})
        for (const char* other : {"70.0", "80.0"})
            EXPECT_FALSE(text.contains(other)) << other;
}

// Focus mode with the outside hidden: a louder peak outside the circle is
// neither labelled on the screen's layer or the documents' captured picture,
// nor offered by the selection box, nor reported by the card, the contents
// table, the PDF or the Word document; the peak inside the circle is.
TEST_F(RouteFixture, APeakOutsideTheFocusCircleIsNeitherLabelledNorReported)
{
    auto peak = [](double db, int row, int col) {
        return fpoint2d{float(std::pow(10.0, (db - 131.5) / 20.0)), row, col};
    };
    QALDataImageV1* r = v1("R1", QALScenarioSceneModeType::base);
    r->threshold.set(60);
    r->multiPoints.set(QALScenarioMultiPointType::three);
    r->focusMode.set(true);
    r->focusOutSideShowEnable.set(false);
    r->focusWindowRadius.set(100);
    // 566 px from the centre, then at the centre.
    r->doaPeaksList.update([&](QList<fpoint2d>& l) { l = {peak(95, 0, 0), peak(85, 32, 24)}; });
    r->selectedPointIndex.set(1);

    const QList<QALPeakLabel> labels = QALMaxSPLWidget::labels(*r, 800, 450);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].number, 1);
    EXPECT_EQ(labels[0].levelText, QStringLiteral("85.0 dB"));
    EXPECT_EQ(QALSoundMaxDbSelectBox::items(*r), QStringList{"1"});
    EXPECT_EQ(qal_contents::row(*r, QALScenarioSceneModeType::base).value(3), QStringLiteral("85.0 dB"));
    EXPECT_EQ(QALTestDataText::soundPressure(*r), QStringLiteral("85.0 dB"));

    // The captured picture: where the corner peak's label would stand the
    // layer stays clear; the centre peak's label is drawn.
    QImage shot(800, 450, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    {
        QPainter p(&shot);
        QALPdfAcousticLayer::paintLayers(p, QRectF(0, 0, 800, 450), *r);
    }
    auto inked = [&](QRect box) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += qAlpha(shot.pixel(x, y)) > 0;
        return n;
    };
    EXPECT_EQ(inked(QRect(16, 40, 40, 20)), 0) << "a label at the corner peak";
    EXPECT_GT(inked(QRect(400 - 20, 225 + 30, 40, 10)), 0) << "no label at the centre peak";

    QALWordSource src;
    src.base << r;
    QString pdfText, wordText;
    ASSERT_NO_FATAL_FAILURE(exportBoth(src, "focus", pdfText, wordText));
    EXPECT_EQ(pdfText.count(QRegularExpression("^85.0( dB)?$", QRegularExpression::MultilineOption)), 2)
        << pdfText.toStdString();
    EXPECT_EQ(wordText.count("85.0" + QString(QChar(0x00A0)) + "dB"), 2) << wordText.toStdString();
    for (const QString& text : {pdfText, wordText})
        EXPECT_FALSE(text.contains("95.0")) << text.toStdString();
}

// The discharge type a user picked is what both documents say, with the
// share it carries, also where that share is half or less; a record never
// picked says what the analysis found. The PDF is read back as a reader
// reads it.
TEST_F(RouteFixture, BothDocumentsSayTheDischargeTypeTheUserPicked)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty());
    using T = QALScenarioScenePowerPRPDType;
    QALDataImageV1* picked = v1("P1", QALScenarioSceneModeType::power);
    picked->prpdData.set(QALPRPDDataType({}, 0, 0, 0, 0, 45, 35, 20));
    picked->prpdChoice.set(QALPRPDChoice{T::suspension, 45.0});
    QALDataImageV1* analysed = v1("P2", QALScenarioSceneModeType::power);
    analysed->prpdData.set(QALPRPDDataType({}, 0, 0, 0, 0, 10, 70, 5));
    QALWordSource src;
    src.power = {picked, analysed};
    struct Expected {
        QString show, type, share;
    };
    const Expected expected[] = {{"P1-show", "悬浮放电", "45.0"}, {"P2-show", "沿面放电", "70.0"}};

    // The Word builder's input.
    QDir().mkpath(dir.file("out"));
    const QString pdf = dir.file("out/discharge.pdf"), word = dir.file("out/discharge.docx");
    const QalWordInfo model = QALWord::buildModel(src, QALWordLogo(), word);
    QList<const TemplatePageList*> pages;
    for (const TemplatePageList& page : model.templatePageList)
        if (page.pageType == TemplatePageType::power)
            pages << &page;
    ASSERT_EQ(pages.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pages[i]->textValue("fileName"), expected[i].show);
        EXPECT_EQ(pages[i]->textValue("dischargeType"), expected[i].type);
        EXPECT_EQ(pages[i]->textValue("dischargeValue"), expected[i].share + "  %");
    }

    // The documents: each record's page of the PDF, and the Word file.
    QALPdf writer(QALWord::buildModel(src, QALWordLogo(), pdf));
    ASSERT_EQ(writer.saveToPdf(pdf, {}), 0);
    const std::optional<QString> read = testsupport::aside([pdf]() -> std::optional<QString> {
        QProcess p;
        p.start("pdftotext", {pdf, "-"});
        if (!p.waitForFinished(testsupport::hangBoundMs()) || p.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput());
    });
    ASSERT_TRUE(read.has_value()) << "pdftotext failed";
    ASSERT_TRUE(exportTo(model, word));
    const auto doc = createword::checkDocx(word);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    const QStringList pdfPages = read->split(QLatin1Char('\f'));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.show.toStdString());
        QString page;
        for (const QString& p : pdfPages)
            if (p.contains(e.show))
                page = p;
        EXPECT_TRUE(page.contains(e.type)) << page.toStdString();
        EXPECT_TRUE(page.contains(e.share)) << page.toStdString();
        EXPECT_TRUE(doc.documentText.contains(e.type)) << doc.documentText.toStdString();
        EXPECT_TRUE(doc.documentText.contains(e.share + "  %")) << doc.documentText.toStdString();
    }

    // A first-generation video record's page says its pick the same way.
    QALDataImageV0* first = v0("P3", QALScenarioSceneModeType::power, QALDataFileType::video);
    first->prpdData.set(QALPRPDDataType({}, 0, 0, 0, 0, 45, 35, 20));
    first->prpdChoice.set(QALPRPDChoice{T::alongSurface, 45.0});
    QALWordSourceV0 src0;
    src0.power = {first};
    const QalWordInfo model0 = QALWordV0::buildModel(src0, QALWordLogo(), word);
    ASSERT_EQ(model0.templatePageList.last().pageType, TemplatePageType::power);
    EXPECT_EQ(model0.templatePageList.last().textValue("dischargeType"), "沿面放电");
    EXPECT_EQ(model0.templatePageList.last().textValue("dischargeValue"), "45.0  %");
}

// Generated measurements of every scene through the real Word builder.
TEST_F(RouteFixture, WordExportOfGeneratedSamples)
{
    QALWordSource src;
    std::vector<std::unique_ptr<QALDataImageV1>> records;
    QStringList names;
    sampleRecords(src, records, names);
    ASSERT_FALSE(HasFatalFailure());
    QALConfig::logoSwitch().set(true);
    QALConfig::pageHeader().set("页眉 Header");
    const QALWordLogo logo = QALWord::prepareWorkDirectory(src.footerData, true);
    const QString target = dir.file("out/报告 report.docx");
    QDir().mkpath(dir.file("out"));
    const QalWordInfo info = QALWord::buildModel(src, logo, target);

    LogCapture log;
    ASSERT_TRUE(exportTo(info, target)) << log.lines().join("\n").toStdString();
    EXPECT_EQ(toasts, QStringList{"导出成功"});
    const auto doc = createword::checkDocx(target);
    ASSERT_TRUE(doc.ok()) << doc.problems.join("\n").toStdString();
    for (const QString& name : names)
        EXPECT_TRUE(doc.documentText.contains(name)) << name.toStdString();
    for (const char* text : {"基础概要", "阀门概要", "总计:", "测试信息"})
        EXPECT_TRUE(doc.documentText.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(doc.pageBreaks, info.templatePageList.size() - 1);
    // Every picture of the model whose file exists is in the document once
    // (a picture used twice is stored once), and the footer logo.
    QSet<QString> pictures;
    for (const TemplatePageList& page : info.templatePageList)
        for (const Image& image : page.image)
            if (QFileInfo::exists(image.path))
                pictures << image.path;
    ASSERT_TRUE(info.settings.logoSwitch && QFileInfo::exists(info.settings.logoPath));
    pictures << info.settings.logoPath;
    int media = 0;
    for (auto it = doc.parts.keyBegin(); it != doc.parts.keyEnd(); ++it)
        media += it->startsWith("word/media/") ? 1 : 0;
    EXPECT_EQ(media, pictures.size());
    // The cover and footer logos, per scene page its cloud and four charts.
    EXPECT_GE(pictures.size(), 2 + 4 * 5);
    EXPECT_TRUE(doc.parts["word/header1.xml"].contains("页眉 Header"));
    EXPECT_TRUE(log.contains("mergeTemplates " + QString::number(info.templatePageList.size())));
    QALConfig::pageHeader().set(QString());
}


// The PDF route over the same records, read back with poppler in two languages.
TEST_F(RouteFixture, PdfExportOfGeneratedSamplesReadsBackInChineseAndEnglish)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QALWordSource src;
    std::vector<std::unique_ptr<QALDataImageV1>> records;
    QStringList names;
    sampleRecords(src, records, names);
    ASSERT_FALSE(HasFatalFailure());
    // The tools run aside: the window's thread turns meanwhile.
    auto run = [](const QString& program, const QStringList& args) {
        return testsupport::aside([&] {
            QProcess p;
            p.start(program, args);
            p.waitForFinished(testsupport::hangBoundMs());
            return QString::fromUtf8(p.readAllStandardOutput());
        });
    };
    struct Case {
        QALLocale locale;
        const char* heading;
    } cases[] = {{{"zh", "CN"}, "测试信息"}, {{"en", "US"}, "Test information"}};
    QALLanguages::installTranslations();
    for (const Case& c : cases) {
        QALLanguages::applyLocale(c.locale);
        const QString target = dir.file(QString("out/report_%1.pdf").arg(c.locale.languageCode));
        QDir().mkpath(dir.file("out"));
        const QalWordInfo info = QALWord::buildModel(src, QALWord::prepareWorkDirectory(src.footerData, true), target);
        ASSERT_TRUE(exportTo(info, target, QALWordRoute::pdfWriter())) << target.toStdString();
        const QString text = run("pdftotext", {"-layout", target, "-"});
        for (const QString& name : names)
            EXPECT_TRUE(text.contains(name)) << name.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.heading))) << text.toStdString();
        const QString pages = run("pdfinfo", {target});
        // Cover, one overview page, a page per measurement and the pages its
        // pictures go on to: every picture of the model is in the document.
        const QRegularExpressionMatch count = QRegularExpression("Pages:\\s+(\\d+)").match(pages);
        EXPECT_GE(count.captured(1).toInt(), 2 + names.size()) << pages.toStdString();
        int pictures = 0;
        for (const TemplatePageList& page : info.templatePageList)
            for (const Image& image : page.image)
                pictures += QFileInfo::exists(image.path) ? 1 : 0;
        const QStringList listed = run("pdfimages", {"-list", target}).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(listed.filter(QRegularExpression("^\\s*\\d+\\s+\\d+\\s+image\\b")).size(), pictures);
        const QStringList fonts = run("pdffonts", {target}).split('\n', Qt::SkipEmptyParts);
        ASSERT_GT(fonts.size(), 2);
        for (int i = 2; i < fonts.size(); ++i)
            EXPECT_TRUE(fonts[i].contains(QRegularExpression("\\byes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$")))
                << fonts[i].toStdString();
    }
    QALLanguages::applyLocale({"zh", "CN"});
}

} // namespace

namespace {

// A document's text as a reader searches it: blanks, line ends and the
// no-break space Word puts between a number and its unit left out.
QString routeCompact(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}]")));
    return text;
}

// A record owned by the fixture, held by a data centre for the screen's contents.
template <class Record>
std::shared_ptr<Record> routeShared(Record* r)
{
    return std::shared_ptr<Record>(r, [](Record*) {});
}

template <class Centre, class Record>
void routeSelect(Centre& c, Record* r)
{
    c.importedDataMap.update([&](auto& map) { map.insert(r->fileName, routeShared(r)); });
    c.selectedDataList.addScenarioSceneModeKey(r->scenarioMode(), r->fileName);
}

} // namespace

// A first-generation loss is an amount of its camera's currency, stored as
// the camera worked it out: the screen's contents and both documents print
// each row in its record's currency and one total per currency; neither the
// settings' label nor a sum of two currencies.
TEST_F(RouteFixture, FirstGenerationLossesKeepTheirCamerasCurrencies)
{
    QALConfig::currencyLabel().set(QStringLiteral("CNY ¥"));
    struct Loss {
        const char* currency;
        double amount;
    };
    const struct {
        const char* name;
        QList<Loss> records;
        QStringList totals;
        const char* mixedSum; // the plain sum of all the amounts, never printed
    } cases[] = {
        {"one currency", {{"USD $", 1.25}, {"USD $", 2.5}}, {"3.75USD $"}, nullptr},
        {"two cameras", {{"EUR €", 224.46}, {"SEK Kr", 61.53}}, {"224.46EUR €", "61.53SEK Kr"}, "285.99"},
        {"three, interleaved",
         {{"EUR €", 1.5}, {"SEK Kr", 2}, {"EUR €", 4}, {"GBP ￡", 8}},
         {"5.50EUR €", "2.00SEK Kr", "8.00GBP ￡"},
         "15.50"},
    };
    const QString perYear = qal_word_page::perYear();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QALDataControllerV0 centre;
        QALWordSourceV0 src;
        QStringList rows;
        for (const Loss& loss : c.records) {
            QALDataImageV0* r = v0(QStringLiteral("G%1").arg(++n), QALScenarioSceneModeType::gas);
            r->currencyLabel.set(QString::fromUtf8(loss.currency));
            r->economicLoss.set(loss.amount);
            routeSelect(centre, r);
            src.gas << r;
            rows << QString::number(loss.amount, 'f', 2) + QString::fromUtf8(loss.currency) + perYear;
        }
        src.gasTotals = QALWordV0::gasTotalsOf(src.gas);
        QStringList totals;
        for (const QString& t : c.totals)
            totals << t + perYear;

        // The screen: a row per record, a totals row per currency, and the
        // page keeps room for them.
        centre.selectedDataList.updateOrderedList(true);
        centre.updateContensInfo();
        const QList<QALContentsBlockModel> page = qal_contents::buildV0(centre, 0, centre.getGasSum().gasPageIndex);
        ASSERT_EQ(page.size(), 1);
        ASSERT_EQ(page[0].rows.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i)
            EXPECT_EQ(page[0].rows[i].value(4), rows[i]);
        ASSERT_EQ(page[0].totals.size(), totals.size());
        for (int i = 0; i < totals.size(); ++i)
            EXPECT_EQ(page[0].totals[i].value(4), totals[i]);
        EXPECT_EQ(page[0].totals[0].value(2), qalTr(QStringLiteral("总计")) + QLatin1Char(':'));

        // Both documents: the summary's rows and totals, each record page's unit.
        const QalWordInfo model = QALWordV0::buildModel(src, QALWordLogo(), dir.file("model.pdf"));
        int pages = 0;
        for (const TemplatePageList& p : model.templatePageList)
            if (p.pageType == TemplatePageType::gas) {
                ++pages;
                EXPECT_EQ(p.textValue(qal_word_key::economicLossUnit).value_or(QString()).remove(perYear),
                          QString::fromUtf8(c.records[pages - 1].currency));
            }
        EXPECT_EQ(pages, c.records.size());
        QString pdfText, wordText;
        ASSERT_NO_FATAL_FAILURE(exportBoth(src, QStringLiteral("money%1").arg(n), pdfText, wordText));
        for (const QString& text : {routeCompact(pdfText), routeCompact(wordText)}) {
            for (const QString& cell : rows + totals)
                EXPECT_TRUE(text.contains(routeCompact(cell))) << cell.toStdString() << " in " << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("CNY"))) << text.toStdString();
            if (c.mixedSum) {
                EXPECT_FALSE(text.contains(QString::fromLatin1(c.mixedSum))) << text.toStdString();
            }
        }
    }
}

// A record the user renamed is named by that name wherever the screen's
// contents or a document name it: every summary and record page, both
// generations; the camera's file name nowhere.
TEST_F(RouteFixture, RenamedRecordsGoByTheUsersNameEverywhere)
{
    using Scene = QALScenarioSceneModeType;
    QALDataController centre;
    QALWordSource src;
    QStringList renamed;
    for (Scene scene : {Scene::base, Scene::power, Scene::gas, Scene::mechanical, Scene::valve}) {
        QALDataImageV1* r = v1(QStringLiteral("E_%1").arg(qalEnumText(scene)), scene);
        r->showName.set(QStringLiteral("Ventil9%1").arg(qalIndex(scene)));
        r->assertName.set(QStringLiteral("asset"));
        r->assertId.set(QStringLiteral("id"));
        renamed << r->showName();
        routeSelect(centre, r);
        QList<QALDataImageV1*>* list[] = {&src.base, &src.power, &src.gas, &src.mechanical, nullptr, &src.valve};
        *list[qalIndex(scene)] << r;
    }
    src.gasTotals = QALWord::gasTotalsOf(src.gas);
    QALDataControllerV0 centre0;
    QALWordSourceV0 src0;
    QStringList renamed0;
    for (Scene scene : {Scene::base, Scene::power, Scene::gas}) {
        QALDataImageV0* r = v0(QStringLiteral("E_%1").arg(qalEnumText(scene)), scene);
        r->showName.set(QStringLiteral("Umbenannt%1").arg(qalIndex(scene)));
        r->faultSite.set(QStringLiteral("site"));
        renamed0 << r->showName();
        routeSelect(centre0, r);
        QList<QALDataImageV0*>* list[] = {&src0.base, &src0.power, &src0.gas};
        *list[qalIndex(scene)] << r;
    }
    src0.gasTotals = QALWordV0::gasTotalsOf(src0.gas);

    const auto screenNames = [](auto& c, auto build) {
        c.selectedDataList.updateOrderedList(true);
        c.updateContensInfo();
        QStringList names;
        for (const QALContentsBlockModel& block : build(c, 0, c.getGasSum().gasPageIndex))
            for (const QStringList& row : block.rows)
                names << row.value(0);
        return names;
    };
    EXPECT_EQ(screenNames(centre, qal_contents::build), renamed);
    EXPECT_EQ(screenNames(centre0, qal_contents::buildV0), renamed0);

    QString pdfText, wordText, pdfText0, wordText0;
    ASSERT_NO_FATAL_FAILURE(exportBoth(src, QStringLiteral("renamed"), pdfText, wordText));
    ASSERT_NO_FATAL_FAILURE(exportBoth(src0, QStringLiteral("renamed0"), pdfText0, wordText0));
    const struct {
        const char* document;
        QString text;
        QStringList names;
    } documents[] = {{"PDF", pdfText, renamed},
                     {"Word", wordText, renamed},
                     {"first-generation PDF", pdfText0, renamed0},
                     {"first-generation Word", wordText0, renamed0}};
    for (const auto& d : documents) {
        SCOPED_TRACE(d.document);
        // Once in the summary and once on the record's own page.
        for (const QString& name : d.names)
            EXPECT_EQ(d.text.count(name), 2) << name.toStdString() << " in " << d.text.toStdString();
        EXPECT_FALSE(d.text.contains(QStringLiteral("E_"))) << d.text.toStdString();
    }
}

// The end of an export leaves the report model to the pool: its last
// reference is dropped off the window's thread, on either route, the model
// built as the export builds it.
TEST_F(RouteFixture, TheReportModelIsFreedOffTheWindowsThread)
{
    QALWordSource src;
    src.base << v1(QStringLiteral("B1"), QALScenarioSceneModeType::base);
    for (const char* name : {"freed.docx", "freed.pdf"}) {
        SCOPED_TRACE(name);
        const QString target = dir.file(QStringLiteral("out/") + QLatin1String(name));
        QDir().mkpath(dir.file(QStringLiteral("out")));
        std::atomic<bool> freed{false}, onWindow{false};
        QalWordInfo info = QALWord::buildModel(src, QALWordLogo(), target);
        Table* table = nullptr;
        for (TemplatePageList& page : info.templatePageList)
            if (!page.table.isEmpty())
                table = &page.table.first();
        ASSERT_NE(table, nullptr);
        ASSERT_FALSE(table->value.rows.isEmpty());
        // A cell's style that notes the thread it is freed on.
        table->value.rows.first().cells.first().contents.style =
            std::shared_ptr<const Style>(new Style, [&freed, &onWindow, window = QThread::currentThread()](const Style* s) {
                onWindow = QThread::currentThread() == window;
                delete s;
                freed = true;
            });
        bool finished = false;
        QALWordRoute::produce(std::move(info), target, QALWordRoute::pdfWriter(), [&](bool) { finished = true; });
        ASSERT_TRUE(testsupport::waitFor([&] { return finished; }, kWordExportBound));
        ASSERT_TRUE(testsupport::pollFor([&] { return freed.load(); }));
        EXPECT_FALSE(onWindow.load());
    }
}
