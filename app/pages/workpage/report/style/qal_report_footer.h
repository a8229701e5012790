#pragma once

#include "app/app_export.h"

#include <QPixmap>
#include <QStringList>
#include <QWidget>

// The running footer: the page number (index + 1) on top; below it the
// footer text of the settings (at most two lines) and, while the logo switch
// is on, the footer logo 12 px to its right.
class APP_EXPORT QALReportFooter : public QWidget {
    Q_OBJECT
public:
    explicit QALReportFooter(int pageIndex, QWidget* parent = nullptr);

    static constexpr int kHeight = 56;
    int pageIndex() const { return m_pageIndex; }
    QString pageNumberText() const { return QString::number(m_pageIndex + 1); }
    // The footer text as drawn: wrapped to `width`, its first two lines.
    static QStringList footerLines(const QString& text, const QFont& font, int width);
    QStringList shownFooterLines() const;
    bool logoShown() const;
    // The footer logo at its own size; null when the asset is missing.
    static QPixmap logo();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
    int m_pageIndex;
};
