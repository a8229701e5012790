/*
 * Shows one line of underlined text and, when the left button is released over it, hands its URL
 * to the registered opener, or to the desktop's when none is registered.
 */
#include "widget/qal_link_text.h"

#include "utils/qal_service_locator.h"
#include "utils/theme/qal_theme.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace {
class DesktopUrlOpener : public IQALUrlOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};
} // namespace

IQALUrlOpener& IQALUrlOpener::instance()
{
    if (IQALUrlOpener* registered = QALServices::find<IQALUrlOpener>())
        return *registered;
    // Built on the first call without a registered opener and kept until the process ends, so the
    // returned reference stays valid.
    static DesktopUrlOpener desktop;
    return desktop;
}

QALLinkText::QALLinkText(const QString& text, const QString& url, QWidget* parent) :
    QALTapControl(text, false, QALTextStyle{14, 400, QALColors::link, 1.5, true}, Qt::AlignLeft | Qt::AlignVCenter, 1,
            parent),
    m_url(url)
{
    setContentsMargins(0, 8, 0, 0);
    setCursor(Qt::PointingHandCursor);
}

void QALLinkText::mouseReleaseEvent(QMouseEvent* event)
{
    // The position is tested at release, so sliding off the link before letting go opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        // A text that is no valid address opens nothing.
        const QUrl url(m_url, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            IQALUrlOpener::instance().open(url);
    }
    QALText::mouseReleaseEvent(event);
}
