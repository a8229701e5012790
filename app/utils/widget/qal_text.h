#pragma once

#include "app/app_export.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

// Gives `widget` the whole text as tool tip while its painted text is cut,
// and takes it away again once the text fits; a tool tip of the widget's
// own stays untouched.
APP_EXPORT void qalSetElidedToolTip(QWidget* widget, const QString& whole, bool elided);

// Size, weight, colour and line height of a text. `lineHeight` is a multiple
// of the size; `weight` runs 100..900 as in CSS.
struct APP_EXPORT QALTextStyle {
    int pixelSize = 14;
    int weight = 400;
    QColor color = QColor::fromRgba(0xFF333333u);
    double lineHeight = 1.25;
    bool underline = false;

    QFont font(const QFont& base = QFont()) const;
    int lineHeightPx() const;
    QALTextStyle withColor(const QColor& c) const;
    QALTextStyle withHeight(double h) const;
};

// The text element of every screen. It holds the Simplified-Chinese source
// text and shows its translation (unless `translate` is false, for user
// data), taken again whenever the language changes. Up to `maxLines` lines;
// what does not fit is cut with an ellipsis, and the whole text becomes the
// tool tip (unless the caller set one).
class APP_EXPORT QALText : public QWidget {
    Q_OBJECT
public:
    using Style = QALTextStyle;

    explicit QALText(const QString& text = {}, bool translate = true, Style style = Style{},
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, int maxLines = 1,
                     QWidget* parent = nullptr);

    static Style textStyle12();
    static Style textStyle12w400();
    static Style textStyle14w400(const QColor& color);
    static Style textStyle16w400();
    static Style textStyle16w500(const QColor& color);
    static Style textStyle18w400();
    static Style textStyle18w600();
    static Style textStyle24w400();
    static Style textStyle36w500();
    static Style textStyle16h1();
    static Style textStyle20h1w500();

    void setSourceText(const QString& text);
    void setText(const QString& text) { setSourceText(text); }
    QString sourceText() const { return m_source; }
    // The full text as shown: translated unless `translate` is false.
    QString text() const;
    // The lines drawn at the current width, the last one elided when cut.
    QStringList displayedLines() const;
    bool isElided() const;

    void setTranslate(bool translate);
    bool translate() const { return m_translate; }
    void setTextStyle(const Style& style);
    const Style& textStyle() const { return m_style; }
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    void setMaxLines(int maxLines);
    int maxLines() const { return m_maxLines; }
    // Off: a single line however large `maxLines` is. On by default.
    void setWordWrap(bool wrap);

    // Shows the text again in the running language.
    void retranslate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateElidedToolTip();
    QStringList layoutLines(int width, bool* elided = nullptr) const;
    void changed();
    int blockHeight(int lines) const;

    QString m_source;
    bool m_translate;
    Style m_style;
    Qt::Alignment m_alignment;
    int m_maxLines;
    bool m_wrap = true;
};
