// The end of a PDF export: the text layer, a pass of seconds for a long
// report, is made off the window's thread, and the file written holds it.

#include "pdf/qal_word_info.h"
#include "pdf/qal_word_route.h"
#include "utils/qal_language.h"

#include "testsupport/loop_gap.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A whole PDF export with its text layer checked by a tool run.
constexpr testsupport::WaitBound kPdfExportBound = testsupport::buildBound().times(2);

// Runs the export with the route's shared hooks replaced: toasts are collected so that a failed
// export can say why, and group removal does nothing.
class PdfExportRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        QALLanguages::installTranslations();
        QALLanguages::applyLocale(QALLocale{"en", "US"});
        // The hooks are one shared object reached by reference. They are copied before being
        // replaced, because the toast hook captures this fixture and must not outlive it.
        m_hooks = QALWordRoute::hooks();
        QALWordRoute::hooks().toast = [this](const QString& t) { toasts << t; };
        QALWordRoute::hooks().removeGroup = [](const QString&) {};
    }
    void TearDown() override
    {
        QALWordRoute::hooks() = m_hooks;
        // The locale is not saved as the hooks are: a fixed zh_CN is set, whatever was active
        // before.
        QALLanguages::applyLocale(QALLocale{"zh", "CN"});
    }

    testsupport::TempDir dir;
    QStringList toasts;

private:
    QALWordRoute::Hooks m_hooks;
};

// Wraps the real writer so that the text layer step records its thread and its output, then
// compares both with the window's thread and the file.
TEST_F(PdfExportRoute, TheTextLayerIsMadeOffTheWindowsThread)
{
    QList<TemplatePageList> pages{
        TemplatePageList({}, {}, {}, {Text("name", "Leak report"), Text("companyName", "Compressor hall 3")},
                         TemplatePageType::cover)};
    for (int i = 0; i < 3; ++i)
        pages << TemplatePageList({}, {}, {}, {Text("fileName", QString("VID_2024031610300%1").arg(i))},
                                  TemplatePageType::base);
    const QalWordInfo info(Settings("", "Footer", "Header", "", "", false, "", ""), pages);
    const QString target = dir.file("report.pdf");

    // Atomic because the pass may store it from another thread while this one waits.
    std::atomic<QThread*> passThread{nullptr};
    QByteArray drawn;
    QByteArray made;
    const QALWordRoute::PdfWriter writer = [&](const QalWordInfo& model, qalpdf::DrawnDocument* document,
                                               const std::function<void(int, int)>& step, QString* why) {
        const int result = QALWordRoute::pdfWriter()(model, document, step, why);
        drawn = document->written;
        // Copied out first, since the next statement overwrites the member and the wrapper still
        // has to call the original.
        const auto pass = document->textLayer;
        document->textLayer = [pass, &passThread, &made](const QByteArray& written) {
            passThread = QThread::currentThread();
            // With no pass the bytes go through unchanged, so made equals drawn and the comparison
            // below fails.
            made = pass ? pass(written) : written;
            return made;
        };
        return result;
    };
    bool finished = false;
    bool ok = false;
    QALWordRoute::produce(info, target, writer, [&](bool result) {
        finished = true;
        ok = result;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return finished; }, kPdfExportBound));
    EXPECT_TRUE(ok) << toasts.join("; ").toStdString();
    // Must stop here on null: a null pointer also differs from the application's thread, so the
    // next check would pass without any pass having run.
    ASSERT_NE(passThread.load(), nullptr) << "the document was written without its text layer";
    EXPECT_NE(passThread.load(), QCoreApplication::instance()->thread());
    // The pass did its work, and the file is what it made.
    EXPECT_TRUE(made != drawn) << "the document was drawn with its text layer";
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == made) << "the file is not what the text layer made";
}

} // namespace
