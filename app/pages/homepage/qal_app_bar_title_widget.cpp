/*
 * Builds the frame at the top of the main window: a bar with the window buttons, the tab row with
 * its menus, and the About page, and decides when the window may close. The close button and
 * closes from elsewhere, caught by an event filter, meet in requestClose, which asks about
 * modified measurements and then calls closeNow. closeNow marks the window as approved so that the
 * filter lets that close pass. The title bar also filters events of its own bar, for dragging and
 * double clicks, and of the top-level window, to keep the maximize tooltip right. The selected tab
 * lives in the settings, which the tabs watch.
 */
#include "pages/homepage/qal_app_bar_title_widget.h"

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/homepage/project/qal_project_menu_button.h"
#include "pages/homepage/qal_generation_centre.h"
#include "pages/homepage/qal_popup_menu.h"
#include "pages/homepage/qal_setting_dialog.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/widget/qal_tap_control.h"
#include "utils/widget/qal_text.h"
#include "widget/qal_label_rows.h"
#include "widget/qal_link_text.h"

#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QColor kBackground = QColor::fromRgba(0xFFF5F5F5u);
const QColor kTitleColour = QColor::fromRgba(0xFF333333u);

// The label is fixed to the size the pixmap is asked for, so a layout cannot stretch it.
QLabel* assetLabel(const QString& asset, QSize size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(QALAssets::pixmap(asset, size));
    label->setFixedSize(size);
    return label;
}

// One tab: its title, bold with a line under it while selected.
class TabWidget : public QALTapControl<QWidget> {
public:
    TabWidget(QALReportTabType type, QWidget* parent) : QALTapControl(parent), m_type(type)
    {
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
        // Each tab repaints on any change of selection, so the tab that loses it drops its bold
        // title and line too.
        QALConfig::qalReportTabType().watch(this, [this](QALReportTabType) { update(); });
    }
    // Measured with the bold font whether selected or not, so the tab keeps its width when the
    // selection changes. The added 16 are the 8 pixels that paintEvent leaves on either side.
    QSize sizeHint() const override
    {
        QFont f = font(true);
        return QSize(QFontMetrics(f).horizontalAdvance(title()) + 16, 48);
    }

protected:
    void changeEvent(QEvent* e) override
    {
        // The translated title may have another width, so the layout has to ask for the size hint
        // again as well as repaint.
        if (e->type() == QEvent::LanguageChange) {
            updateGeometry();
            update();
        }
        QWidget::changeEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A release outside the tab leaves the selection alone, so a press can be called off by
        // dragging away.
        if (rect().contains(e->pos()))
            QALConfig::qalReportTabType().set(m_type);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool selected = QALConfig::qalReportTabType().get() == m_type;
        p.setFont(font(selected));
        p.setPen(kTitleColour);
        p.drawText(QRect(8, 10, width() - 16, 24), Qt::AlignLeft | Qt::AlignVCenter, title());
        // With the fixed height of 48 the line fills rows 46 and 47.
        if (selected)
            p.fillRect(QRect(0, height() - 2, width(), 2), kTitleColour);
    }

private:
    QString title() const { return qalTr(QStringLiteral("报告")); }
    QFont font(bool selected) const
    {
        return QALTextStyle{16, selected ? 600 : 400, kTitleColour, 1.5}.font(QWidget::font());
    }
    QALReportTabType m_type;
};

// Marks a close that the close flow itself asked for.
const char* kCloseApproved = "qalCloseApproved";

// Accepts null, since requestClose passes a guarded pointer that is cleared if the window goes
// while a dialog is open.
void closeNow(QWidget* window)
{
    if (!window)
        return;
    // Must come before close(), which delivers the close event at once; without the mark
    // CloseGuard would stop it and start the flow again.
    window->setProperty(kCloseApproved, true);
    window->close();
}

// Runs the close flow for closes that did not come through it.
class CloseGuard : public QObject {
public:
    CloseGuard(QWidget* window, bool firstGeneration) : QObject(window), m_firstGeneration(firstGeneration) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        // An approved close goes through to the window's own handling.
        if (!window || window->property(kCloseApproved).toBool())
            return false;
        // The event is both ignored and filtered: ignoring it tells the sender that the window
        // stays open, and returning true keeps it from the window.
        event->ignore();
        // The flow starts from the event loop, after the close event has been dealt with. With the
        // window as context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, window, [window, g = m_firstGeneration] {
            QALAPPBarTitleWidget::requestClose(window, g);
        });
        return true;
    }

private:
    bool m_firstGeneration;
};

} // namespace

