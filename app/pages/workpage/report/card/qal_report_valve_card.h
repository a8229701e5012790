#pragma once

#include "app/app_export.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QALDataImageV1;
class QALInputBox;
class QALRowInputNumBox;

// Test information of a valve test: file name, test time and location.
class APP_EXPORT QALReportValveCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int nameTypedMax = 30;
    static constexpr int nameMax = 15;
    static constexpr int locationMax = 10;
    // Why a new shown name cannot be used, "" when it can. The report cards
    // share one check; until it is set only an empty name is refused.
    using NameCheck = std::function<QString(QALDataImageV1* record, const QString& name)>;
    static void setShowNameCheck(NameCheck check);

    QALReportValveCard(QALDataImageV1* record, int width, int height = 40, int gap = 20, QWidget* parent = nullptr);

    QALInputBox* nameBox() const { return m_name; }
    QALInputBox* locationBox() const { return m_location; }
    QString timeText() const;
    static QString formatTime(const QString& dateTime);

private:
    QPointer<QALDataImageV1> m_record;
    QALInputBox* m_name = nullptr;
    QALInputBox* m_location = nullptr;
    class QALText* m_time = nullptr;
};

// Test data of a valve test: number, pressure in the configured unit, and
// the type, medium and result the device reported.
class APP_EXPORT QALImageV1ValveTestData : public QWidget {
    Q_OBJECT
public:
    QALImageV1ValveTestData(QALDataImageV1* record, int width, int height = 40, int gap = 20,
                            QWidget* parent = nullptr);

    // 15 characters for Chinese, Japanese and Korean, else 30.
    static int valveNoLimit(const QString& languageCode);
    QALInputBox* valveNoBox() const { return m_no; }
    QALRowInputNumBox* pressureBox() const { return m_pressure; }
    QString pressureUnitText() const;
    QString rowText(const QString& label) const;

private:
    void showPressure();

    QPointer<QALDataImageV1> m_record;
    QALInputBox* m_no = nullptr;
    QALRowInputNumBox* m_pressure = nullptr;
    class QALText* m_unit = nullptr;
};

// The device's valve table picture and up to two mark photos.
class APP_EXPORT QALImageValveCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileHeight = 324;
    QALImageValveCard(QALDataImageV1* record, int padding = 20, QWidget* parent = nullptr);
    // The table picture, then the first two existing mark photos of 1 to 4.
    static QStringList picturePaths(const QALDataImageV1& record);
    QStringList shownPaths() const { return m_paths; }

private:
    QStringList m_paths;
};
