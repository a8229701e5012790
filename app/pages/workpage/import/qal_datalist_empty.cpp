/*
 * Draws the drop zone shown while the data list is empty and passes dropped files to the import
 * batch, or opens the import picker on a click. Mouse and drag events both set one hover flag, and
 * a watch on that flag repaints the zone and its picture. Paths are taken from the drag twice,
 * first to decide whether to accept it and again at the drop.
 */
#include "pages/workpage/import/qal_datalist_empty.h"

#include "pages/workpage/import/qal_datalist_centre.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "pages/workpage/import/qal_import_batch.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QColor kEmptyInk = QColor::fromRgba(0xFF04111Du);

// A picture whose asset is asked for at every paint.
class PictureBox : public QWidget {
public:
    // The source is called at each paint and its answer is not kept, so a repaint is enough to
    // switch pictures.
    PictureBox(std::function<QString()> source, QSize size, QWidget* parent)
        : QWidget(parent), m_source(std::move(source))
    {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(rect(), QALAssets::pixmap(m_source(), size())); }

private:
    std::function<QString()> m_source;
};

} // namespace

// URLs that are not local files are skipped. An empty result, also given for null, is how the
// handlers below tell that a drag holds nothing to import.
QStringList qalDroppedPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime)
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

// The controller adapter is fetched once, here, and may be null. One registered later is not
// picked up by this widget.
QALImportEmptyArea::QALImportEmptyArea(bool firstGeneration, QWidget* parent)
    : QALTapControl(parent), m_centre(QALDataListCentre::of(firstGeneration))
{
    setAcceptDrops(true);
    setMinimumWidth(340);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->addStretch(1);
    column->addWidget(new PictureBox([this] { return image(); }, QSize(56, 56), this), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* first = new QALText(firstGeneration ? QStringLiteral("将数据文件夹拖入这里") : QStringLiteral("将QDAT文件拖入这里"),
                              true, QALText::textStyle14w400(QALColors::text), Qt::AlignCenter, 1, this);
    column->addWidget(first);
    // "或者" and the underlined "点击选择" on one line.
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    row->addWidget(new QALText(QStringLiteral("或者"), true, QALText::textStyle14w400(QALColors::text),
                               Qt::AlignRight | Qt::AlignVCenter, 1, line));
    QALTextStyle underlined = QALText::textStyle14w400(QALColors::text);
    underlined.underline = true;
    row->addWidget(new QALText(QStringLiteral("点击选择"), true, underlined, Qt::AlignLeft | Qt::AlignVCenter, 1, line));
    row->addStretch(1);
    column->addWidget(line);
    column->addStretch(1);
    // Lets clicks on the labels and the picture reach this area. The search is recursive and
    // covers only widgets that exist by now, so new children have to be created above this loop.
    for (QWidget* w : findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_watch = m_hover.watch([this](bool) {
        update();
        for (QWidget* w : findChildren<PictureBox*>())
            w->update();
    });
}

QString QALImportEmptyArea::image() const
{
    return m_hover.get() ? QStringLiteral("images/file_in.png") : QStringLiteral("images/file_out.png");
}

// The inset equals the layout margins: a 340 by 200 widget gives a zone of 308 by 168 at (16, 16).
// It limits only the drawing, since clicks and drops count on the whole widget.
QRect QALImportEmptyArea::zoneRect() const
{
    return rect().adjusted(16, 16, -16, -16);
}

void QALImportEmptyArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    QColor edge = kEmptyInk;
    if (!m_hover.get())
        edge.setAlphaF(0.4);
    QPen pen(edge, 1);
    // Dash lengths are multiples of the pen width, here 1, so dashes are 6 pixels long with gaps
    // of 3.
    pen.setDashPattern({6, 3});
    p.setPen(pen);
    p.setBrush(m_hover.get() ? QColor::fromRgba(0xFFDFDBE7u) : QColor::fromRgba(0xFFF6F5F8u));
    const QRect zone = zoneRect();
    // The half-pixel inset centres the one-pixel outline on whole pixels; without it, antialiasing
    // would smear the line over two.
    p.drawRoundedRect(QRectF(zone).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void QALImportEmptyArea::mouseReleaseEvent(QMouseEvent*)
{
    if (m_centre)
        QALFileImportPickerDialog::open(m_centre->firstGeneration());
}

void QALImportEmptyArea::enterEvent(QEvent*)
{
    m_hover.set(true);
}

void QALImportEmptyArea::leaveEvent(QEvent*)
{
    m_hover.set(false);
}

// The highlight comes on for whatever is dragged in, but only a drag with at least one local path
// is accepted.
void QALImportEmptyArea::dragEnterEvent(QDragEnterEvent* event)
{
    m_hover.set(true);
    if (!qalDroppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void QALImportEmptyArea::dragLeaveEvent(QDragLeaveEvent*)
{
    m_hover.set(false);
}

// Qt sends no leave event after a drop, so the highlight is cleared here, before the early return,
// or it would stay on.
void QALImportEmptyArea::dropEvent(QDropEvent* event)
{
    m_hover.set(false);
    const QStringList paths = qalDroppedPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    QALImportBatch::drop(m_centre, paths);
}
