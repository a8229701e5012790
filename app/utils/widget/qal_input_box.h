#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_text.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QValidator;

struct QALInputBoxOptions {
    QString hint = QStringLiteral("请输入");
    double height = 40;
    double width = 200;
    QString text;
    QALTextStyle textStyle = QALTextStyle{16, 400, QColor::fromRgba(0xFF333333u), 1.0};
    bool multiline = false; // Enter starts a new line
    int maxLength = 100;
    int maxLines = 1;
    std::function<void(const QString&)> onSubmitted;
    QValidator* inputFormatter = nullptr; // taken over; single-line fields only
    bool showCounter = false;
    bool expand = false;
    bool autoHeight = false;
    QMargins contentPadding = QMargins(12, 0, 12, 0);
    QALTextStyle hintStyle = QALTextStyle{16, 400, QColor::fromRgba(0xFFCCCCCCu), 1.0};
    double borderRadius = 4;
};

// The kit's text field. It commits its text on Enter (single line), on
// leaving and on a click outside; a text is committed once, repeats of the
// same text are not reported again. Typing stops at `maxLength` characters,
// so nothing typed is dropped unseen; a longer text handed in (a stored
// name) is shown whole and kept unless the user changes it. Typing never
// lengthens it, and an edit of it commits its first `maxLength` characters.
class APP_EXPORT QALInputBox : public QWidget {
    Q_OBJECT
public:
    using Options = QALInputBoxOptions;

    explicit QALInputBox(Options options, QWidget* parent = nullptr);

    QString text() const;
    // Starts again from `text`, as a rebuild with a new value does.
    void setText(const QString& text);
    QString lastCommitted() const { return m_committed; }
    QString counterText() const;
    bool isHovered() const { return m_hover; }
    bool hasEditorFocus() const;
    QColor currentBorder() const;
    QColor currentFill() const;

    // The height of the framed field (the counter, if shown, goes below
    // it); a box that sizes itself to its text sets it.
    void setFieldHeight(int height);
    int fieldHeight() const { return m_field->height(); }

    QWidget* editor() const;
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_multi; }

    // Makes a press anywhere outside a kit field take that field's focus.
    static void installOutsideClickFocusDrop();
    // What a user sees as the field of `w`: for the editor of a kit field
    // (text or number), the framed field it sits in; else `w` itself.
    static QWidget* frameOf(QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void commit();
    void textEdited();
    void applyHint();
    int limit() const;
    int allowedFor(const QString& given) const;
    void applyAllowed(int allowed);

    Options m_options;
    QWidget* m_field = nullptr;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QALText* m_counter = nullptr;
    QString m_committed;
    int m_allowed = 1; // the limit, or what is left of a longer text handed in
    bool m_handingIn = false; // the box sets its own text
    bool m_hover = false;
};
