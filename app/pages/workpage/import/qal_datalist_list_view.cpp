/*
 * Shows the centre's visible keys as rows of fixed height and keeps cards only for the rows near
 * the viewport. rebuild takes over the keys that have a record and frees outdated cards;
 * layoutCards then sets the scroll range, frees cards that left the view and places the rest.
 * Freed cards wait hidden in m_free, where makeCard looks before it creates a new one. Scrolling
 * and resizing run layoutCards alone.
 */
#include "pages/workpage/import/qal_datalist_list_view.h"

#include "pages/workpage/import/qal_datalist_centre.h"
#include "pages/workpage/import/qal_datalist_preview_card.h"
#include "utils/qal_logger.h"
#include "utils/theme/qal_theme.h"

#include <QScrollBar>

#include <algorithm>

QALDataListView::QALDataListView(bool firstGeneration, QWidget* parent)
    : QAbstractScrollArea(parent), m_centre(QALDataListCentre::of(firstGeneration))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    QALTheme::applyScrollbarTheme(this);
    verticalScrollBar()->setSingleStep(kRowPitch / 4);
    // Without a centre the list stays empty, and rebuild, which dereferences m_centre, is never
    // reached.
    if (!m_centre)
        return;
    m_watchers.push_back(m_centre->visibleDataList().orderedList.watch([this](const QStringList&) { rebuild(); }));
    // Catches changes to the records that leave the ordered keys as they were, such as a record
    // replaced under the same key.
    m_watchers.push_back(m_centre->watchImported([this] { rebuild(); }));
    rebuild();
}

QALDataListView::~QALDataListView() = default;

QSize QALDataListView::sizeHint() const
{
    // The preferred height stops at six rows: ten keys still give 6 * 112 = 672 px.
    return QSize(340, int(std::min<qsizetype>(m_keys.size(), 6)) * kRowPitch);
}

QList<QALDataListPreviewCard*> QALDataListView::cards() const
{
    QList<QALDataListPreviewCard*> list;
    for (const QString& key : m_keys)
        if (auto* card = m_cards.value(key))
            list.append(card);
    return list;
}

bool QALDataListView::scrollToKey(const QString& key)
{
    // Scrolls no further than needed. Row 10 starts at 1120, so a 500 px viewport at offset 0
    // moves to 1120 + 112 - 500 = 732; a row already in full view moves nothing.
    const int row = int(m_keys.indexOf(key));
    if (row < 0)
        return false;
    QScrollBar* bar = verticalScrollBar();
    const int top = row * kRowPitch;
    if (top < bar->value())
        bar->setValue(top);
    else if (top + kRowPitch > bar->value() + viewport()->height())
        bar->setValue(top + kRowPitch - viewport()->height());
    return true;
}

void QALDataListView::rebuild()
{
    QALLoggerManager::warning(QStringLiteral("重组数据展示列表  QALDataListView"));
    QStringList keys;
    // A key whose record has gone makes no card.
    for (const QString& key : m_centre->visibleDataList().orderedList.get())
        if (m_centre->record(key))
            keys.append(key);
    m_keys = keys;
    // A card whose key left the list, or whose record was replaced, is
    // free for another row.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        // The record is compared as well as the key, or a card would go on showing a record that
        // was replaced.
        if (!m_keys.contains(it.key()) || m_centre->record(it.key()) != it.value()->record()) {
            release(it.value());
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    layoutCards();
}

QALDataListPreviewCard* QALDataListView::makeCard(const QString& key)
{
    QALDataListPreviewCard* card = nullptr;
    // setRecord clears what the card held for its former row. A new card is a child of the
    // viewport, which clips and owns it.
    if (!m_free.isEmpty()) {
        card = m_free.takeLast();
        card->setRecord(m_centre->record(key));
    } else {
        card = new QALDataListPreviewCard(m_centre, m_centre->record(key), viewport());
    }
    m_cards.insert(key, card);
    return card;
}

void QALDataListView::release(QALDataListPreviewCard* card)
{
    // The caller must also erase the card's entry in m_cards, or the same card would be both free
    // and in use.
    card->hide();
    m_free.append(card);
}

void QALDataListView::layoutCards()
{
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    const int content = int(m_keys.size()) * kRowPitch;
    // Must come before the offset is read: when the list gets shorter, setRange pulls the scroll
    // value back into the new range.
    bar->setRange(0, std::max(0, content - height));
    bar->setPageStep(height);
    const int offset = bar->value();
    // With 20 keys, height 500 and offset 300, first is 300 / 112 - 1 = 1 and last is 800 / 112 +
    // 1 = 8. For an empty list last is -1, so neither row loop runs.
    const int first = std::max(0, offset / kRowPitch - 1);
    const int last = std::min(int(m_keys.size()) - 1, (offset + height) / kRowPitch + 1);
    QSet<QString> inView;
    for (int row = first; row <= last; ++row)
        inView.insert(m_keys[row]);
    // Cards are freed before any are made, so a row scrolling in can take the card of one
    // scrolling out.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!inView.contains(it.key())) {
            release(it.value());
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    const int x = std::max(0, (viewport()->width() - QALDataListPreviewCard::kWidth) / 2);
    for (int row = first; row <= last; ++row) {
        QALDataListPreviewCard* card = m_cards.value(m_keys[row]);
        if (!card)
            card = makeCard(m_keys[row]);
        // Row 3 at offset 300 lands at 336 - 300 = 36 in the viewport.
        card->move(x, row * kRowPitch - offset);
        card->show();
    }
}

void QALDataListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutCards();
}

void QALDataListView::scrollContentsBy(int, int)
{
    // The deltas are not needed, since each position is worked out from the scroll bar's value.
    layoutCards();
}
