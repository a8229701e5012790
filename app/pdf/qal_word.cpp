/*
 * Turns the records of an export job into the page model of a report: keyed texts, images and
 * tables, each page with its template. saveToDocx gathers the infrared photos to turn and passes
 * them with buildModel to the shared saveReport. workPlan copies the settings that
 * prepareWorkDirectory needs, and the latter writes the logo, the footer picture and the turned
 * photos to disk. buildModel then puts the cover first, the overview second and the pages of each
 * record after them. The model names pictures by path, so the paths used in preparation and in the
 * pages must stay the same.
 */
#include "pdf/qal_word.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"
#include "pdf/capture/qal_pdf_capture_list.h"
#include "pdf/qal_word_keys.h"
#include "pdf/qal_word_page_texts.h"
#include "pdf/qal_word_route.h"
#include "pdf/qal_word_styles.h"
#include "utils/qal_constant.h"
#include "utils/qal_json.h"
#include "utils/qal_language_type.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/qal_safe_file.h"
#include "utils/picture/qal_picture_reader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTransform>

#include <cmath>

namespace {

namespace key = qal_word_key;
using Convert = QALScenarioTypeConvert;
using qal_word_page::add;
using qal_word_page::addLabels;
using qal_word_page::perYear;
using qal_word_page::tr;
using qal_word_page::translated;

// Just an exact zero becomes a dash; a small total such as 0.001 still prints as "0.00".
QString co2Text(double value) { return value == 0.0 ? QStringLiteral("-") : QALWord::fixed(value, 2); }

// Decides whether a gas record shows figures for electricity and CO2. For other gases scenePage
// and overviewRow print a dash in their place.
bool burnsEnergy(QALScenarioSceneGasType gas)
{
    return gas == QALScenarioSceneGasType::air || gas == QALScenarioSceneGasType::vacuum;
}

// Files of the work directory are made anew by every export; a cut one would
// reach the report unseen, so they are written checked like any other.
bool writeWorkFile(const QString& path, const QByteArray& bytes)
{
    QString why;
    if (QALSafeFile::save(path, bytes, &why))
        return true;
    QALLoggerManager::error(why);
    return false;
}

// The infrared page's photo, turned once: an export made before left it.
void turnOnce(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target))
        return;
    // The folder is the record's own under captures, which may not exist before its first export.
    QDir().mkpath(QFileInfo(target).path());
    // A failure is logged and goes no further, so one unreadable photo does not stop the report.
    // The infrared page names the target path all the same.
    QString error;
    if (!QALWord::rotateAndSaveImage(source, target, &error))
        QALLoggerManager::error(QStringLiteral("红外图片生成失败: ") + error);
}

QString currencySymbol() { return qalCurrencySymbol(QALConfig::currency()()); }

void addDataBlock(QList<Text>& t, const QALDataImageV1& r)
{
    // The sound pressure comes from the same helper that overviewRow uses, so the page and its
    // overview row start from one value.
    qal_word_page::addRecordTexts(t, r, qal_overlay::selectedPointMaxdB(r));
}

// The number alone, converted to the configured leakage unit; callers add the unit's label, as a
// separate text on the page or after a blank in the overview.
QString leakageText(const QALDataImageV1& r)
{
    return Convert::display(r.gasType(), QALConfig::gasLeakageUnit()(), r.gasLeakage());
}

// Takes an amount in US dollars and leaves out the currency symbol, which the callers append from
// currencySymbol().
QString lossText(double usd) { return QALWord::fixed(Convert::display(usd), 2); }

