#include "utils/widget/qal_input_box.h"

#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_kit_line_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QValidator>

#include <cmath>

namespace {

const char* kKitEditor = "qalKitEditor";

// A press outside the focused kit field takes its focus away, which commits.
class OutsideClickFocusDrop : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        auto* target = static_cast<QWidget*>(watched);
        QWidget* focused = QApplication::focusWidget();
        // On the report canvas the application's focus is the view; the
        // field is the focus of the page that the scene's focus item holds.
        QGraphicsProxyWidget* proxy = nullptr;
        if (auto* view = qobject_cast<QGraphicsView*>(focused); view && view->scene()) {
            proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(view->scene()->focusItem());
            focused = proxy && proxy->widget() ? proxy->widget()->focusWidget() : nullptr;
        }
        if (!focused || !focused->property(kKitEditor).toBool())
            return false;
        // A press on a page is handed on to the page's widget under it,
        // which decides; only a press on the bare canvas is decided here.
        if (auto* view = qobject_cast<QGraphicsView*>(target->parentWidget()); view && view->viewport() == target) {
            if (view->itemAt(static_cast<QMouseEvent*>(event)->pos()))
                return false;
        }
        if (target != focused && !focused->isAncestorOf(target)) {
            // The proxy tells the field that it lost the focus only while the
            // field is still its page's focus: first the proxy, then the field.
            if (proxy)
                proxy->clearFocus();
            focused->clearFocus();
        }
        return false;
    }
};

// Tab into a filled field puts the caret after its text, alike in line and
// multi-line fields.
class KitTextEdit : public QPlainTextEdit {
public:
    explicit KitTextEdit(QWidget* parent) : QPlainTextEdit(parent)
    {
        // Lines wrap, so the text never scrolls sideways; yet the editor
        // scrolls to a caret past the right edge, which a space that ends
        // a full line puts there. The range stays empty, and so does the
        // scroll.
        QScrollBar* across = horizontalScrollBar();
        connect(across, &QScrollBar::rangeChanged, this, [across](int, int max) {
            if (max != 0)
                across->setRange(0, 0);
        });
        across->setRange(0, 0);
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QPlainTextEdit::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            moveCursor(QTextCursor::End);
    }
};

void styleEditor(QWidget* editor, const QALTextStyle& text, const QALTextStyle& hint)
{
    editor->setFont(text.font(editor->font()));
    QPalette p = editor->palette();
    p.setColor(QPalette::Text, text.color);
    p.setColor(QPalette::PlaceholderText, hint.color);
    p.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(p);
    editor->setAutoFillBackground(false);
    editor->setAttribute(Qt::WA_TranslucentBackground);
    editor->setProperty(kKitEditor, true);
}

} // namespace

QWidget* QALInputBox::frameOf(QWidget* w)
{
    // Every kit field puts its editor straight into the field it frames.
    if (w && w->property(kKitEditor).toBool() && w->parentWidget())
        return w->parentWidget();
    return w;
}

void QALInputBox::installOutsideClickFocusDrop()
{
    static QPointer<QObject> installed;
    if (installed || !qApp)
        return;
    installed = new OutsideClickFocusDrop(qApp);
    qApp->installEventFilter(installed);
}

QALInputBox::QALInputBox(Options options, QWidget* parent) :
    QWidget(parent), m_options(std::move(options)), m_committed(m_options.text)
{
    m_allowed = allowedFor(m_committed);
    installOutsideClickFocusDrop();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* field = m_field = new QWidget(this);
    auto* fieldLayout = new QVBoxLayout(field);
    fieldLayout->setContentsMargins(m_options.contentPadding);
    if (m_options.multiline || m_options.maxLines > 1) {
        // Lines need room above and below, which a single line centres away.
        QMargins padding = m_options.contentPadding;
        padding.setTop(qMax(padding.top(), 8));
        padding.setBottom(qMax(padding.bottom(), 8));
        fieldLayout->setContentsMargins(padding);
        m_multi = new KitTextEdit(field);
        m_multi->setFrameShape(QFrame::NoFrame);
        // The editor decides whether to show its hint when its text changes,
        // and only if it has a hint by then: hint first, then the text, and
        // an empty start made a change.
        m_multi->setPlaceholderText(qalTr(m_options.hint));
        m_multi->setPlainText(m_options.text.isEmpty() ? QStringLiteral(" ") : m_options.text);
        if (m_options.text.isEmpty())
            m_multi->clear();
        m_multi->setTabChangesFocus(true);
        m_multi->document()->setDocumentMargin(0);
        styleEditor(m_multi, m_options.textStyle, m_options.hintStyle);
        QALTheme::applyScrollbarTheme(m_multi);
        // Lines wrap: a sideways bar is never needed, and one that came with
        // the vertical bar took the last line's room.
        m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_multi->installEventFilter(this);
        connect(m_multi, &QPlainTextEdit::textChanged, this, &QALInputBox::textEdited);
        fieldLayout->addWidget(m_multi);
    } else {
        m_line = new QALKitLineEdit(field);
        m_line->setFrame(false);
        m_line->setMaxLength(m_allowed);
        m_line->setText(m_options.text);
        if (m_options.inputFormatter) {
            m_options.inputFormatter->setParent(m_line);
            m_line->setValidator(m_options.inputFormatter);
        }
        styleEditor(m_line, m_options.textStyle, m_options.hintStyle);
        m_line->installEventFilter(this);
        connect(m_line, &QLineEdit::textChanged, this, &QALInputBox::textEdited);
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            commit();
            m_line->clearFocus();
        });
        fieldLayout->addWidget(m_line, 0, Qt::AlignVCenter);
    }
    applyHint();
    column->addWidget(field, 1);
    if (m_options.showCounter) {
        m_counter = new QALText(QString(), false, QALTextStyle{12, 400, QALColors::placeholder, 1.25},
                                Qt::AlignRight | Qt::AlignVCenter, 1, this);
        m_counter->setObjectName(QStringLiteral("counter"));
        m_counter->setSourceText(counterText());
        column->addWidget(m_counter);
    }
    const int h = int(std::lround(m_options.height));
    if (m_options.autoHeight) {
        const int lines = qMax(1, m_options.maxLines);
        field->setFixedHeight(lines * m_options.textStyle.lineHeightPx() + 16 + m_options.contentPadding.top()
                              + m_options.contentPadding.bottom());
    } else {
        field->setFixedHeight(h);
    }
    if (m_options.expand)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setFixedWidth(int(std::lround(m_options.width)));
    setFieldHeight(field->height());
    setAttribute(Qt::WA_Hover);
}

