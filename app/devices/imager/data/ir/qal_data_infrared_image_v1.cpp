/*
 * Keeps the infrared part of a measurement record: one temperature frame, the spots and areas
 * marked on it, and the table of temperature rises. loadRecordData brings in a frame through one
 * of two readers, both ending in commitFrame, and then the saved lists, whose loading works out
 * the global extremes from the frame. Where the temperatures must be estimated from a picture, a
 * pool worker fills a copy of the frame, and m_frameSerial decides whether that copy may still
 * replace the current one. Changes to the watched lists reach the owning record through
 * markModified, which m_derivedWrites silences while data is loaded or cleared.
 */
#include "devices/imager/data/ir/qal_data_infrared_image_v1.h"

#include "cfg/qal_scenario_type_convert.h"
#include "utils/qal_json.h"

#include "devices/imager/data/ir/qal_infrared_json.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/qal_derived_writes.h"
#include "devices/imager/data/ir/qal_infrared_picture_estimate.h"
#include "devices/imager/data/ir/qal_infrared_temperature_file.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_run_in_pool.h"
#include "utils/qal_logger.h"
#include "utils/picture/qal_picture_reader.h"
#include "utils/qal_safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

const QString QALDataInfraredImageV1::temperatureFileName = QStringLiteral("ir_temperature_data");
const QString QALDataInfraredImageV1::listFileName = QStringLiteral("ir_list_data.json");
const QString QALDataInfraredImageV1::captureFileName = QStringLiteral("ir_cut.jpg");

namespace {

// Answer for a position without a reading. It is not finite, so std::isfinite tells it from a real
// temperature.
constexpr double noTemperature = -std::numeric_limits<double>::infinity();

// Walks nested lists and objects down to the floating-point numbers. JSON has no notation for NaN
// or infinity and the library would write null, so such values have to be found before the text is
// made.
bool infraredJsonAllFinite(const QALJson& j)
{
    if (j.is_number_float())
        return std::isfinite(j.get<double>());
    if (j.is_structured()) {
        for (const auto& e : j)
            if (!infraredJsonAllFinite(e))
                return false;
    }
    return true;
}

// The smallest n from 1 for which prefix + n is no name in `names`.
template <typename List>
QString firstFreeName(const QString& prefix, const List& list)
{
    // Numbers freed by a deletion are used again: with Sp1 and Sp3 present the answer is Sp2. The
    // search ends because a finite list cannot occupy every number.
    for (int n = 1;; ++n) {
        const QString candidate = prefix + QString::number(n);
        if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return e->name() == candidate; }))
            return candidate;
    }
}

} // namespace

QALDataInfraredImageV1::QALDataInfraredImageV1()
    : globalArea(std::make_shared<QALDataInfraredArea>()),
      toast([](const QString& text) { QALToastUtil::showText(text); }), m_estimates(std::make_unique<QObject>())
{
    globalArea->name.set(QStringLiteral("G"));
    std::vector<ItemPtr> rows;
    for (int i = 0; i < tableRows; ++i)
        rows.push_back(std::make_shared<QALDataInfraredItem>());
    itemList.set(rows);

    // Watching starts after the blank rows are in place, so filling the table is not reported as
    // an edit. The handlers capture this, and their handles are kept in m_watchers.
    m_watchers.push_back(itemList.watch([this](const auto&) { markModified(); }));
    m_watchers.push_back(spList.watch([this](const auto&) { markModified(); }));
    m_watchers.push_back(areaList.watch([this](const auto&) { markModified(); }));
    m_watchers.push_back(showGlobalMaxMin.watch([this](bool) { markModified(); }));
}

QALDataInfraredImageV1::~QALDataInfraredImageV1() = default;

