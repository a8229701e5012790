#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QStringList>

#include <memory>

class QALDataListCentre;
class QALDataListPreviewCard;

// The scrolling list of preview cards, in the order of the listed keys.
// Cards exist only for the rows in view (and a row either side), so a list
// of hundreds of measurements builds and scrolls as fast as a short one.
class APP_EXPORT QALDataListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit QALDataListView(QWidget* parent = nullptr) : QALDataListView(false, parent) {}
    ~QALDataListView() override;

    // Card height plus the 8 px between two cards (the card's shadow room
    // counts into it).
    static constexpr int kRowPitch = 112;

    QStringList keys() const { return m_keys; }
    // The cards alive now, in list order.
    QList<QALDataListPreviewCard*> cards() const;
    QALDataListPreviewCard* cardOf(const QString& key) const { return m_cards.value(key); }
    // Scrolls so that the key's card is in view; false when not listed.
    bool scrollToKey(const QString& key);

    QSize sizeHint() const override;

protected:
    QALDataListView(bool firstGeneration, QWidget* parent);

    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void rebuild();
    void layoutCards();
    QALDataListPreviewCard* makeCard(const QString& key);
    void release(QALDataListPreviewCard* card);

    std::shared_ptr<QALDataListCentre> m_centre;
    QStringList m_keys;
    QHash<QString, QALDataListPreviewCard*> m_cards;
    // Hidden cards waiting for a row.
    QList<QALDataListPreviewCard*> m_free;
    std::vector<QALSubscription> m_watchers;
};
