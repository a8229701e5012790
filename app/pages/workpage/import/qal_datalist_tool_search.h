/*
 * Declares the search bar of the data list, built from a field-kind selector and a text box. Both
 * parts take a shared data centre in their constructors, so they can work on the same list state
 * without knowing each other. The bar keeps pointers to the two parts and hands them out through
 * accessors. Its generation is fixed at construction: the public constructor passes false, and the
 * protected one leaves the choice to a subclass.
 */
#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_tap_control.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_observable.h"

#include <QWidget>

#include <memory>

class QALDataListCentre;
class QALText;
class QLineEdit;

// The field kind the search looks at, with its pop-up of kinds.
class APP_EXPORT QALSelectFilterBox : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    explicit QALSelectFilterBox(std::shared_ptr<QALDataListCentre> centre, QWidget* parent = nullptr);

    QList<QALImportedDataFilterType> kinds() const;
    bool isOpen() const { return m_open; }
    void openPopup();
    QString shownText() const;

    static const QString popupGroupKey;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shared ownership: the centre stays alive at least as long as this box holds it.
    std::shared_ptr<QALDataListCentre> m_centre;
    QALText* m_text = nullptr;
    bool m_open = false;
    bool m_hover = false;
    QALSubscription m_watch;
};

// The search text: every change filters the list.
class APP_EXPORT QALTextFilterInputBox : public QWidget {
    Q_OBJECT
public:
    explicit QALTextFilterInputBox(std::shared_ptr<QALDataListCentre> centre, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QString searchIcon() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::shared_ptr<QALDataListCentre> m_centre;
    QLineEdit* m_edit = nullptr;
    bool m_hover = false;
};

// The search bar of the data list: field kind and text.
class APP_EXPORT QALDataListToolSearchWidget : public QWidget {
    Q_OBJECT
public:
    explicit QALDataListToolSearchWidget(QWidget* parent = nullptr) : QALDataListToolSearchWidget(false, parent) {}

    QALSelectFilterBox* selectBox() const { return m_select; }
    QALTextFilterInputBox* inputBox() const { return m_input; }

protected:
    // Protected so that outside code cannot pick the generation with a bare bool; a subclass
    // passes true for the first one.
    QALDataListToolSearchWidget(bool firstGeneration, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    QALSelectFilterBox* m_select = nullptr;
    QALTextFilterInputBox* m_input = nullptr;
};