// Builds the main page of one record. The labels come first, then the switch adds the scene's own
// labels and values and picks the template and page type together; a new scene must set both.
// buildModel does not call this for valve records, whose page comes from getValvePage.
TemplatePageList scenePage(const QALDataImageV1& r, QALScenarioSceneModeType scene)
{
    QList<Text> t;
    // The label block, with the scene's own labels in their places.
    addLabels(t, {"测试信息", "文件名称", "测试时间", "资产名称", "资产ID", "天气说明", "测试数据", "声压"});
    if (scene == QALScenarioSceneModeType::power)
        addLabels(t, {"电压"});
    addLabels(t, {"结果分析", "严重程度", "故障分析", "故障处理", "是否维修", "维修优先级", "维修建议", "文本标记"});
    QString templateName;
    TemplatePageType type = TemplatePageType::base;
    switch (scene) {
    case QALScenarioSceneModeType::power:
        addLabels(t, {"相序", "放电类型"});
        addDataBlock(t, r);
        qal_word_page::addPowerTexts(t, r);
        // The text carries its own percent sign after two blanks: 42.37 becomes "42.4  %".
        add(t, key::dischargeValue, QALWord::fixed(qalShownPRPD(r).percent, 1) + QStringLiteral("  %"));
        templateName = qal_word_template::power;
        type = TemplatePageType::power;
        break;
    case QALScenarioSceneModeType::gas: {
        addLabels(t, {"测试距离", "漏孔类型", "气体类型", "气体压力", "泄漏量", "用电量", "经济损失估算", "CO2排放"});
        addDataBlock(t, r);
        const bool energy = burnsEnergy(r.gasType());
        qal_word_page::addDistanceTexts(t, r);
        add(t, key::leakType, qalLabelTr(r.gasLeakyType()));
        add(t, key::gasType, qalLabelTr(r.gasType()));
        // The record's pressure is read as kilopascals and converted to the configured unit, whose
        // label follows as a text of its own. Both must use the same setting, or the number and
        // its unit would disagree.
        add(t, key::gasPressure,
            QALWord::fixed(
                Convert::multipleConvert(QALLeakQPressureUnitType::kpa, QALConfig::gasPressureUnit()(), r.gasPressure()), 1));
        add(t, key::gasPressureUnit, qalLabelTr(QALConfig::gasPressureUnit()()));
        add(t, key::leakage, leakageText(r));
        add(t, key::leakageUnit, qalLabelTr(QALConfig::gasLeakageUnit()()));
        // A dash says the figure does not apply to this gas, which a printed 0.00 would not. The
        // unit below is added in either case.
        add(t, key::energyCost, energy ? QALWord::fixed(r.electricityConsumption(), 2) : QStringLiteral("-"));
        add(t, key::energyCostUnit, QStringLiteral("kWh") + perYear());
        add(t, key::economicLoss, lossText(r.economicLoss()));
        add(t, key::economicLossUnit, currencySymbol() + perYear());
        add(t, key::leakCo2, energy ? QALWord::fixed(r.co2Emission(), 2) : QStringLiteral("-"));
        add(t, key::leakCo2Unit, QStringLiteral("kg") + perYear());
        templateName = qal_word_template::gas;
        type = TemplatePageType::gas;
        break;
    }
    case QALScenarioSceneModeType::mechanical:
        addLabels(t, {"转速"});
        addDataBlock(t, r);
        // Speed is converted from rpm to the unit kept in the record itself, unlike pressure and
        // leakage, which follow the program's settings.
        add(t, key::rotationalSpeed,
            QALWord::fixed(Convert::multipleConvert(QALSpeedUnitType::rpm, r.mechanicalSpeedUnit(), r.mechanicalSpeed()), 1));
        add(t, key::speedUnit, qalLabelTr(r.mechanicalSpeedUnit()));
        templateName = qal_word_template::machinery;
        type = TemplatePageType::machinery;
        break;
    // Takes the base scene and any scene without a case of its own.
    default:
        addDataBlock(t, r);
        templateName = qal_word_template::base;
        type = TemplatePageType::base;
        break;
    }
    return qal_word_page::scenePage(r, t, templateName, type, QALWord::getImageList(r));
}

// One table row for a record. The cells must follow the heads that buildModel gives for the same
// scene, in order and number: seven for power and gas, six for valve and for the rest.
QStringList overviewRow(const QALDataImageV1& r, QALScenarioSceneModeType scene)
{
    const QString dB = qal_overlay::selectedPointMaxdB(r) + QStringLiteral(" dB");
    switch (scene) {
    case QALScenarioSceneModeType::power:
        return {r.showName(), r.assertName(), r.assertId(), qalLabelTr(r.phaseType()), dB, qalLabelTr(r.severity()),
                qalLabelTr(r.maintenanceRequired())};
    case QALScenarioSceneModeType::gas:
        return {r.showName(),
                r.assertName(),
                r.assertId(),
                dB,
                leakageText(r) + QStringLiteral(" ") + qalLabelTr(QALConfig::gasLeakageUnit()()),
                lossText(r.economicLoss()) + currencySymbol() + perYear(),
                (burnsEnergy(r.gasType()) ? QALWord::fixed(r.co2Emission(), 2) : QStringLiteral("-"))
                    + QStringLiteral(" kg") + perYear()};
    case QALScenarioSceneModeType::valve:
        return {r.showName(),
                qalLabelTr(r.valveType),
                r.valveNo(),
                Convert::displayValue(QALConfig::gasPressureUnit()(), r.valvePressure()) + QStringLiteral(" ")
                    + qalLabelTr(QALConfig::gasPressureUnit()()),
                qalLabelTr(r.valveMediumIndex),
                qalLabelTr(r.valveTestResultType)};
    default:
        return {r.showName(), r.assertName(), r.assertId(), dB, qalLabelTr(r.severity()),
                qalLabelTr(r.maintenanceRequired())};
    }
}

} // namespace

