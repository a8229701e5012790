#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_observable.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

class QALInputBox;
class QALText;
class QALTextRowLine;
class QLabel;


// The built-in cover logo.
APP_EXPORT QString qalBuiltInLogoPath();
// asset for "" (and for the built-in logo's own name, the setting's start
// value), file for an existing picture file, empty otherwise.
APP_EXPORT LogoType getLogoType(const QString& path);
// The logo picture; null for empty. A file is decoded on the calling thread:
// not for the window's.
APP_EXPORT QImage buildLogoPreview(const QString& path);
APP_EXPORT bool isWideFontLocale(const QString& languageCode);
APP_EXPORT int getTitleMaxLength(const QString& languageCode);
APP_EXPORT int getSuggestionMaxLength(const QString& languageCode);

// The logo box of the cover: the logo when shown, and edit, delete and reset.
class APP_EXPORT _LogoHoverWrapper : public QWidget {
    Q_OBJECT
public:
    explicit _LogoHoverWrapper(double width, QWidget* parent = nullptr);
    ~_LogoHoverWrapper() override;

    bool hovered() const { return m_hovered; }
    bool logoShown() const;
    // A logo file is read off the window's thread: until it has come the box
    // shows its placeholder; a refused one is told in the box.
    bool logoPending() const { return m_pending; }
    bool logoRefused() const { return m_refused; }
    void _pickLogo();
    void _deleteLogo();
    void _resetLogo();
    // Takes a picked file: copies it into the application's data so the
    // report keeps its logo when the original moves; refuses pictures that
    // cannot be read or are implausibly large. Returns whether it was taken.
    // Reads and decodes the file on the calling thread.
    static bool takePickedLogo(const QString& path, QString* error = nullptr);
    // takePickedLogo with the reading, the check and the copy on the
    // pictures' pool; `done(taken, error)` runs on `context`'s thread (not
    // when `context` has gone first).
    static void takePickedLogoLater(const QString& path, QObject* context,
                                    std::function<void(bool, const QString&)> done);
    // Folder of the copied logos.
    static QString logoStoreDir();
    static constexpr int kMaxLogoSide = 8192;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEvent*) override;
    void leaveEvent(QEvent*) override;

signals:
    // A logo file has come or been refused.
    void logoSettled();

private:
    void refresh();
    void showLogo(QImage logo);
    bool m_hovered = false;
    bool m_pending = false;
    bool m_refused = false;
    // Which refresh a read under way is for.
    int m_serial = 0;
    QLabel* m_preview = nullptr;
    std::vector<QALSubscription> m_watch;
};

// The report cover: logo, title, overview and suggestion, each written into
// the settings as soon as it is committed.
class APP_EXPORT QALReportHomePage : public QWidget {
    Q_OBJECT
public:
    explicit QALReportHomePage(QWidget* parent = nullptr);
    ~QALReportHomePage() override;

    QALInputBox* titleBox() const { return m_title; }
    QALInputBox* dateBox() const { return m_date; }
    QALInputBox* companyBox() const { return m_company; }
    QALInputBox* testerBox() const { return m_tester; }
    QALInputBox* suggestionBox() const { return m_suggestion; }
    _LogoHoverWrapper* logoBox() const { return m_logo; }
    QALTextRowLine* deviceModelLine() const { return m_devType; }
    QALTextRowLine* versionLine() const { return m_devVersion; }

private:
    _LogoHoverWrapper* m_logo = nullptr;
    QALInputBox* m_title = nullptr;
    QALInputBox* m_date = nullptr;
    QALInputBox* m_company = nullptr;
    QALInputBox* m_tester = nullptr;
    QALInputBox* m_suggestion = nullptr;
    QALTextRowLine* m_devType = nullptr;
    QALTextRowLine* m_devVersion = nullptr;
    std::vector<QALSubscription> m_watch;
};
