#pragma once

#include <QMouseEvent>

// The base of every control that acts when the left button is released over
// it: it takes the press. Qt hands a release to the widget that accepted the
// press; inside a QGraphicsProxyWidget (the report canvas) an ignored press
// gives the proxy no mouse grab, and the release never arrives.
template <class Base>
class QALTapControl : public Base {
public:
    using Base::Base;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        Base::mousePressEvent(event);
        if (event->button() == Qt::LeftButton)
            event->accept();
    }
};
