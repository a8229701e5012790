#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// Report fonts per script and the report logos, loaded once at start-up.
class APP_EXPORT QALReportData : public QObject {
    Q_OBJECT
public:
    explicit QALReportData(QObject* parent = nullptr);

    // Loads what it can; a missing font or logo is logged and left empty so
    // that the reports fall back to the default font or no logo.
    QALReportData* initConfig();

    QByteArray footerLogo() const { return m_footerLogo; }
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
