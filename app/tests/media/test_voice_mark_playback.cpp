// A voice-mark line over the real player: pressed through a view's viewport,
// it opens its file then, and a press that cannot play tells the user why.

#include "sample_file.h"
#include "samplegen/sample_gen.h"
#include "testsupport/env_guard.h"
#include "testsupport/qt_wait.h"
#include "utils/audioPlayer/qal_audio_player.h"
#include "utils/audioPlayer/qal_sound_output.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/videoPlayer/qal_qt_media_backend.h"
#include "utils/widget/qal_text.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLocalServer>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace {

// One line on a canvas, as a report page holds it, with a host for toasts.
struct VoiceLine {
    QWidget host;
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    QALAudioPlayer* line = nullptr;
    QGraphicsProxyWidget* proxy = nullptr;

    explicit VoiceLine(const QString& path)
    {
        host.resize(800, 600);
        QALToastUtil::setHost(&host);
        line = new QALAudioPlayer(path, 40, 400.0);
        proxy = scene.addWidget(line);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(500, 100);
        view.show();
    }
    ~VoiceLine()
    {
        QALOverlay::removeGroup(QALToastUtil::toastGroupKey, false);
        QALToastUtil::setHost(nullptr);
    }

    void pressPlay()
    {
        QALIconButton* b = line->playButton();
        const QPoint at = view.mapFromScene(proxy->mapToScene(QPointF(b->mapTo(line, b->rect().center()))));
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    QStringList told() const
    {
        QStringList texts;
        for (QWidget* t : QALOverlay::groupContents(QALToastUtil::toastGroupKey))
            for (QALText* text : t->findChildren<QALText*>())
                texts << text->sourceText();
        return texts;
    }
};

bool mediaService()
{
    QMediaPlayer probe;
    return probe.availability() == QMultimedia::Available;
}

} // namespace

// Built, the line shows the file's length from its header and has opened no
// player; pressed, it opens the file and plays it to its end.
TEST(VoiceMarkPlayback, APressOpensThePlayerAndPlaysTheFile)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    // A machine without sound plays into the media system's silent sink.
    QALSoundOutput::setProbe([] { return QALSoundOutput::Answer::usable; });
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("mark.wav"));
    ASSERT_TRUE(testsupport::aside(
        [&] { return writeSample(wav, samplegen::floatWav(samplegen::toneSamples(1.5, 16000, false, 3), 16000)); }));

    const int opensBefore = QALQtAudioBackend::openCount();
    {
        VoiceLine v(wav);
        EXPECT_TRUE(testsupport::waitFor([&] { return v.line->timeLabel()->sourceText() == "00:00 / 00:01"; }))
            << v.line->timeLabel()->sourceText().toStdString();
        EXPECT_EQ(QALQtAudioBackend::openCount(), opensBefore) << "a built line opened its player";

        v.pressPlay();
        EXPECT_TRUE(testsupport::waitFor([&] { return v.line->state.get() == QALAudioPlayerState::playing; }));
        EXPECT_EQ(QALQtAudioBackend::openCount(), opensBefore + 1);
        EXPECT_TRUE(testsupport::waitFor([&] { return v.line->state.get() == QALAudioPlayerState::completed; }));
        EXPECT_EQ(v.line->timeLabel()->sourceText(), "00:01 / 00:01");
        EXPECT_EQ(v.line->sliderValue(), 100);
        EXPECT_TRUE(v.told().isEmpty()) << v.told().join('|').toStdString();
    }
    QALSoundOutput::setProbe({});
}

// A press that cannot play says why, in words, and holds nothing: no sound
// server (the media system would drop the sound), a server that accepts and
// never answers, a file the player cannot read.
TEST(VoiceMarkPlayback, APressThatCannotPlayIsToldInWords)
{
    if (!mediaService())
        GTEST_SKIP() << "Qt Multimedia has no media service (libqt5multimedia5-plugins missing)";
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("mark.wav"));
    const QString broken = dir.filePath(QStringLiteral("broken.wav"));
    ASSERT_TRUE(testsupport::aside([&] {
        return writeSample(wav, samplegen::floatWav(samplegen::toneSamples(1.0, 16000, false, 4), 16000))
               && writeSample(broken, QByteArray("RIFF\x10\0\0\0WAVEjunk", 16) + QByteArray(4000, '\x7f'));
    }));
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.filePath(QStringLiteral("pulse"))));

    struct Case {
        const char* what;
        QString server;   // the sound server the media system is pointed at
        bool probeOutput; // the line's own question of the output runs
        QString file;
        QString told;
    };
    const Case cases[] = {
        {"no sound server", "unix:" + dir.filePath(QStringLiteral("none")), true, wav, QALAudioPlayer::noOutputText},
        {"a file the player cannot read", "unix:" + dir.filePath(QStringLiteral("none")), false, broken,
         QALAudioPlayer::cannotPlayText},
        // Last: the held sink lets go of the media thread when the server
        // closes, at the end.
        {"a silent server", "unix:" + silent.fullServerName(), true, wav, QALAudioPlayer::noAnswerText},
        {"a silent server, the output taken as usable", "unix:" + silent.fullServerName(), false, wav,
         QALAudioPlayer::noAnswerText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::EnvGuard server("PULSE_SERVER", c.server.toUtf8());
        if (!c.probeOutput)
            QALSoundOutput::setProbe([] { return QALSoundOutput::Answer::usable; });
        {
            VoiceLine v(c.file);
            // The server's own time-out is half a minute.
            v.line->setAnswerTimeout(std::chrono::seconds(3));
            v.pressPlay();
            EXPECT_TRUE(testsupport::waitFor([&] { return !v.told().isEmpty(); })) << "nothing was told";
            EXPECT_EQ(v.told(), QStringList{c.told});
            EXPECT_NE(v.line->state.get(), QALAudioPlayerState::playing);
        }
        QALSoundOutput::setProbe({});
    }
    silent.close();
}
