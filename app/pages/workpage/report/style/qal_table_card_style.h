#pragma once

#include "pages/workpage/report/style/qal_card_frame.h"

// A framed card around `child`, without title or inset.
class APP_EXPORT QALTableCardStyle : public QALCardFrame {
    Q_OBJECT
public:
    // `width` <= 0 or infinite: the card fills its column.
    explicit QALTableCardStyle(QWidget* child, double width = 0, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

private:
    QWidget* m_child;
};
