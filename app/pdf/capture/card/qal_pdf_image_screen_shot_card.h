#pragma once

#include "app/app_export.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QALBaseData;
class QALDataImageV0;
class QALDataImageV1;

// The frame around one export capture: a white card with a light border that
// tells the capture page, once its content has been drawn, that it may be
// captured. It calls back at most once, after the first frame it is drawn in,
// however often it is drawn afterwards.
class APP_EXPORT QALPdfImageScreenShotCard : public QWidget {
    Q_OBJECT
public:
    using CallBack = std::function<void(QALBaseData* record, const QString& key, const QString& name)>;

    QALPdfImageScreenShotCard(QWidget* child, const QString& globalKey, const QString& imageName, bool isCallBack,
                              QALDataImageV1* dataImageV1, double height, CallBack callBack,
                              QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    const QString& globalKey() const { return m_globalKey; }
    const QString& imageName() const { return m_imageName; }
    bool isCallBack() const { return m_isCallBack; }
    QALBaseData* record() const { return m_record; }
    bool called() const { return m_called; }

    static constexpr int kRadius = 8;

protected:
    QALPdfImageScreenShotCard(QWidget* child, const QString& globalKey, const QString& imageName, bool isCallBack,
                              QALBaseData* record, double height, CallBack callBack, QWidget* parent);
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<QWidget> m_child;
    QString m_globalKey;
    QString m_imageName;
    bool m_isCallBack = true;
    QPointer<QALBaseData> m_record;
    CallBack m_callBack;
    bool m_called = false;
};

// The same card for a first-generation record; always 324 high.
class APP_EXPORT QALPdfImageScreenShotCardV0 : public QALPdfImageScreenShotCard {
    Q_OBJECT
public:
    QALPdfImageScreenShotCardV0(QWidget* child, const QString& globalKey, const QString& imageName, bool isCallBack,
                                QALDataImageV0* record, CallBack callBack, QWidget* parent = nullptr);
};
