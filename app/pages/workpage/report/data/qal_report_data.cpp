/*
 * Finds the font files and reads the logos that the reports use, and names the font family for the
 * running language. initConfig does the loading: it asks fontconfig for a file per script and
 * reads two images from the asset folder, and the getters then return what was found. Before it
 * has run they return empty values. The family names and the asset path come from static methods
 * that need no loading.
 */
#include "pages/workpage/report/data/qal_report_data.h"

#include "cfg/qal_config.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

QByteArray readAsset(const QString& relative)
{
    QFile f(QALReportData::assetsDir() + "/" + relative);
    if (!f.open(QIODevice::ReadOnly)) {
        // The caller gets an empty array, the same as for an empty file, so the log entry is the
        // only sign of the failure.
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
    // Blocks the calling thread for up to 3 seconds per family. A missing fc-match program ends in
    // the same empty result as a timeout or an error code.
    QProcess fc;
    fc.start(QStringLiteral("fc-match"), {QStringLiteral("--format=%{family}\n%{file}"), family});
    if (!fc.waitForFinished(3000) || fc.exitCode() != 0)
        return {};
    const QStringList answer = QString::fromUtf8(fc.readAllStandardOutput()).split('\n');
    // The first line of the answer may list several names separated by commas, and one of them
    // must equal the family. Asking for "Noto Sans Thai" and getting "DejaVu Sans" counts as not
    // found.
    if (answer.size() < 2 || !answer[0].split(',').contains(family, Qt::CaseInsensitive))
        return {};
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
const QString kFontOther = QStringLiteral("Noto Sans");
} // namespace

QString QALReportData::getReportFont()
{
    // Read at each call, so a change of language takes effect with the next request.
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
    return {kFontCn, kFontEn, kFontKorean, kFontJapanese, kFontThai, kFontKhmer, kFontOther};
}

QString QALReportData::assetsDir()
{
    return QCoreApplication::applicationDirPath() + "/data/assets";
}

QALReportData* QALReportData::initConfig()
{
    // The first text of each pair becomes the key in fontFiles(), so the report code must ask with
    // exactly these keys.
    const QList<QPair<QString, QString>> fonts{
        {QStringLiteral("zh"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("latin"), QStringLiteral("Noto Sans")},
        {QStringLiteral("ko"), QStringLiteral("Noto Sans CJK KR")},
        {QStringLiteral("ja"), QStringLiteral("Noto Sans CJK JP")},
        {QStringLiteral("th"), QStringLiteral("Noto Sans Thai")},
        {QStringLiteral("km"), QStringLiteral("Noto Sans Khmer")},
    };
    for (const auto& [role, family] : fonts) {
        const QString file = fontFileFor(family);
        // A missing family leaves its key out of the map and the loop goes on with the others.
        if (file.isEmpty())
            QALLoggerManager::warning(QStringLiteral("未找到报告字体 ") + family);
        else
            m_fontFiles.insert(role, file);
    }
    m_footerLogo = readAsset(QStringLiteral("images/logo/footer_qal.png"));
    QALLoggerManager::info(QStringLiteral("加载报告页脚logo  images/logo/footer_qal.png"));
    m_coverLogo = readAsset(QStringLiteral("images/logo/report_logo_qal.png"));
    QALLoggerManager::info(QStringLiteral("加载报告封面页logo  images/logo/report_logo_qal.png"));
    return this;
}
