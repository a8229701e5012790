#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_tap_control.h"
#include "utils/widget/qal_text.h"

#include <QUrl>

// Opens a URL in the platform's handler; tests register their own.
class APP_EXPORT IQALUrlOpener {
public:
    virtual ~IQALUrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
    // The registered opener, or the desktop's when none is registered.
    static IQALUrlOpener& instance();
};

// An underlined blue link. Its text is shown as given (never translated);
// a tap hands `url` to the URL opener and ignores the outcome.
class APP_EXPORT QALLinkText : public QALTapControl<QALText> {
    Q_OBJECT
public:
    QALLinkText(const QString& text, const QString& url, QWidget* parent = nullptr);
    QString url() const { return m_url; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_url;
};
