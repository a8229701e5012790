// Loading a first-generation record from the files the device exported.

#include "devices/imager/data/v0/qal_data_image_v0.h"

#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/v0/qal_device_files_v0.h"
#include "utils/qal_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

// Turns one exported measurement folder into field values in a single pass. The device identity
// comes from the parent folder, and scene details and notes are taken if present. Then info.dat is
// split by the line count in its header into key lines and point rows. The scene is decided
// between those two parts, because it needs the key lines and the row parser needs the scene. The
// helpers throw std::runtime_error, which the loader logs and passes on; fields set before a
// failure keep their new values.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// Decodes strictly: a file with bytes that are not UTF-8 throws just like one that cannot be
// opened, so usrInfo.ini and info.dat must both be valid UTF-8 for the load to succeed.
QString readUtf8File(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("无法读取文件 ") + path + QStringLiteral(": ") + file.errorString());
    const std::optional<QString> text = QALDeviceFilesV0::decodeUtf8Strict(file.readAll());
    if (!text)
        fail(QStringLiteral("文件不是有效的UTF-8文本: ") + path);
    return *text;
}

// prefixLength counts the key with its colon, so the call site's number must match its literal:
// "LeakPressure:2.5" with 13 leaves "2.5" to parse. Text that does not parse throws and ends the
// load; no default is put in its place.
double requireDouble(const QString& line, int prefixLength)
{
    const auto v = QALDeviceFilesV0::parseDouble(line.mid(prefixLength));
    if (!v)
        fail(QStringLiteral("无效的数字: ") + line);
    return *v;
}

// Same contract as requireDouble, but yields a 64-bit value; callers that store into an int field
// pass it through toInt.
long long requireInt(const QString& line, int prefixLength)
{
    const auto v = QALDeviceFilesV0::parseInt(line.mid(prefixLength));
    if (!v)
        fail(QStringLiteral("无效的整数: ") + line);
    return *v;
}

// Checks the range before narrowing, since a plain cast would turn a value such as 2147483648 into
// a wrong int without notice. The line is passed only for the message.
int toInt(long long v, const QString& line)
{
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        fail(QStringLiteral("整数超出范围: ") + line);
    return static_cast<int>(v);
}

} // namespace

