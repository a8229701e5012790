/*
 * Turns a record's chart and photo flags into tiles to show and into a working copy the chooser
 * can edit. QALAtlasRecord gathers pointers to the record's observables, state() takes a snapshot
 * of them together with file tests, and listTiles() or QALAtlasChooserModel works from that
 * snapshot. Taps change only the model's copy; confirmed() yields the list meant for write(). Flag
 * order is shared by all of them: four charts, then the photo places.
 */
#include "pages/workpage/report/card/qal_atlas_choice.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "utils/qal_logger.h"

#include <QFileInfo>

// With waveform, FFT, PRPD and photo 1 flagged in the power scene, 0 and 2 go in, PRPD makes
// three, and both the photo and the add tile are left out.
QList<int> QALAtlasState::listTiles() const
{
    QList<int> out;
    if (chartsAvailable()) {
        // The first three charts do not test the count: the chooser never
        // lets more than three through.
        for (int i = 0; i < prpdIndex; ++i)
            if (flags.value(i))
                out << i;
        if (flags.value(prpdIndex) && power && out.size() < maxTiles)
            out << prpdIndex;
    }
    for (int p = 0; p < photoCount(); ++p) {
        const int i = chartCount + p;
        if (out.size() < maxTiles && flags.value(i) && photoExists.value(p))
            out << i;
    }
    if (out.size() < maxTiles)
        out << addTile;
    return out;
}

QALAtlasRecord::QALAtlasRecord(QALDataImageV1& r) : m_record(&r), m_firstGeneration(false)
{
    m_flags = {&r.showWaveForm, &r.showSpectrogram, &r.showFFT, &r.showPRPD};
    const QList<Observable<bool>*> photos{&r.firstMarkPhoto, &r.secondMarkPhoto, &r.thirdMarkPhoto,
                                          &r.fourthMarkPhoto};
    // The index list sets how many photo places exist, clamped to the four flags available: six
    // entries give four places, none gives charts only. photoCount() is later derived from this
    // length.
    const int places = qBound(0, int(r.markPhotoIndexList().size()), int(photos.size()));
    m_flags += photos.mid(0, places);
}

QALAtlasRecord::QALAtlasRecord(QALDataImageV0& r) : m_record(&r), m_firstGeneration(true)
{
    m_flags = {&r.showWaveForm, &r.showSpectrogram, &r.showFFT, &r.showPRPD};
    const QList<Observable<bool>*> photos{&r.firstMarkPhoto, &r.secondMarkPhoto, &r.thirdMarkPhoto,
                                          &r.fourthMarkPhoto, &r.fifthMarkPhoto};
    const int places = qBound(0, int(r.markPhotoIndexList().size()), int(photos.size()));
    m_flags += photos.mid(0, places);
}

QString QALAtlasRecord::photoPath(int n) const
{
    // The fixed leading zero holds because there are at most five places: photo 5 is tag/06.jpg.
    const QString name = m_firstGeneration ? QStringLiteral("tag/0%1.jpg").arg(n + 1)
                                           : QStringLiteral("mark/mark%1.jpg").arg(n);
    return QALBaseData::joinPath(m_record->dataDir, name);
}

QALAtlasState QALAtlasRecord::state() const
{
    QALAtlasState s;
    s.firstGeneration = m_firstGeneration;
    s.video = m_record->dataFileType == QALDataFileType::video;
    s.power = m_record->scenarioMode() == QALScenarioSceneModeType::power;
    for (Observable<bool>* f : m_flags)
        s.flags << f->get();
    for (int n = 1; n <= photoCount(); ++n) {
        const QString path = photoPath(n);
        const bool exists = QFileInfo(path).isFile();
        if (m_firstGeneration)
            QALLoggerManager::info(QStringLiteral("图片标记文件是否存在: ") + path + QLatin1Char(' ') +
                                   (exists ? QStringLiteral("true") : QStringLiteral("false")));
        s.photoExists << exists;
    }
    return s;
}

void QALAtlasRecord::write(const QList<bool>& flags) const
{
    // The shorter list ends the loop, so surplus values are ignored and fields without a value
    // stay as they are.
    for (int i = 0; i < m_flags.size() && i < flags.size(); ++i)
        m_flags[i]->set(flags[i]);
}

void QALAtlasRecord::watch(QObject* owner, std::function<void()> fn) const
{
    for (Observable<bool>* f : m_flags)
        f->watch(owner, [fn](bool) { fn(); });
    // The scene matters because PRPD is listed only in the power scene.
    m_record->scenarioMode.watch(owner, [fn](QALScenarioSceneModeType) { fn(); });
}

// m_flags copies from m_state, not from the moved-from parameter, which relies on m_state being
// declared first.
QALAtlasChooserModel::QALAtlasChooserModel(QALAtlasState state) : m_state(std::move(state)), m_flags(m_state.flags)
{
    if (!m_state.power && m_flags.size() > QALAtlasState::prpdIndex)
        m_flags[QALAtlasState::prpdIndex] = false;
}

bool QALAtlasChooserModel::enabled(int i) const
{
    if (i < 0 || i >= m_flags.size())
        return false;
    if (i < QALAtlasState::chartCount) {
        if (!m_state.chartsAvailable())
            return false;
        return i != QALAtlasState::prpdIndex || m_state.power;
    }
    return m_state.photoExists.value(i - QALAtlasState::chartCount);
}

int QALAtlasChooserModel::count() const
{
    int n = 0;
    for (int i = 0; i < m_flags.size(); ++i)
        if (m_flags[i] && enabled(i))
            ++n;
    return n;
}

QALAtlasChooserModel::Change QALAtlasChooserModel::toggle(int i)
{
    if (!enabled(i))
        return Change::ignored;
    const bool value = !m_flags[i];
    // Only ticking is limited. With four usable ticks from an old record, unticking still works,
    // and a new tick is refused until the count is down to two.
    if (value && count() >= QALAtlasState::maxTiles)
        return Change::refused;
    m_flags[i] = value;
    return Change::applied;
}

QList<bool> QALAtlasChooserModel::confirmed() const
{
    QList<bool> out = m_flags;
    // PRPD outside the power scene was already cleared in the constructor, so here only photos
    // without a file are left to clear.
    for (int p = 0; p < m_state.photoCount(); ++p)
        if (!m_state.photoExists.value(p))
            out[QALAtlasState::chartCount + p] = false;
    return out;
}
