#pragma once

#include "app/app_export.h"
#include "pages/workpage/report/card/qal_atlas_choice.h"

#include <QWidget>

#include <functional>
#include <memory>

class QALMarkFormWidget;
class QVBoxLayout;

// A tile of the chart list: white, rounded, the content across its width
// and a delete icon at the top right.
class APP_EXPORT QALAtlasCardBox : public QWidget {
    Q_OBJECT
public:
    QALAtlasCardBox(QWidget* content, std::function<void()> onDelete, bool showDelete = true, int height = 324,
                    QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    QWidget* deleteIcon() const { return m_delete; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
    QWidget* m_delete = nullptr;
};

// The tile of a mark photo (also used without the icon by the valve page).
class APP_EXPORT QALAtlasImageCardBox : public QALAtlasCardBox {
    Q_OBJECT
public:
    QALAtlasImageCardBox(QALMarkFormWidget* photo, std::function<void()> onDelete, bool showDelete = true,
                         int height = 324, QWidget* parent = nullptr);
};

// The charts and mark photos chosen for a record, at most three, closed by
// the add-chart tile while there is room. Rebuilds when a flag changes.
class APP_EXPORT QALAtlasListCardBase : public QWidget {
    Q_OBJECT
public:
    // The tiles shown: flag indexes and QALAtlasState::addTile.
    QList<int> tiles() const { return m_tiles; }
    QList<QALAtlasCardBox*> boxes() const;

protected:
    QALAtlasListCardBase(std::unique_ptr<QALAtlasRecord> record, int padding, QWidget* parent);
    virtual QWidget* chart(int index) = 0;
    virtual QWidget* addTile() = 0;
    void build();

private:
    void scheduleBuild();

    std::unique_ptr<QALAtlasRecord> m_record;
    QVBoxLayout* m_column;
    QList<int> m_tiles;
    bool m_pending = false;
};

class APP_EXPORT QALAtlasListCard : public QALAtlasListCardBase {
    Q_OBJECT
public:
    explicit QALAtlasListCard(QALDataImageV1& record, int padding = 20, QWidget* parent = nullptr);

protected:
    QWidget* chart(int index) override;
    QWidget* addTile() override;

private:
    QALDataImageV1& m_r;
};

class APP_EXPORT QALAtlasListCardV0 : public QALAtlasListCardBase {
    Q_OBJECT
public:
    explicit QALAtlasListCardV0(QALDataImageV0& record, int padding = 20, QWidget* parent = nullptr);

protected:
    QWidget* chart(int index) override;
    QWidget* addTile() override;

private:
    QALDataImageV0& m_r;
};

// The chart list card of a record (either generation).
APP_EXPORT QWidget* qalMakeChartListCard(QALBaseData* record, bool firstGeneration);
