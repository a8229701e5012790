#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_observable.h"

#include <QList>
#include <QString>
#include <QStringList>

class QALBaseData;
class QALDataImageV0;
class QALDataImageV1;

// The chart and mark photo choice of one record. Flags are in the order
// waveform, spectrogram, FFT, PRPD, then the photo places from 1.
struct APP_EXPORT QALAtlasState {
    static constexpr int chartCount = 4;
    static constexpr int prpdIndex = 3;
    static constexpr int maxTiles = 3;
    static constexpr int addTile = -1;

    bool firstGeneration = false;
    bool video = true;  // first generation: charts only for video records
    bool power = false; // PRPD only in the power scene
    QList<bool> flags;
    QList<bool> photoExists; // one per photo place

    int photoCount() const { return int(photoExists.size()); }
    bool chartsAvailable() const { return !firstGeneration || video; }

    // The tiles of the list card: flag indexes in order, then addTile while
    // fewer than three are shown.
    QList<int> listTiles() const;
};

// The record's fields behind a choice, for either generation.
class APP_EXPORT QALAtlasRecord {
public:
    explicit QALAtlasRecord(QALDataImageV1& record);
    explicit QALAtlasRecord(QALDataImageV0& record);

    QALBaseData& record() const { return *m_record; }
    bool firstGeneration() const { return m_firstGeneration; }
    // Photo n from 1: mark/markN.jpg (second generation) or tag/0(N+1).jpg.
    QString photoPath(int n) const;
    int photoCount() const { return int(m_flags.size()) - QALAtlasState::chartCount; }
    Observable<bool>& flag(int i) const { return *m_flags.at(i); }

    // The fields as they are now, with the photo files tested.
    QALAtlasState state() const;
    // Writes every flag (an unchanged flag notifies nobody).
    void write(const QList<bool>& flags) const;
    // Calls `fn` on every change that the list card depends on.
    void watch(QObject* owner, std::function<void()> fn) const;

private:
    QALBaseData* m_record;
    bool m_firstGeneration;
    QList<Observable<bool>*> m_flags;
};

// The working state of the chart chooser. Ticks of tiles that cannot be
// chosen (a missing photo file, PRPD outside the power scene, charts of a
// first-generation photo) never count towards the three, so old flags can
// not lock the chooser.
class APP_EXPORT QALAtlasChooserModel {
public:
    explicit QALAtlasChooserModel(QALAtlasState state);

    enum class Change { applied, refused, ignored };

    const QALAtlasState& state() const { return m_state; }
    bool enabled(int i) const;
    bool ticked(int i) const { return m_flags.value(i); }
    int count() const;
    // A tap on tile i: the opposite of its flag, refused past three.
    Change toggle(int i);
    // What "确定" writes: the flags, with flags of tiles that cannot be
    // chosen cleared.
    QList<bool> confirmed() const;

private:
    QALAtlasState m_state;
    QList<bool> m_flags;
};
