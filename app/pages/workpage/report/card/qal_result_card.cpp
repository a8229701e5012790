#include "pages/workpage/report/card/qal_result_card.h"

#include "utils/qal_enum.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "utils/audioPlayer/qal_audio_player.h"
#include "utils/qal_constant.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_text.h"

#include <QFileInfo>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

int QALResultCardBase::textLimit() { return maxTestDataTextNum(); }

QALResultCardBase::QALResultCardBase(int controlHeight, int rowGap, QWidget* parent) :
    QWidget(parent), m_controlHeight(controlHeight), m_rowGap(rowGap), m_limit(textLimit())
{
    QALLoggerManager::trace(QStringLiteral("刷新结果卡片"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(rowGap);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Another language brings labels of other widths.
    qalRetranslated(this, [this] { layoutRows(); });
}

void QALResultCardBase::addRowWidget(QWidget* row) { m_column->addWidget(row); }

template <typename E>
void QALResultCardBase::addSelect(const QString& label, Observable<E>& field, bool logChoice)
{
    QStringList items;
    for (E v : qalEnumValues<E>())
        items << qalLabel(v);
    auto* row = new QWidget(this);
    row->setFixedHeight(m_controlHeight);
    auto* text = new QALText(label, true, QALTextStyle{16, 400, QALColors::text, 1.0},
                             Qt::AlignLeft | Qt::AlignVCenter, 2, row);
    auto* box = new QALSelectScrollBox(
        200, qalLabel(field()), items,
        [&field, logChoice](int index, const QString& item) {
            if (logChoice)
                QALLoggerManager::debug(QStringLiteral("选中了   %1   %2").arg(index).arg(item));
            field.set(qalEnumFromIndex<E>(index, static_cast<E>(0)));
        },
        true, false);
    box->setParent(row);
    field.watch(box, [box](const E& v) { box->setValue(qalLabel(v)); });
    m_selects << box;
    m_rows << Row{text, box, {}};
    addRowWidget(row);
}

namespace {

// Walks the lines of `text` wrapped at `width` as the editor wraps them,
// handing each line's height to `line` until it returns false.
template <class F>
void forEachWrappedLine(const QString& text, const QFont& font, int width, F&& line)
{
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool more = true;
        for (QTextLine l = layout.createLine(); more && l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width);
            // As the editor's layout stacks them: a negative leading overlaps.
            more = line(l.height() + (l.leading() < 0 ? std::ceil(l.leading()) : 0.0));
        }
        layout.endLayout();
        if (!more)
            return;
    }
}

} // namespace

int QALResultCardBase::wrappedLines(const QString& text, const QFont& font, int width)
{
    if (width <= 0)
        return 1;
    int lines = 0;
    forEachWrappedLine(text, font, width, [&lines](qreal) {
        ++lines;
        return true;
    });
    return qMax(1, lines);
}

int QALResultCardBase::wrappedHeight(const QString& text, const QFont& font, int width, int maxLines)
{
    // Lines of another script than the font's own come from a fallback font
    // whose lines may be taller: each line counts at its own height.
    qreal height = 0;
    int lines = 0;
    if (width > 0)
        forEachWrappedLine(text, font, width, [&](qreal h) {
            height += h;
            return ++lines < maxLines;
        });
    return lines > 0 ? int(std::ceil(height)) : QFontMetrics(font).lineSpacing();
}

int QALResultCardBase::measureWidth(const QPlainTextEdit* edit)
{
    // The vertical bar's room is always left out, whether the bar shows or
    // not: the bar comes and goes with the height set from this width, so a
    // width that counted it would feed the height back into itself.
    const int bar = edit->verticalScrollBar()->sizeHint().width();
    return edit->width() - 2 * edit->frameWidth() - bar - 2 * int(std::ceil(edit->document()->documentMargin()));
}

void QALResultCardBase::fitHeight(QALInputBox* box)
{
    QPlainTextEdit* edit = box->textEdit();
    if (!edit || m_fitting)
        return;
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    ++m_fits;
    // Counted from the text: the document's own layout is not there before
    // the editor is first laid out and shown.
    const int text = wrappedHeight(edit->toPlainText(), edit->font(), measureWidth(edit), kMaxLines);
    // 16: the field's padding; 2: the editor shows its last line whole
    // only with a pixel to spare.
    const int h = qMax(m_controlHeight, text + 16 + 2);
    box->setFieldHeight(h);
    if (box->parentWidget())
        box->parentWidget()->setFixedHeight(h);
}

void QALResultCardBase::addText(const QString& label, Observable<QString>& field)
{
    auto* row = new QWidget(this);
    auto* text = new QALText(label, true, QALTextStyle{16, 400, QALColors::text, 1.0}, Qt::AlignLeft | Qt::AlignTop,
                             4, row);
    QALInputBox::Options o;
    o.height = m_controlHeight;
    o.width = 200;
    o.text = field();
    o.maxLines = kMaxLines;
    o.maxLength = m_limit * 10;
    const int limit = m_limit;
    auto holder = std::make_shared<QALInputBox*>(nullptr);
    // Only a changed text reaches the record, cut to the limit.
    o.onSubmitted = [&field, limit, holder](const QString& typed) {
        const QString cut = typed.left(limit);
        field.set(cut);
        if (*holder && (*holder)->text() != cut)
            (*holder)->setText(cut);
    };
    auto* box = new QALInputBox(o, row);
    *holder = box;
    field.watch(box, [box](const QString& v) {
        if (!box->hasEditorFocus() && box->text() != v)
            box->setText(v);
    });
    if (QPlainTextEdit* edit = box->textEdit()) {
        connect(edit, &QPlainTextEdit::textChanged, box, [this, box] { fitHeight(box); });
        // Lines wrap anew when the editor's own width or font changes; its
        // viewport's width follows the scroll bar, which follows the height.
        edit->installEventFilter(this);
    }
    m_inputs << box;
    m_rows << Row{text, box, {}};
    addRowWidget(row);
    fitHeight(box);
}

