/*
 * Keeps one player per pair of video and audio path and shares it among requests.
 * createVideoPlayer reuses a ready player, queues on one that is being made, or checks the file
 * and goes on to startCreation, whose init callback ends in finishCreation. Disposal, record
 * release and clear remove entries through disposeKey. Players and done callbacks can call back
 * into the cache, so entries are looked up again by key, and during creation by generation too,
 * instead of trusting an old iterator.
 */
#include "data/qal_video_player_cache.h"

#include "devices/imager/data/qal_base_data.h"
#include "utils/qal_file.h"
#include "utils/qal_logger.h"

#include <QDir>
#include <QTimer>

#include <cmath>
#include <exception>

QALVideoPlayerCache::QALVideoPlayerCache(QObject* parent) : QObject(parent) {}

// Requests still waiting are answered with null here, before the members go away.
QALVideoPlayerCache::~QALVideoPlayerCache() { clear(); }

void QALVideoPlayerCache::setBackend(QALVideoPlayerBackend backend) { m_backend = std::move(backend); }

bool QALVideoPlayerCache::hasBackend() const { return static_cast<bool>(m_backend.create); }

QString QALVideoPlayerCache::keyOf(const QString& videoPath, const QString& audioPath)
{
    // The unit separator keeps the two parts apart, so "ab" with "c" and "a" with "bc" give
    // different keys.
    return videoPath + QChar(0x1f) + audioPath;
}

bool QALVideoPlayerCache::contains(const QString& videoPath) const
{
    // A scan, because the keys also hold the audio path and the video path alone cannot be looked
    // up.
    for (const Entry& e : m_players) {
        if (e.videoPath == videoPath)
            return true;
    }
    return false;
}

QStringList QALVideoPlayerCache::videoPaths() const
{
    // A video held with two different audio files appears twice.
    QStringList paths;
    for (const Entry& e : m_players)
        paths << e.videoPath;
    return paths;
}

// Gives a player that is already open to a further request. Its callbacks replace the earlier ones
// only where the request brings its own, so the latest card to pass onProgress receives the
// progress.
void QALVideoPlayerCache::hand(Entry& entry, QALVideoPlayerRequest request, const Done& done)
{
    entry.player->updateActiveState(true);
    if (request.onProgress)
        entry.player->setOnProgress(std::move(request.onProgress));
    if (request.onPause)
        entry.player->setOnPause(std::move(request.onPause));
    if (done)
        done(entry.player);
}

void QALVideoPlayerCache::createVideoPlayer(QALVideoPlayerRequest request, Done done)
{
    const QString path = request.videoPath;
    // Tested before anything else, so a file that failed is not opened again until releaseRecord
    // forgets it.
    if (m_failed.contains(path)) {
        QALLoggerManager::warning(QStringLiteral("视频文件已失败过，跳过重复尝试: ") + path);
        if (done)
            done(nullptr);
        return;
    }
    const QString key = keyOf(path, request.audioPath);
    auto it = m_players.find(key);
    if (it != m_players.end()) {
        QALLoggerManager::debug(QStringLiteral("已存在, 无需重复创建   ") + path);
        if (it->pending) {
            // Made by an earlier request right now: share its outcome.
            it->waiters.emplace_back(std::move(request), std::move(done));
            return;
        }
        if (it->player && it->player->isInitialized()) {
            hand(*it, std::move(request), done);
            return;
        }
        // An entry that is neither pending nor initialized is of no use. It is removed, which
        // makes the iterator invalid, and the request goes on as if the key were new.
        disposeKey(key);
        QALLoggerManager::warning(QStringLiteral("已存在,但初始状态为flase,重新初始化  ") + path + QStringLiteral("  "));
    }
    // Neither a missing file nor a failed validation enters m_failed, so the next request for the
    // path checks it afresh.
    if (path.isEmpty() || !FileExtension::secureExistsAsync(path)) {
        QALLoggerManager::error(QStringLiteral("视频文件不存在   ") + path);
        if (done)
            done(nullptr);
        return;
    }
    // A bad value restarts at the beginning instead of being clamped: 1.2 becomes 0.0, not 1.0.
    // NaN needs the isfinite test because its comparisons are all false.
    if (!std::isfinite(request.startProgress) || request.startProgress < 0.0 || request.startProgress > 1.0) {
        QALLoggerManager::error(QStringLiteral("输入的播放进度出错   ") + QString::number(request.startProgress));
        request.startProgress = 0.0;
    }
    if (m_backend.validate) {
        const QALVideoCheck check = m_backend.validate(path);
        if (!check.isValid) {
            QALLoggerManager::error(QStringLiteral("视频文件验证失败: ") + check.errorMessage);
            if (done)
                done(nullptr);
            return;
        }
        QALLoggerManager::debug(QStringLiteral("视频文件信息: ") + check.fileInfo);
    }
    if (!m_backend.create) {
        QALLoggerManager::error(QStringLiteral("视频播放器不可用   ") + path);
        if (done)
            done(nullptr);
        return;
    }
    startCreation(key, std::move(request), std::move(done));
}

