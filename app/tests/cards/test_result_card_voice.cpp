#include "cards_fixture.h"

#include "pages/workpage/report/card/qal_result_card.h"
#include "utils/audioPlayer/qal_audio_player.h"
#include "utils/videoPlayer/qal_qt_media_backend.h"

#include "testsupport/qt_wait.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace cards_test;

namespace {

// A WAV of `seconds` of silence: `format` 1 (16-bit) or 3 (32-bit float),
// with a chunk of another kind before the samples if asked, and the data
// size left 0 (as a recorder that stopped early leaves it) if asked.
QByteArray silentWav(double seconds, int rate, int format, bool extraChunk, bool sizeLeftZero)
{
    const int bytesPerSample = format == 3 ? 4 : 2;
    const quint32 dataBytes = quint32(seconds * rate) * bytesPerSample;
    auto u16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray body = "WAVE";
    body += "fmt " + u32(16) + u16(quint16(format)) + u16(1) + u32(quint32(rate))
            + u32(quint32(rate * bytesPerSample)) + u16(quint16(bytesPerSample)) + u16(quint16(bytesPerSample * 8));
    if (extraChunk)
        body += "LIST" + u32(5) + QByteArray("INFO!", 5) + QByteArray(1, '\0');
    body += "data" + u32(sizeLeftZero ? 0 : dataBytes) + QByteArray(int(dataBytes), '\0');
    return "RIFF" + u32(quint32(body.size())) + body;
}

} // namespace

// A card with voice marks is built without a player opened: each line shows
// its file's length from the header alone, whatever the header's shape.
TEST(ResultCardVoice, VoiceMarksShowTheirLengthWithNoPlayerOpened)
{
    TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("tag"));
    struct Mark {
        const char* name;
        QByteArray bytes;
        QString shown;
    };
    const std::vector<Mark> marks = {
        {"tag/a.wav", silentWav(1.0, 8000, 1, false, false), "00:00 / 00:01"},
        {"tag/b.wav", silentWav(2.5, 16000, 3, true, false), "00:00 / 00:02"},
        {"tag/c.wav", silentWav(59.0, 8000, 1, false, true), "00:00 / 00:59"},
        {"tag/d.wav", silentWav(75.0, 8000, 1, true, false), "00:00 / 01:15"},
    };
    ASSERT_TRUE(testsupport::aside([&] {
        for (const Mark& m : marks) {
            QFile f(dir.file(QString::fromLatin1(m.name)));
            if (!f.open(QIODevice::WriteOnly) || f.write(m.bytes) != m.bytes.size())
                return false;
        }
        return true;
    }));
    auto r0 = recordV0(dir, QALScenarioSceneModeType::base);

    const int opensBefore = QALQtAudioBackend::openCount();
    QALResultCardV0 card(*r0);
    show(card);
    ASSERT_EQ(card.players().size(), int(marks.size()));
    const auto shown = [&] {
        QStringList texts;
        for (QALAudioPlayer* p : card.players())
            texts << p->timeLabel()->sourceText();
        return texts;
    };
    QStringList expected;
    for (const Mark& m : marks)
        expected << m.shown;
    EXPECT_TRUE(testsupport::waitFor([&] { return shown() == expected; })) << shown().join('|').toStdString();
    EXPECT_EQ(QALQtAudioBackend::openCount(), opensBefore) << "building the card opened a player";
    for (QALAudioPlayer* p : card.players())
        EXPECT_EQ(p->state.get(), QALAudioPlayerState::stopped);
}
