#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// One report font: its family and the file it embeds from (empty when the
// family is not installed; the writer then falls back through the list).
struct QALReportFont {
    QString family;
    QString file;
    bool isValid() const { return !file.isEmpty(); }
};

// Report fonts per script and the report logos, loaded once at start-up.
class APP_EXPORT QALReportData : public QObject {
    Q_OBJECT
public:
    explicit QALReportData(QObject* parent = nullptr);

    // Loads what it can; a missing font or logo is logged and left empty so
    // that the reports fall back to the default font or no logo.
    QALReportData* initConfig();

    // The seven report fonts, in the order of allFontList.
    QALReportFont reportFontCn, reportFontEn, reportFontKorean, reportFontJapanese, reportFontThai, reportFontKhmer,
        reportFontOther;
    QList<QALReportFont> fonts() const;

    QByteArray footerLogo() const { return m_footerLogo; }
    QByteArray footerData() const { return m_footerLogo; }
    QByteArray coverLogo() const { return m_coverLogo; }
    // Font files by the role the report uses them for ("zh", "latin", "ko", ...).
    QMap<QString, QString> fontFiles() const { return m_fontFiles; }

    // The registered service (null before start-up registers it).
    static QALReportData* to();
    // Font family of the report text in the running language, and the report
    // families in the order in which they lend missing glyphs.
    static QString getReportFont();
    static QStringList allFontList();

    // The application's asset folder: data/assets beside the program.
    static QString assetsDir();

private:
    QByteArray m_footerLogo;
    QByteArray m_coverLogo;
    QMap<QString, QString> m_fontFiles;
};
