/*
 * Shows the import picker, a modal dialog with a network tile and a local tile, and carries out
 * what a click on a tile asks for. The static open() builds the dialog of the wanted generation
 * and gives it a close function that takes effect once the modal is up. The network path clears
 * the controller's data and calls a replaceable opener. The local path gathers paths from a folder
 * or file picker and passes them to QALImportBatch::run, which reports back whether the dialog may
 * close.
 */
#include "pages/workpage/import/qal_file_import_page.h"

#include "network_device/qal_network_controller.h"
#include "pages/workpage/import/qal_datalist_centre.h"
#include "pages/workpage/import/qal_file_import_page_v0.h"
#include "pages/workpage/import/qal_import_batch.h"
#include "setting/qal_import_data_from_network.h"
#include "setting/qal_network_setting.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_functions.h"
#include "utils/qal_logger.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

const QString QALFileImportPickerDialog::groupKey = QStringLiteral("QALDataInputSelectDialog");
const QString QALFileImportPickerDialog::networkGroupKey = QStringLiteral("QALImportDataFromNetwork");

namespace {

// Returns a reference to a function-local static, so setNetworkWindowOpener can replace the target
// by assigning to the result. The default is built on first use, which avoids depending on the
// initialisation order of globals.
std::function<void(bool)>& networkOpener()
{
    // The first generation sets up the computer's network to reach its
    // camera; the second finds the camera and downloads from it.
    static std::function<void(bool)> opener = [](bool firstGeneration) {
        if (firstGeneration) {
            QALLoggerManager::info(QStringLiteral("打开网络设置窗口"));
            QALNetworkSetting::open();
        } else {
            QALLoggerManager::info(QStringLiteral("打开从网络导入窗口"));
            QALImportDataFromNetwork::open();
        }
    };
    return opener;
}

const QColor kDark = QColor::fromRgba(0xFF04111Du);

} // namespace

// ---- tile -------------------------------------------------------------------------------------

QALDataInputCard::QALDataInputCard(const QString& label, const QString& icon, std::function<void()> onTap,
                                   QWidget* parent)
    : QALTapControl(parent), m_label(label), m_icon(icon), m_onTap(std::move(onTap))
{
    setFixedSize(316, 200);
    setObjectName(label);
    auto* text = new QALText(label, true, QALTextStyle{16, 400, QALColors::text}, Qt::AlignCenter, 1, this);
    // Icon (40), gap (6) and label (20) form a 66 px block centred on y = 100: the icon starts at
    // 67 and the label at 67 + 46 = 113, ending at 133. paintEvent repeats the same sum for the
    // icon, so change both together.
    text->setGeometry(0, 100 - (40 + 6 + 20) / 2 + 46, 316, 20);
    // Lets the mouse through to the card; otherwise a click on the words would go to the label
    // first.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QALDataInputCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor edge = kDark;
    if (!m_hover)
        edge.setAlphaF(0.4);
    QPen pen(edge, 1);
    pen.setDashPattern({4, 2});
    p.setPen(pen);
    p.setBrush(m_hover ? QColor::fromRgba(0xFFDFDBE7u) : QColor::fromRgba(0xFFF6F5F8u));
    // The half-pixel inset puts the 1 px pen on pixel centres, which keeps the dashed edge inside
    // the widget and sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QRect icon((width() - 40) / 2, 100 - (40 + 6 + 20) / 2, 40, 40);
    p.drawPixmap(icon, QALAssets::pixmap(m_icon, icon.size()));
}

void QALDataInputCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still lie inside the card, so pressing and then dragging off cancels the
    // tap. An empty callback is skipped, as calling it would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_onTap)
        m_onTap();
}

void QALDataInputCard::enterEvent(QEvent*)
{
    m_hover = true;
    update();
}

void QALDataInputCard::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// ---- picker -----------------------------------------------------------------------------------

