/*
 * Turns the raw bytes and text of a device's export into typed values. Bytes pass through a strict
 * decoder, the text is cut into lines, and lines become INI maps, header values or point rows. The
 * methods are static and share no state, so none has to be called before another. Bad input comes
 * back as an empty optional, a row status, empty sections or an entry in a failure list, and the
 * caller decides what to do with it.
 */
#include "devices/imager/data/v0/qal_device_files_v0.h"

#include "utils/qal_json.h"
#include "utils/qal_logger.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>

namespace {

// Floor division, so that negative carries borrow from the previous unit.
qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division truncates toward zero, so -1 / 86400000 is 0; the step below lowers it to -1,
    // which leaves headerDateTime a remainder of 86399999 instead of a negative one.
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

std::optional<QString> QALDeviceFilesV0::decodeUtf8Strict(const QByteArray& bytes)
{
    QTextCodec* codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // An incomplete sequence at the end counts in remainingChars rather than invalidChars, so both
    // must be zero.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return text;
}

std::optional<QString> QALDeviceFilesV0::decodeGbkStrict(const QByteArray& bytes)
{
    QTextCodec* codec = QTextCodec::codecForName("GBK");
    // UTF-8 is built into Qt, but GBK depends on the codecs available at run time, hence the null
    // test here only.
    if (!codec)
        return std::nullopt;
    QTextCodec::ConverterState state;
    QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0 || text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    // The ICU-backed codec drops a cut-off trailing byte without counting it:
    // only a text that encodes back to the same bytes was decoded whole.
    if (codec->fromUnicode(text) != bytes)
        return std::nullopt;
    return text;
}

QStringList QALDeviceFilesV0::splitLines(const QString& text)
{
    QStringList lines;
    int start = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        // Empty lines in the middle are kept, so line positions stay true: "a\r\n\r\nb" gives "a",
        // "" and "b".
        lines << text.mid(start, i - start);
        // Steps over the line feed of a "\r\n" pair, which would otherwise end a second, empty
        // line.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QALIniSections QALDeviceFilesV0::parseIni(const QStringList& lines, const QStringList& collect)
{
    QALIniSections out;
    // Inserting every wanted name first guarantees its presence in the result and makes `out`
    // itself the filter for the pairs below.
    for (const QString& name : collect)
        out.insert(name, {});
    QString section;
    bool inSection = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Tested before the "=" count, so "[a=b]" opens a section instead of being read as a pair.
        // A section that is not collected also changes `section`, which keeps its pairs out of the
        // previous one.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            inSection = true;
            continue;
        }
        // A value that itself contains "=" drops the whole line: "a=b=c" is skipped, not split at
        // the first sign.
        if (line.count(QLatin1Char('=')) != 1)
            continue;
        // inSection tells pairs ahead of the first header apart from those under an empty "[]"
        // name.
        if (!inSection || !out.contains(section))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        out[section].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return out;
}

QStringList QALDeviceFilesV0::itemInfoSections()
{
    return {QStringLiteral("Electric"), QStringLiteral("GasLeak"), QStringLiteral("itemInfo")};
}

QALIniSections QALDeviceFilesV0::readItemInfoIni(const QString& path)
{
    // Parsing no lines yields each section with an empty map, so a failure returns the same shape
    // as a success.
    const QALIniSections empty = parseIni({}, itemInfoSections());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QALLoggerManager::error(QStringLiteral("读取INI文件失败: ") + file.errorString() + QStringLiteral(" ") + path);
        return empty;
    }
    const QByteArray bytes = file.readAll();
    const std::optional<QString> text = decodeGbkStrict(bytes);
    if (!text) {
        QALLoggerManager::error(QStringLiteral("读取INI文件失败: GBK解码失败 ") + path);
        return empty;
    }
    QALLoggerManager::debug(QStringLiteral("使用GBK编码读取文件: ") + path);
    // Splitting at line feeds leaves a "\r" on lines from "\r\n" files; parseIni trims it away.
    return parseIni(text->split(QLatin1Char('\n')), itemInfoSections());
}

QString QALDeviceFilesV0::currencyLabel(long long lossUnit)
{
    static const char* const labels[] = {"CNY ¥", "USD $", "EUR €", "GBP ￡", "JPY ¥", "INR ₹", "THB ฿", "SEK Kr",
                                         "CHF Fr", "TRY ₺", "PLN Zł", "CAD $", "ZAR R", "AUD $", "IDR Rp"};
    // The value is an index into the table, so the order of the labels is part of the file format;
    // the range test runs on the full 64-bit value before indexing.
    if (lossUnit < 0 || lossUnit >= static_cast<long long>(std::size(labels)))
        return QString::fromUtf8(labels[0]);
    return QString::fromUtf8(labels[lossUnit]);
}

