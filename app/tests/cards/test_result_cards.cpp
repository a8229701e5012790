/*
 * Drives the result cards of both record generations through their real controls and checks what
 * reaches the record, and that changes to the record reach the controls. Each test makes a record
 * in a temporary folder, builds a card on it by reference and shows it, so the folder and the
 * record have to outlive the card. Text is written back when its field loses the focus, which is
 * why the tests type through typeAndLeave() instead of setting the record. The voice mark and note
 * tests check what the card builds from files and how tall its fields grow.
 */
#include "cards_fixture.h"

#include "pages/workpage/report/card/qal_result_card.h"
#include "utils/audioPlayer/qal_audio_player.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>

using namespace cards_test;

namespace {

// Text limits depend on the default locale, which is shared by the whole process. On leaving, the
// guard sets zh_CN, not the locale it found, so tests without a guard can count on that one.
struct LocaleGuard {
    explicit LocaleGuard(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleGuard() { QLocale::setDefault(QLocale(QStringLiteral("zh_CN"))); }
};

// Types into a result text field and takes the focus away.
void typeAndLeave(QALInputBox* box, const QString& text)
{
    QPlainTextEdit* edit = box->textEdit();
    // A failed ASSERT in a helper returns from the helper alone; the calling test goes on.
    ASSERT_NE(edit, nullptr);
    // Focus goes only to the active window (a pop-up host may hold it).
    QApplication::setActiveWindow(edit->window());
    // clearFocus() does nothing on a widget without the focus, so without this step there would be
    // no focus-out event and the text would not be committed.
    edit->setFocus();
    edit->setPlainText(text);
    edit->clearFocus();
    QCoreApplication::processEvents();
}

} // namespace

TEST(ResultCards, TextsAreCutToTheLanguageLimit)
{
    TempDir dir;
    const QString text(80, QLatin1Char('x'));
    for (const auto& [locale, limit] : {std::pair{"zh_CN", 60}, std::pair{"en_US", 120}}) {
        // Set before the card is built and typed into, so the limit of this language applies.
        LocaleGuard guard(locale);
        auto r = recordV1(dir, QALScenarioSceneModeType::base);
        QALResultCard card(*r);
        show(card);
        typeAndLeave(card.inputAt(0), text);
        // The 80 letters are cut to 60 in Chinese but stay whole in English, where the limit of
        // 120 lies above them.
        EXPECT_EQ(r->faultAnalysis().size(), qMin(80, limit)) << locale;
    }
}

TEST(ResultCards, SelectIndexMapsToTheEnumeration)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::base);
    // Starts from a value other than the one picked below, so the check can't pass without a
    // write.
    r->maintenanceRequired.set(QALMaintenanceDefinedType::required);
    QALResultCard card(*r);
    show(card);
    pick(card.selectAt(1), 1);
    EXPECT_EQ(r->maintenanceRequired(), QALMaintenanceDefinedType::no);
    pick(card.selectAt(0), 3);
    EXPECT_EQ(r->severity(), QALSeverityLevelType::seriousFault);
}

TEST(ResultCards, ControlsFollowTheirFieldsAndNeverWriteAStaleText)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::base);
    r->description.set(QStringLiteral("old"));
    QALResultCard card(*r);
    show(card);
    r->severity.set(QALSeverityLevelType::unNormal);
    EXPECT_EQ(card.selectAt(0)->currentItem(), qalLabel(QALSeverityLevelType::unNormal));

    // Another view of the record sets a newer text; this card's field shows it
    // and leaving it writes nothing old back.
    QALInputBox* mark = card.inputAt(3);
    r->description.set(QStringLiteral("new"));
    EXPECT_EQ(mark->text(), QStringLiteral("new"));
    mark->textEdit()->setFocus();
    mark->textEdit()->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(r->description(), QStringLiteral("new"));
}

