#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_observable.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>

class QALBaseData;
class QALDataListCentre;
class QALIconButton;
class QALText;
class QTimer;

// One listed measurement in the data list: preview, name, selection mark,
// delete button and scene icon. A click selects or deselects it, a double
// click asks the report to show it.
class APP_EXPORT QALDataListPreviewCard : public QWidget {
    Q_OBJECT
public:
    explicit QALDataListPreviewCard(std::shared_ptr<QALBaseData> record, QWidget* parent = nullptr);
    QALDataListPreviewCard(std::shared_ptr<QALDataListCentre> centre, std::shared_ptr<QALBaseData> record,
                           QWidget* parent = nullptr);
    ~QALDataListPreviewCard() override;

    // Card size with the room its hover shadow needs.
    static constexpr int kWidth = 317;
    static constexpr int kHeight = 112;
    static constexpr QSize kPreviewSize{145, 88};

    static QString getScenarioImageFile(QALScenarioSceneModeType scene);
    QString getScenarioImageFile() const;

    const std::shared_ptr<QALBaseData>& record() const { return m_record; }
    // Shows another record of the same controller.
    void setRecord(std::shared_ptr<QALBaseData> record);
    QString key() const { return m_key; }
    bool isHovered() const { return m_hover.get(); }
    bool showsPlayMark() const;
    // The border colour of the card in its current state.
    QColor borderColour() const;
    QALIconButton* deleteButton() const { return m_delete; }
    QALText* nameText() const { return m_name; }

    // The delete button's flow: one or two questions, then the removal.
    void _delete();

protected:
    QALDataListPreviewCard(bool firstGeneration, std::shared_ptr<QALBaseData> record, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // First-generation drone video: the frame image, made once.
    void _buildPreviewImage();
    void _getVideoThumbnail();

private:
    QPixmap composedPreview(const struct QALPreviewSource& source);
    static QPixmap icon(const QString& asset, QSize size);
    static QPixmap cardFace(const QColor& border, QSize size);
    void toggleSelection();
    QRect cardRect() const;
    QRect previewRect() const;

    std::shared_ptr<QALDataListCentre> m_centre;
    std::shared_ptr<QALBaseData> m_record;
    QString m_key;
    Observable<bool> m_hover{false};
    QALText* m_name = nullptr;
    QALIconButton* m_delete = nullptr;
    QTimer* m_clickTimer = nullptr;
    QTimer* m_spinner = nullptr;
    QImage m_videoFrame;
    QPixmap m_preview;
    // The picture is being read: its place shows the placeholder till then.
    bool m_coverPending = false;
    bool m_videoRequested = false;
    int m_spinPhase = 0;
    bool m_pressed = false;
    std::vector<QALSubscription> m_watchers;
    QALSubscription m_hoverWatch;
};
