/*
 * Builds the report's cover page: a logo box on top, then input fields and read-only rows, tied to
 * observables in QALConfig. An edit is written to its observable, and a watch on the same
 * observable brings changes made elsewhere back into the field. A picked logo is checked and
 * copied in a pool thread; then its path is set in QALConfig, and the watch on that path makes the
 * logo box refresh. The box loads the stored file in the background too, and a serial number drops
 * results that a later refresh has overtaken.
 */
#include "pages/workpage/report/page/qal_report_home_page.h"

#include "cfg/qal_config.h"
#include "pages/workpage/report/card/qal_report_card_logic.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_functions.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_text.h"
#include "widget/qal_label_rows.h"
#include "utils/qal_run_in_pool.h"
#include "utils/qal_safe_file.h"
#include "utils/picture/qal_picture_reader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <memory>

// ---- rules -----------------------------------------------------------------

QString qalBuiltInLogoPath() { return QStringLiteral("images/logo/report_logo_qal.png"); }

// The empty path and the built-in path both mean the built-in logo and are settled before the disk
// is asked. For other paths `file` says only that a regular file exists, not that it holds a
// picture; a folder or a missing file gives `empty`.
LogoType getLogoType(const QString& path)
{
    if (path.isEmpty() || path == qalBuiltInLogoPath())
        return LogoType::asset;
    return QFileInfo(path).isFile() ? LogoType::file : LogoType::empty;
}

// Reads in the calling thread. _LogoHoverWrapper::refresh therefore calls it only for paths that
// are not of type `file` and loads those through readLater. A null image means there is nothing to
// show.
QImage buildLogoPreview(const QString& path)
{
    switch (getLogoType(path)) {
    case LogoType::asset: {
        const QString file = QALAssets::resolve(qalBuiltInLogoPath());
        return file.isEmpty() ? QImage() : QImage(file);
    }
    case LogoType::file:
        // A path in a project file: anything may be there.
        return QALPictureReader::read(path, {}, QALPictureBudget::logo());
    case LogoType::empty:
        break;
    }
    return {};
}

bool isWideFontLocale(const QString& code) { return qal_card::isWideFontLanguage(code); }
// Wide-font languages get half the characters: 30 against 60 here, 500 against 1000 for the
// suggestion.
int getTitleMaxLength(const QString& code) { return isWideFontLocale(code) ? 30 : 60; }
int getSuggestionMaxLength(const QString& code) { return isWideFontLocale(code) ? 500 : 1000; }

// ---- logo box ---------------------------------------------------------------

namespace {
constexpr int kLogoBoxHeight = 240;
constexpr int kIconSize = 28;
const QSize kPlaceholderSize(160, 80);

// `target` is filled only once the copy has been saved; until then it is empty, and adoptLogo
// takes that as a refusal. `error` holds the untranslated text, which _pickLogo passes through
// qalTr before showing it.
struct PickedLogo {
    QByteArray bytes;
    QString target;
    QString error;
};

// What taking a picked logo reads, checks and writes, on any thread: the
// copy's path, or the reason it is refused.
PickedLogo checkAndCopyLogo(const QString& path)
{
    PickedLogo out;
    const auto fail = [&](const QString& why) {
        out.error = why;
        return out;
    };
    // The header gives the picture's size before any pixels are decoded, so an oversized picture
    // is refused cheaply. An invalid size means the file could not be read as a picture, a valid
    // size with a refusal that it exceeds the budget.
    const QALPictureHeader header = QALPictureReader::headerOfFile(path, QALPictureBudget::logo());
    if (!header.size.isValid())
        return fail(QStringLiteral("图片无法读取"));
    if (!header.ok()) {
        QALLoggerManager::warning(QStringLiteral("封面标志被拒绝: ") + path + QStringLiteral(": ") + header.refusal);
        return fail(QStringLiteral("图片尺寸过大"));
    }
    QFile source(path);
    // The file size is compared before readAll, which would otherwise load a file of any length
    // into memory.
    if (!source.open(QIODevice::ReadOnly) || source.size() > QALPictureBudget::logo().maxFileBytes)
        return fail(QStringLiteral("图片无法读取"));
    // The file is read once, and these same bytes are decoded, hashed and saved. What lands in the
    // store is thus what was checked, even if the source file changes meanwhile. The decoded image
    // itself is dropped; only whether it is null counts.
    const QByteArray bytes = source.readAll();
    if (QALPictureReader::decode(bytes, {}, QALPictureBudget::logo()).isNull())
        return fail(QStringLiteral("图片无法读取"));
    // Named after the content, so picking the same picture twice keeps one copy.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32))
                         + QLatin1Char('.') + QFileInfo(path).suffix().toLower();
    QDir().mkpath(_LogoHoverWrapper::logoStoreDir());
    // The name keeps the first 32 of the 64 hex digits of the hash and adds the suffix, so "a.PNG"
    // becomes 32 digits and ".png". The suffix counts too: the same bytes picked as .png and as
    // .jpg make two files.
    const QString target = QDir(_LogoHoverWrapper::logoStoreDir()).filePath(name);
    QString why;
    if (!QALSafeFile::save(target, bytes, &why)) {
        QALLoggerManager::error(why);
        return fail(QStringLiteral("图片保存失败"));
    }
    out.target = target;
    return out;
}

// The picked logo becomes the cover's.
bool adoptLogo(const PickedLogo& picked, QString* error)
{
    if (picked.target.isEmpty()) {
        if (error)
            *error = picked.error;
        return false;
    }
    // Setting these values makes the logo box refresh, so this belongs in the window's thread and
    // is kept out of the pool's work. The path goes first: with the logo switched off, turning the
    // switch on before would start showing the previous logo.
    QALConfig::homePageLogoPath().set(picked.target);
    QALConfig::logoSwitch().set(true);
    return true;
}

} // namespace

