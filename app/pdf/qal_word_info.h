#pragma once

// The report model: document settings and the ordered template pages of one
// exported report. The Word route writes it as "word_info.json"; the PDF
// writers draw it directly and also read the fields that are never written
// (page type, table scene and plain rows).

#include "app/app_export.h"
#include "utils/qal_enum.h"
#include "utils/qal_json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

QAL_ENUM(TemplatePageType, "TemplatePageType", cover, overview, base, gas, power, machinery, valve, ir);

// A text style of a table cell.
class APP_EXPORT Style {
public:
    QString color; // RRGGBB
    int fontSize = 0;
    bool bold = false;
    int characterSpacing = 0;
    double spacingBefore = 0.0;
    double spacingAfter = 0.0;
    QALJson toJson() const;
};

class APP_EXPORT CellStyle {
public:
    QString backgroundColor; // RRGGBB
    QString vertAlign;
    QALJson toJson() const;
};

// Cells point to shared styles; the styles never change once made.
class APP_EXPORT Contents {
public:
    std::shared_ptr<const Style> style;
    QString text;
    QALJson toJson() const;
};

class APP_EXPORT Cell {
public:
    Contents contents;
    std::shared_ptr<const CellStyle> cellStyle;
    QALJson toJson() const;
};

class APP_EXPORT Row {
public:
    QList<Cell> cells;
    QALJson toJson() const;
};

class APP_EXPORT Value {
public:
    Value() = default;
    Value(QList<int> colWidths, QList<Row> rows) : colWidths(std::move(colWidths)), rows(std::move(rows)) {}
    QList<int> colWidths;
    QList<Row> rows; // the first row is the head row
    QALJson toJson() const;
};

class APP_EXPORT Table {
public:
    Table() = default;
    Table(QString key, TemplatePageType sceneType, QList<QStringList> sourceRows, Value value)
        : value(std::move(value)), key(std::move(key)), sceneType(sceneType), sourceRows(std::move(sourceRows))
    {
    }
    Value value;
    QString key;
    TemplatePageType sceneType = TemplatePageType::base; // not written
    QList<QStringList> sourceRows;                       // not written; data rows without the head
    QALJson toJson() const;
};

class APP_EXPORT Text {
public:
    Text() = default;
    Text(QString key, QString value) : value(std::move(value)), key(std::move(key)) {}
    QString value;
    QString key;
    QALJson toJson() const;
    bool operator==(const Text&) const = default;
};

class APP_EXPORT Image {
public:
    Image() = default;
    Image(int height, QString key, QString path, int width)
        : path(std::move(path)), width(width), key(std::move(key)), height(height)
    {
    }
    QString path;
    int width = 0;
    QString key;
    int height = 0;
    QALJson toJson() const;
    bool operator==(const Image&) const = default;
};

class APP_EXPORT TemplatePageList {
public:
    TemplatePageList() = default;
    TemplatePageList(QList<Image> image, QList<Table> table, QString templatePath, QList<Text> text,
                     TemplatePageType pageType)
        : image(std::move(image)), text(std::move(text)), templatePath(std::move(templatePath)),
          table(std::move(table)), pageType(pageType)
    {
    }
    QList<Image> image;
    QList<Text> text;
    QString templatePath;
    QList<Table> table;
    TemplatePageType pageType = TemplatePageType::cover; // not written
    QALJson toJson() const;

    // The value of the first text with `key`, or nothing.
    std::optional<QString> textValue(const QString& key) const;
};

class APP_EXPORT Settings {
public:
    Settings() = default;
    Settings(QString fontFamily, QString footer, QString header, QString libreOfficePath, QString logoPath,
             bool logoSwitch, QString outputPath, QString tempPath)
        : fontFamily(std::move(fontFamily)), footer(std::move(footer)), outputPath(std::move(outputPath)),
          logoPath(std::move(logoPath)), tempPath(std::move(tempPath)), header(std::move(header)),
          logoSwitch(logoSwitch), libreOfficePath(std::move(libreOfficePath))
    {
    }
    QString fontFamily;
    QString footer;
    QString outputPath;
    QString logoPath;
    QString tempPath;
    QString header;
    bool logoSwitch = false;
    QString pageBreakPath;
    double pagePaddingLeft = 1.91; // cm
    double pagePaddingRight = 1.91;
    double pagePaddingTop = 2.54;
    double pagePaddingBottom = 2.54;
    QString libreOfficePath;
    QALJson toJson() const;
};

class APP_EXPORT QalWordInfo {
public:
    QalWordInfo() = default;
    QalWordInfo(Settings settings, QList<TemplatePageList> templatePageList)
        : settings(std::move(settings)), templatePageList(std::move(templatePageList))
    {
    }
    Settings settings;
    QList<TemplatePageList> templatePageList;
    QALJson toJson() const;
};

// Compact JSON in the model's key order; UTF-8 when stored.
APP_EXPORT QString qalWordInfoToJson(const QalWordInfo& info);
APP_EXPORT QByteArray qalWordInfoToJsonUtf8(const QalWordInfo& info);
