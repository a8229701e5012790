#pragma once

#include "app/app_export.h"
#include "utils/qal_enum.h"
#include "pages/homepage/setting/qal_user_setting_state.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QALElevatedButton;
class QALInputBox;
class QALSelectScrollBox;
class QScrollArea;
class QVBoxLayout;

// The frame both settings dialogs share: the tab row, the scrolling content
// of the current tab, the save button, the system tab with the work
// directory, and the save with its work-directory change. Controls change
// only the pending state; save writes it.
class APP_EXPORT QALUserSettingPageBase : public QWidget {
    Q_OBJECT
public:
    QALUserSettingState& state() { return m_state; }
    const QALUserSettingState& state() const { return m_state; }
    int currentTab() const { return m_tab; }
    void selectTab(int tab);
    // "保存": applies, asking first when the work directory changes.
    void save();
    // Builds the current tab again from the pending state.
    void rebuild();
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* tabContent() const { return m_content; }

    // Where the tabs' number fields report text that is no number.
    static const QString inputErrorText; // "输入错误"

    // Empties the old work directory after a change (clearOwnedDirectory);
    // tests put a failing one in its place.
    static std::function<bool(const QString&)>& workdirCleaner();

protected:
    // Side margin of the rows and the gap between them.
    static constexpr int kSide = 16;
    static constexpr int kRowGap = 24;

    QALUserSettingPageBase(int width, int height, std::function<void()> onClose, const QStringList& tabLabels,
                           bool firstGeneration, QWidget* parent);

    virtual QWidget* buildTab(int tab) = 0;
    // Writes the pending state into the settings and the records.
    virtual void applyPending() = 0;

    QWidget* buildSystemTab();
    // The unit tab on `tab` with the rows both generations show: distance
    // and gas pressure, then leak rate (the first `leakUnits` units) and
    // temperature. The generation's own rows follow in the list returned.
    QVBoxLayout* beginUnitTab(QWidget* tab, int leakUnits);

    // The labels of the first `count` values of E.
    template <class E>
    static QStringList labelsOf(int count = qalEnumCount<E>())
    {
        QStringList out;
        for (E v : qalEnumValues<E>())
            if (qalIndex(v) < count)
                out << qalLabel(v);
        return out;
    }

    // ---- pieces of the tabs ----
    static QWidget* labelled(const QString& label, QWidget* control, double width = 413);
    QALSelectScrollBox* select(const QString& name, double width, const QString& value, const QStringList& items,
                               std::function<void(int)> onPick, bool rebuildAfter = true);
    // A one-line number field of 10 characters of digits and points.
    static QALInputBox* numberInput(const QString& name, double width, const QString& text,
                                    std::function<void(const QString&)> onCommit);
    // A field joined to a grey unit box (or `unitControl`) on its right.
    static QWidget* withUnit(QALInputBox* input, const QString& unitText, QWidget* unitControl = nullptr,
                             double unitWidth = 100);
    static QWidget* row(QWidget* left, QWidget* right);

private:
    void pickFolder();
    void changeWorkdir();
    void finishWorkdirChange();
    bool importedModified() const;
    void saveModified(std::function<void(bool ok)> done);
    void clearImported();
    void dropFocus();
    void styleTabs();

    QALUserSettingState m_state;
    std::function<void()> m_onClose;
    bool m_firstGeneration;
    int m_tab = 0;
    bool m_rebuilding = false;
    QList<QALElevatedButton*> m_tabButtons;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QALInputBox* m_workdirField = nullptr;
};