void QALDataInfraredImageV1::setDataImageV1(QALDataImageV1* record)
{
    if (!record) {
        setOwner(nullptr, {});
        return;
    }
    // The callback holds a guarded pointer, so a row that still carries it after the record is
    // deleted does nothing instead of using a dangling pointer.
    setOwner(record, [owner = QPointer<QALDataImageV1>(record)] {
        if (owner)
            owner->markModified();
    });
}

void QALDataInfraredImageV1::setOwner(QALDataImageV1* record, std::function<void()> markModified)
{
    m_owner = record;
    m_markModified = std::move(markModified);
    // Rows are handed the owner and the callback one by one, so a change of owner has to be passed
    // on to those already in the table. Passing null and an empty callback detaches them.
    for (const auto& item : itemList())
        adoptItem(item);
}

void QALDataInfraredImageV1::adoptItem(const ItemPtr& item)
{
    if (item)
        item->setOwner(m_owner, m_markModified);
}

void QALDataInfraredImageV1::markModified()
{
    // Writes made while the counter is above zero restore or drop data and are no edits. Without
    // this test, opening a record would mark it as modified. The callback is empty as long as no
    // owner is set.
    if (m_derivedWrites == 0 && m_markModified)
        m_markModified();
}

// ---- temperature buffer ---------------------------------------------------------------------

bool QALDataInfraredImageV1::setTemperatureFrame(std::vector<float> buffer, int width, int height)
{
    // The buffer must hold the header values followed by one value per pixel; a 4 by 3 frame needs
    // 12 values plus the header. The cast makes the multiplication run in size_t instead of int. A
    // rejected buffer leaves the current frame and its size untouched, and the index calculations
    // elsewhere rely on this check.
    if (!QALInfraredTemperatureFile::validFrameSize(width, height)
        || buffer.size()
               != static_cast<std::size_t>(width) * height + QALInfraredTemperatureFile::headerValues)
        return false;
    m_buffer = std::move(buffer);
    m_width = width;
    m_height = height;
    endEstimate();
    return true;
}

void QALDataInfraredImageV1::unloadTemperatureFrame()
{
    m_buffer.reset();
    m_width = 0;
    m_height = 0;
    endEstimate();
}

void QALDataInfraredImageV1::endEstimate()
{
    // Raising the serial makes a running estimate stale: one started under serial 5 finds 6 when
    // it returns and is dropped. It has to happen whenever the frame is replaced or unloaded, or
    // old temperatures could land in a new frame.
    ++m_frameSerial;
    estimating.set(false);
}

// ---- lists and files ------------------------------------------------------------------------

void QALDataInfraredImageV1::clearMemory()
{
    // Emptying the lists triggers the watchers, and the guard keeps that from marking the record
    // as modified.
    const QALDerivedWrites derived(m_derivedWrites);
    // A view may still hold a dropped row: it must not reach the record.
    for (const auto& item : itemList())
        if (item)
            item->setOwner(nullptr, {});
    // The table ends up with no rows at all, unlike the blank ones of a new object; loadData can
    // append rows to it again. globalArea and showGlobalMaxMin keep their values.
    itemList.set({});
    spList.set({});
    areaList.set({});
    unloadTemperatureFrame();
}

QALJson QALDataInfraredImageV1::toJson() const
{
    QALJson spots = QALJson::array();
    for (const auto& sp : spList())
        spots.push_back(sp->toJson());
    QALJson areas = QALJson::array();
    for (const auto& area : areaList())
        areas.push_back(area->toJson());
    QALJson items = QALJson::array();
    for (const auto& item : itemList())
        items.push_back(item->toJson());
    // The frame and the global extremes are not part of the JSON; loadData recomputes the extremes
    // from the frame in memory.
    QALJson j = QALJson::object();
    j["SpList"] = std::move(spots);
    j["AreaList"] = std::move(areas);
    j["ItemList"] = std::move(items);
    j["showGlobalMaxMin"] = showGlobalMaxMin();
    return j;
}

