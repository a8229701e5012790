#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_text.h"

#include <QMargins>
#include <QWidget>

#include <optional>

// The label-and-control rows and read-only rows of forms and cards. Labels
// are source texts, translated when shown.

// A label above `child`, `width` wide, 8 px between them.
class APP_EXPORT QALColumnLabelButton : public QWidget {
    Q_OBJECT
public:
    QALColumnLabelButton(double width, const QString& label, QWidget* child, QWidget* parent = nullptr);
    QALText* labelText() const { return m_label; }

private:
    QALText* m_label;
};

// A label box of `labelWidth` - 12 px, a 12 px gap, then `child`.
class APP_EXPORT QALRowLabelButton : public QWidget {
    Q_OBJECT
public:
    QALRowLabelButton(const QString& label, int labelMaxLines, double labelWidth, Qt::Alignment crossAxisAlignment,
                      QWidget* child, bool expandChild, QWidget* parent = nullptr);
    QALText* labelText() const { return m_label; }

private:
    QALText* m_label;
};

// A label and a grey 40 px value box; without a label the value box starts
// at the row's left edge.
class APP_EXPORT QALTextRowLine : public QWidget {
    Q_OBJECT
public:
    QALTextRowLine(const std::optional<QString>& label, int labelMaxLines, double labelWidth, double valueWidth,
                   const QString& value, bool expandValue = false, double valueBorderRadius = 4,
                   QWidget* parent = nullptr);
    void setValue(const QString& value);
    QALText* labelText() const { return m_label; }
    QWidget* valueBox() const { return m_valueBox; }

private:
    QALText* m_label = nullptr;
    QWidget* m_valueBox = nullptr;
    QALText* m_value = nullptr;
};

// "label: value" in one line of 14 px text.
class APP_EXPORT QALTextLine : public QWidget {
    Q_OBJECT
public:
    QALTextLine(const QString& label, const QString& value, const QMargins& padding = {}, QWidget* parent = nullptr);
    void setValue(const QString& value);

private:
    QALText* m_value;
};
