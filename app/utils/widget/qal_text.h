#pragma once

#include "app/app_export.h"

#include <QLabel>
#include <QString>

#include "utils/qal_observable.h"

#include <QColor>

// A one-style text. With `translate` set, the text is shown in the running
// language; a long text is elided on the right when `maxLines` is 1.
struct QALTextStyle {
    int pixelSize = 14;
    int weight = 400; // CSS-like weight
    QColor color = Qt::black;
    double lineHeight = 1.4;
};

class APP_EXPORT QALText : public QLabel {
    Q_OBJECT
public:
    using Style = QALTextStyle;

    explicit QALText(const QString& text = {}, bool translate = true, Style style = Style{},
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, int maxLines = 1,
                     QWidget* parent = nullptr);

    void setSourceText(const QString& text);
    QString sourceText() const { return m_source; }
    // Shows the text again, e.g. after a language change.
    void retranslate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QString m_source;
    bool m_translate;
    int m_maxLines;
};