bool QALDataInfraredImageV1::saveData(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        QALLoggerManager::error(QStringLiteral("Failed to save infrared data to %1: %2").arg(path, why));
        if (error)
            *error = why;
        return false;
    };
    // The values are checked before anything is written, so a number that cannot be stored leaves
    // the file on disk as it was. Each failure is logged and, if the caller passed a pointer, also
    // reported through error.
    const QALJson json = toJson();
    if (!infraredJsonAllFinite(json))
        return fail(QStringLiteral("a temperature or position is not a finite number"));
    const std::string text = json.dump();
    QString why;
    if (!QALSafeFile::save(path, QByteArray::fromStdString(text), &why))
        return fail(why);
    return true;
}

bool QALDataInfraredImageV1::loadData(const QString& path)
{
    // A missing file is logged as information, not as an error, and leaves lists and table
    // unchanged.
    if (!QFileInfo::exists(path)) {
        QALLoggerManager::info(QStringLiteral("Infrared data file not found: ") + path);
        return false;
    }
    const QALDerivedWrites derived(m_derivedWrites);
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        const QALJson json = QALJson::parse(bytes.constData(), bytes.constData() + bytes.size());
        qal_infrared_json::requireObject(json, "the file");

        // A missing key gives null and the caller keeps its present list, while a key of the wrong
        // kind throws and ends the load with false.
        auto arrayAt = [&](const char* key) -> const QALJson* {
            const auto it = json.find(key);
            if (it == json.end())
                return nullptr;
            if (!it->is_array())
                throw std::runtime_error(std::string("\"") + key + "\" is " + it->type_name() + ", expected a list");
            return &*it;
        };
        if (const QALJson* spots = arrayAt("SpList")) {
            // The entries are gathered in a local list first, so one bad entry leaves the present
            // spots in place. Lists set before a later failure stay set.
            std::vector<SpPtr> list;
            for (const auto& e : *spots)
                list.push_back(QALDataInfraredSp::fromJson(e));
            spList.set(list);
        }
        if (const QALJson* areas = arrayAt("AreaList")) {
            std::vector<AreaPtr> list;
            for (const auto& e : *areas)
                list.push_back(QALDataInfraredArea::fromJson(e));
            areaList.set(list);
        }
        if (const QALJson* items = arrayAt("ItemList")) {
            std::size_t row = 0;
            for (const auto& e : *items) {
                // Rows are replaced by position as they are read. A file with two rows changes the
                // first two and leaves the others alone; one with more than tableRows throws when
                // the first surplus row is reached.
                if (row >= static_cast<std::size_t>(tableRows))
                    throw std::runtime_error("\"ItemList\" holds more than 4 rows");
                auto item = QALDataInfraredItem::fromJson(e);
                adoptItem(item);
                itemList.update([&](std::vector<ItemPtr>& rows) {
                    if (row < rows.size()) {
                        // A view may still hold the replaced row, so it is detached and its later
                        // edits no longer reach the record.
                        if (rows[row])
                            rows[row]->setOwner(nullptr, {});
                        rows[row] = item;
                    }
                    else
                        rows.push_back(item);
                });
                ++row;
            }
        }
        if (const auto it = json.find("showGlobalMaxMin"); it != json.end()) {
            if (!it->is_boolean())
                throw std::runtime_error(std::string("\"showGlobalMaxMin\" is ") + it->type_name()
                                         + ", expected a bool");
            showGlobalMaxMin.set(it->get<bool>());
        }
        for (const auto& item : itemList())
            adoptItem(item);
        // Reads the header of the frame in memory, so the frame has to be loaded before this call
        // for the global extremes to belong to it.
        calculateMaxMinArea();
        return true;
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("Failed to load infrared data from %1: %2")
                                    .arg(path, QString::fromUtf8(e.what())));
    }
    return false;
}

// ---- temperatures ---------------------------------------------------------------------------