std::optional<QString> QALDeviceFilesV0::headerDateTime(const QString& field0, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Seventeen digits plus the unread character at index 14 make 18; longer text is accepted and
    // its tail ignored.
    if (field0.size() < 18)
        return fail(QStringLiteral("时间戳长度不足 (%1)").arg(field0.size()));
    long long parts[7];
    // "20240131093015.250" splits into 2024, 1, 31, 9, 30, 15 and 250; the jump from 12 to 15
    // passes the separator.
    const int starts[7] = {0, 4, 6, 8, 10, 12, 15};
    const int lengths[7] = {4, 2, 2, 2, 2, 2, 3};
    for (int i = 0; i < 7; ++i) {
        const QString piece = field0.mid(starts[i], lengths[i]);
        const auto v = qalParseStrictInt(piece);
        if (!v)
            return fail(QStringLiteral("无效的数字: ") + piece);
        parts[i] = *v;
    }
    // Starting from 1 January and adding months before days keeps addMonths from clamping the day:
    // month 2, day 30 of 2024 becomes 1 March.
    const QDate yearStart(static_cast<int>(parts[0]), 1, 1);
    if (!yearStart.isValid())
        return fail(QStringLiteral("无效的年份: %1").arg(parts[0]));
    // Plain calendar arithmetic on a date and a count of milliseconds: a local
    // date-time would shift by an hour inside a daylight-saving gap.
    QDate date = yearStart.addMonths(static_cast<int>(parts[1] - 1)).addDays(parts[2] - 1);
    const qint64 dayMs = 24LL * 3600 * 1000;
    const qint64 ms = ((parts[3] * 60 + parts[4]) * 60 + parts[5]) * 1000 + parts[6];
    // Hour 25 gives 90000000 ms, so one day is carried and 3600000 ms remain, which prints as
    // 01:00 on the next day.
    const qint64 carry = floorDiv(ms, dayMs);
    const qint64 rest = ms - carry * dayMs;
    date = date.addDays(carry);
    if (!date.isValid())
        return fail(QStringLiteral("无效的日期"));
    // `rest` lies between 0 and one day less a millisecond, so hours, minutes and seconds fit
    // their two digits.
    const qint64 secs = rest / 1000;
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(), date.month(), date.day(),
                             static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                             static_cast<int>(secs % 60), static_cast<int>(rest % 1000));
}

std::optional<long long> QALDeviceFilesV0::headerLineCount(const QStringList& headerFields)
{
    // The size test comes first because at(1) needs a second field.
    if (headerFields.size() < 2 || headerFields.at(1).size() < 9)
        return std::nullopt;
    return parseInt(headerFields.at(1).mid(9));
}

std::optional<double> QALDeviceFilesV0::parseDouble(const QString& text)
{
    return qalParseStrictDouble(text.trimmed());
}

std::optional<long long> QALDeviceFilesV0::parseInt(const QString& text)
{
    return qalParseStrictInt(text.trimmed());
}

QALDeviceFilesV0::RowResult QALDeviceFilesV0::parsePointRow(const QString& line, bool gasScene)
{
    RowResult r;
    const QStringList v = line.split(QLatin1Char('\t'));
    // These two checks protect the fixed column indexes below, up to 6 for all rows and up to 10
    // for gas rows. A gas row with 5 values reports tooFewColumns, one with 8 reports
    // gasColumnCount.
    if (v.size() < 7) {
        r.status = RowStatus::tooFewColumns;
        return r;
    }
    if (gasScene && v.size() != 11) {
        r.status = RowStatus::gasColumnCount;
        return r;
    }
    bool ok = true;
    // Both converters share `ok`: the first failure sets the error text, later ones return zero
    // without replacing it. Columns are counted from 0 in the message.
    auto toInt = [&](int column) {
        const auto x = parseInt(v.at(column));
        // parseInt yields 64 bits; without the range test 3000000000 would be cut down to a wrong
        // int by the cast.
        if (!x || *x < std::numeric_limits<int>::min() || *x > std::numeric_limits<int>::max()) {
            if (ok)
                r.error = QStringLiteral("第%1列不是整数: %2").arg(column).arg(v.at(column));
            ok = false;
            return 0;
        }
        return static_cast<int>(*x);
    };
    auto toDouble = [&](int column) {
        const auto x = parseDouble(v.at(column));
        if (!x) {
            if (ok)
                r.error = QStringLiteral("第%1列不是数字: %2").arg(column).arg(v.at(column));
            ok = false;
            return 0.0;
        }
        return *x;
    };
    QALImagePointV0& p = r.point;
    p.seqNumber = toInt(0);
    p.freqBandLow = toDouble(1);
    p.freqBandHigh = toDouble(2);
    p.dynamicRange = toDouble(3);
    p.maxdBSpl = toDouble(4);
    p.positionX = toInt(5);
    p.positionY = toInt(6);
    if (gasScene) {
        p.leakDistance = toDouble(7);
        p.leakLQR = toDouble(8);
        p.leakdBSpl = toDouble(9);
        p.leakValue = toDouble(10);
    }
    if (!ok) {
        // Clears the columns that did convert, so a rejected row never carries a half-filled
        // point.
        r.status = RowStatus::badValue;
        r.point = {};
    }
    return r;
}

QALDeviceFilesV0::TagNotes QALDeviceFilesV0::readTagNotes(const QString& tagDir)
{
    TagNotes notes;
    QDir dir(tagDir);
    if (!dir.exists() || !dir.isReadable()) {
        notes.listError = QStringLiteral("无法列出目录 ") + tagDir;
        return notes;
    }
    notes.listed = true;
    // Hidden files count too: the device decides the names, not the desktop.
    QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QFileInfo& fi) {
                                     return !fi.filePath().toLower().endsWith(QLatin1String(".txt"));
                                 }),
                  entries.end());
    // Compares names by character code, independent of the locale and case-sensitive: "B.txt"
    // comes before "a.txt".
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    // Taken after the filter and before reading, so it can exceed the notes and failures together.
    notes.txtFileCount = entries.size();
    for (const QFileInfo& fi : entries) {
        QFile file(fi.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            // One unreadable note is recorded and the loop goes on, so the others still arrive.
            notes.failed << fi.filePath() + QStringLiteral(", 错误: ") + file.errorString();
            continue;
        }
        const std::optional<QString> text = decodeUtf8Strict(file.readAll());
        if (!text) {
            notes.failed << fi.filePath() + QStringLiteral(", 错误: 不是有效的UTF-8文本");
            continue;
        }
        const QString trimmed = text->trimmed();
        // A blank note enters neither `texts` nor `failed`; only the file count shows it.
        if (!trimmed.isEmpty())
            notes.texts << trimmed;
    }
    return notes;
}
