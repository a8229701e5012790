#pragma once

#include "app/app_export.h"
#include "utils/qal_observable.h"

#include <QWidget>

#include <memory>

class QALDataImportCard;
class QALDataListCentre;
class QALDataListToolMenuWidget;
class QALDataListToolSearchWidget;
class QALDataListView;
class QALText;

// The data panel once measurements are imported: tool bar, search bar, card
// list, counter (second generation) and import tile. The whole column takes
// drops.
class APP_EXPORT QALImportedDataArea : public QWidget {
    Q_OBJECT
public:
    explicit QALImportedDataArea(QWidget* parent = nullptr) : QALImportedDataArea(false, parent) {}

    QALDataListToolMenuWidget* toolMenu() const { return m_menu; }
    QALDataListToolSearchWidget* searchBar() const { return m_search; }
    QALDataListView* listView() const { return m_list; }
    // Null in the first generation.
    QALText* counter() const { return m_counter; }
    QALDataImportCard* importTile() const { return m_tile; }

protected:
    QALImportedDataArea(bool firstGeneration, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refreshCounter();

    std::shared_ptr<QALDataListCentre> m_centre;
    QALDataListToolMenuWidget* m_menu = nullptr;
    QALDataListToolSearchWidget* m_search = nullptr;
    QALDataListView* m_list = nullptr;
    QALText* m_counter = nullptr;
    QALDataImportCard* m_tile = nullptr;
    std::vector<QALSubscription> m_watchers;
};
