#pragma once

#include "app/app_export.h"
#include "network_device/qal_album_entity.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/qal_observable.h"

#include <QWidget>

#include <functional>
#include <vector>

class QALIconButton;
class QALNetworkController;
class QALText;

// The white card around the file grid of the open album: a 40 px strip with
// the title (a tap goes back to the albums) and the select-all, time filter,
// cancel filter and sort icons.
class APP_EXPORT QALPhotoCardStyle : public QWidget {
    Q_OBJECT
public:
    static const QString pickerGroupKey; // "QALDateTimeRangePicker"

    QALPhotoCardStyle(QWidget* body, const QString& title, std::function<void()> goBack,
                      QALNetworkController* controller = nullptr, QWidget* parent = nullptr);

    bool showsAllSelected() const;
    QALIconButton* icon(int i) const { return m_icons[i]; } // 0 select all .. 4 reverse order
    QALText* title() const { return m_title; }

    void _showDateTimePicker();
    // The picker's confirmation: keeps the range and applies it.
    void confirm(const QDateTime& startDate, const QDateTime& endDate, const QDateTime& startTime,
                 const QDateTime& endTime);
    void okFunc();
    void cancelDateFiler();
    void sort(bool ascending);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchPhotos();
    void refresh();

    QALNetworkController* m_controller;
    QALAlbumEntityPtr m_album;
    QWidget* m_body;
    QALText* m_title;
    QALIconButton* m_icons[5] = {};
    QALSubscription m_listWatch;
    std::vector<QALSubscription> m_watches;
};
