#pragma once

#include "app/app_export.h"
#include "utils/qal_enum.h"
#include "cfg/qal_scenario_type_convert.h"
#include "utils/qal_observable.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QALRowInputNumBox;
class QALSelectScrollBox;
class QALTextRowLine;
class QALText;

// What a number field may hold. Clearing a field or typing something that
// is not a number keeps the stored value, so data is never lost to a slip.
struct QALNumberLimits {
    int decimals = 2;
    bool allowNegative = false;
    std::optional<double> minimum; // in the stored unit
};

// The row grid and inputs shared by every test data card: rows of
// `rowHeight` one under the other `rowGap` apart, a label over 30 % of the
// width and value parts sized by shares of the width, re-laid out whenever
// the card's width changes. Each part follows the observables it reads.
class APP_EXPORT QALTestDataCardBase : public QWidget {
    Q_OBJECT
public:
    QALTestDataCardBase(int rowHeight, int rowGap, QWidget* parent = nullptr);

    int rowCount() const { return int(m_rows.size()); }
    QWidget* row(int i) const { return m_rows.at(std::size_t(i)).widget; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

    // The value a commit of `typed` stores, or none when it must be refused
    // (no number, a minus sign where none is allowed, below the minimum).
    static std::optional<double> acceptedValue(std::optional<double> typed, const QALNumberLimits& limits,
                                               const std::function<double(double)>& toStored);

    template <QALLabelledEnum E>
    static QStringList enumLabels()
    {
        QStringList out;
        for (E v : qalEnumValues<E>())
            out << qalLabel(v);
        return out;
    }

    // Builders of the rows, used by the cards while they are built.
    using Getter = std::function<QString()>;
    using Watch = std::function<void(QObject* owner, std::function<void()>)>;

    template <typename T>
    static Watch on(Observable<T>& o)
    {
        return [&o](QObject* owner, std::function<void()> fn) { o.watch(owner, [fn](const T&) { fn(); }); };
    }

    // A read-only value part of `share` of the width; `label` empty: a unit box.
    QALTextRowLine* addReadOnly(int rowIndex, double share, Getter value, std::vector<Watch> watches);
    // A number input; `shown` gives the value in the shown unit, `commit`
    // stores a typed value (in the shown unit) and is called only for an
    // accepted one.
    QALRowInputNumBox* addNumber(int rowIndex, const QString& label, double share, const QALNumberLimits& limits,
                                 std::function<double()> shown, std::function<double(double)> toStored,
                                 std::function<void(double)> store, std::vector<Watch> watches);
    // A select box listing `items`; `current` gives the shown index.
    QALSelectScrollBox* addSelect(int rowIndex, double share, const QStringList& items,
                                  std::function<int()> current, std::function<void(int)> choose,
                                  std::vector<Watch> watches, bool limitHeight = false);
    // A free widget of `share`, laid out in the row.
    void addPart(int rowIndex, QWidget* part, double share);

    // A new row; a label of empty text draws no label (the number input
    // draws its own).
    int addRow(const QString& label);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Part {
        QWidget* widget;
        double share;
        bool numberBox;
    };
    struct Row {
        QWidget* widget;
        QALText* label;
        std::vector<Part> parts;
    };
    void layoutRows();

    int m_rowHeight;
    int m_rowGap;
    std::vector<Row> m_rows;
};
