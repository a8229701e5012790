/*
 * Answers the file dialog interface with Qt's own dialogs, each of which blocks until the user has
 * answered. Extensions given without dots are turned into a name filter by one helper, shared by
 * opening and saving.
 */
#include "utils/dialogs/qal_file_dialogs.h"

#include "utils/qal_tr.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
// For {"pdf", "txt"} this gives "PDF/TXT (*.pdf *.txt)".
QString filterFor(const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    return extensions.join(QLatin1Char('/')).toUpper() + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
           + QLatin1Char(')');
}
} // namespace

QStringList QALQtFileDialogs::openFiles(QWidget* parent, const QStringList& extensions, bool allowMultiple,
                                        const QString& title)
{
    const QString filter = filterFor(extensions);
    if (allowMultiple)
        return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
    const QString one = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    // A cancelled dialog returns an empty string; it must become an empty list, not a list holding
    // one empty path.
    return one.isEmpty() ? QStringList() : QStringList{one};
}

QString QALQtFileDialogs::existingDirectory(QWidget* parent)
{
    return QFileDialog::getExistingDirectory(parent, QString(), QString());
}

QString QALQtFileDialogs::saveFile(QWidget* parent, const QString& title, const QString& proposedName,
                                   const QString& extension)
{
    QFileDialog dialog(parent, title, proposedName, filterFor({extension}));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(extension);
    // The check for an empty list also protects constFirst, which needs at least one element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool QALQtFileDialogs::confirmOverwrite(QWidget* parent, const QString& path)
{
    // Only "Yes" allows the replacement; "No" or closing the box gives false.
    const auto answer = QMessageBox::question(parent, qalTr(QStringLiteral("保存报告")),
                                              qalTr(QStringLiteral("文件已存在, 是否替换?")) + QLatin1Char('\n')
                                                  + QFileInfo(path).fileName());
    return answer == QMessageBox::Yes;
}