// ---- entry points ---------------------------------------------------------------------------

void QALWord::saveToDocx(const QALExportJobV1& job)
{
    QList<std::pair<QString, QString>> turned;
    const QALReportSelection<QALDataImageV1>& s = job.selection;
    // An infrared page can follow a record of any scene, so all five lists are searched. The test
    // matches the one in getIrPage; if they differed, a page could name a picture that was not
    // turned.
    for (const QList<QALDataImageV1*>* records : {&s.base, &s.power, &s.gas, &s.mechanical, &s.valve})
        for (const QALDataImageV1* r : *records)
            if (r && r->uvcCameraConnected())
                turned.append(infraredPicture(*r));
    // buildModel is handed over as a function, and the pairs go along as the photos to turn.
    qal_word_page::saveReport(job, QALWordRoute::pdfWriter(), true, &buildModel, turned);
}

// ---- styles -----------------------------------------------------------------------------------

const std::shared_ptr<const Style>& QALWord::headTextStyle() { return QALWordStyles::headTextStyle(); }
const std::shared_ptr<const Style>& QALWord::dataTextStyle() { return QALWordStyles::dataTextStyle(); }
const std::shared_ptr<const CellStyle>& QALWord::headCellStyle() { return QALWordStyles::headCellStyle(); }
const std::shared_ptr<const CellStyle>& QALWord::dataCellStyle() { return QALWordStyles::dataCellStyle(); }

QList<Row> QALWord::getOverViewTableData(const QStringList& heads, const QList<QStringList>& rows)
{
    return QALWordStyles::overViewTableData(heads, rows);
}

// ---- paths and formats --------------------------------------------------------------------------

QString QALWord::getScriptPath(const QString& name)
{
    // Beside the program, never the current directory: the program may be
    // started from anywhere.
    return qalNativeAssetsDir() + QLatin1Char('/') + name;
}

QString QALWord::wordBuilderPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("create_word"));
}

QString QALWord::getFontFamily()
{
    return QALConfig::language()() == QALLanguageType::chineseSimplified ? QStringLiteral("宋体")
                                                                        : QStringLiteral("Microsoft YaHei");
}

