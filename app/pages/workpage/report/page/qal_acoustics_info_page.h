#pragma once

#include "app/app_export.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QALBaseData;
class QALDataImageV0;
class QALDataImageV1;

// The body of an acoustic measurement's report page: test information, test
// data and result analysis on the left (45 parts), the picture card and the
// chart list on the right (55 parts), 20 px apart.
//
// The cards of the test data, the result and the charts, and the two card
// frames, are supplied by their own parts of the report through the hooks
// below; until then each stands as an empty, named slot.
class APP_EXPORT QALAcousticsInfoPage : public QWidget {
    Q_OBJECT
public:
    QALAcousticsInfoPage(QALDataImageV1* record, int pageNumber, QWidget* parent = nullptr);
    ~QALAcousticsInfoPage() override;

    // A card for a record (either generation); null leaves the slot empty.
    using CardFactory = std::function<QWidget*(QALBaseData* record, bool firstGeneration)>;
    // Wraps a card in its frame: titled (data card) or plain (table card).
    using TitledFrame = std::function<QWidget*(QWidget* child, const QString& title)>;
    using PlainFrame = std::function<QWidget*(QWidget* child)>;
    struct Hooks {
        CardFactory testData;  // chosen by the record's scene
        CardFactory result;
        CardFactory chartList; // placed with a 20 px inset
        TitledFrame dataCard;
        PlainFrame tableCard;
    };
    static void setHooks(Hooks hooks);
    static Hooks& hooks();

    // Names of the empty slots, for the cards that will fill them.
    static inline const char* kTestDataSlot = "testDataSlot";
    static inline const char* kResultSlot = "resultSlot";
    static inline const char* kChartListSlot = "chartListSlot";

    QWidget* leftColumn() const { return m_left; }
    QWidget* rightColumn() const { return m_right; }
    int pageNumber() const { return m_pageNumber; }

    // Builds either generation's layout (shared by the twin).
    static void buildLayout(QWidget* page, QALBaseData* record, bool firstGeneration, QWidget** left, QWidget** right);

private:
    QPointer<QALDataImageV1> m_record;
    int m_pageNumber;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
};

class APP_EXPORT QALAcousticsInfoPageV0 : public QWidget {
    Q_OBJECT
public:
    QALAcousticsInfoPageV0(QALDataImageV0* record, int pageNumber, QWidget* parent = nullptr);
    ~QALAcousticsInfoPageV0() override;

    QWidget* leftColumn() const { return m_left; }
    QWidget* rightColumn() const { return m_right; }
    int pageNumber() const { return m_pageNumber; }

private:
    QPointer<QALDataImageV0> m_record;
    int m_pageNumber;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
};