void QALDataInfraredImageV1::calculateMaxMinArea()
{
    // The rectangle runs over the height in x and over the width in y, the same swapped axes that
    // findTemperature uses. Without a frame the points keep their defaults.
    auto area = std::make_shared<QALDataInfraredArea>(
        QALInfraredRect{0.0, 0.0, static_cast<double>(m_height), static_cast<double>(m_width)});
    area->name.set(QStringLiteral("G"));
    if (m_buffer) {
        const auto& b = *m_buffer;
        // Converting a float outside the range of int is undefined in C++, so the value is clamped
        // to plus or minus 1e9 first, and NaN or infinity becomes 0.
        auto whole = [](float v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e9f, 1e9f)) : 0; };
        // The header stores the two coordinates in the opposite order to the point: with b[1] =
        // 40, b[2] = 12 and b[3] = 36.5 the hottest point is {12, 40, 36.5}.
        area->maxPoint = {whole(b[2]), whole(b[1]), b[3]};
        area->minPoint = {whole(b[5]), whole(b[4]), b[6]};
    }
    globalArea = std::move(area);
}

double QALDataInfraredImageV1::findTemperature(int x, int y) const
{
    // x is tested against the height and y against the width, because x selects a row and y a
    // column.
    if (!m_buffer || x < 0 || y < 0 || x >= m_height || y >= m_width)
        return noTemperature;
    // Rows count backwards from the last one. In a frame 4 wide and 3 high, x = 0 and y = 1 mean
    // row 2, column 1, so index 2 * 4 + 1 = 9 after the header values; x = 2 means row 0.
    const std::size_t k = static_cast<std::size_t>(m_height - x - 1) * m_width + y + QALInfraredTemperatureFile::headerValues;
    return (*m_buffer)[k];
}

RectTemperature QALDataInfraredImageV1::findRectTemperature(int left, int top, int right, int bottom) const
{
    RectTemperature result;
    if (!m_buffer)
        return result;
    // View x runs over rows from the last one backwards, as in findTemperature.
    const qint64 rowFirst = std::max<qint64>(0, static_cast<qint64>(m_height) - 1 - right);
    // Both ends belong to the range and are clipped to the frame. With a height of 3, left 0 and
    // right 1 give rows 1 to 2. The 64-bit arithmetic keeps extreme int arguments from
    // overflowing. A rectangle wholly outside gives an empty range, the loops do not run and found
    // stays false.
    const qint64 rowLast = std::min<qint64>(m_height - 1, static_cast<qint64>(m_height) - 1 - left);
    const qint64 colFirst = std::max<qint64>(0, top);
    const qint64 colLast = std::min<qint64>(m_width - 1, bottom);
    const auto& b = *m_buffer;
    for (qint64 r = rowFirst; r <= rowLast; ++r) {
        for (qint64 c = colFirst; c <= colLast; ++c) {
            const double t = b[static_cast<std::size_t>(r * m_width + c) + QALInfraredTemperatureFile::headerValues];
            // The point records the row and column of the buffer, not the view position.
            const TemperaturePoint p{static_cast<int>(r), static_cast<int>(c), t};
            // The first pixel sets both extremes. On equal temperatures the pixel scanned last
            // wins, since both comparisons accept equality.
            if (!result.found || t >= result.maxPoint.temperature)
                result.maxPoint = p;
            if (!result.found || t <= result.minPoint.temperature)
                result.minPoint = p;
            result.found = true;
        }
    }
    return result;
}

QALDataInfraredImageV1::SourceMap QALDataInfraredImageV1::sourceMap() const
{
    SourceMap map;
    // These names are what a table row may refer to: riseText looks them up and
    // clearTableReferences compares against the same spelling, so the three have to change
    // together.
    if (showGlobalMaxMin()) {
        map.append({QStringLiteral("MAX"), globalArea->maxPoint.temperature});
        map.append({QStringLiteral("MIN"), globalArea->minPoint.temperature});
    }
    for (const auto& sp : spList()) {
        // A spot stores its temperature as text. One that does not read as a number is left out,
        // so a row naming it has no source to find.
        const auto t = qalParseStrictDouble(sp->temperature());
        if (!t) {
            QALLoggerManager::warning(QStringLiteral("Spot %1 has no numeric temperature: %2")
                                          .arg(sp->name(), sp->temperature()));
            continue;
        }
        map.append({sp->name(), *t});
    }
    for (const auto& area : areaList()) {
        map.append({area->name() + QStringLiteral(" MAX"), area->maxPoint.temperature});
        map.append({area->name() + QStringLiteral(" MIN"), area->minPoint.temperature});
    }
    return map;
}