void QALVideoPlayerCache::startCreation(const QString& key, QALVideoPlayerRequest request, Done done)
{
    // Tells apart two entries made under the same key. If entry 5 is disposed and the key is
    // requested again as 6, a late init result for 5 finds 6 and is ignored.
    const quint64 generation = ++m_generation;
    {
        // Inserted before the backend is called, so a request arriving during creation finds a
        // pending entry and waits instead of making a second player.
        Entry entry;
        entry.videoPath = request.videoPath;
        entry.record = request.record;
        entry.pending = true;
        entry.generation = generation;
        m_players.insert(key, std::move(entry));
    }

    QPointer<QALVideoPlayerCache> self(this);
    const QString videoPath = request.videoPath;
    const QString audioPath = request.audioPath;
    // The player may call this after the cache is gone, hence the weak pointer.
    request.onDispose = [self, videoPath, audioPath] {
        if (self)
            self->disposeVideoPlayer(videoPath, audioPath);
    };
    Player player;
    QString failure;
    // Exceptions from the backend are turned into a failure text, so that the pending entry is
    // removed below instead of blocking its key.
    try {
        player = m_backend.create(request);
        if (!player)
            failure = QStringLiteral("视频播放器创建失败 - 未知错误: null");
    } catch (const std::exception& e) {
        failure = QStringLiteral("视频播放器创建失败 - Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("视频播放器创建失败 - 未知错误: ");
    }
    // Looked up again because create may have changed the map. The generation shows whether the
    // entry is still the one made above.
    auto it = m_players.find(key);
    if (!player || it == m_players.end() || it->generation != generation) {
        QALLoggerManager::error(failure.isEmpty() ? QStringLiteral("视频播放器创建失败 - 未知错误: ") : failure);
        m_failed.insert(videoPath);
        if (player)
            player->dispose();
        // Only this call's own entry is erased; a newer one under the same key belongs to another
        // request.
        if (it != m_players.end() && it->generation == generation)
            m_players.erase(it);
        if (done)
            done(nullptr);
        return;
    }
    // The creating request is the player's first use.
    it->player = player;
    // The whole request already went to create, so only done is queued, with an empty request
    // beside it.
    it->waiters.emplace_back(QALVideoPlayerRequest{}, std::move(done));
    // The callback may run at once or much later, so the entry must be complete by now. The local
    // player keeps the object alive during init even if the entry is disposed.
    player->init([self, key, generation](bool ok, const QString& error) {
        if (self)
            self->finishCreation(key, generation, ok, error);
    });
}

void QALVideoPlayerCache::finishCreation(const QString& key, quint64 generation, bool ok, const QString& error)
{
    auto it = m_players.find(key);
    if (it == m_players.end() || it->generation != generation)
        return; // disposed meanwhile; its requests were answered then
    // Taken out of the entry so that disposeKey below does not answer the same requests a second
    // time.
    auto waiters = std::move(it->waiters);
    it->waiters.clear();
    it->pending = false;
    // A player that reports success without being initialized is treated as failed too.
    if (!ok || !it->player->isInitialized()) {
        QALLoggerManager::error(QStringLiteral("视频播放器创建失败 - Exception: ") + error);
        // Only a failure that lies with the file blocks the path; after other failures the next
        // request may try again.
        if (it->player->failedOnItsFile())
            m_failed.insert(it->videoPath);
        // The entry is removed before the waiters hear of the failure, so one that asks again at
        // once does not meet the broken player.
        disposeKey(key);
        for (auto& [request, done] : waiters) {
            if (done)
                done(nullptr);
        }
        return;
    }
    const Player player = it->player;
    bool first = true;
    for (auto& [request, done] : waiters) {
        // An earlier callback may have disposed or replaced the player. If the second of three
        // waiters disposes it, the third gets null instead of a closed player.
        auto again = m_players.find(key);
        if (again == m_players.end() || again->player != player) {
            if (done)
                done(nullptr);
            continue;
        }
        // The first waiter gets the player as it is, since its use and callbacks were set at
        // creation; later ones go through hand.
        if (first) {
            first = false;
            if (done)
                done(player);
            continue;
        }
        hand(*again, std::move(request), done);
    }
}

void QALVideoPlayerCache::disposeKey(const QString& key)
{
    auto it = m_players.find(key);
    if (it == m_players.end())
        return;
    // Moved out and erased before dispose(), because the player's onDispose leads back to
    // disposeVideoPlayer. That call no longer finds this key, so the two cannot recurse without
    // end.
    Entry entry = std::move(*it);
    m_players.erase(it);
    if (entry.player)
        entry.player->dispose();
    // Requests still queued on a pending entry are answered with null here; finishCreation later
    // finds no entry of that generation and returns.
    for (auto& [request, done] : entry.waiters) {
        if (done)
            done(nullptr);
    }
}

void QALVideoPlayerCache::disposeVideoPlayer(const QString& videoPath, const QString& audioPath)
{
    // Keys are collected first, since disposeKey erases from the map and would invalidate the
    // iterator.
    QStringList keys;
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        // A null audioPath matches the video with whatever audio; an empty but non-null one
        // matches only the entry made without audio.
        if (it->videoPath == videoPath && (audioPath.isNull() || it.key() == keyOf(videoPath, audioPath)))
            keys << it.key();
    }
    if (keys.isEmpty()) {
        QALLoggerManager::error(QStringLiteral("需要移除的文件不存在  ") + videoPath + QStringLiteral("  ")
                                + QString::number(m_players.size()) + QStringLiteral("  list:")
                                + videoPaths().join(QStringLiteral(", ")));
        return;
    }
    for (const QString& key : keys)
        disposeKey(key);
    QALLoggerManager::debug(QStringLiteral("真正的移除  ") + videoPath + QStringLiteral("  ")
                            + QString::number(m_players.size()) + QStringLiteral("  ")
                            + videoPaths().join(QStringLiteral(", ")));
}

