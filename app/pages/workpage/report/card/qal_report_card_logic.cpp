/*
 * Holds the decisions and text formats of the report cards as free functions, plus a validator for
 * typed names. choosePoints works out a point choice from plain values, and applyPointChoice feeds
 * it from a record, writes the result back and asks for a render. Names are handled in two stages:
 * QALShowNameFilter strips characters while they are entered, and showNameProblem judges the whole
 * name when it is committed.
 */
#include "pages/workpage/report/card/qal_report_card_logic.h"

#include "utils/qal_enum.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"
#include "devices/imager/painter/qal_doa_render_queue.h"
#include "utils/qal_logger.h"
#include "utils/qal_translation_store.h"

#include <QDateTime>
#include <QLocale>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace qal_card {

PointChoice choosePoints(int index, bool focusMode, bool outside, int available, int selected)
{
    PointChoice c;
    c.multiPoints = qalEnumFromIndex<QALScenarioMultiPointType>(index, QALScenarioMultiPointType::one);
    c.multiPointsEnable = c.multiPoints != QALScenarioMultiPointType::unlimit;
    // Without a limit the selection goes back to the first peak, whatever was chosen before.
    if (!c.multiPointsEnable) {
        c.selectedPointIndex = 1;
        return c;
    }
    const int n = qal_overlay::pointLimit(c.multiPoints, focusMode, outside);
    c.selectedPointIndex = selected;
    // A selection beyond the peaks or the limit drops to the highest valid number: with 3 peaks, a
    // limit of 5 and peak 4 selected, it becomes 3.
    if (selected > available || selected > n)
        c.selectedPointIndex = std::min(available, n);
    // With no peaks the line above gives 0, but the number is 1-based, so it is raised to 1.
    c.selectedPointIndex = std::max(1, c.selectedPointIndex);
    return c;
}

void applyPointChoice(QALDataImageV1& r, int index)
{
    // Worked out in full from the record's former state before the first field is changed.
    const PointChoice c = choosePoints(index, r.focusMode(), r.focusOutSideShowEnable(),
                                       int(r.doaPeaksAvailableList().size()), r.selectedPointIndex());
    r.multiPoints.set(c.multiPoints);
    r.multiPointsEnable.set(c.multiPointsEnable);
    r.selectedPointIndex.set(c.selectedPointIndex);
    // Asked for after the three fields are set, so the render is requested for the complete
    // choice.
    QALDoaRenderQueue::instance().request(&r);
    QALLoggerManager::debug(QStringLiteral("成像点数 %1 选中点 %2").arg(qalEnumText(c.multiPoints)).arg(c.selectedPointIndex));
}

// 1.2 becomes 2.4, then 2, then 1.0; 1.3 becomes 2.6, then 3, then 1.5. Ties go away from zero, so
// 0.25 gives 0.5.
double roundHalf(double v) { return std::round(v * 2) / 2; }

QString gpsText(double lon, double lat, double alt)
{
    // The sign of a coordinate turns into its letter: longitude -0.1278 reads 0.128°W. Zero counts
    // as E and N, and the altitude keeps its sign.
    return QStringLiteral("GPS : %1°%2, %3°%4, %5m")
        .arg(QString::number(std::abs(lon), 'f', 3), lon >= 0 ? QStringLiteral("E") : QStringLiteral("W"),
             QString::number(std::abs(lat), 'f', 3), lat >= 0 ? QStringLiteral("N") : QStringLiteral("S"),
             QString::number(alt, 'f', 1));
}

QString frequencyText(double down, double up)
{
    return QString::number(down, 'f', 1) + QStringLiteral("K-") + QString::number(up, 'f', 1) + QLatin1Char('K');
}

QString dynamicRangeText(double db) { return QString::number(db, 'f', 1) + QStringLiteral("dB"); }
QString thresholdText(double db) { return QString::number(db, 'f', 0) + QStringLiteral("dB"); }