void QALDataImageV0::_loadInfoV0File()
{
    try {
        // 1. The device's identity, beside the measurement folders.
        const QString usrInfo =
            joinPath(QFileInfo(QDir::cleanPath(dataDir)).absolutePath(), QStringLiteral("usrInfo.ini"));
        // cleanPath has dropped a trailing slash, with which absolutePath would name the
        // measurement folder itself: "/e/rec1/" and "/e/rec1" both lead to "/e/usrInfo.ini". A
        // missing file ends the load.
        if (!QFileInfo(usrInfo).isFile())
            fail(QStringLiteral("usrInfo.ini文件不存在: ") + usrInfo);
        const QALIniSections identity = QALDeviceFilesV0::parseIni(QALDeviceFilesV0::splitLines(readUtf8File(usrInfo)),
                                                                  {QStringLiteral("DeviceInfo")});
        const QMap<QString, QString>& device = identity[QStringLiteral("DeviceInfo")];
        // A key missing from the section gives an empty string here, not a failure.
        version.set(device.value(QStringLiteral("version")));
        deviceId.set(device.value(QStringLiteral("sn")));
        deviceName.set(device.value(QStringLiteral("model")));
        infoDeviceType.set(device.value(QStringLiteral("model")));

        // 2. Scene details.
        const QString itemInfo = joinPath(dataDir, QStringLiteral("itemInfo.ini"));
        // Optional: without itemInfo.ini the fields below keep the values they had.
        if (QFileInfo(itemInfo).isFile()) {
            QALIniSections item = QALDeviceFilesV0::readItemInfoIni(itemInfo);
            // A missing or unreadable type counts as 0 and so takes the gas branch. This type only
            // selects which section is read; the record's scene is decided in step 8.
            const long long type =
                QALDeviceFilesV0::parseInt(item[QStringLiteral("itemInfo")].value(QStringLiteral("type"))).value_or(0);
            if (type == 0) {
                const auto& gas = item[QStringLiteral("GasLeak")];
                gasType.set(gas.value(QStringLiteral("airType")));
                faultSite.set(gas.value(QStringLiteral("faultSite")));
            } else if (type == 1) {
                const auto& electric = item[QStringLiteral("Electric")];
                // Unlike the key lines of info.dat, a number that does not parse here becomes 0.0
                // and the load goes on.
                distance.set(QALDeviceFilesV0::parseDouble(electric.value(QStringLiteral("distance"))).value_or(0.0));
                voltage.set(QALDeviceFilesV0::parseDouble(electric.value(QStringLiteral("voltage"))).value_or(0.0));
                const QString unit = electric.value(QStringLiteral("elecUnit"));
                // Matched by exact label text; kV stays when no label equals the unit.
                QALVoltageUnitType chosen = QALVoltageUnitType::kV;
                for (QALVoltageUnitType u : qalEnumValues<QALVoltageUnitType>())
                    if (qalLabel(u) == unit) {
                        chosen = u;
                        break;
                    }
                voltageUnit.set(chosen);
                faultSite.set(electric.value(QStringLiteral("faultSite")));
            }
        }

        // 3. Notes.
        const QString tag = joinPath(dataDir, QStringLiteral("tag"));
        if (QFileInfo(tag).isDir()) {
            const QALDeviceFilesV0::TagNotes notes = QALDeviceFilesV0::readTagNotes(tag);
            // Trouble with the notes is never fatal: a folder that cannot be listed leaves the
            // description as it was, and each failed file costs one log entry.
            if (!notes.listed) {
                QALLoggerManager::error(QStringLiteral("读取tag文件夹失败: ") + notes.listError);
            } else {
                for (const QString& failed : notes.failed)
                    QALLoggerManager::error(QStringLiteral("读取txt文件失败: ") + failed);
                description.set(notes.texts.join(QLatin1Char('\n')));
                QALLoggerManager::info(QStringLiteral("成功读取tag文件夹下的txt文件内容: ")
                                       + QString::number(notes.txtFileCount) + QStringLiteral("个文件"));
            }
        }

        // 4. Partial-discharge marker.
        const bool pddFile = QFileInfo(joinPath(dataDir, QStringLiteral("pddtemp.txt"))).exists();

        // 5. The measurement itself.
        const QString datPath = joinPath(dataDir, QStringLiteral("info.dat"));
        if (!QFileInfo(datPath).isFile())
            fail(QStringLiteral("info.dat文件不存在: ") + datPath);
        const QStringList lines = QALDeviceFilesV0::splitLines(readUtf8File(datPath));
        if (lines.isEmpty())
            fail(QStringLiteral("info.dat文件为空: ") + datPath);

        // 6. Header.
        const QStringList header = lines.first().split(QLatin1Char('\t'));
        QString dateError;
        // split keeps empty parts, so header has at least one entry even when the line is empty. A
        // date that does not parse is logged and stored as empty text.
        if (const auto stamp = QALDeviceFilesV0::headerDateTime(header.first(), &dateError)) {
            dateTime.set(*stamp);
        } else {
            QALLoggerManager::error(QStringLiteral("解析日期时间失败: ") + header.first() + QStringLiteral(", 错误: ")
                                    + dateError);
            dateTime.set(QString());
        }
        const auto count = QALDeviceFilesV0::headerLineCount(header);
        if (!count)
            fail(QStringLiteral("info.dat文件头的行数无效: ") + lines.first());
        // A count equal to the number of lines passes this check but leaves no rows, so the load
        // then ends at step 10.
        if (*count < 0 || *count > lines.size())
            fail(QStringLiteral("info.dat行数超出文件范围: %1 > %2").arg(*count).arg(lines.size()));
        // The count includes the header line itself. With 12 lines and a count of 5, the key lines
        // are 1 to 4 and the point rows 5 to 11, counting from 0.
        const int n = static_cast<int>(*count);

        // 7. Key lines.
        bool pressureSeen = false;
        bool currencySeen = false;
        // Keys may come in any order; an unknown key is skipped and a repeated one overwrites the
        // earlier value.
        for (int i = 1; i < n; ++i) {
            const QString& line = lines.at(i);
            if (line.isEmpty())
                continue;
            auto has = [&line](const char* prefix) { return line.startsWith(QLatin1String(prefix)); };
            if (has("LeakPressure:")) {
                leakPressure.set(requireDouble(line, 13));
                // Records that the line was there, whatever its value: a pressure of 0 still
                // counts towards the gas scene. Both this flag and currencySeen are needed for it.
                pressureSeen = true;
            } else if (has("LossUnit:")) {
                currencyLabel.set(QALDeviceFilesV0::currencyLabel(requireInt(line, 9)));
                currencySeen = true;
            } else if (has("rx1:")) {
                rx1 = requireDouble(line, 4);
            } else if (has("rx2:")) {
                rx2 = requireDouble(line, 4);
            } else if (has("rx3:")) {
                rx3 = requireDouble(line, 4);
            } else if (has("ry1:")) {
                ry1 = requireDouble(line, 4);
            } else if (has("ry2:")) {
                ry2 = requireDouble(line, 4);
            } else if (has("ry3:")) {
                ry3 = requireDouble(line, 4);
            } else if (has("PDDLength:")) {
                // Only a length of exactly 200 selects f60; any other number selects f50. Without
                // this line the frequency is left as it was.
                pddLength = toInt(requireInt(line, 10), line);
                powerACFrequency.set(pddLength == 200 ? QALScenarioScenePowerFrequencyType::f60
                                                      : QALScenarioScenePowerFrequencyType::f50);
            } else if (has("GasValue:")) {
                gasValue.set(requireDouble(line, 9));
            } else if (has("EC:")) {
                ec.set(requireDouble(line, 3));
            } else if (has("SP:")) {
                sp.set(requireDouble(line, 3));
            } else if (has("AnnualWorkTime:")) {
                gasWorkingHours.set(requireDouble(line, 15));
            } else if (has("DJIType:")) {
                djiType.set(toInt(requireInt(line, 8), line));
            } else if (has("seqNumber")) {
                // The column titles end the key lines even when the header's count reaches
                // further; the rows below still start at that count.
                break;
            }
        }

        // 8. Scene.
        QALScenarioSceneModeType scene = QALScenarioSceneModeType::base;
        // The order of the tests is the priority: a drone outranks the marker file, and the marker
        // file outranks the gas keys. A camera folder with pddtemp.txt and both gas keys is
        // therefore a power record, and its rows are parsed without the gas layout.
        if (deviceType == QALDeviceType::drone) {
            scene = QALScenarioSceneModeType::power;
            QALLoggerManager::info(QStringLiteral("检测到无人机设备，强制设置为电力模式"));
        } else if (pddFile) {
            scene = QALScenarioSceneModeType::power;
            QALLoggerManager::info(QStringLiteral("检测到PDD文件，设置为电力模式"));
        } else if (pressureSeen && currencySeen) {
            scene = QALScenarioSceneModeType::gas;
            QALLoggerManager::info(QStringLiteral("检测到气体相关参数，设置为气体模式"));
        } else {
            QALLoggerManager::info(QStringLiteral("未检测到特殊参数，设置为基础模式"));
        }
        scenarioMode.set(scene);
        scenarioName.set(qalLabel(scene));

        // 9. Detection points.
        const bool gas = scene == QALScenarioSceneModeType::gas;
        // Emptied first so that loading the same record again does not append to the old points.
        detectionPoints.clear();
        for (int i = n; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            if (line.isEmpty() || line.startsWith(QLatin1String("seqNumber")))
                continue;
            const QALDeviceFilesV0::RowResult row = QALDeviceFilesV0::parsePointRow(line, gas);
            // A bad row costs only itself and a log entry. The load fails only when no row at all
            // was accepted.
            switch (row.status) {
            case QALDeviceFilesV0::RowStatus::tooFewColumns:
                QALLoggerManager::warning(QStringLiteral("数据点格式错误: ") + line);
                break;
            case QALDeviceFilesV0::RowStatus::gasColumnCount:
                QALLoggerManager::warning(QStringLiteral("气体模式数据点格式错误: ") + line);
                break;
            case QALDeviceFilesV0::RowStatus::badValue:
                QALLoggerManager::error(QStringLiteral("解析数据点失败: ") + row.error);
                break;
            case QALDeviceFilesV0::RowStatus::ok:
                detectionPoints.append(row.point);
                break;
            }
        }

        // 10. The first point sets the band (and the leak in the gas scene).
        if (detectionPoints.isEmpty())
            fail(QStringLiteral("info.dat中没有有效的数据点: ") + datPath);
        // This is the first accepted row, which need not be the first in the file if earlier ones
        // were rejected.
        applyPoint(detectionPoints.first());

        QALLoggerManager::info(QStringLiteral("V0数据加载成功: ") + fileName + QStringLiteral(", 场景模式: ")
                               + scenarioName.get());
    } catch (const std::exception& e) {
        // what() is decoded as UTF-8 because fail() encoded the message with toStdString; another
        // decoding would garble the Chinese text.
        QALLoggerManager::error(QStringLiteral("V0数据加载失败: ") + fileName + QStringLiteral(", 错误: ")
                                + QString::fromUtf8(e.what()));
        throw;
    }
}