void QALInputBox::setFieldHeight(int height)
{
    m_field->setFixedHeight(height);
    setFixedHeight(height + (m_counter ? 4 + m_counter->sizeHint().height() : 0));
}

QWidget* QALInputBox::editor() const
{
    return m_line ? static_cast<QWidget*>(m_line) : m_multi;
}

QString QALInputBox::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

int QALInputBox::limit() const
{
    return qMax(1, m_options.maxLength);
}

int QALInputBox::allowedFor(const QString& given) const
{
    // The limit holds for what is typed; a text handed in whole is shown and
    // kept whole.
    return qMax(limit(), int(given.size()));
}

void QALInputBox::applyAllowed(int allowed)
{
    m_allowed = allowed;
    if (m_line)
        m_line->setMaxLength(m_allowed);
}

void QALInputBox::setText(const QString& text)
{
    const QScopedValueRollback<bool> handingIn(m_handingIn, true);
    m_committed = text;
    applyAllowed(allowedFor(text));
    if (m_line)
        m_line->setText(m_committed);
    else
        m_multi->setPlainText(m_committed);
}

QString QALInputBox::counterText() const
{
    return QString::number(text().size()) + QLatin1Char('/') + QString::number(m_options.maxLength);
}

bool QALInputBox::hasEditorFocus() const
{
    return editor()->hasFocus();
}

QColor QALInputBox::currentBorder() const
{
    if (hasEditorFocus())
        return QALColors::text;
    return m_hover ? QALColors::placeholder : QALColors::border;
}

QColor QALInputBox::currentFill() const
{
    return m_hover ? QALColors::hoverFill : QColor(Qt::white);
}

void QALInputBox::applyHint()
{
    if (m_line)
        m_line->setPlaceholderText(qalTr(m_options.hint));
    else
        m_multi->setPlaceholderText(qalTr(m_options.hint));
}

void QALInputBox::textEdited()
{
    if (m_multi && m_multi->toPlainText().size() > m_allowed) {
        // The field's own limit: the text beyond it is refused as it comes.
        const QSignalBlocker block(m_multi);
        QTextCursor cursor = m_multi->textCursor();
        const int at = qMin(cursor.position(), m_allowed);
        m_multi->setPlainText(m_multi->toPlainText().left(m_allowed));
        cursor = m_multi->textCursor();
        cursor.setPosition(at);
        m_multi->setTextCursor(cursor);
    }
    // A longer text handed in may lose characters, never gain them: the room
    // shrinks with it down to the limit.
    if (const int length = int(text().size()); length < m_allowed && !m_handingIn)
        applyAllowed(qMax(limit(), length));
    if (m_counter)
        m_counter->setSourceText(counterText());
}

void QALInputBox::commit()
{
    // An untouched box commits nothing, whatever the length of its text; an
    // edited one commits at most the limit, and shows what it committed.
    if (text() == m_committed)
        return;
    const QString value = text().left(limit());
    if (value != text()) {
        const QScopedValueRollback<bool> handingIn(m_handingIn, true);
        applyAllowed(limit());
        if (m_line)
            m_line->setText(value);
        else
            m_multi->setPlainText(value);
    }
    if (value == m_committed)
        return;
    m_committed = value;
    if (m_options.onSubmitted)
        m_options.onSubmitted(value);
}

bool QALInputBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn) {
            update();
        } else if (event->type() == QEvent::FocusOut) {
            QALLoggerManager::debug(QStringLiteral("时区焦点"));
            commit();
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QALInputBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = m_options.borderRadius;
    QPainterPath box;
    box.addRoundedRect(QRectF(m_field->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    p.fillPath(box, currentFill());
    p.strokePath(box, QPen(currentBorder(), 1));
}

void QALInputBox::enterEvent(QEvent* event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void QALInputBox::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void QALInputBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        applyHint();
    QWidget::changeEvent(event);
}