QString QALDataInfraredImageV1::riseText(const SourceMap& sources, const QString& target, const QString& temperature,
                                         QALScenarioIRTempUnitType unit)
{
    if (target.isEmpty() || temperature.isEmpty())
        return {};
    // A name of the map means its temperature, even when that is unknown;
    // any other text must read as a number.
    auto value = [&](const QString& text) -> std::optional<double> {
        std::optional<double> v;
        const auto source = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.first == text; });
        if (source != sources.end())
            v = source->second;
        else
            v = qalParseStrictDouble(text);
        // A name whose temperature is not finite counts as unknown, so the rise becomes an empty
        // text instead of "inf".
        return (v && std::isfinite(*v)) ? v : std::nullopt;
    };
    const auto a = value(target), b = value(temperature);
    if (!a || !b)
        return {};
    // Each temperature is converted before subtracting, because a unit with an offset would
    // otherwise add that offset to the difference. From Celsius to Fahrenheit, 30 and 20 become 86
    // and 68 and the rise is 18.0, whereas converting the difference of 10 would give 50.
    const double rise = QALScenarioTypeConvert::tempTran(unit, *a) - QALScenarioTypeConvert::tempTran(unit, *b);
    QString text = QString::number(rise, 'f', 1);
    // Equal temperatures may differ by a rounding error below zero.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0)
        text.remove(0, 1);
    return text + qalTempUnitSymbol(unit);
}

// ---- selection and editing ------------------------------------------------------------------

bool QALDataInfraredImageV1::checkSelected(double x, double y)
{
    const QPointF p(x, y);
    // Spots are tried before areas, otherwise a spot lying inside an area could not be picked.
    // Among overlapping marks of one kind the first in the list wins. A miss returns false and
    // leaves the selection as it was.
    for (const auto& sp : spList()) {
        if (sp->contains(p)) {
            selectPoint(sp);
            return true;
        }
    }
    for (const auto& area : areaList()) {
        if (area->rect.contains(p)) {
            selectArea(area);
            return true;
        }
    }
    return false;
}

void QALDataInfraredImageV1::selectArea(const AreaPtr& area)
{
    // The match is by object, not by name, so passing null clears the selection. Clearing the
    // spots too keeps at most one mark selected over both lists, which deleteSelected depends on.
    for (const auto& a : areaList())
        a->isSelected.set(a == area);
    for (const auto& sp : spList())
        sp->isSelected.set(false);
}

void QALDataInfraredImageV1::selectPoint(const SpPtr& spot)
{
    for (const auto& sp : spList())
        sp->isSelected.set(sp == spot);
    for (const auto& a : areaList())
        a->isSelected.set(false);
}

void QALDataInfraredImageV1::addNewPoint(double x, double y, double temperature, double emissivity)
{
    // At the limit nothing is added and the current selection stays. The toast function may be
    // empty, hence the test before the call.
    if (spList().size() >= static_cast<std::size_t>(maxMarks)) {
        if (toast)
            toast(QStringLiteral("测温点数量已达上限"));
        return;
    }
    auto sp = std::make_shared<QALDataInfraredSp>(x, y);
    sp->name.set(firstFreeName(QStringLiteral("Sp"), spList()));
    // The text is rounded, and later calculations read it back: 36.47 is kept as "36.5", and
    // sourceMap then supplies 36.5 for the rise.
    sp->temperature.set(QString::number(temperature, 'f', 1));
    sp->emissivity.set(QString::number(emissivity, 'f', 2));
    spList.update([&](std::vector<SpPtr>& list) { list.push_back(sp); });
    // Selecting walks through spList, so the spot has to be in the list already.
    selectPoint(sp);
}

