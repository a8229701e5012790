/*
 * Stacks the title bar over the work page and picks both for the generation passed in. The close
 * guard waits for the first show, because in the constructor window() may still be this page
 * itself and not the window that ends up holding it.
 */
#include "pages/homepage/qal_home_page.h"

#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/workpage/qal_work_page.h"
#include "utils/qal_logger.h"

#include <QVBoxLayout>

QALHomePage::QALHomePage(bool firstGeneration, QWidget* parent) : QWidget(parent), m_firstGeneration(firstGeneration)
{
    QALLoggerManager::warning(QStringLiteral("重组 HomePage"));
    setObjectName(firstGeneration ? QStringLiteral("QALHomeV0Page") : QStringLiteral("QALHomePage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFFF5F5F5u));
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar = new QALAPPBarTitleWidget(firstGeneration, this);
    column->addWidget(m_titleBar);
    m_workPage = firstGeneration ? new QALWorkPageV0(this) : new QALWorkPage(this);
    // Stretch 1 gives the work page all the height the title bar leaves.
    column->addWidget(m_workPage, 1);
}

void QALHomePage::showEvent(QShowEvent* event)
{
    // Closes by the window manager run the same save question as the close
    // button.
    if (!m_guarded) {
        // Show events repeat, after a minimise for instance; the flag keeps the guard from being
        // installed twice.
        m_guarded = true;
        QALAPPBarTitleWidget::guardWindowClose(window(), m_firstGeneration);
    }
    QWidget::showEvent(event);
}