TEST(ResultCards, VoiceMarks)
{
    TempDir dir;
    auto r1 = recordV1(dir, QALScenarioSceneModeType::base);
    {
        QALResultCard without(*r1);
        EXPECT_TRUE(without.players().isEmpty());
    }
    QDir(dir.path()).mkpath(QStringLiteral("mark"));
    ASSERT_TRUE(testsupport::writeFile(dir.file(QStringLiteral("mark/mark.wav")), QByteArray(44, '\0')));
    // A new card is built once the file exists. The file holds zeros and no WAV header, so the
    // player line must come from the file's presence, not its content.
    QALResultCard with(*r1);
    ASSERT_EQ(with.players().size(), 1);

    TempDir dir0;
    QDir(dir0.path()).mkpath(QStringLiteral("tag/sub"));
    // The list takes b.WAV despite its capitals, skips the text file and does not go down into
    // sub. It is sorted by name, as b.WAV is created first but a.wav comes first on the card.
    for (const char* name : {"tag/b.WAV", "tag/a.wav", "tag/note.txt", "tag/sub/c.wav"})
        ASSERT_TRUE(testsupport::writeFile(dir0.file(QString::fromLatin1(name)), QByteArray(44, '\0')));
    auto r0 = recordV0(dir0, QALScenarioSceneModeType::base);
    QALResultCardV0 card0(*r0);
    show(card0);
    ASSERT_EQ(card0.players().size(), 2);
    EXPECT_LT(card0.players().at(0)->y(), card0.players().at(1)->y());
    EXPECT_EQ(r0->getMarkAudioFileList(),
              (QStringList{dir0.file(QStringLiteral("tag/a.wav")), dir0.file(QStringLiteral("tag/b.WAV"))}));
}

TEST(ResultCards, ValveCardEditsTheValveFieldsOnly)
{
    TempDir dir;
    auto r = recordV1(dir, QALScenarioSceneModeType::valve);
    QALValveResultCard card(*r);
    show(card);
    EXPECT_EQ(card.rowCount(), 5);
    pick(card.selectAt(0), 2);
    EXPECT_EQ(r->valveSeverity(), QALSeverityLevelType::normalFault);
    // The valve card has the same kinds of controls as the general one, so the general severity
    // and analysis are checked to have stayed untouched.
    EXPECT_EQ(r->severity(), QALSeverityLevelType::normal);
    typeAndLeave(card.inputAt(0), QStringLiteral("seal"));
    EXPECT_EQ(r->valveFaultAnalysis(), QStringLiteral("seal"));
    EXPECT_TRUE(r->faultAnalysis().isEmpty());
}

TEST(ResultCards, RenderOffscreenForBothGenerations)
{
    TempDir dir;
    auto r1 = recordV1(dir, QALScenarioSceneModeType::power);
    auto r0 = recordV0(dir, QALScenarioSceneModeType::power);
    std::unique_ptr<QWidget> a(qalMakeResultCard(r1.get(), false));
    std::unique_ptr<QWidget> b(qalMakeResultCard(r0.get(), true));
    ASSERT_TRUE(a && b);
    for (QWidget* w : {a.get(), b.get()}) {
        w->resize(600, w->sizeHint().height());
        QImage image(w->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        w->render(&image);
        EXPECT_GT(w->height(), 300);
    }
}

// A note of several lines, stored or typed, gets the lines it needs (up to
// four): no line is cut, whether the lines come from line breaks or from
// wrapping at the card's width.
TEST(ResultCards, NotesGrowWithTheirLines)
{
    TempDir dir;
    const QString wrapped = QString(24, QLatin1Char('w')) + QLatin1Char(' ')
                            + QString(24, QLatin1Char('w')); // two lines at this width
    for (const QString& stored : {QStringLiteral("first line\nsecond line"), wrapped}) {
        auto r = recordV1(dir, QALScenarioSceneModeType::base);
        r->description.set(stored);
        QALResultCard card(*r);
        show(card, 600);
        QALInputBox* note = card.inputAt(3);
        QPlainTextEdit* edit = note->textEdit();
        const int line = edit->fontMetrics().lineSpacing();
        // Room for two line heights and a scroll range of 0 together show that no line is hidden.
        // The bottom check below makes sure the row grew with its field.
        EXPECT_GE(edit->viewport()->height(), 2 * line) << stored.toStdString();
        EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0) << stored.toStdString();
        EXPECT_LE(note->geometry().bottom(), note->parentWidget()->height());

        // A third line typed makes it grow again.
        const int before = note->height();
        // With the stored two lines this makes three, still under the limit of four, so the field
        // must grow and not scroll.
        typeAndLeave(note, stored + QStringLiteral("\nthird"));
        EXPECT_GT(note->height(), before) << stored.toStdString();
        EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0) << stored.toStdString();
    }
}