void QALDataInfraredImageV1::addNewArea(const QALInfraredRect& rect, const RectTemperature& temperatures)
{
    if (areaList().size() >= static_cast<std::size_t>(maxMarks)) {
        if (toast)
            toast(QStringLiteral("测温区域数量已达上限"));
        return;
    }
    auto area = std::make_shared<QALDataInfraredArea>(rect);
    // Areas are numbered separately from spots, so Sp1 and Ar1 can exist side by side. The area is
    // filled in completely before it enters the list, so watchers of areaList never meet it
    // without its name.
    area->name.set(firstFreeName(QStringLiteral("Ar"), areaList()));
    area->minPoint = temperatures.minPoint;
    area->maxPoint = temperatures.maxPoint;
    areaList.update([&](std::vector<AreaPtr>& list) { list.push_back(area); });
    selectArea(area);
}

void QALDataInfraredImageV1::clearTableReferences(const QString& name)
{
    // Only references to this very mark: deleting Sp1 keeps Sp10.
    const QString max = name + QStringLiteral(" MAX"), min = name + QStringLiteral(" MIN");
    // An area appears in the table as its name plus " MAX" or " MIN", a spot under its bare name,
    // so one test serves both kinds of mark.
    auto refersTo = [&](const QString& text) { return text == name || text == max || text == min; };
    for (const auto& item : itemList()) {
        if (refersTo(item->targetTemperature()))
            item->targetTemperature.set(QString());
        if (refersTo(item->temperature()))
            item->temperature.set(QString());
    }
    // The rows were changed in place, without a set or update on the list itself, so the list is
    // refreshed explicitly.
    itemList.refresh();
}

bool QALDataInfraredImageV1::deleteSelected()
{
    const auto& spots = spList();
    if (const auto it = std::find_if(spots.begin(), spots.end(), [](const SpPtr& s) { return s->isSelected(); });
        it != spots.end()) {
        // The copy keeps the spot alive and its name readable after the erase, which removes the
        // list's own pointer and invalidates the iterator.
        const SpPtr spot = *it;
        spList.update([&](std::vector<SpPtr>& list) { std::erase(list, spot); });
        clearTableReferences(spot->name());
        return true;
    }
    // Reached when no spot is selected, so one call removes a single mark.
    const auto& areas = areaList();
    if (const auto it = std::find_if(areas.begin(), areas.end(), [](const AreaPtr& a) { return a->isSelected(); });
        it != areas.end()) {
        const AreaPtr area = *it;
        areaList.update([&](std::vector<AreaPtr>& list) { std::erase(list, area); });
        clearTableReferences(area->name());
        return true;
    }
    return false;
}

void QALDataInfraredImageV1::deleteMaxMinTableItems()
{
    // Whole texts are compared, so "Ar1 MAX" stays in the table while the global "MAX" is cleared.
    // A row left with the global name would find no source once sourceMap omits that pair, and its
    // rise would be empty.
    auto isMaxMin = [](const QString& t) { return t == QLatin1String("MAX") || t == QLatin1String("MIN"); };
    for (const auto& item : itemList()) {
        if (isMaxMin(item->targetTemperature()))
            item->targetTemperature.set(QString());
        if (isMaxMin(item->temperature()))
            item->temperature.set(QString());
    }
    itemList.refresh();
}

// ---- loading frames -------------------------------------------------------------------------