_LogoHoverWrapper::_LogoHoverWrapper(double width, QWidget* parent) : QWidget(parent)
{
    // A width of 0 or less leaves the width to the layout, as the cover page does.
    if (width > 0)
        setFixedWidth(int(width));
    setFixedHeight(kLogoBoxHeight);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    m_preview = new QLabel;
    row->addWidget(m_preview, 0, Qt::AlignLeft | Qt::AlignTop);
    row->addStretch(1);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(new QALIconButton([this] { _pickLogo(); }, QStringLiteral("images/report_logo_edit.png"),
                                         QStringLiteral("images/report_logo_edit.png"), QStringLiteral("编辑图标"),
                                         kIconSize, kIconSize));
    buttons->addWidget(new QALIconButton([this] { _deleteLogo(); }, QStringLiteral("images/report_logo_delete.png"),
                                         QStringLiteral("images/report_logo_delete.png"), QStringLiteral("删除"),
                                         kIconSize, kIconSize));
    buttons->addWidget(new QALIconButton([this] { _resetLogo(); }, QStringLiteral("images/report_logo_reset.png"),
                                         QStringLiteral("images/report_logo_reset.png"), QStringLiteral("重置"),
                                         kIconSize, kIconSize));
    buttons->addStretch(1);
    row->addLayout(buttons);
    m_watch.push_back(QALConfig::logoSwitch().watch([this](bool) { refresh(); }));
    m_watch.push_back(QALConfig::homePageLogoPath().watch([this](const QString&) { refresh(); }));
    refresh();
}

_LogoHoverWrapper::~_LogoHoverWrapper() = default;

bool _LogoHoverWrapper::logoShown() const
{
    // The flags rule out the two placeholder states; a null pixmap means that the logo is switched
    // off or that there was none to show.
    return !m_pending && !m_refused && !m_preview->pixmap(Qt::ReturnByValue).isNull();
}

void _LogoHoverWrapper::refresh()
{
    // Each refresh takes a new number and a background read remembers its own. If refresh 1 reads
    // one file and refresh 2 another, a late result of the first finds 1 against 2 and is dropped.
    // Switching the logo off counts as well, so a read still under way cannot bring it back.
    const int serial = ++m_serial;
    m_pending = false;
    m_refused = false;
    const QString path = QALConfig::homePageLogoPath().get();
    // This branch is done at once and does not emit logoSettled; the signal follows only a
    // background read.
    if (!QALConfig::logoSwitch().get() || getLogoType(path) != LogoType::file) {
        // Nothing, or the program's own logo.
        showLogo(QALConfig::logoSwitch().get() ? buildLogoPreview(path) : QImage());
        return;
    }
    // A path in a project file or a picked copy: anything may be there. Read
    // off the window's thread, no larger than the box; a placeholder till then.
    m_pending = true;
    m_preview->clear();
    m_preview->setFixedSize(kPlaceholderSize);
    m_preview->setStyleSheet(QStringLiteral("background: #F0F0F0; border-radius: 4px;"));
    // The width loses both 16 px margins, the 28 px buttons and a 16 px gap, the height both
    // margins: a box 600 px wide leaves 524 by 208. The lower bound of 1 keeps the width positive
    // while the box is very narrow. showLogo uses the same sum, and the two must agree.
    const QSize room(std::max(1, width() - 32 - kIconSize - 16), kLogoBoxHeight - 32);
    QALPictureReader::readLater(path, room, QALPictureBudget::logo(), this,
                                [this, serial](const QImage& logo, const QString&) {
                                    if (serial != m_serial)
                                        return;
                                    m_pending = false;
                                    m_refused = logo.isNull();
                                    if (m_refused) {
                                        // Told in the box; the reader has logged why.
                                        m_preview->setPixmap(QPixmap());
                                        m_preview->setText(qalTr(QStringLiteral("图片缺失")));
                                        m_preview->setAlignment(Qt::AlignCenter);
                                        m_preview->setFixedSize(kPlaceholderSize);
                                        m_preview->setStyleSheet(
                                            QStringLiteral("background: #F0F0F0; color: #999999; border-radius: 4px;"));
                                    } else {
                                        showLogo(logo);
                                    }
                                    emit logoSettled();
                                });
}