void QALResultCardBase::addDivider()
{
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, QColor(0xE5, 0xE5, 0xE5));
    line->setPalette(p);
    m_dividers << line;
    addRowWidget(line);
}

void QALResultCardBase::addVoiceMarks(const QStringList& files)
{
    if (files.isEmpty())
        return;
    auto* row = new QWidget(this);
    auto* text = new QALText(QStringLiteral("语音标记"), true, QALTextStyle{16, 400, QALColors::text, 1.0},
                             Qt::AlignLeft | Qt::AlignVCenter, 2, row);
    Row r{text, nullptr, {}};
    for (const QString& f : files) {
        auto* player = new QALAudioPlayer(f, m_controlHeight, 200, row);
        m_players << player;
        r.controls << player;
    }
    row->setFixedHeight(int(files.size()) * m_controlHeight);
    m_rows << r;
    addRowWidget(row);
}

bool QALResultCardBase::eventFilter(QObject* watched, QEvent* event)
{
    const bool resized = event->type() == QEvent::Resize
                         && static_cast<QResizeEvent*>(event)->size().width()
                                != static_cast<QResizeEvent*>(event)->oldSize().width();
    if (resized || event->type() == QEvent::FontChange) {
        for (QALInputBox* box : m_inputs) {
            if (box->textEdit() == watched) {
                fitHeight(box);
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QALResultCardBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRows();
}

int QALResultCardBase::labelColumnWidth(int w) const
{
    // Labels wrap between words; a word wider than the column (a German
    // compound) could only be cut, so the column grows to the widest word,
    // within a limit that leaves the controls most of the card.
    int widest = 0;
    for (const Row& r : m_rows) {
        const QFontMetrics fm(r.label->textStyle().font(r.label->font()));
        for (const QString& word : r.label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, fm.horizontalAdvance(word) + 1);
    }
    return std::clamp(widest + kLabelGap, int(std::lround(0.3 * w)), int(std::lround(0.42 * w)));
}

void QALResultCardBase::layoutRows()
{
    const int w = width();
    const int labelWidth = labelColumnWidth(w);
    const int controlWidth = w - labelWidth;
    for (Row& r : m_rows) {
        QWidget* row = r.label->parentWidget();
        row->setFixedWidth(w);
        r.label->setGeometry(0, 0, qMax(0, labelWidth - kLabelGap), m_controlHeight);
        if (r.control) {
            r.control->setFixedWidth(controlWidth);
            r.control->move(labelWidth, 0);
        }
        int y = 0;
        for (QWidget* c : r.controls) {
            c->setFixedWidth(controlWidth);
            c->move(labelWidth, y);
            y += m_controlHeight;
        }
    }
}

template <class Record>
void QALResultCardBase::addAcousticRows(Record& r, const QStringList& voiceMarks)
{
    addSelect(QStringLiteral("严重程度"), r.severity, true);
    addText(QStringLiteral("故障分析"), r.faultAnalysis);
    addText(QStringLiteral("故障处理"), r.faultHanding);
    addSelect(QStringLiteral("是否维修"), r.maintenanceRequired);
    addSelect(QStringLiteral("维修优先级"), r.maintenanceLevel);
    addText(QStringLiteral("维修建议"), r.maintenanceSuggestion);
    addDivider();
    addText(QStringLiteral("文本标记"), r.description);
    addVoiceMarks(voiceMarks);
}

QALResultCard::QALResultCard(QALDataImageV1& r, int controlHeight, int rowGap, QWidget* parent) :
    QALResultCardBase(controlHeight, rowGap, parent)
{
    // One mark at most, shown only while its file is there.
    const QString mark = r.getMarkAudioFileName();
    addAcousticRows(r, !mark.isEmpty() && QFileInfo(mark).isFile() ? QStringList{mark} : QStringList{});
}

QALResultCardV0::QALResultCardV0(QALDataImageV0& r, int controlHeight, int rowGap, QWidget* parent) :
    QALResultCardBase(controlHeight, rowGap, parent)
{
    addAcousticRows(r, r.getMarkAudioFileList());
}

QALValveResultCard::QALValveResultCard(QALDataImageV1& r, int controlHeight, int rowGap, QWidget* parent) :
    QALResultCardBase(controlHeight, rowGap, parent)
{
    addSelect(QStringLiteral("严重程度"), r.valveSeverity, true);
    addText(QStringLiteral("故障分析"), r.valveFaultAnalysis);
    addText(QStringLiteral("故障处理"), r.valveFaultHanding);
    addSelect(QStringLiteral("是否维修"), r.valveMaintenanceRequired);
    addSelect(QStringLiteral("维修优先级"), r.valveMaintenanceLevel);
}

QWidget* qalMakeResultCard(QALBaseData* record, bool firstGeneration)
{
    if (firstGeneration) {
        auto* r = qobject_cast<QALDataImageV0*>(record);
        return r ? new QALResultCardV0(*r) : nullptr;
    }
    auto* r = qobject_cast<QALDataImageV1*>(record);
    return r ? new QALResultCard(*r) : nullptr;
}
