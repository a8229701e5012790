/*
 * Draws the white rounded frame around one capture's content and reports, one event-loop turn
 * after its first paint, that the content can be grabbed. The public V1 constructor and the V0
 * subclass both hand over to the protected constructor, which takes the child in and keeps it
 * inset by the border. The first paint sets m_called, so later paints just redraw the frame.
 */
#include "pdf/capture/card/qal_pdf_image_screen_shot_card.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

QALPdfImageScreenShotCard::QALPdfImageScreenShotCard(QWidget* child, const QString& globalKey,
                                                     const QString& imageName, bool isCallBack,
                                                     QALDataImageV1* dataImageV1, double height, CallBack callBack,
                                                     QWidget* parent) :
    QALPdfImageScreenShotCard(child, globalKey, imageName, isCallBack, static_cast<QALBaseData*>(dataImageV1),
                              height, std::move(callBack), parent)
{
}

QALPdfImageScreenShotCard::QALPdfImageScreenShotCard(QWidget* child, const QString& globalKey,
                                                     const QString& imageName, bool isCallBack, QALBaseData* record,
                                                     double height, CallBack callBack, QWidget* parent) :
    QWidget(parent),
    m_child(child),
    m_globalKey(globalKey),
    m_imageName(imageName),
    m_isCallBack(isCallBack),
    m_record(record),
    m_callBack(std::move(callBack))
{
    setObjectName(QStringLiteral("QALPdfImageScreenShotCard"));
    // Just the height is chosen here; the width stays at the widget's default until the owner
    // resizes the card, and resizeEvent then fits the child again.
    resize(width(), int(height));
    if (child) {
        child->setParent(this);
        child->setGeometry(rect().adjusted(1, 1, -1, -1));
    }
}

void QALPdfImageScreenShotCard::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void QALPdfImageScreenShotCard::paintEvent(QPaintEvent*)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half a pixel in on each side puts the 1 px pen on whole pixels, so the border is neither
        // blurred nor cut off at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 1));
        p.drawPath(path);
    }
    if (m_called)
        return;
    // The content is drawn after this frame: call back once it is done.
    m_called = true;
    if (!m_isCallBack || !m_callBack)
        return;
    // With the card as context, a card deleted before the next turn makes no call. A record
    // deleted meanwhile arrives as null.
    QTimer::singleShot(0, this, [this] {
        if (m_callBack)
            m_callBack(m_record.data(), m_globalKey, m_imageName);
    });
}

QALPdfImageScreenShotCardV0::QALPdfImageScreenShotCardV0(QWidget* child, const QString& globalKey,
                                                         const QString& imageName, bool isCallBack,
                                                         QALDataImageV0* record, CallBack callBack, QWidget* parent) :
    QALPdfImageScreenShotCard(child, globalKey, imageName, isCallBack, static_cast<QALBaseData*>(record), 324,
                              std::move(callBack), parent)
{
    setObjectName(QStringLiteral("QALPdfImageScreenShotCardV0"));
}