void QALVideoPlayerCache::updateVideoPlayerState(bool active, const QString& videoPath, const QString& audioPath)
{
    bool found = false;
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        if (it->videoPath != videoPath || (!audioPath.isNull() && it.key() != keyOf(videoPath, audioPath)))
            continue;
        // An entry has no player while create is still running, so it does not count as found.
        if (it->player) {
            found = true;
            it->player->updateActiveState(active);
        }
    }
    if (!found)
        QALLoggerManager::error(QStringLiteral("需要更新状态的文件不存在  ") + videoPath);
}

// Closes the players of a record, or of a folder, and forgets the folder's failed files so that
// their paths can be tried again.
void QALVideoPlayerCache::releaseRecord(const QALBaseData* record, const QString& dataDir)
{
    // The closing slash stops "/data/a" from matching "/data/ab/x.mp4". An empty dataDir gives an
    // empty prefix, which inFolder treats as matching nothing.
    const QString prefix = dataDir.isEmpty() ? QString() : QDir::cleanPath(dataDir) + QLatin1Char('/');
    const auto inFolder = [&](const QString& path) {
        return !prefix.isEmpty() && QDir::cleanPath(path).startsWith(prefix);
    };
    QStringList keys;
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        // A null record is skipped, as it would otherwise match the entries that have no record.
        if ((record && it->record == record) || inFolder(it->videoPath))
            keys << it.key();
    }
    for (const QString& key : keys)
        disposeKey(key);
    for (auto it = m_failed.begin(); it != m_failed.end();) {
        if (inFolder(*it))
            it = m_failed.erase(it);
        else
            ++it;
    }
}

void QALVideoPlayerCache::clear()
{
    // A copy of the keys, because disposeKey changes the map during the loop. Paths in m_failed
    // are kept.
    const QStringList keys = m_players.keys();
    for (const QString& key : keys)
        disposeKey(key);
}