bool QALDataInfraredImageV1::commitFrame(std::optional<std::vector<float>> buffer, int width, int height,
                                         const QString& path, const QString& error)
{
    // The buffer is opened only if the read delivered one. On failure the previous frame is
    // dropped as well, since its temperatures would otherwise pass for those of the file just
    // requested.
    if (!buffer || !setTemperatureFrame(std::move(*buffer), width, height)) {
        QALLoggerManager::error(QStringLiteral("Failed to load infrared temperatures from %1: %2").arg(path, error));
        unloadTemperatureFrame();
        return false;
    }
    return true;
}

bool QALDataInfraredImageV1::loadUvcCameraData8004(const QString& dataPath, int width, int height, int pos)
{
    // A missing file returns before commitFrame, so the frame already loaded stays; a file that
    // exists but cannot be read removes it.
    if (!QFileInfo::exists(dataPath)) {
        QALLoggerManager::warning(QStringLiteral(" ========== 红外数据文件不存在"));
        return false;
    }
    QString error;
    auto buffer = QALInfraredTemperatureFile::readFullFrame(dataPath, width, height, pos, &error);
    return commitFrame(std::move(buffer), width, height, dataPath, error);
}

bool QALDataInfraredImageV1::loadUvcCameraData8005(const QString& dataPath, int width, int height, int pos)
{
    if (!QFileInfo::exists(dataPath)) {
        QALLoggerManager::warning(QStringLiteral(" ========== 红外数据文件不存在"));
        return false;
    }
    QString error;
    // The result passes through the same size check as a full frame, so it must have room for each
    // pixel even though algImageTemp supplies the temperatures afterwards.
    auto buffer = QALInfraredTemperatureFile::readHeaderFrame(dataPath, width, height, pos, &error);
    return commitFrame(std::move(buffer), width, height, dataPath, error);
}

bool QALDataInfraredImageV1::algImageTemp(const QString& imagePath, Estimate estimate)
{
    if (!m_buffer) {
        QALLoggerManager::warning(QStringLiteral("No infrared frame to estimate from %1").arg(imagePath));
        return false;
    }
    // With Estimate::later, true means no more than that the work was queued. A failure shows up
    // afterwards, when the frame is unloaded and estimating becomes false.
    if (estimate == Estimate::later) {
        estimateLater(imagePath);
        return true;
    }
    QString error;
    // The estimate works directly on the current buffer, which is why a failed one discards the
    // frame instead of keeping contents that may be partly written.
    if (!QALInfraredPictureEstimate::estimateFromFile(imagePath, *m_buffer, m_width, m_height, &error)) {
        QALLoggerManager::error(QStringLiteral("Failed to estimate infrared temperatures from %1: %2")
                                    .arg(imagePath, error));
        unloadTemperatureFrame();
        return false;
    }
    return true;
}

void QALDataInfraredImageV1::estimateLater(const QString& imagePath)
{
    struct Result {
        std::vector<float> buffer;
        QString error;
    };
    // The worker estimates into a copy of the frame; the copy comes back in a
    // state both sides hold, and only to the frame it was made for.
    auto result = std::make_shared<Result>();
    result->buffer = *m_buffer;
    // Taking a new serial also makes any earlier estimate stale, so of two requests made in a row
    // only the second can deliver.
    const int serial = ++m_frameSerial;
    const int width = m_width, height = m_height;
    estimating.set(true);
    // An estimate still queued when the part goes is not started.
    qalRunInPool(
        QALPictureReader::pool(),
        [result, imagePath, width, height] {
            // The worker touches nothing but the shared result and its captured values, so the
            // object can go on using its own frame meanwhile.
            return QALInfraredPictureEstimate::estimateFromFile(imagePath, result->buffer, width, height,
                                                                &result->error);
        },
        m_estimates.get(),
        [this, result, serial, imagePath](bool ok) {
            // The serial is compared before the outcome is looked at; otherwise the failure of an
            // outdated estimate would unload a frame it has nothing to do with.
            if (serial != m_frameSerial)
                return;
            if (!ok) {
                QALLoggerManager::error(QStringLiteral("Failed to estimate infrared temperatures from %1: %2")
                                            .arg(imagePath, result->error));
                unloadTemperatureFrame();
                return;
            }
            // Derived from the record's files, not an edit.
            const QALDerivedWrites derived(m_derivedWrites);
            // A matching serial also proves that m_width and m_height still fit this buffer,
            // because changing them raises the serial. The buffer goes in before estimating turns
            // false, so whoever waits for that change finds the new temperatures.
            m_buffer = std::move(result->buffer);
            endEstimate();
        },
        QALIfContextGoes::skipWork);
}