void _LogoHoverWrapper::showLogo(QImage logo)
{
    // At its own size, but never beyond the box.
    const QSize room(std::max(1, width() - 32 - kIconSize - 16), kLogoBoxHeight - 32);
    // Only shrinks, keeping the proportions: in a room of 524 by 208 a logo of 1048 by 208 becomes
    // 524 by 104. The built-in logo arrives here at full size, as no room was given when it was
    // read.
    if (!logo.isNull() && (logo.width() > room.width() || logo.height() > room.height()))
        logo = logo.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_preview->setStyleSheet(QString());
    // The text has to be cleared before the pixmap is set, because QLabel::setText drops whatever
    // the label showed, a picture included.
    m_preview->setText(QString());
    m_preview->setPixmap(QPixmap::fromImage(logo));
    // A null logo shrinks the label to nothing; the fixed size of a placeholder would otherwise
    // remain.
    m_preview->setFixedSize(logo.isNull() ? QSize(0, 0) : logo.size());
}

QString _LogoHoverWrapper::logoStoreDir()
{
    // The folder belongs to the application, so a stored logo stays available after the picked
    // original has been moved or deleted.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/report_logo");
}

// Reads, decodes and writes before it returns, so the caller waits; takePickedLogoLater does the
// same work in the pool.
bool _LogoHoverWrapper::takePickedLogo(const QString& path, QString* error)
{
    return adoptLogo(checkAndCopyLogo(path), error);
}

void _LogoHoverWrapper::takePickedLogoLater(const QString& path, QObject* context,
                                            std::function<void(bool, const QString&)> done)
{
    // A check still queued when the context goes is not started.
    qalRunInPool(
        QALPictureReader::pool(), [path] { return checkAndCopyLogo(path); }, context,
        [done = std::move(done)](const PickedLogo& picked) {
            QString error;
            // The logo is adopted even when `done` is empty. On success `error` stays empty.
            const bool taken = adoptLogo(picked, &error);
            if (done)
                done(taken, error);
        },
        QALIfContextGoes::skipWork);
}

void _LogoHoverWrapper::_pickLogo()
{
    QALFunctions::openFilePicker(
        [](const QString& path, std::function<void()> done) {
            // Each way out of this callback has to call `done` once. An empty path changes
            // nothing.
            if (path.isEmpty()) {
                done();
                return;
            }
            // The picker waits for `done` under its overlay, whatever becomes
            // of this box: the application holds the check.
            takePickedLogoLater(path, QCoreApplication::instance(), [path, done](bool taken, const QString& error) {
                if (!taken) {
                    QALLoggerManager::error(QStringLiteral("封面图标不可用: ") + path + QStringLiteral(" ") + error);
                    QALToastUtil::showText(qalTr(error));
                }
                done();
            });
        },
        false, {QStringLiteral("png"), QStringLiteral("jpg")});
}

// Only the switch is turned off: the path and the stored copy stay as they are.
void _LogoHoverWrapper::_deleteLogo() { QALConfig::logoSwitch().set(false); }

void _LogoHoverWrapper::_resetLogo()
{
    // An empty path stands for the built-in logo, see getLogoType. The path is set before the
    // switch for the same reason as in adoptLogo.
    QALConfig::homePageLogoPath().set(QString());
    QALConfig::logoSwitch().set(true);
}