QALFileImportPickerDialog::QALFileImportPickerDialog(bool firstGeneration, int width, int height,
                                                     std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_centre(QALDataListCentre::of(firstGeneration)), m_close(std::move(close))
{
    setFixedSize(width, height);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(16);
    row->addStretch(1);
    const QString icon = QStringLiteral("images/data_import.png");
    // The flag decides both the label and the handler: the first generation opens network settings
    // and keeps the picker, the second closes the picker and imports from the network.
    if (firstGeneration)
        m_network = new QALDataInputCard(QStringLiteral("网络设置"), icon, [this] { setNetwork(); }, this);
    else
        m_network = new QALDataInputCard(QStringLiteral("从网络导入"), icon, [this] { importFromNetwork(); }, this);
    m_local = new QALDataInputCard(QStringLiteral("从本地导入"), icon, [this] { importFromLocalFile(); }, this);
    row->addWidget(m_network);
    row->addWidget(m_local);
    row->addStretch(1);
}

void QALFileImportPickerDialog::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

void QALFileImportPickerDialog::setNetworkWindowOpener(std::function<void(bool)> opener)
{
    networkOpener() = std::move(opener);
}

void QALFileImportPickerDialog::open(bool firstGeneration)
{
    // The dialog needs its close function before showModal has returned the real closer. The
    // shared holder bridges that gap: closeFn captures it now, it is filled at the end, and a call
    // before then finds it empty and does nothing.
    auto close = std::make_shared<QALToastUtil::Closer>();
    auto closeFn = [close] {
        if (*close)
            (*close)();
    };
    QWidget* dialog = firstGeneration ? static_cast<QWidget*>(new QALFileImportPickerDialogV0(904, 464, closeFn))
                                      : new QALFileImportPickerDialog(904, 464, closeFn);
    auto* window = new QALModalWinWidget(512, 904, 48, closeFn, QStringLiteral("文件导入"), dialog, false);
    *close = QALToastUtil::showModal(window, groupKey, 200);
}

void QALFileImportPickerDialog::openNetworkWindow(bool firstGeneration)
{
    // The controller may be absent, hence the null test. Its data is cleared before the window
    // opens, so clearing cannot wipe what the new window puts there.
    if (auto* network = QALNetworkController::to())
        network->clearData();
    // An empty function may have been registered; then the tile opens nothing.
    if (networkOpener())
        networkOpener()(firstGeneration);
}

void QALFileImportPickerDialog::importFromNetwork()
{
    // The picker closes before the network window opens.
    if (auto close = m_close)
        close();
    // A static method that reads no member, so it can still be called if closing has destroyed the
    // picker.
    openNetworkWindow(false);
}

void QALFileImportPickerDialog::setNetwork()
{
    // The settings window opens over the picker, which stays.
    openNetworkWindow(true);
}

void QALFileImportPickerDialog::importFromLocalFile()
{
    if (!m_centre)
        return;
    // Held by shared pointer because the collecting lambda is copied into the picker callbacks,
    // and every copy has to append to the same list. A path chosen twice is kept once, in the
    // order first seen.
    auto paths = std::make_shared<QStringList>();
    auto collect = [paths](const QStringList& chosen) {
        for (const QString& path : chosen)
            if (!paths->contains(path))
                paths->append(path);
    };
    // The pickers hand over every chosen path before they return.
    if (m_centre->firstGeneration()) {
        QALFunctions::getDirectoryPath([collect](const QString& folder, std::function<void()> done) {
            // An export without measurement folders only leaves the picker
            // open; a drop, which leaves nothing on screen, says it is empty.
            QStringList folders;
            // The result can be ignored: on failure the list comes back empty, so nothing is
            // collected and the method returns at the empty test below.
            QALImportBatch::expandExportFolder(folder, &folders);
            collect(folders);
            done();
        });
    } else {
        QALFunctions::openFilePicker(
            [collect](const QString& path, std::function<void()> done) {
                collect({path});
                done();
            },
            true, {QStringLiteral("qdat")});
    }
    // Reached when the user cancels or no usable folder was found; the picker stays open for
    // another try.
    if (paths->isEmpty())
        return;
    // The import may finish after the picker is gone. The guarded pointer turns null in that case,
    // and the callback carries its own copy of the close function instead of reading the member. A
    // refused batch also reports failed = true, so it leaves the picker open.
    QPointer<QALFileImportPickerDialog> self(this);
    auto close = m_close;
    QALImportBatch::run(m_centre, *paths, QALImportBatch::localHeading, [self, close](bool failed) {
        // With failures the picker stays open under the error list.
        if (!failed && self && close)
            close();
    });
}