// ---------------------------------------------------------------- tab bar

QALTabBarWidget::QALTabBarWidget(bool firstGeneration, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_tabs = new QWidget(this);
    auto* tabRow = new QHBoxLayout(m_tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    // Each tab is added to m_tabWidgets in the order shown, which is the index that tab() takes.
    for (QALReportTabType type : {QALReportTabType::report}) {
        tabRow->addSpacing(16);
        auto* tab = new TabWidget(type, m_tabs);
        tabRow->addWidget(tab);
        tabRow->addSpacing(8);
        m_tabWidgets << tab;
    }
    row->addWidget(m_tabs);
    row->addStretch(1);
    // Project files are offered for the second generation only.
    if (!firstGeneration)
        row->addWidget(new QALProjectMenuButton(this));
    row->addWidget(new QALAPPBarUserMenuButton(this));
    row->addSpacing(8);
}

// Returns null for an index out of range.
QWidget* QALTabBarWidget::tab(int index) const
{
    return m_tabWidgets.value(index);
}

void QALTabBarWidget::rebuildTabs() {}

void QALTabBarWidget::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

// -------------------------------------------------------------- user menu

QALAPPBarUserMenuButton::QALAPPBarUserMenuButton(QWidget* parent)
    : QALIconButton({}, QStringLiteral("images/menu_on.png"), QStringLiteral("images/menu.png"),
                    QStringLiteral("用户信息"), 32, 32, QColor(), QMargins(4, 8, 4, 8), parent)
{
    setOnTap([this] {
        QALPopupMenu::open(this, 210,
                           {{QStringLiteral("关于"), QStringLiteral("images/info.png"), [] { openAbout(); }},
                            {QStringLiteral("设置"), QStringLiteral("images/settings.png"), [] { openSettings(); }},
                            {webAddress(), QStringLiteral("images/network.png"),
                             [] { IQALUrlOpener::instance().open(QUrl(webAddress())); }}});
    });
}

// Serves both as the text of the menu entry and as the address it opens, so the two cannot differ.
QString QALAPPBarUserMenuButton::webAddress()
{
    return QStringLiteral("https://www.velmora.example");
}

QString QALAPPBarUserMenuButton::supportPhone()
{
    return QStringLiteral("400-000-0000");
}

QString QALAPPBarUserMenuButton::supportEmail()
{
    return QStringLiteral("support@velmora.example");
}

QString QALAPPBarUserMenuButton::companyName()
{
    return qalTr(QStringLiteral("VELMORA科技有限公司"));
}

// The key given to showModal is the one the window's close callback removes, so the two must
// match. The window is 452 high with a 48 pixel title, which leaves the 404 given to the page.
void QALAPPBarUserMenuButton::openAbout()
{
    const QString key = QStringLiteral("aboutDialog");
    auto* window = new QALModalWinWidget(452, 680, 48, [key] { QALOverlay::removeGroup(key); },
                                         QStringLiteral("关于"), new QALAboutPage(680, 404), false);
    QALToastUtil::showModal(window, key, 200);
}

void QALAPPBarUserMenuButton::openSettings()
{
    QALSettingDialog::open();
}

// -------------------------------------------------------------- About page

QALAboutPage::QALAboutPage(double width, double height, QWidget* parent) : QWidget(parent)
{
    setFixedSize(qRound(width), qRound(height));
    // Read once, when the page is built; openAbout builds a new page each time.
    const bool v0 = QALConfig::analysisType().get() == QALAnalysisType::v0;
    const QRect area = rect().adjusted(16, 16, -16, -16);

    QLabel* device = assetLabel(v0 ? QStringLiteral("images/logo/model_qal_v0.png")
                                   : QStringLiteral("images/logo/model_qal.png"),
                                QSize(250, 188), this);
    // On the 680 by 404 page the area runs from 16 to 663 across, so the picture starts at x =
    // 373, clear of the version block, which ends at 335.
    device->move(area.right() - 40 - 250, area.top());

    auto* versions = new QWidget(this);
    auto* vcol = new QVBoxLayout(versions);
    vcol->setContentsMargins(0, 8, 0, 0);
    vcol->setSpacing(0);
    auto* logos = new QHBoxLayout;
    logos->setSpacing(8);
    logos->addWidget(assetLabel(QStringLiteral("images/logo/brand_logo_qal.png"), QSize(64, 16), versions));
    logos->addWidget(assetLabel(QStringLiteral("images/logo/function_logo_common.png"), QSize(64, 16), versions));
    logos->addStretch(1);
    vcol->addLayout(logos);
    vcol->addSpacing(24);
    vcol->addWidget(new QALTextLine(QStringLiteral("程序版本"), QALConfig::appVersion(), {}, versions));
    vcol->addSpacing(8);
    vcol->addWidget(new QALTextLine(QStringLiteral("内核版本"), QALConfig::doaVersion(), {}, versions));
    versions->setGeometry(area.left(), area.top(), 320, 110);

    auto* help = new QWidget(this);
    auto* hcol = new QVBoxLayout(help);
    hcol->setContentsMargins(0, 0, 0, 0);
    hcol->setSpacing(0);
    hcol->addWidget(new QALText(QStringLiteral("需要帮助"), true, QALTextStyle{16, 400, kTitleColour, 1.25}));
    hcol->addSpacing(16);
    hcol->addWidget(new QALTextLine(QStringLiteral("技术支持"), QALAPPBarUserMenuButton::supportPhone()));
    hcol->addSpacing(8);
    hcol->addWidget(new QALTextLine(QStringLiteral("Email"), QALAPPBarUserMenuButton::supportEmail()));
    // Starts at y = 216, below the picture, which ends at 203; the two may therefore overlap in
    // width.
    help->setGeometry(area.left(), area.top() + 200, 360, 90);

    const QALTextStyle grey{16, 400, QColor::fromRgba(0xFFCCCCCCu), 1.25};
    auto* copyright = new QWidget(this);
    auto* ccol = new QVBoxLayout(copyright);
    ccol->setContentsMargins(0, 0, 0, 0);
    ccol->setSpacing(8);
    auto* crow = new QHBoxLayout;
    crow->setSpacing(8);
    crow->addWidget(new QALText(QStringLiteral("版权所有"), true, grey));
    crow->addWidget(assetLabel(QStringLiteral("images/copyright.png"), QSize(16, 16), copyright));
    crow->addWidget(new QALText(QString::number(QDate::currentDate().year()), false, grey));
    crow->addStretch(1);
    ccol->addLayout(crow);
    ccol->addWidget(new QALText(QStringLiteral("VELMORA科技有限公司"), true, grey));
    // QRect::bottom() is the last row inside, 387 here, so this block starts at y = 339.
    copyright->setGeometry(area.left(), area.bottom() - 48, area.width(), 48);
}

// -------------------------------------------------------------- title bar

QALAPPBarTitleWidget::QALAPPBarTitleWidget(bool firstGeneration, QWidget* parent)
    : QWidget(parent), m_firstGeneration(firstGeneration)
{
    QALLoggerManager::warning(QStringLiteral("重组 APPBarTitleWidget"));
    // The sum of the rows below: 32 for the window bar, 48 for the tabs and 8 of spacing. A change
    // to one of them has to be made here too.
    setFixedHeight(88);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_windowBar = new QWidget(this);
    m_windowBar->setFixedHeight(32);
    // The bar is a plain QWidget, so its mouse events are handled in this class's eventFilter.
    m_windowBar->installEventFilter(this);
    auto* bar = new QHBoxLayout(m_windowBar);
    bar->setContentsMargins(16, 0, 0, 0);
    bar->setSpacing(0);
    QLabel* logo = assetLabel(QStringLiteral("images/logo/logo_qal.png"), QSize(72, 18), m_windowBar);
    // Lets presses on the logo reach the bar, so the window can be dragged by it.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->addWidget(logo);
    bar->addStretch(1);
    // All three window buttons act from the event loop, once the tap has been handled, and not at
    // all if this widget is gone by then.
    m_minimize = new QALIconButton([this] {
        QTimer::singleShot(0, this, [this] { window()->showMinimized(); });
    }, QStringLiteral("images/minimize.png"), QStringLiteral("images/minimize_out.png"), QStringLiteral("最小化"),
                                   24, 24, QColor(), QMargins(8, 4, 8, 4), m_windowBar);
    m_maximize = new QALIconButton([this] { QTimer::singleShot(0, this, [this] { toggleMaximized(); }); },
                                   QStringLiteral("images/maximize.png"), QStringLiteral("images/maximize_out.png"),
                                   QStringLiteral("最大化"), 24, 24, QColor(), QMargins(8, 4, 8, 4), m_windowBar);
    m_close = new QALIconButton([this] {
        QTimer::singleShot(0, this, [this] { requestClose(window(), m_firstGeneration); });
    }, QStringLiteral("images/close_window.png"), QStringLiteral("images/close_window_out.png"),
                                QStringLiteral("退出"), 24, 24, QColor(), QMargins(8, 4, 12, 4), m_windowBar);
    bar->addWidget(m_minimize);
    bar->addWidget(m_maximize);
    bar->addWidget(m_close);
    column->addWidget(m_windowBar);
    column->addWidget(new QALTabBarWidget(firstGeneration, this));
    column->addSpacing(8);

    // True means that the window is not maximized, so the button offers to maximize; otherwise it
    // offers to restore.
    m_tipWatch = showMaximizeTip.watch([this](const bool& tip) {
        if (QALTooltip* t = QALTooltip::of(m_maximize))
            t->setMessage(tip ? QStringLiteral("最大化") : QStringLiteral("恢复"));
    });
    // While the constructor runs, this widget may not be inside its final window yet, so window()
    // is asked for later.
    QTimer::singleShot(0, this, [this] { followWindowState(); });
}

// Can be called repeatedly: the filter moves only when the top-level window has changed, and the
// tooltip state is refreshed either way.
void QALAPPBarTitleWidget::followWindowState()
{
    QWidget* w = window();
    if (m_watchedWindow != w) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
    showMaximizeTip.set(!w->isMaximized());
}

void QALAPPBarTitleWidget::toggleMaximized()
{
    QWidget* w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
    followWindowState();
}

// Serves two watched objects: the top-level window, whose state changes are only noted and passed
// on, and the window bar, whose mouse events move or maximize the window.
bool QALAPPBarTitleWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) {
        // Also catches changes that did not come from the button, such as those made by the
        // system.
        showMaximizeTip.set(!m_watchedWindow->isMaximized());
        return false;
    }
    if (watched != m_windowBar)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        toggleMaximized();
        return true;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        // The system moves the window where it can (and snaps it); elsewhere
        // the bar moves it itself.
        QWindow* handle = window()->windowHandle();
        // When the system takes over, m_dragging is not set, so the move branch below does not
        // move the window as well.
        if (handle && handle->startSystemMove())
            return true;
        m_dragging = true;
        // The distance from the frame's corner to the pointer. Pressed at (500, 110) with the
        // frame at (400, 100) it is (100, 10); a move to (520, 140) then puts the frame at (420,
        // 130).
        m_dragOffset = e->globalPos() - window()->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        // A maximized window is not moved, though the event still counts as part of the drag.
        if (m_dragging && !window()->isMaximized())
            window()->move(static_cast<QMouseEvent*>(event)->globalPos() - m_dragOffset);
        return m_dragging;
    case QEvent::MouseButtonRelease:
        // Cleared on the release of any mouse button, and the event still goes on to the base
        // class.
        m_dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The guard is a child of the window and is deleted with it. The generation is fixed here and