double QALDataInfraredImageV1::color2y(QRgb pixel) { return QALInfraredPictureEstimate::color2y(pixel); }

std::optional<QByteArray> QALDataInfraredImageV1::readBytes(const QString& path, qint64 offset, qint64 count)
{
    return QALInfraredTemperatureFile::readBytes(path, offset, count);
}

bool QALDataInfraredImageV1::loadUvcCameraImageData(const QString& dataPath, const QString& imagePath, int width,
                                                    int height, Estimate estimate)
{
    if (!QFileInfo::exists(dataPath))
        return false;
    // is8004 must already match the file, as loadRecordData arranges. Such a file is read without
    // the picture, so imagePath need not exist in that case.
    if (is8004)
        return loadUvcCameraData8004(dataPath, width, height, 0);
    if (!QFileInfo::exists(imagePath))
        return false;
    // The frame has to be read first, since algImageTemp refuses to run without a buffer; if the
    // reading fails, no estimate is started.
    return loadUvcCameraData8005(dataPath, width, height, 0) && algImageTemp(imagePath, estimate);
}

bool QALDataInfraredImageV1::loadUvcCameraVideoData(const QString& dataPath, int width, int height, int pos,
                                                    Estimate estimate)
{
    if (!QFileInfo::exists(dataPath))
        return false;
    if (is8004)
        return loadUvcCameraData8004(dataPath, width, height, pos);
    // The capture sits beside the data file, whatever the folders are called.
    const QString capture = QDir(QFileInfo(dataPath).path()).filePath(captureFileName);
    // The picture is looked up by its fixed name, so for rec1/ir_temperature_data it is
    // rec1/ir_cut.jpg. It is the same picture whatever pos is, while pos does select what is read
    // from the data file.
    return loadUvcCameraData8005(dataPath, width, height, pos) && algImageTemp(capture, estimate);
}

void QALDataInfraredImageV1::loadRecordData(const QString& dataDir, const QString& photoPath,
                                            const QString& videoPath, int width, int height)
{
    try {
        const QString dataPath = QDir(dataDir).filePath(temperatureFileName);
        if (QFileInfo::exists(dataPath)) {
            // The kind of file has to be settled before either loader runs, because both branch on
            // is8004. An existing video takes precedence over a photo, and if neither exists no
            // frame is loaded.
            is8004 = QALInfraredTemperatureFile::isFullFrameFile(dataPath, width, height);
            // The pictures are the record's, from outside: off the window's thread.
            if (!videoPath.isEmpty() && QFileInfo::exists(videoPath))
                loadUvcCameraVideoData(dataPath, width, height, 0, Estimate::later);
            else if (!photoPath.isEmpty() && QFileInfo::exists(photoPath))
                loadUvcCameraImageData(dataPath, photoPath, width, height, Estimate::later);
        }
        // Runs after the frame because the global extremes come from its header, and runs even
        // when no frame could be loaded, so the saved marks and table still appear.
        loadData(QDir(dataDir).filePath(listFileName));
    } catch (const std::exception& e) {
        // An exception may leave the frame in an unknown state, so it is dropped; the error is
        // logged and does not reach the caller.
        unloadTemperatureFrame();
        QALLoggerManager::error(QStringLiteral("Failed to load the infrared part of %1: %2")
                                    .arg(dataDir, QString::fromUtf8(e.what())));
    }
}