// Gives each record a folder of its own under captures: a readable part, a hyphen and twelve hex
// digits. The readable part keeps just letters, digits, "_" and "-", so "pump 3.dat" gives
// "pump3dat-" and the digits.
QString QALWord::captureDir(const QString& dataDir, const QString& fileName)
{
    QString name;
    for (const QChar c : fileName)
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'))
            name += c;
    // The hash covers the folder and the unfiltered file name, so equal names in two data folders,
    // or names that differ only in dropped characters, still get different results. cleanPath
    // makes "/data/a/" and "/data/a" count as one folder.
    const QByteArray id =
        QCryptographicHash::hash((QDir::cleanPath(dataDir) + QLatin1Char('/') + fileName).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    // The readable part is cut to 48 characters to bound the folder's length; the hash still tells
    // apart names that agree that far.
    return QDir(workDir()).filePath(QStringLiteral("captures/") + name.left(48) + QLatin1Char('-') + QString::fromLatin1(id));
}

QStringList QALWord::chartCaptures(const QString& captureDir, const QALCaptureFlags& flags)
{
    QStringList paths;
    // Only names the files in the order of the capture kinds; whether they exist is not checked.
    // The cloud and infrared pictures are no charts and are left out.
    for (const QALCaptureKind kind : qalCaptureKinds(flags))
        if (kind != QALCaptureKind::cloud && kind != QALCaptureKind::infrared)
            paths << QDir(captureDir).filePath(qalCaptureName(kind) + QStringLiteral(".png"));
    return paths;
}

QString QALWord::fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Brings a stored time to the form "yyyy-MM-dd HH:mm:ss": "2024-03-05T14:07:09.250" becomes
// "2024-03-05 14:07:09", and "2024-03-05 08:30" gains ":00". A text with anything more, such as a
// zone suffix, matches none of the formats and comes back unchanged.
QString QALWord::formatTestTime(const QString& stored)
{
    // Date and time are read apart: only the text form changes, so no time
    // zone is involved (and none is looked up for every page).
    const QString text = stored.trimmed();
    const int split = text.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    // A date in the expected form is exactly ten characters long, so the first blank or "T" must
    // stand at index 10. With no separator indexOf gives -1, which fails here too.
    if (split == 10) {
        const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        const QString timeText = text.mid(11);
        QTime time;
        for (const char* format : {"HH:mm:ss", "HH:mm:ss.zzz", "HH:mm"}) {
            time = QTime::fromString(timeText, QString::fromLatin1(format));
            if (time.isValid())
                break;
        }
        // The program's language, not the system's locale Qt 5 would take.
        if (date.isValid() && time.isValid())
            return QLocale().toString(date, QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                   + QLocale().toString(time, QStringLiteral("HH:mm:ss"));
    }
    // What cannot be read is printed as stored.
    return stored;
}

QString QALWord::workDir()
{
    // An empty setting is filled with the default path and stored, so this getter can change the
    // configuration on its first call.
    if (QALConfig::workdirPath().get().isEmpty())
        QALConfig::workdirPath().set(defaultWorkDirPath());
    return QALConfig::workdirPath()();
}

// ---- preparation ---------------------------------------------------------------------------------

QALWordLogo QALWord::prepareWorkDirectory(const QByteArray& footerData, bool applyScale)
{
    return prepareWorkDirectory(workPlan(footerData, applyScale));
}

// Copies the logo and directory settings into a plain value, so that the preparation below works
// from the plan and does not ask QALConfig again. applyScale decides two things: whether the
// configured logo scale counts (otherwise 1.0) and whether the logo is written to the debug log.
QALWordWorkPlan QALWord::workPlan(const QByteArray& footerData, bool applyScale)
{
    QALWordWorkPlan plan;
    plan.dir = workDir();
    plan.footerData = footerData;
    plan.logo = QALConfig::logoSwitch()();
    plan.userLogo = QALConfig::homePageLogoPath()();
    plan.logoScale = applyScale ? QALConfig::logoScale()() : 1.0;
    plan.logged = applyScale;
    return plan;
}

// Creates the files the model refers to and returns the cover logo with its scaled size. A
// directory, footer or built-in logo that cannot be written throws and ends the preparation; a
// user logo that cannot be read, a logo that cannot be decoded or a photo that cannot be turned is
// only logged.
QALWordLogo QALWord::prepareWorkDirectory(const QALWordWorkPlan& plan)
{
    const QDir dir(plan.dir);
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        throw std::runtime_error("cannot create the work directory");
    // Removed before other files are written, so that if a later step throws, no model of an
    // earlier export is left under this name.
    const QString json = dir.filePath(QStringLiteral("word_info.json"));
    if (QFile::exists(json) && !QFile::remove(json))
        throw std::runtime_error("cannot delete the previous word_info.json");

    // With the logo switched off this keeps its empty path, for which logoImage returns no image.
    QALWordLogo logo;
    if (plan.logo) {
        QByteArray bytes;
        const QString& user = plan.userLogo;
        QFile userFile(user);
        // isFile keeps out a path that names a folder. A user logo that passes is used where it
        // lies and is not copied to the work directory.
        if (!user.isEmpty() && QFileInfo(user).isFile() && userFile.open(QIODevice::ReadOnly)) {
            logo.path = user;
            bytes = userFile.readAll();
        } else {
            if (!user.isEmpty()) {
                QALLoggerManager::warning(QStringLiteral("封面标志无法读取: ") + user);
                // Remembers the user's logo that was not used, even though the built-in one now
                // takes its place.
                logo.leftOut = user;
            }
            // The built-in logo is copied to the work directory, and the report refers to that
            // copy rather than to the program's assets.
            logo.path = dir.filePath(QStringLiteral("home_logo.png"));
            QFile asset(qalAssetsDir() + QStringLiteral("/images/logo/report_logo_qal.png"));
            if (asset.open(QIODevice::ReadOnly))
                bytes = asset.readAll();
            if (!writeWorkFile(logo.path, bytes))
                throw std::runtime_error("cannot write home_logo.png");
        }
        QString refused;
        // Decodes the bytes already read, under the logo's picture budget. The image serves to
        // prove that the logo is readable and to give its size; the report takes the file by its
        // path.
        const QImage image = QALPictureReader::decode(bytes, {}, QALPictureBudget::logo(), &refused);
        if (image.isNull()) {
            QALLoggerManager::warning(QStringLiteral("封面标志无法解码: ") + logo.path + QStringLiteral(": ") + refused);
            // Starts over with an empty path and zero sizes, so the cover gets no logo. The last
            // field names what was left out: the user's logo if one was set, else the built-in
            // copy.
            logo = QALWordLogo{{}, 0.0, 0.0, user.isEmpty() ? logo.path : user};
        } else {
            logo.width = image.width() * plan.logoScale;
            logo.height = image.height() * plan.logoScale;
        }
    }
    if (plan.logged)
        QALLoggerManager::debug(QStringLiteral("logoPath: ") + logo.path + QStringLiteral(" logoWidth: ")
                                + QString::number(logo.width) + QStringLiteral(" logoHeight: ")
                                + QString::number(logo.height) + QStringLiteral(" logoSwitch: ")
                                + (plan.logo ? QStringLiteral("true") : QStringLiteral("false")));

    // makeSettings builds this same path for the footer picture, so a new name here must be
    // changed there as well.
    const QString foot = dir.filePath(QStringLiteral("footLogoPath.png"));
    QFile::remove(foot);
    if (!writeWorkFile(foot, plan.footerData))
        throw std::runtime_error("cannot write footLogoPath.png");
    // Turned here, ahead of the model, because getIrPage only names the finished pictures. Those
    // already turned by an earlier export are skipped.
    for (const auto& [source, target] : plan.turned)
        turnOnce(source, target);
    return logo;
}

std::optional<Image> QALWord::logoImage(const QALWordLogo& logo)
{
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (logo.path.isEmpty() || !(logo.width > 0.0) || !(logo.height > 0.0))
        return std::nullopt;
    // One factor for both sides, so the logo is never distorted.
    const double factor = std::min({1.0, 500.0 / logo.width, 200.0 / logo.height});
    // The logo is fitted into 500 by 200 and is not enlarged: 1000 by 300 gives the factor 0.5 and
    // becomes 500 by 150. The lower bound of 1 keeps a very flat logo visible, as 2000 by 2 would
    // otherwise get the height 0.
    const int width = std::max(1, static_cast<int>(logo.width * factor));
    const int height = std::max(1, static_cast<int>(logo.height * factor));
    // Image takes the height first and the width last, here and in the pages below.
    return Image(height, key::homeLogo, logo.path, width);
}

TemplatePageList QALWord::coverPage(const QALWordLogo& logo)
{
    QList<Image> images;
    // Without a usable logo the image list stays empty and the cover keeps its texts.
    if (auto image = logoImage(logo))
        images.append(*image);
    QList<Text> t;
    addLabels(t, {"概览", "报告时间", "公司名称", "设备型号", "测试工程师", "软件版本", "报告建议"});
    add(t, key::name, QALConfig::reportTitle()());
    add(t, key::reportTime, QALConfig::reportDateStr()());
    add(t, key::companyName, QALConfig::companyName()());
    add(t, key::deviceType, QALConfig::devType()());
    add(t, key::engineer, QALConfig::testerName()());
    add(t, key::softwareVersion, QALConfig::devVersion()());
    add(t, key::reportAdvice, QALConfig::suggestion()());
    return TemplatePageList(images, {}, getScriptPath(qal_word_template::cover), t,
                            TemplatePageType::cover);
}

QList<Image> QALWord::getImageList(const QALDataImageV1& r)
{
    const QDir dir(r.dataDir);
    const bool shown[] = {r.firstMarkPhoto(), r.secondMarkPhoto(), r.thirdMarkPhoto(), r.fourthMarkPhoto()};
    QStringList marks;
    // Flags and files are matched by number: with the first and third flag set, mark1.jpg and
    // mark3.jpg are listed. The flags alone decide here, while getValvePage goes by the files that
    // exist.
    for (int i = 0; i < 4; ++i)
        if (shown[i])
            marks.append(dir.filePath(QStringLiteral("mark/mark%1.jpg").arg(i + 1)));
    return qal_word_page::imageList(r, true, marks);
}

// ---- valve and infrared pages ------------------------------------------------------------------------

namespace {

// Shared by the valve and infrared pages, so the valve page also receives the labels for
// emissivity and ambient temperature.
void addInfoLabels(QList<Text>& t)
{
    addLabels(t, {"测试信息", "文件名称", "测试时间", "资产名称", "资产ID", "天气说明", "测试数据", "发射率", "环境温度",
                  "结果分析", "严重程度", "故障分析", "故障处理", "是否维修", "维修优先级", "维修建议", "文本标记"});
}

void addInfo(QList<Text>& t, const QALDataImageV1& r) { qal_word_page::addIdentityTexts(t, r); }

} // namespace

std::optional<TemplatePageList> QALWord::getValvePage(const QALDataImageV1& r, bool valveMode)
{
    // A record of the valve scene gets its page even without valve data; a record of another scene
    // gets one only when it has some.
    if (!r.hadValveData() && !valveMode)
        return std::nullopt;
    QList<Image> images{Image(150, key::valveImage, r.getValveImagePath(), 300)};
    const QDir dir(r.dataDir);
    // Takes the first two mark photos that exist, since the valve picture already fills one of the
    // three places. The key is numbered by the place and not by the file: with only mark2.jpg and
    // mark4.jpg present, they become rows 1 and 2.
    for (int j = 1; j <= 4 && images.size() < 3; ++j) {
        const QString path = dir.filePath(QStringLiteral("mark/mark%1.jpg").arg(j));
        if (QFileInfo(path).isFile())
            images.append(Image(200, QLatin1String(key::imageRow) + QString::number(images.size()), path, 300));
    }
    QList<Text> t;
    addInfoLabels(t);
    addInfo(t, r);
    // From here the valve's own assessment is used, which the record keeps apart from the general
    // severity and maintenance fields.
    add(t, key::severity, qalLabelTr(r.valveSeverity()));
    add(t, key::faultAnalysis, r.valveFaultAnalysis());
    add(t, key::faultHandling, r.valveFaultHanding());
    add(t, key::fix, qalLabelTr(r.valveMaintenanceRequired()));
    add(t, key::fixPriority, qalLabelTr(r.valveMaintenanceLevel()));
    add(t, key::location, r.valveLocation());
    addLabels(t, {"阀门类型", "阀门编号", "压力", "介质", "结果", "位置说明"});
    add(t, key::valveType, qalLabelTr(r.valveType));
    add(t, key::valveSN, r.valveNo());
    add(t, key::pressure, Convert::displayValue(QALConfig::gasPressureUnit()(), r.valvePressure()) + QStringLiteral(" ")
                           + qalLabelTr(QALConfig::gasPressureUnit()()));
    add(t, key::result, qalLabelTr(r.valveTestResultType));
    add(t, key::medium, qalLabelTr(r.valveMediumIndex));
    return TemplatePageList(images, {}, getScriptPath(qal_word_template::valve), t,
                            TemplatePageType::valve);
}

// Saves a copy of the picture turned by 180 degrees as PNG. An empty `why` stands for success
// throughout, so every failing branch must put a text in it. The caller's `error` may be null and
// is written only on failure.
bool QALWord::rotateAndSaveImage(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    QString why;
    // The open file is not read from; it only tells a source that cannot be opened from one that
    // cannot be decoded, as the reader below takes the path.
    if (!in.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read ") + source;
    } else {
        QString refused;
        const QImage image = QALPictureReader::read(source, {}, QALPictureBudget::page(), &refused);
        if (image.isNull()) {
            why = QStringLiteral("Failed to decode image: ") + refused;
        } else {
            const QImage turned = image.transformed(QTransform().rotate(180));
            if (!QALSafeFile::saveImage(target, turned, "PNG", -1, &why))
                why = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + why;
        }
    }
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

// The photo as the camera saved it, and the place of its turned copy. saveToDocx passes on the
// whole pair and getIrPage uses the second path, so both sides agree through this one function.
std::pair<QString, QString> QALWord::infraredPicture(const QALDataImageV1& r)
{
    return {QALBaseData::joinPath(r.dataDir, r.fileName + QStringLiteral("_ir.jpg")),
            QALBaseData::joinPath(captureDir(r.dataDir, r.fileName), QStringLiteral("infrared.png"))};
}

std::optional<TemplatePageList> QALWord::getIrPage(const QALDataImageV1& r)
{
    if (!r.uvcCameraConnected())
        return std::nullopt;
    const auto sources = r.infraredData.sourceMap();
    const QALScenarioIRTempUnitType unit = QALConfig::temperatureUnit()();
    // Finds a temperature by the name of its source. Inside the loop `key` is that name and hides
    // the namespace alias of the text keys.
    auto lookup = [&](const QString& name) -> std::optional<double> {
        for (const auto& [key, value] : sources)
            if (key == name)
                return value;
        return std::nullopt;
    };
    // A cell may hold a source's name, a plain number or free text, tried in that order. A known
    // name is printed with its temperature after it, a number is shown in the configured unit, and
    // anything else stays as typed. Names come first, so a source called "1" is not taken for one
    // degree.
    auto initStr = [&](const QString& text) -> QString {
        if (!text.isEmpty())
            if (const auto v = lookup(text))
                return text + QStringLiteral(" ") + Convert::displayTemper(unit, *v);
        if (const auto n = qalParseStrictDouble(text.trimmed()))
            return Convert::displayTemper(unit, *n);
        return text;
    };
    // Works on the texts as entered, not on those made by initStr, whose added values and units
    // would no longer match a source name.
    auto diffTemp = [&](const QString& target, const QString& temperature) {
        return QALDataInfraredImageV1::riseText(sources, target, temperature, unit);
    };

    // Turned from the camera's photo as the work directory was prepared.
    const QString picture = infraredPicture(r).second;

    QList<Text> t;
    addInfoLabels(t);
    addInfo(t, r);
    add(t, key::emissivity, fixed(r.uvcEmissivity(), 2));
    add(t, key::ambientTemperature, fixed(Convert::tempTran(unit, r.uvcAmbientTemperature()), 1));
    add(t, key::temperatureUnit, qalLabelTr(unit));
    qal_word_page::addResultTexts(t, r);
    addLabels(t, {"目标温度", "温度", "温升", "备注"});
    const auto& items = r.infraredData.itemList.get();
    // Fills every row of the fixed table: rows past the last item, or with a null item, start from
    // empty texts, so that each numbered key is present. Items beyond irRows are not printed.
    for (int i = 0; i < key::irRows; ++i) {
        const auto item = i < static_cast<int>(items.size()) ? items[static_cast<size_t>(i)] : nullptr;
        const QString target = item ? item->targetTemperature() : QString();
        const QString temperature = item ? item->temperature() : QString();
        const QString n = QString::number(i + 1);
        t.append(Text(QLatin1String(key::targetTemperatureRow) + n, initStr(target)));
        t.append(Text(QLatin1String(key::temperatureRow) + n, initStr(temperature)));
        t.append(Text(QLatin1String(key::diffRow) + n, diffTemp(target, temperature)));
        t.append(Text(QLatin1String(key::markRow) + n, item ? item->mark() : QString()));
    }
    return TemplatePageList({Image(390, key::irImage, picture, 300)}, {},
                            getScriptPath(qal_word_template::ir), t, TemplatePageType::ir);
}

// ---- model ---------------------------------------------------------------------------------------------

Settings QALWord::makeSettings(const QString& exportFilePath)
{
    // The last two settings, the target file and its temporary folder, are filled only for a Word
    // export and stay empty for any other target.
    const bool word = QALWordRoute::isWordTarget(exportFilePath);
    const QString dir = workDir();
    return Settings(getFontFamily(), QALConfig::pageFooter()(), QALConfig::pageHeader()(),
                    getScriptPath(QStringLiteral("LibreOffice")), QDir(dir).filePath(QStringLiteral("footLogoPath.png")),
                    QALConfig::logoSwitch()(), word ? exportFilePath : QString(),
                    word ? dir + QStringLiteral("/wordTemp/") : QString());
}

// Puts the tables of all scenes on one page. Empty groups are skipped and the rest numbered
// without gaps: with only base and gas rows, gas gets number 2. A title and its table share that
// number, which ties them together in the template.
std::optional<TemplatePageList> QALWord::overviewPage(const QList<OverviewGroup>& groups)
{
    QList<Text> texts;
    QList<Table> tables;
    int n = 0;
    for (const OverviewGroup& g : groups) {
        if (g.rows.isEmpty())
            continue;
        ++n;
        texts.append(Text(QLatin1String(key::overviewLabel) + QString::number(n), g.title));
        tables.append(Table(QLatin1String(key::overviewTable) + QString::number(n), g.type, g.rows,
                            Value(g.widths, getOverViewTableData(g.heads, g.rows))));
    }
    // With no table left there is no page, and buildModel then inserts none.
    if (n == 0)
        return std::nullopt;
    return TemplatePageList({}, tables, getScriptPath(qal_word_template::overview), texts,
                            TemplatePageType::overview);
}

QALWordGasTotals QALWord::gasTotalsOf(const QList<QALDataImageV1*>& gas)
{
    return qal_word_page::gasTotals(gas, [](const QALDataImageV1& r) { return r.gasType(); });
}

// Collects the overview rows and the record pages in one pass, then adds the gas total and the
// overview. It expects prepareWorkDirectory to have run, since `logo` is its result.
QalWordInfo QALWord::buildModel(const QALWordSource& source, const QALWordLogo& logo, const QString& exportFilePath)
{
    QList<TemplatePageList> pages{coverPage(logo)};
    // Indexed like `scenes` below; the gas total and the overview groups use the same fixed
    // positions, so 2 must remain gas.
    QList<QStringList> rows[5];
    const std::pair<const QList<QALDataImageV1*>*, QALScenarioSceneModeType> scenes[] = {
        {&source.base, QALScenarioSceneModeType::base},
        {&source.power, QALScenarioSceneModeType::power},
        {&source.gas, QALScenarioSceneModeType::gas},
        {&source.mechanical, QALScenarioSceneModeType::mechanical},
        {&source.valve, QALScenarioSceneModeType::valve}};
    for (int s = 0; s < 5; ++s) {
        const auto [records, scene] = scenes[s];
        for (const QALDataImageV1* r : *records) {
            if (!r)
                continue;
            rows[s].append(overviewRow(*r, scene));
            const bool valveScene = scene == QALScenarioSceneModeType::valve;
            if (!valveScene)
                pages.append(scenePage(*r, scene));
            // A valve record has this as its main page; for other scenes it follows the scene page
            // when there is valve data. The infrared page comes last for each record.
            if (auto valve = getValvePage(*r, valveScene))
                pages.append(*valve);
            if (auto ir = getIrPage(*r))
                pages.append(*ir);
        }
    }
    // Added after the loop so that the total is the table's last row, and only if there are gas
    // records, as it would otherwise make an empty group look filled.
    if (!rows[2].isEmpty()) {
        const QALWordGasTotals& g = source.gasTotals;
        // The sums come from the source's totals, not from the rounded texts of the rows. Three
        // empty cells put the caption in the fourth column and keep the row at the seven cells its
        // heads need.
        rows[2].append({QString(), QString(), QString(), tr("总计") + QStringLiteral(":"),
                        Convert::displayRes(g.leakSum) + QStringLiteral(" ") + qalLabel(QALConfig::gasLeakageUnit()()),
                        lossText(g.lossUsd) + currencySymbol() + perYear(),
                        co2Text(g.co2) + QStringLiteral(" kg") + perYear()});
    }
    // These widths add up to 10340, and so do the seven of the power and gas tables, which keeps
    // all the tables equally wide.
    const QList<int> baseWidths{1900, 1900, 2400, 1380, 1380, 1380};
    const QStringList baseHeads = translated({"文件名称", "资产名称", "资产ID", "声压", "严重程度", "是否维修"});
    const QList<OverviewGroup> groups{
        {TemplatePageType::base, tr("基础概要"), baseHeads, baseWidths, rows[0]},
        {TemplatePageType::power, tr("电力概要"),
         translated({"文件名称", "资产名称", "资产ID", "相序", "声压", "严重程度", "是否维修"}),
         {1900, 1900, 1380, 1020, 1380, 1380, 1380}, rows[1]},
        {TemplatePageType::gas, tr("气体概要"),
         translated({"文件名称", "资产名称", "资产ID", "声压", "泄漏量", "经济损失", "CO2排放"}),
         {1900, 1900, 1380, 1020, 1380, 1380, 1380}, rows[2]},
        {TemplatePageType::machinery, tr("机械概要"), baseHeads, baseWidths, rows[3]},
        {TemplatePageType::valve, tr("阀门概要"), translated({"文件名称", "阀门类型", "阀门编号", "压力", "介质", "结果"}),
         baseWidths, rows[4]}};
    // Can be made only now that all rows are known, yet belongs right after the cover; index 1 is
    // valid because the cover is in the list from the start.
    if (auto overview = overviewPage(groups))
        pages.insert(1, *overview);
    return QalWordInfo(makeSettings(exportFilePath), pages);
}
