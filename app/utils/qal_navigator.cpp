/*
 * Shows pages on one shared stack, held by a guarded pointer: once the widget is destroyed, or
 * before one is set, calls do nothing.
 */
#include "utils/qal_navigator.h"

namespace {
QPointer<QStackedWidget>& stackRef()
{
    static QPointer<QStackedWidget> s;
    return s;
}
} // namespace

void QALNavigator::setStack(QStackedWidget* stack) { stackRef() = stack; }

QStackedWidget* QALNavigator::stack() { return stackRef().data(); }

void QALNavigator::replaceAll(QWidget* page)
{
    QStackedWidget* s = stack();
    if (!s)
        return;
    while (s->count() > 0) {
        QWidget* w = s->widget(0);
        s->removeWidget(w);
        // removeWidget does not delete the page; deletion waits for the event loop, so a page may
        // replace itself.
        w->deleteLater();
    }
    s->addWidget(page);
    s->setCurrentWidget(page);
}

void QALNavigator::push(QWidget* page)
{
    QStackedWidget* s = stack();
    if (!s)
        return;
    s->addWidget(page);
    s->setCurrentWidget(page);
}

QWidget* QALNavigator::current()
{
    QStackedWidget* s = stack();
    return s ? s->currentWidget() : nullptr;
}
