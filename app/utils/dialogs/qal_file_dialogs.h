#pragma once

#include "app/app_export.h"

#include <QString>
#include <QStringList>

class QWidget;

// The platform's file dialogs, behind an interface so that tests can answer
// them. Every call is modal to `parent`; a cancelled dialog gives an empty
// result.
class APP_EXPORT IQALFileDialogs {
public:
    virtual ~IQALFileDialogs() = default;

    // The chosen files in the dialog's order. `extensions` come without dots;
    // `title` names what is opened (empty: the platform's own title).
    virtual QStringList openFiles(QWidget* parent, const QStringList& extensions, bool allowMultiple,
                                  const QString& title = QString()) = 0;
    virtual QString existingDirectory(QWidget* parent) = 0;
    // Proposes `proposedName`; a name typed without a suffix gets
    // `extension`, and the dialog asks before it replaces a file.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& proposedName,
                             const QString& extension) = 0;
    // Asks whether the existing `path` may be replaced.
    virtual bool confirmOverwrite(QWidget* parent, const QString& path) = 0;
};

// QFileDialog and QMessageBox.
class APP_EXPORT QALQtFileDialogs : public IQALFileDialogs {
public:
    QStringList openFiles(QWidget* parent, const QStringList& extensions, bool allowMultiple,
                          const QString& title = QString()) override;
    QString existingDirectory(QWidget* parent) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& proposedName,
                     const QString& extension) override;
    bool confirmOverwrite(QWidget* parent, const QString& path) override;
};
