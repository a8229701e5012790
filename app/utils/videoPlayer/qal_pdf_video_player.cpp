/*
 * Asks the shared provider for a video player and fills the card with its picture, or with a
 * failure text when none comes. The constructor sends the request, received() handles both
 * outcomes, and the destructor gives back the use that a successful answer brought. Request and
 * give-back must name the same video and audio paths.
 */
#include "utils/videoPlayer/qal_pdf_video_player.h"

#include "utils/qal_logger.h"
#include "utils/videoPlayer/qal_video_player_provider.h"

namespace {

// The capture plays no audio. Its player is named by the video and an empty,
// not a null, audio path: a null one would name every player of the video,
// and giving the capture's use back would take the report's screen's with it
// (its player then released and its picture gone).
const QString& noAudio()
{
    static const QString empty = QStringLiteral("");
    return empty;
}

} // namespace

QALPdfVideoPlayerCard::QALPdfVideoPlayerCard(Params params, QWidget* parent)
    : QWidget(parent), m_params(std::move(params))
{
    QALLoggerManager::debug(QStringLiteral("======================= PDF视频播放器创建 ") + m_params.videoPath
                            + QStringLiteral("======================="));
    // Kept out of sight until received() has a picture to lay it on; after a failure it stays
    // hidden.
    if (m_params.overlay)
        m_params.overlay->hide();
    m_loading = new QALVideoLoadingWidget(60, QString(), this);
    QALLoggerManager::debug(QStringLiteral("正在加载PDF视频文件中 ") + m_params.videoPath);

    auto* provider = QALVideoPlayerProvider::find();
    if (!provider) {
        // Fails inside the constructor, so onFailed runs before the caller has the card's pointer.
        received(nullptr, QString());
        return;
    }
    QALVideoCardRequest request;
    request.startFrame = m_params.startFrame;
    request.record = m_params.record;
    request.onProgress = [](double, int) {};
    request.videoPath = m_params.videoPath;
    request.audioPath = noAudio();
    request.startProgress = m_params.startProgress;
    // The answer may outlive the card, so the callback holds a weak pointer and its own copy of
    // the path.
    QPointer<QALPdfVideoPlayerCard> self(this);
    const QString videoPath = m_params.videoPath;
    provider->createVideoPlayer(request, [self, provider, videoPath](QALVideoPlayerData* player,
                                                                     const QString& error) {
        // The destructor ran with m_acquired still false and gave nothing back, so the use is
        // returned here.
        if (!self) {
            if (player)
                provider->updateVideoPlayerState(false, videoPath, noAudio());
            return;
        }
        self->received(player, error);
    });
}

QALPdfVideoPlayerCard::~QALPdfVideoPlayerCard()
{
    QALLoggerManager::debug(QStringLiteral("======================= PDF视频播放器销毁 ") + m_params.videoPath
                            + QStringLiteral("======================="));
    if (m_acquired) {
        if (auto* provider = QALVideoPlayerProvider::find())
            provider->updateVideoPlayerState(false, m_params.videoPath, noAudio());
    }
}

void QALPdfVideoPlayerCard::received(QALVideoPlayerData* player, const QString& error)
{
    if (!player) {
        m_message = error.isEmpty() ? QStringLiteral("加载失败") : qalVideoErrorMessage(error);
        QALLoggerManager::error(QStringLiteral("PDF视频加载失败，返回NULL  ") + m_params.videoPath
                                + QStringLiteral(", 错误: ") + *m_message);
        m_loading->showFailure(*m_message);
        if (m_params.onFailed)
            m_params.onFailed(*m_message);
        return;
    }
    // Kept apart from m_player, which turns null if the player is destroyed first.
    m_acquired = true;
    m_player = player;
    m_loading->hide();
    m_picture = new QALVideoPictureWidget(player->videoController(), &m_scale, this);
    if (m_params.overlay) {
        // setParent() hides a widget, so show() has to follow; from here on the picture owns the
        // overlay and deletes it.
        m_params.overlay->setParent(m_picture);
        m_params.overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_params.overlay->show();
    }
    // The last resize may have come before the picture existed, so it is sized here too.
    m_picture->setGeometry(rect());
    if (m_params.overlay)
        m_params.overlay->setGeometry(m_picture->rect());
    m_picture->show();
    if (m_params.onLoaded)
        m_params.onLoaded(0.0);
    QALLoggerManager::debug(QStringLiteral("PDF视频加载成功，显示画面  ") + m_params.videoPath);
}

void QALPdfVideoPlayerCard::resizeEvent(QResizeEvent*)
{
    // Full width at 16:9 whatever the card's height: a width of 960 gives a height of 540.
    m_loading->setGeometry(0, 0, width(), width() * 1080 / 1920);
    if (m_picture) {
        m_picture->setGeometry(rect());
        if (m_params.overlay)
            m_params.overlay->setGeometry(m_picture->rect());
    }
}
