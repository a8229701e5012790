#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vector>

class QALDataImageV1;
class QALSelectScrollBox;

// Chooses which numbered peak gives the sound pressure of the test data
// cards: items "1".."K" over the reported peaks; hidden when there is none.
class APP_EXPORT QALSoundMaxDbSelectBox : public QWidget {
    Q_OBJECT
public:
    QALSoundMaxDbSelectBox(double width, double height, QALDataImageV1* record, QWidget* parent = nullptr);
    ~QALSoundMaxDbSelectBox() override;

    static QStringList items(const QALDataImageV1& record);
    // The number shown: the chosen one, within 1..K.
    static QString currentText(const QALDataImageV1& record);
    QALSelectScrollBox* box() const { return m_box; }
    void choose(int index);
    // False while no peak is reported: the box is hidden and takes no space.
    bool hasItems() const { return m_hasItems; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    void applyShown();
    bool m_hasItems = false;
    QPointer<QALDataImageV1> m_record;
    QALSelectScrollBox* m_box = nullptr;
    std::vector<QALSubscription> m_watch;
};
