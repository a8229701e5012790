#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_observable.h"

#include <QList>
#include <QWidget>

#include <functional>

class QALAudioPlayer;
class QALDataImageV0;
class QALDataImageV1;
class QALInputBox;
class QALSelectScrollBox;
class QALText;

// The assessment rows of a report page: select boxes and free texts written
// straight into the record, and the voice marks that came with it. Every
// control follows its field, so a control never writes an older text back.
class APP_EXPORT QALResultCardBase : public QWidget {
    Q_OBJECT
public:
    // The free texts' limit when built: 60 for zh, ja and ko, else 120.
    static int textLimit();

    QALSelectScrollBox* selectAt(int i) const { return m_selects.value(i); }
    QALInputBox* inputAt(int i) const { return m_inputs.value(i); }
    const QList<QALAudioPlayer*>& players() const { return m_players; }
    int rowCount() const { return int(m_rows.size()); }
    // Lines that `text` takes when wrapped at `width` (at least one).
    static int wrappedLines(const QString& text, const QFont& font, int width);
    // The height of the first `maxLines` of those lines, each at its own
    // height (a line of a fallback font may be taller).
    static int wrappedHeight(const QString& text, const QFont& font, int width, int maxLines);
    // A text box grows up to this many lines, then scrolls.
    static constexpr int kMaxLines = 4;
    // The room between a label and its control.
    static constexpr int kLabelGap = 12;
    // The width a text box's lines are counted at: the editor's, less the
    // room of its vertical scroll bar whether that shows or not.
    static int measureWidth(const class QPlainTextEdit* edit);
    // How often the text boxes have fitted their height (a settled card
    // stops counting).
    int fitCount() const { return m_fits; }

protected:
    QALResultCardBase(int controlHeight, int rowGap, QWidget* parent);

    template <typename E>
    void addSelect(const QString& label, Observable<E>& field, bool logChoice = false);
    void addText(const QString& label, Observable<QString>& field);
    void addDivider();
    void addVoiceMarks(const QStringList& files);
    // The rows of an acoustic record, alike in both generations; then its
    // voice marks, `voiceMarks` the files of them.
    template <class Record>
    void addAcousticRows(Record& record, const QStringList& voiceMarks);

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QALText* label;
        QWidget* control;
        QList<QWidget*> controls;
    };
    void addRowWidget(QWidget* row);
    // The labels' column at card width `w`.
    int labelColumnWidth(int w) const;
    void layoutRows();
    void fitHeight(QALInputBox* box);

    int m_controlHeight;
    int m_rowGap;
    int m_limit;
    int m_fits = 0;
    bool m_fitting = false;
    class QVBoxLayout* m_column;
    QList<Row> m_rows;
    QList<QWidget*> m_dividers;
    QList<QALSelectScrollBox*> m_selects;
    QList<QALInputBox*> m_inputs;
    QList<QALAudioPlayer*> m_players;
};

class APP_EXPORT QALResultCard : public QALResultCardBase {
    Q_OBJECT
public:
    QALResultCard(QALDataImageV1& record, int controlHeight = 40, int rowGap = 20, QWidget* parent = nullptr);
};

class APP_EXPORT QALResultCardV0 : public QALResultCardBase {
    Q_OBJECT
public:
    QALResultCardV0(QALDataImageV0& record, int controlHeight = 40, int rowGap = 20, QWidget* parent = nullptr);
};

class APP_EXPORT QALValveResultCard : public QALResultCardBase {
    Q_OBJECT
public:
    QALValveResultCard(QALDataImageV1& record, int controlHeight = 40, int rowGap = 20, QWidget* parent = nullptr);
};

// The result card of a record (either generation).
APP_EXPORT QWidget* qalMakeResultCard(class QALBaseData* record, bool firstGeneration);