// decides whose measurements are checked on closing.
void QALAPPBarTitleWidget::guardWindowClose(QWidget* window, bool firstGeneration)
{
    if (window)
        window->installEventFilter(new CloseGuard(window, firstGeneration));
}

// Closes at once if the centre has no modified measurements. Otherwise it returns after showing
// the question, and the window closes later from one of the callbacks.
void QALAPPBarTitleWidget::requestClose(QWidget* window, bool firstGeneration)
{
    // The answer and the save come later, so the callbacks hold a guarded pointer instead of a raw
    // one.
    QPointer<QWidget> target(window);
    bool modified = false;
    qalWithCentre(firstGeneration, [&](auto& centre) { modified = centre.isImportedModified(); });
    if (!modified) {
        closeNow(target);
        return;
    }
    auto* text = new QALText(QStringLiteral("数据文件已经修改,是否需要保存?"), true,
                             QALTextStyle{14, 400, kTitleColour, 1.5}, Qt::AlignLeft | Qt::AlignTop, 4);
    // The first callback closes the window without saving; the second saves first and closes only
    // if nothing failed.
    QALToastUtil::smallConfirmCancelWidget(
        [target](QALToastUtil::CloseFn close) {
            close();
            closeNow(target);
        },
        text,
        [target, firstGeneration](QALToastUtil::CloseFn close) {
            close();
            // Shared with the save's callback, which takes the loading overlay down before it
            // closes the window or reports failures.
            auto closer = std::make_shared<QALOverlayCloser>(QALToastUtil::showLoading());
            qalWithCentre(firstGeneration, [&](auto& centre) {
                centre.saveImportedModified([target, closer](QList<QALSaveFailure> failures) {
                    closer->close();
                    if (failures.isEmpty()) {
                        closeNow(target);
                        return;
                    }
                    // Nothing is lost: the window stays open with the records
                    // that could not be saved.
                    qalReportSaveFailures(failures);
                });
            });
        });
}
