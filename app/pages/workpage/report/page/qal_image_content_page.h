#pragma once

#include "app/app_export.h"
#include "data/qal_contents_info.h"
#include "pages/workpage/report/page/qal_contents_model.h"
#include "utils/qal_observable.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QALDataController;
class QALDataControllerV0;

// One contents page: a titled, read-only table per block, painted from the
// live records (a cell follows every change of the values it shows). The row
// under the pointer is highlighted.
class APP_EXPORT QALContentsTableView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUnit = 56;
    static constexpr int kTitleGap = 28;

    // Where each painted row is, for hover and tests.
    struct RowBox {
        int block = 0;
        int row = -1; // -1: header, rows.size(): totals
        QRect rect;
    };
    QList<QALContentsBlockModel> model() const;
    QList<RowBox> rowBoxes() const;
    // The hovered data row (block, row), or (-1, -1).
    QPair<int, int> hoveredRow() const { return m_hover; }

protected:
    explicit QALContentsTableView(QWidget* parent);
    virtual QList<QALContentsBlockModel> buildModel() const = 0;
    void invalidate();
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

    std::vector<QALSubscription> m_pageWatch;
    std::vector<QALSubscription> m_recordWatch;

private:
    mutable QList<QALContentsBlockModel> m_model;
    mutable bool m_dirty = true;
    QPair<int, int> m_hover{-1, -1};
};

// The contents page over one generation's data controller: rebuilt when the
// page plan, the imported records or their order change, repainted when a
// shown record field or setting does. Written in the source file for the
// two controllers only.
template <class Centre>
class QALImageContentPageT : public QALContentsTableView {
protected:
    // `centre` null: the registered data controller.
    QALImageContentPageT(int pageIndex, const QALGasSum& gasSum, Centre* centre, QWidget* parent);
    QList<QALContentsBlockModel> buildModel() const override;

private:
    void watchRecords();
    int m_pageIndex;
    int m_gasPageIndex;
    Centre* m_centre;
};

class APP_EXPORT QALImageContentPage : public QALImageContentPageT<QALDataController> {
    Q_OBJECT
public:
    QALImageContentPage(int pageIndex, const QALGasSum& gasSum, QALDataController* centre = nullptr,
                        QWidget* parent = nullptr);
    ~QALImageContentPage() override;
};

class APP_EXPORT QALImageContentPageV0 : public QALImageContentPageT<QALDataControllerV0> {
    Q_OBJECT
public:
    QALImageContentPageV0(int pageIndex, const QALGasSum& gasSum, QALDataControllerV0* centre = nullptr,
                          QWidget* parent = nullptr);
    ~QALImageContentPageV0() override;
};