QString pointsText(QALScenarioMultiPointType mp, bool enable)
{
    // A switched-off limit reads as unlimit, whatever count is still stored.
    return enable ? qalLabel(mp) : qalLabel(QALScenarioMultiPointType::unlimit);
}

QRectF calculateCropRect(QALDeviceType deviceType, int djiType, int frameWidth)
{
    return QALDataImageV0::ocrRect(deviceType == QALDeviceType::drone, djiType, frameWidth);
}

QString testTimeText(const QString& dateTime)
{
    // The ISO form is tried first, then the plain pattern with a space.
    QDateTime t = QDateTime::fromString(dateTime, Qt::ISODate);
    if (!t.isValid())
        t = QDateTime::fromString(dateTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The program's language, not the system's locale Qt 5 would take.
    return t.isValid() ? QLocale().toString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")) : dateTime;
}

bool isWideFontLanguage(const QString& code)
{
    return code == QLatin1String("zh") || code == QLatin1String("ja") || code == QLatin1String("ko");
}

QString uiLanguageCode()
{
    const std::optional<QALLocale> locale = QALTranslationStore::instance().currentLocale();
    return locale ? locale->languageCode : QStringLiteral("zh");
}

int assetTextLimit(const QString& code) { return isWideFontLanguage(code) ? 15 : 30; }

bool isRefusedNameChar(QChar c) { return QStringLiteral(" /\\:*?\"<>|").contains(c); }

QValidator::State QALShowNameFilter::validate(QString& input, int& pos) const
{
    QString out;
    // The cursor moves back by one for each dropped character before it: "a/b" with the cursor at
    // 3 becomes "ab" with the cursor at 2, still behind the b.
    int newPos = pos;
    for (int i = 0; i < input.size(); ++i) {
        if (isRefusedNameChar(input[i])) {
            if (i < pos)
                --newPos;
            continue;
        }
        out.append(input[i]);
    }
    if (out.size() > kShowNameTypedMax)
        out.truncate(kShowNameTypedMax);
    input = out;
    // Cutting the text may leave the cursor beyond its end.
    pos = std::min(newPos, int(out.size()));
    // The input has been corrected in place. Answering Invalid would make a Qt line edit throw
    // away the whole edit, such as a paste with one refused character.
    return Acceptable;
}

void QALShowNameFilter::fixup(QString& input) const
{
    int pos = int(input.size());
    validate(input, pos);
}

QString showNameProblem(const QString& name, const QString& current, const QStringList& others, const QString& folder,
                        const QString& extension)
{
    // Must come first: the record's own archive may lie in the folder under this name and would
    // otherwise count as a clash.
    if (name == current)
        return {};
    if (name.trimmed().isEmpty())
        return QStringLiteral("名称不能为空");
    static const QStringList reserved{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    // Windows reserves device names even with an extension, so only the part before the first dot
    // counts, in upper case: "con.old" is refused as CON. COM1 to COM9 and LPT1 to LPT9 are
    // refused too, while COM10 passes.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    const bool device = reserved.contains(stem)
                        || (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
                            && stem[3] >= QLatin1Char('1') && stem[3] <= QLatin1Char('9'));
    // Repeats the typing filter's character check for names that did not pass through it, and adds
    // control characters.
    if (device || name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')) || name == QLatin1String("..")
        || std::any_of(name.begin(), name.end(), [](QChar c) { return isRefusedNameChar(c) || c.unicode() < 32; }))
        return QStringLiteral("名称不可用");
    // Case is ignored because Windows file names do so: "Pump" clashes with "pump".
    for (const QString& other : others)
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("名称已存在");
    // An empty folder skips the disk check. Otherwise "/data", "a" and ".qdat" look for
    // "/data/a.qdat".
    if (!folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(name + extension)))
        return QStringLiteral("名称已存在");
    return {};
}

} // namespace qal_card
