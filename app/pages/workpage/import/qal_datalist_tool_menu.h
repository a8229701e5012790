#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/button/qal_icon_button.h"
#include "utils/qal_observable.h"

#include <QWidget>

#include <memory>

class QALDataListCentre;

// A 32 x 32 picture button of the data list's tool bar with its label as
// tooltip.
class APP_EXPORT QALListOptionButton : public QALIconButton {
    Q_OBJECT
public:
    QALListOptionButton(const QString& label, const QString& hoverIcon, const QString& icon, std::function<void()> onTap,
                        double height = 32, double width = 32, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);

private:
    QString m_label;
};

// The scene filter: a pop-up of scene items whose flags apply when it
// closes.
class APP_EXPORT QALListSceneButton : public QALIconButton {
    Q_OBJECT
public:
    explicit QALListSceneButton(std::shared_ptr<QALDataListCentre> centre, QWidget* parent = nullptr);

    // The scenes the pop-up offers, in order.
    QList<QALScenarioSceneModeType> scenes() const;
    void openPopup();
    // One pop-up item: check box, icon and label over the scene's flag.
    QWidget* _itemButton(const QString& icon, Observable<bool>& flag, const QString& label);

    static const QString popupGroupKey;

private:
    std::shared_ptr<QALDataListCentre> m_centre;
};

// The tool bar above the data list: select all, delete the selection, time
// filter, sort order, scene filter and collapsing the panel.
class APP_EXPORT QALDataListToolMenuWidget : public QWidget {
    Q_OBJECT
public:
    explicit QALDataListToolMenuWidget(QWidget* parent = nullptr) : QALDataListToolMenuWidget(false, parent) {}

    QALIconButton* selectAllBox() const { return m_selectAll; }
    QALListOptionButton* deleteButton() const { return m_delete; }
    QALListOptionButton* timeFilterButton() const { return m_timeFilter; }
    QALListOptionButton* clearTimeButton() const { return m_clearTime; }
    QALListOptionButton* sortButton() const { return m_sort; }
    QALListSceneButton* sceneButton() const { return m_scene; }
    QALListOptionButton* collapseButton() const { return m_collapse; }

    void _sort();
    void _unSort();
    void _clearTimeFilter();
    void _showDateTimePicker();
    void _deleteSelected();

    static const QString dateTimeGroupKey; // "QALDateTimeRangePicker"

protected:
    QALDataListToolMenuWidget(bool firstGeneration, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshSelectAll();
    void refreshTimeFilter();
    void refreshSort();

    std::shared_ptr<QALDataListCentre> m_centre;
    QALIconButton* m_selectAll = nullptr;
    QALListOptionButton* m_delete = nullptr;
    QALListOptionButton* m_timeFilter = nullptr;
    QALListOptionButton* m_clearTime = nullptr;
    QALListOptionButton* m_sort = nullptr;
    QALListSceneButton* m_scene = nullptr;
    QALListOptionButton* m_collapse = nullptr;
    std::vector<QALSubscription> m_watchers;
};
