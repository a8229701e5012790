#pragma once

#include "app/app_export.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/widget/qal_popup_anchor.h"
#include "utils/widget/qal_tap_control.h"

#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

// The list pop-up of the select boxes: one row per item, the current item
// marked, scrolled so that the current item stands in the third row. Rows
// and their text are drawn at `scale` (40 px rows at 1), as is the box the
// list belongs to.
class APP_EXPORT QALSelectListPopup : public QScrollArea {
    Q_OBJECT
public:
    enum class Look { light, dark };

    QALSelectListPopup(const QStringList& items, const QString& current, Look look, int width,
                       std::function<void(int, const QString&)> onPicked, QWidget* parent = nullptr,
                       double scale = 1.0);

    // The height of a row at `scale`.
    static int rowHeight(double scale);
    // Where the list starts: max(i - 2, 0) rows down, i the first current item.
    static int initialScroll(const QStringList& items, const QString& current, double scale = 1.0);
    QWidget* row(int index) const;
    int rowCount() const { return int(m_rows.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QWidget*> m_rows;
    Look m_look;
    int m_initialScroll = 0;
};

// What the select boxes share: the current item, the open and hover flags,
// and opening the attached pop-up at the zoom of the anchor mapper. A box
// is a field of its form: a click gives it the focus, and the focus is back
// on it when its list closes, however the list closed, so that Tab goes on
// from the box and a key typed then stays in the box's form.
class APP_EXPORT QALSelectBoxBase : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    using OnSelected = std::function<void(int index, const QString& item)>;

    static const QString placeholder; // "请选择"

    // A box that goes takes its open pop-up with it.
    ~QALSelectBoxBase() override;

    QString currentItem() const { return m_current; }
    QStringList items() const { return m_items; }
    // Starts again from `value` and `items`, as a rebuild does.
    void setValue(const QString& value);
    void setItems(const QStringList& items);
    bool isOpen() const { return m_open; }
    bool isHovered() const { return m_hover; }
    bool isPlaceholder() const { return m_current == placeholder; }

    // The mapper for this box; the shared default when none is set.
    void setAnchorMapper(std::shared_ptr<IQALPopupAnchorMapper> mapper) { m_mapper = std::move(mapper); }
    const IQALPopupAnchorMapper& anchorMapper() const;

    // Opens the list pop-up; nothing when it is open already.
    void openPopup();
    QWidget* popup() const { return m_popup; }
    QALOverlayHandle popupHandle() const { return m_handle; }

    // The pop-up's width at zoom `z`.
    virtual int popupWidth(double z) const = 0;
    // The scale at which the list is drawn when the box is drawn at zoom `z`.
    virtual double popupScale(double z) const { return followsZoom() ? z / 100.0 : 1.0; }
    // The box sits on a page drawn at the mapper's zoom.
    virtual bool followsZoom() const { return true; }

protected:
    QALSelectBoxBase(const QString& value, const QStringList& items, OnSelected onSelected, QWidget* parent);

    // The list's height with rows `row` px high.
    virtual int popupHeight(int row) const = 0;
    virtual QALSelectListPopup::Look popupLook() const = 0;
    virtual double popupRadius() const { return 4; }
    // The px at the foot of the box that show its painted shadow, not its face.
    virtual int shadowBelow() const { return 0; }
    // Logs the tap and sets the open flag; false when it was open already.
    bool beginOpen();
    // Shows `popup` attached under the box (after beginOpen()).
    void attachPopup(QWidget* popup, int width, int height);

    void mouseReleaseEvent(QMouseEvent* event) override;
    // Enter on the open list closes it, choosing nothing, as Escape does.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

    QString m_value;
    QStringList m_items;
    QString m_current;
    OnSelected m_onSelected;
    bool m_open = false;
    bool m_hover = false;
    QPointer<QWidget> m_popup;
    QALOverlayHandle m_handle;
    std::shared_ptr<IQALPopupAnchorMapper> m_mapper;
};
