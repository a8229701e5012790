#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QWidget>

#include <vector>

class QALIconButton;
class QALNetworkController;
class QALText;

// The white card around the album grid: a 56 px grey strip with the title
// and the select-all box of every album above the body.
class APP_EXPORT QALAlbumCardStyle : public QWidget {
    Q_OBJECT
public:
    QALAlbumCardStyle(QWidget* body, const QString& title, QALNetworkController* controller = nullptr,
                      QWidget* parent = nullptr);

    QALIconButton* selectAllButton() const { return m_selectAll; }
    bool showsAllSelected() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchAlbums();
    void refresh();

    QALNetworkController* m_controller;
    QWidget* m_body;
    QALText* m_title;
    QALIconButton* m_selectAll;
    std::vector<QALSubscription> m_watches;
};