void _LogoHoverWrapper::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_hovered ? QColor(0x99, 0x99, 0x99) : QColor(0xE0, 0xE0, 0xE0), 1));
    p.setBrush(m_hovered ? QColor(0xFA, 0xFA, 0xFA) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void _LogoHoverWrapper::enterEvent(QEvent*)
{
    // paintEvent picks its border and fill from this flag, so each change needs a repaint.
    m_hovered = true;
    update();
}

void _LogoHoverWrapper::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

// ---- page -------------------------------------------------------------------

namespace {

// Makes an input box that starts with the field's value and writes submitted text back to it.
// `extra` sees the text first, while the field still has its old value. More than one line makes
// the box multiline.
QALInputBox* coverInput(const QString& hint, double height, int maxLines, int maxLength, bool counter,
                        Observable<QString>& field, std::function<void(const QString&)> extra = {},
                        int pixelSize = 16, int weight = 400)
{
    QALInputBox::Options o;
    o.hint = hint;
    o.textStyle.pixelSize = pixelSize;
    o.textStyle.weight = weight;
    o.hintStyle.pixelSize = pixelSize;
    o.hintStyle.weight = weight;
    o.height = height;
    o.maxLines = maxLines;
    o.multiline = maxLines > 1;
    o.maxLength = maxLength;
    o.showCounter = counter;
    o.expand = true;
    o.text = field();
    // The callback keeps a bare pointer, so the field must outlive the box; the callers here pass
    // observables of QALConfig.
    Observable<QString>* target = &field;
    o.onSubmitted = [target, extra](const QString& text) {
        if (extra)
            extra(text);
        target->set(text);
    };
    return new QALInputBox(o);
}

QALText* heading(const QString& text)
{
    QALTextStyle style = QALText::textStyle20h1w500();
    style.weight = 600;
    return new QALText(text, true, style);
}

} // namespace

QALReportHomePage::QALReportHomePage(QWidget* parent) : QWidget(parent)
{
    const QString code = qal_card::uiLanguageCode();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 120);
    column->setSpacing(0);

    m_logo = new _LogoHoverWrapper(0);
    m_logo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_logo);
    column->addSpacing(32);
    m_title = coverInput(QStringLiteral("请输入报告名称"), 160, 3, getTitleMaxLength(code), true, QALConfig::reportTitle(),
                         [](const QString& t) { QALLoggerManager::debug(QStringLiteral("键入报告标题为   ") + t); },
                         32, 700);
    column->addWidget(m_title);
    column->addStretch(1);

    column->addWidget(heading(QStringLiteral("概览")));
    const auto line = [&](const QString& label, QWidget* value) {
        column->addSpacing(24);
        column->addWidget(new QALRowLabelButton(label, 1, 160, Qt::AlignVCenter, value, true));
    };
    m_date = coverInput(QStringLiteral("请输入报告时间"), 40, 1, 40, false, QALConfig::reportDateStr());
    line(QStringLiteral("报告时间"), m_date);
    m_company = coverInput(QStringLiteral("请输入公司名称"), 40, 1, getTitleMaxLength(code), false, QALConfig::companyName());
    line(QStringLiteral("公司名称"), m_company);
    // Device type and version are stored untranslated and translated only for display, here and in
    // the watches below.
    m_devType = new QALTextRowLine(QStringLiteral("设备型号"), 1, 160, 0, qalTr(QALConfig::devType().get()), true);
    column->addSpacing(24);
    column->addWidget(m_devType);
    m_tester = coverInput(QStringLiteral("请输入"), 40, 1, getTitleMaxLength(code), false, QALConfig::testerName());
    line(QStringLiteral("测试工程师"), m_tester);
    m_devVersion = new QALTextRowLine(QStringLiteral("软件版本"), 1, 160, 0, qalTr(QALConfig::devVersion().get()), true);
    column->addSpacing(24);
    column->addWidget(m_devVersion);
    column->addStretch(1);

    column->addWidget(heading(QStringLiteral("报告建议")));
    column->addSpacing(16);
    m_suggestion = coverInput(QStringLiteral("请输入"), 280, 10, getSuggestionMaxLength(code), true,
                              QALConfig::suggestion());
    column->addWidget(m_suggestion);

    // Values changed elsewhere (project file, settings) show at once.
    const auto follow = [this](Observable<QString>& field, QALInputBox* box) {
        m_watch.push_back(field.watch([box](const QString& t) {
            // Submitting a text sets the field, which calls this watch in turn. The comparison
            // ends that round trip, so the box being edited is not filled again with its own text.
            if (box->text() != t)
                box->setText(t);
        }));
    };
    follow(QALConfig::reportTitle(), m_title);
    follow(QALConfig::reportDateStr(), m_date);
    follow(QALConfig::companyName(), m_company);
    follow(QALConfig::testerName(), m_tester);
    follow(QALConfig::suggestion(), m_suggestion);
    m_watch.push_back(QALConfig::devType().watch([this](const QString& t) { m_devType->setValue(qalTr(t)); }));
    m_watch.push_back(QALConfig::devVersion().watch([this](const QString& t) { m_devVersion->setValue(qalTr(t)); }));
    // The rows hold text that is already translated, so a change of language has to set it again
    // from the stored values. One hook on m_devType serves both rows.
    qalRetranslated(m_devType, [this] {
        m_devType->setValue(qalTr(QALConfig::devType().get()));
        m_devVersion->setValue(qalTr(QALConfig::devVersion().get()));
    });
}

QALReportHomePage::~QALReportHomePage() = default;
