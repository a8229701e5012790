/*
 * Loads the fonts and logos that reports embed and picks the font family for the running language.
 * initConfig fills the font members and logo bytes from the constants below and the asset folder,
 * and the getters then hand out what it found. getReportFont and allFontList are static and need
 * no loading, so they name families whether or not a file was found for them.
 */
#include "data/qal_report_data.h"

#include "cfg/qal_config.h"
#include "utils/qal_constant.h"
#include "utils/qal_language_type.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <tuple>

namespace {

// Returns empty bytes after logging when the file cannot be opened, so a logo that fails to load
// simply stays empty.
QByteArray readAsset(const QString& relative)
{
    QFile f(QALReportData::assetsDir() + "/" + relative);
    if (!f.open(QIODevice::ReadOnly)) {
        QALLoggerManager::error(QStringLiteral("加载资源失败  ") + relative);
        return {};
    }
    return f.readAll();
}

// The report fonts are resolved through fontconfig so that they embed in PDF
// files; the installed Noto families stand in for every script. fontconfig
// always answers with some font, so the answer counts only when it is the
// family asked for.
QString fontFileFor(const QString& family)
{
    QProcess fc;
    fc.start(QStringLiteral("fc-match"), {QStringLiteral("--format=%{family}\n%{file}"), family});
    // False both when fc-match cannot be started and when it takes over three seconds. The call
    // blocks, so seven lookups can hold up initConfig for about 21 seconds at worst.
    if (!fc.waitForFinished(3000) || fc.exitCode() != 0)
        return {};
    const QStringList answer = QString::fromUtf8(fc.readAllStandardOutput()).split('\n');
    // The first line may list several names for one font, separated by commas, so the family is
    // searched in that list. Asked for "Noto Sans Thai", an answer of "DejaVu Sans" is a
    // substitute and is rejected.
    if (answer.size() < 2 || !answer[0].split(',').contains(family, Qt::CaseInsensitive))
        return {};
    // The path is checked on disk as well, because fontconfig can answer from a cache that is out
    // of date.
    const QString file = answer[1].trimmed();
    return QFileInfo::exists(file) ? file : QString();
}

} // namespace

QALReportData::QALReportData(QObject* parent) : QObject(parent) {}

QALReportData* QALReportData::to()
{
    return QALServices::find<QALReportData>();
}

namespace {
const QString kFontCn = QStringLiteral("Noto Sans CJK SC");
const QString kFontEn = QStringLiteral("Noto Sans");
const QString kFontKorean = QStringLiteral("Noto Sans CJK KR");
const QString kFontJapanese = QStringLiteral("Noto Sans CJK JP");
const QString kFontThai = QStringLiteral("Noto Sans Thai");
const QString kFontKhmer = QStringLiteral("Noto Sans Khmer");
// The same family as kFontEn, so the "other" font resolves to the same file as "latin".
const QString kFontOther = QStringLiteral("Noto Sans");
} // namespace

QString QALReportData::getReportFont()
{
    // Both Chinese settings share one family, and a language without a case of its own gets
    // kFontOther.
    switch (QALConfig::runningLanguageType().get()) {
    case QALLanguageType::chineseSimplified:
    case QALLanguageType::traditionalChinese: return kFontCn;
    case QALLanguageType::englishUS: return kFontEn;
    case QALLanguageType::korean: return kFontKorean;
    case QALLanguageType::japanese: return kFontJapanese;
    case QALLanguageType::thai: return kFontThai;
    case QALLanguageType::khmer: return kFontKhmer;
    default: return kFontOther;
    }
}

QStringList QALReportData::allFontList()
{
    // Keep this order in step with fonts(): index i must mean the same font in both lists. "Noto
    // Sans" appears twice, at positions 1 and 6.
    return {kFontCn, kFontEn, kFontKorean, kFontJapanese, kFontThai, kFontKhmer, kFontOther};
}

QList<QALReportFont> QALReportData::fonts() const
{
    return {reportFontCn, reportFontEn, reportFontKorean, reportFontJapanese, reportFontThai, reportFontKhmer,
            reportFontOther};
}

QString QALReportData::assetsDir()
{
    return qalAssetsDir();
}

QALReportData* QALReportData::initConfig()
{
    // Each row ties a role to a family and to the member it fills. The pointers let one loop write
    // all seven members.
    const QList<std::tuple<QString, QString, QALReportFont*>> fonts{
        {QStringLiteral("zh"), kFontCn, &reportFontCn},
        {QStringLiteral("latin"), kFontEn, &reportFontEn},
        {QStringLiteral("ko"), kFontKorean, &reportFontKorean},
        {QStringLiteral("ja"), kFontJapanese, &reportFontJapanese},
        {QStringLiteral("th"), kFontThai, &reportFontThai},
        {QStringLiteral("km"), kFontKhmer, &reportFontKhmer},
        {QStringLiteral("other"), kFontOther, &reportFontOther},
    };
    for (const auto& [role, family, field] : fonts) {
        // The family is set even when no file is found, so isValid() depends on the file alone.
        // The "other" role gets its file in the member but no entry in m_fontFiles.
        field->family = family;
        field->file = fontFileFor(family);
        // A missing font degrades to the fall-back list; start-up goes on.
        if (field->file.isEmpty())
            QALLoggerManager::error(QStringLiteral("未找到报告字体 ") + family);
        else if (role != QStringLiteral("other"))
            m_fontFiles.insert(role, field->file);
    }
    m_footerLogo = readAsset(QStringLiteral("images/logo/footer_qal.png"));
    QALLoggerManager::info(QStringLiteral("加载报告页脚logo  images/logo/footer_qal.png"));
    m_coverLogo = readAsset(QStringLiteral("images/logo/report_logo_qal.png"));
    QALLoggerManager::info(QStringLiteral("加载报告封面页logo  images/logo/report_logo_qal.png"));
    return this;
}
