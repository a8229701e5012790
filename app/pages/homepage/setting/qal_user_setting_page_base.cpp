/*
 * Lays out a settings dialog with a row of tabs, a scrolling area and a save button, and carries a
 * save through to the stored settings and the work directory. The constructor loads the settings
 * into m_state; the controls read from it and commit to it, and rebuild() replaces the open tab
 * from it. A derived class supplies buildTab and applyPending and has to call rebuild() once from
 * its own constructor. save() writes at once when the folder is unchanged; otherwise
 * changeWorkdir() and finishWorkdirChange() follow once the user agrees, and either may stop
 * before the settings are stored.
 */
#include "pages/homepage/setting/qal_user_setting_page_base.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "pages/homepage/qal_generation_centre.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/dialogs/qal_file_dialogs.h"
#include "utils/qal_constant.h"
#include "utils/qal_functions.h"
#include "utils/qal_language_type.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_text.h"
#include "widget/qal_label_rows.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

const QString QALUserSettingPageBase::inputErrorText = QStringLiteral("输入错误");

// Hands out a reference to one function shared by the whole process, so a replacement stays in
// force until another is assigned. It is called without a null test: an empty function put here
// would throw at the call.
std::function<bool(const QString&)>& QALUserSettingPageBase::workdirCleaner()
{
    static std::function<bool(const QString&)> cleaner = [](const QString& path) { return clearOwnedDirectory(path); };
    return cleaner;
}

namespace {

const QColor kDark = QColor::fromRgba(0xFF333333u);

// The work-directory row: the label, then a read-only field with the folder
// button at its end. The folder dialog alone sets the directory, so the field
// never shows a path that would not be used.
class QALWorkdirWidget : public QWidget {
public:
    QALWorkdirWidget(const QString& path, std::function<void()> onPick, QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("workdirWidget"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(24);
        layout->addWidget(new QALText(QStringLiteral("工作目录"), true, QALTextStyle{16, 400, kDark, 1.0}));
        QALInputBox::Options o;
        o.text = path;
        o.expand = true;
        o.height = 40;
        o.maxLength = 4096;
        o.textStyle = QALTextStyle{14, 400, kDark, 1.0};
        o.hintStyle = QALTextStyle{14, 400, QColor::fromRgba(0xFFCCCCCCu), 1.0};
        // The right padding of 44 px keeps a long path from running under the folder button: 12 px
        // gap at the edge, 24 px icon and 8 px of space before it.
        o.contentPadding = QMargins(12, 8, 44, 8);
        m_field = new QALInputBox(o);
        m_field->setObjectName(QStringLiteral("workdirField"));
        m_field->lineEdit()->setReadOnly(true);
        layout->addWidget(m_field, 1);
        // The field is the button's parent, so the button lies on top of it and no layout places
        // it. The two event handlers below have to move it.
        m_button = new QALIconButton(std::move(onPick), QStringLiteral("images/select_folder.png"),
                                     QStringLiteral("images/select_folder.png"), QStringLiteral("点击选择"), 24, 24,
                                     QColor(), QMargins(), m_field);
        m_button->setObjectName(QStringLiteral("workdirPickButton"));
        setFixedHeight(40);
    }
    QALInputBox* field() const { return m_field; }

protected:
    // Keeps the button 12 px from the field's right end and centred in height. For a 24 px square
    // button in a field of 800 x 40 that is x = 800 - 12 - 24 = 764 and y = (40 - 24) / 2 = 8.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_button->move(m_field->width() - 12 - m_button->width(), (m_field->height() - m_button->height()) / 2);
    }
    // Places the button once more on showing, by the size the field has at that moment. The
    // formula has to stay the same as in resizeEvent, or the button would jump.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        m_button->move(m_field->width() - 12 - m_button->width(), (m_field->height() - m_button->height()) / 2);
    }

private:
    QALInputBox* m_field;
    QALIconButton* m_button;
};

QALElevatedButton::Options filledButton()
{
    QALElevatedButton::Options o;
    o.width = 100;
    o.height = 40;
    o.colour = kDark;
    o.hoverColour = QColor::fromRgba(0xFF36414Au);
    o.textStyle = QALTextStyle{14, 400, Qt::white, 1.0};
    o.hoverTextStyle = o.textStyle;
    return o;
}

QALElevatedButton::Options outlinedButton(double width = 100)
{
    QALElevatedButton::Options o;
    o.width = width;
    o.height = 40;
    o.colour = Qt::white;
    o.hoverColour = QColor::fromRgba(0xFFF5F5F5u);
    o.textStyle = QALTextStyle{14, 400, kDark, 1.0};
    o.hoverTextStyle = o.textStyle;
    o.borderWidth = 1;
    o.borderColour = kDark;
    return o;
}

} // namespace

// m_content stays null until the derived constructor calls rebuild(), which is why the language
// handler at the end tests it. The settings are read once, here; a later change made elsewhere
// does not reach this dialog's pending state.
QALUserSettingPageBase::QALUserSettingPageBase(int width, int height, std::function<void()> onClose,
                                               const QStringList& tabLabels, bool firstGeneration, QWidget* parent) :
    QWidget(parent),
    m_state(QALUserSettingState::fromConfig()), m_onClose(std::move(onClose)), m_firstGeneration(firstGeneration)
{
    setFixedSize(width, height);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* tabs = new QWidget;
    tabs->setFixedHeight(88);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(kSide - 4, 0, kSide, 0);
    tabRow->setSpacing(0);
    for (int i = 0; i < tabLabels.size(); ++i) {
        QALElevatedButton::Options o = outlinedButton();
        // 4 px on each side that faces another button: 8 px between two.
        o.margin = QMargins(i > 0 ? 4 : 0, 0, i + 1 < tabLabels.size() ? 4 : 0, 0);
        // The button's position is the number handed to selectTab() and on to buildTab(), so
        // tabLabels has to stand in the order in which the derived class numbers its tabs.
        auto* button = new QALElevatedButton(tabLabels.at(i), o, [this, i] { selectTab(i); });
        // 100 px, or wider where a translation would not fit.
        o.autoWidth = true;
        button->setOptions(o);
        // The size hint includes the margins, which the width option does not. A middle button
        // with a hint of 138 px gets 138 - 4 - 4 = 130 px, and one with a hint of 90 px gets the
        // minimum of 100.
        o.width = std::max(100, button->sizeHint().width() - o.margin.left() - o.margin.right());
        o.autoWidth = false;
        button->setOptions(o);
        button->setObjectName(QStringLiteral("tab_%1").arg(i));
        m_tabButtons << button;
        tabRow->addWidget(button);
    }
    tabRow->addStretch(1);
    column->addWidget(tabs);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("settingScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes what the 88 px tab row and the 60 px footer leave: a dialog 700 px
    // high gives it 552 px. A change to either height has to be made here too.
    m_scroll->setFixedHeight(height - 88 - 60);
    m_scroll->viewport()->setAutoFillBackground(false);
    QALTheme::applyScrollbarTheme(m_scroll);
    column->addWidget(m_scroll);

    auto* footer = new QWidget;
    footer->setFixedHeight(60);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(kSide, 0, kSide, 0);
    footerRow->addStretch(1);
    auto* saveButton = new QALElevatedButton(QStringLiteral("保存"), filledButton(), [this] { save(); });
    saveButton->setObjectName(QStringLiteral("saveButton"));
    footerRow->addWidget(saveButton);
    column->addWidget(footer);

    // The first tab is built by the generation's constructor: buildTab is
    // not yet its own here.
    styleTabs();
    // Rows share their width by the length of their texts: a new language
    // lays the open tab out again, its pending values kept.
    qalRetranslated(this, [this] {
        if (m_content)
            rebuild();
    });
}

// Ignores an index outside the tab row and the tab already open. As m_tab starts at 0,
// selectTab(0) on a new dialog builds nothing; the first build needs rebuild().
void QALUserSettingPageBase::selectTab(int tab)
{
    if (tab < 0 || tab >= m_tabButtons.size() || tab == m_tab)
        return;
    m_tab = tab;
    styleTabs();
    rebuild();
}

void QALUserSettingPageBase::styleTabs()
{
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        QALElevatedButton::Options o = i == m_tab ? filledButton() : outlinedButton();
        // The options start afresh for each button, so the margin and the measured width are
        // carried over from the old ones. Without this the tabs would fall back to 100 px and lose
        // their gaps.
        o.margin = m_tabButtons.at(i)->options().margin;
        o.width = m_tabButtons.at(i)->options().width;
        if (i == m_tab)
            o.hoverColour = o.colour;
        m_tabButtons.at(i)->setOptions(o);
    }
}

void QALUserSettingPageBase::rebuild()
{
    // Called from the callbacks of the controls being replaced: the old
    // content goes once those callbacks have returned. A field being edited
    // commits first, and a rebuild asked for by that commit is this one.
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    dropFocus();
    // Read before takeWidget(), because the scroll range belongs to the content that is about to
    // go.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // selectTab() has already changed m_tab by now, so the tab number stored on the old content is
    // what tells a refresh from a switch.
    const bool sameTab = m_content && m_content->property("tab").toInt() == m_tab;
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The old field is about to be deleted. Only buildSystemTab() sets the pointer again, so it
    // stays null while another tab is open.
    m_workdirField = nullptr;
    m_content = buildTab(m_tab);
    m_content->setProperty("tab", m_tab);
    m_content->setObjectName(QStringLiteral("settingTab_%1").arg(m_tab));
    m_scroll->setWidget(m_content);
    // After a pick in a tab scrolled to 120 px the view returns to 120; after a switch of tabs it
    // starts at the top.
    m_scroll->verticalScrollBar()->setValue(sameTab ? scrolled : 0);
    m_rebuilding = false;
}

QWidget* QALUserSettingPageBase::labelled(const QString& label, QWidget* control, double width)
{
    return new QALColumnLabelButton(width, label, control);
}

// Creates a drop-down that reports the index picked, not the text. With rebuildAfter the whole tab
// is built again after onPick, so other controls that depend on the new value show it.
QALSelectScrollBox* QALUserSettingPageBase::select(const QString& name, double width, const QString& value,
                                                   const QStringList& items, std::function<void(int)> onPick,
                                                   bool rebuildAfter)
{
    QPointer<QALUserSettingPageBase> self(this);
    auto* box = new QALSelectScrollBox(width, value, items, [self, onPick, rebuildAfter](int index, const QString&) {
        // Tested before onPick runs, because the callbacks passed in capture the page as a plain
        // pointer.
        if (!self)
            return;
        onPick(index);
        if (rebuildAfter)
            self->rebuild();
    });
    box->setObjectName(name);
    return box;
}

QALInputBox* QALUserSettingPageBase::numberInput(const QString& name, double width, const QString& text,
                                                 std::function<void(const QString&)> onCommit)
{
    QALInputBox::Options o;
    o.width = width;
    o.height = 40;
    o.text = text;
    o.maxLength = 10;
    o.onSubmitted = std::move(onCommit);
    // This filters characters only: "1.2.3", a lone "." and an empty text all pass it. Whether the
    // text is a number has to be decided in onCommit.
    o.inputFormatter = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,10}")));
    auto* box = new QALInputBox(o);
    box->setObjectName(name);
    return box;
}

// With a unitControl, unitText and unitWidth are not used, and a gap of 10 px separates the two;
// the text box stands directly against the field. The stretch at the end keeps the pair together
// at the left.
QWidget* QALUserSettingPageBase::withUnit(QALInputBox* input, const QString& unitText, QWidget* unitControl,
                                          double unitWidth)
{
    auto* joined = new QWidget;
    auto* layout = new QHBoxLayout(joined);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(input);
    if (unitControl) {
        layout->addSpacing(10);
        layout->addWidget(unitControl);
    } else {
        layout->addWidget(new QALTextRowLine(std::nullopt, 1, 0, unitWidth, unitText));
    }
    layout->addStretch(1);
    return joined;
}

// The stretch between the two pushes them to opposite edges. Either may be null, which leaves that
// side empty, as the reset row does.
QWidget* QALUserSettingPageBase::row(QWidget* left, QWidget* right)
{
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (left)
        layout->addWidget(left, 0, Qt::AlignTop);
    layout->addStretch(1);
    if (right)
        layout->addWidget(right, 0, Qt::AlignTop);
    return line;
}

// Installs the layout on `tab`, which therefore must not have one yet. The caller adds its own
// rows to the returned list and then the closing stretch.
QVBoxLayout* QALUserSettingPageBase::beginUnitTab(QWidget* tab, int leakUnits)
{
    auto* list = new QVBoxLayout(tab);
    list->setContentsMargins(kSide, 0, kSide, kRowGap);
    list->setSpacing(kRowGap);

    // The picked position is stored directly as the enum index, here and in the other unit lists.
    // The items therefore have to stand in enum order without gaps.
    auto* distance = select(QStringLiteral("distanceUnitSelect"), 413, qalLabel(m_state.distanceUnitValue()),
                            labelsOf<QALDistanceUnitType>(), [this](int i) { m_state.distanceUnit = i; });
    auto* pressure = select(QStringLiteral("pressureUnitSelect"), 413, qalLabel(m_state.gasPressureUnitValue()),
                            labelsOf<QALLeakQPressureUnitType>(), [this](int i) { m_state.gasPressureUnit = i; });
    list->addWidget(
        row(labelled(QStringLiteral("距离单位"), distance), labelled(QStringLiteral("气体压力单位"), pressure)));

    // A unit beyond the offered ones, chosen in the other generation's
    // dialog, still shows, and stays unless another one is picked.
    auto* leak = select(QStringLiteral("leakUnitSelect"), 413, qalLabel(m_state.gasLeakageUnitValue()),
                        labelsOf<QALLeakQLeakRateUnitType>(leakUnits), [this](int i) { m_state.gasLeakageUnit = i; });
    QStringList temps;
    for (QALScenarioIRTempUnitType t : qalEnumValues<QALScenarioIRTempUnitType>())
        temps << qalTempUnitSymbol(t);
    auto* temp = select(QStringLiteral("temperatureUnitSelect"), 413,
                        qalTempUnitSymbol(m_state.temperatureUnitValue()), temps,
                        [this](int i) { m_state.temperatureUnit = i; });
    list->addWidget(row(labelled(QStringLiteral("泄漏量单位"), leak), labelled(QStringLiteral("温度单位"), temp)));
    return list;
}

QWidget* QALUserSettingPageBase::buildSystemTab()
{
    auto* tab = new QWidget;
    auto* list = new QVBoxLayout(tab);
    list->setContentsMargins(kSide, 0, kSide, kRowGap);
    list->setSpacing(kRowGap);

    QStringList languages;
    for (QALLanguageType l : qalEnumValues<QALLanguageType>())
        languages << qalLanguageDisplayName(l);
    auto* language = select(QStringLiteral("languageSelect"), 413, qalLanguageDisplayName(m_state.languageValue()),
                            languages, [this](int i) { m_state.language = i; });
    // The items stand as yes, no, so position 0 means that the logo is on.
    auto* logo = select(QStringLiteral("logoSelect"), 413,
                        m_state.logoSwitch ? QStringLiteral("是") : QStringLiteral("否"),
                        {QStringLiteral("是"), QStringLiteral("否")}, [this](int i) { m_state.logoSwitch = i == 0; });
    list->addWidget(row(labelled(QStringLiteral("语言"), language), labelled(QStringLiteral("Logo"), logo)));

    auto textInput = [](const QString& name, const QString& text, std::function<void(const QString&)> onCommit) {
        QALInputBox::Options o;
        o.width = 413;
        o.height = 40;
        o.text = text;
        o.maxLength = 90;
        o.onSubmitted = std::move(onCommit);
        auto* box = new QALInputBox(o);
        box->setObjectName(name);
        return box;
    };
    auto* header = textInput(QStringLiteral("pageHeaderInput"), m_state.pageHeader,
                             [this](const QString& t) { m_state.pageHeader = t; });
    auto* footer = textInput(QStringLiteral("pageFooterInput"), m_state.pageFooter,
                             [this](const QString& t) { m_state.pageFooter = t; });
    list->addWidget(row(labelled(QStringLiteral("页眉"), header), labelled(QStringLiteral("页脚"), footer)));

    // Changes only the pending state, so the stored settings stay as they are until a save. The
    // chosen work directory is left alone.
    auto* reset = new QALElevatedButton(QStringLiteral("恢复"), filledButton(), [this] {
        m_state.language = qalIndex(QALLanguageType::useSystem);
        m_state.logoSwitch = false;
        m_state.pageHeader.clear();
        m_state.pageFooter.clear();
        rebuild();
    });
    reset->setObjectName(QStringLiteral("resetButton"));
    list->addWidget(row(labelled(QStringLiteral("恢复出厂设置"), reset), nullptr));

    auto* workdir = new QALWorkdirWidget(m_state.chosenWorkdir, [this] { pickFolder(); });
    m_workdirField = workdir->field();
    list->addWidget(workdir);
    list->addStretch(1);
    return tab;
}

// Checks the picked folder and puts it into the pending state; no folder is created or emptied
// until the save. A cancelled dialog returns an empty path and changes nothing.
void QALUserSettingPageBase::pickFolder()
{
    const QString picked = QALFunctions::fileDialogs().existingDirectory(window());
    if (picked.isEmpty())
        return;
    // The result may differ from the pick: a missing, empty or already owned folder is taken
    // itself, while one holding other files yields a subfolder inside it. The field therefore
    // shows *dir, not picked.
    const std::optional<QString> dir = QALUserSettingModel::resolveWorkdir(picked);
    // The old work directory is emptied after the change, so the new one may
    // not lie inside it.
    const QString old = QFileInfo(m_state.workdirAtOpening).canonicalFilePath();
    const QString resolved = dir ? QFileInfo(*dir).absoluteFilePath() : QString();
    // The slash added to both sides makes the test compare whole folder names. With the old
    // directory /data/work, /data/work/a is refused, but /data/work2 is not, since "/data/work2/"
    // does not start with "/data/work/". The old directory itself would match, hence the
    // sameDirectory test.
    const bool insideOld = dir && !old.isEmpty() && !QALUserSettingModel::sameDirectory(*dir, old) &&
                           (resolved + QLatin1Char('/')).startsWith(old + QLatin1Char('/'));
    if (!dir || insideOld) {
        QALLoggerManager::warning(QStringLiteral("不能用作工作目录: ") + picked);
        QALToastUtil::showText(QStringLiteral("该文件夹不能用作工作目录"));
        return;
    }
    m_state.chosenWorkdir = *dir;
    if (m_workdirField)
        m_workdirField->setText(*dir);
}

void QALUserSettingPageBase::dropFocus()
{
    // A field being edited commits when it loses the focus.
    QWidget* focused = QApplication::focusWidget();
    // Only a focus inside this dialog is cleared; a field in another window keeps its own.
    if (focused && isAncestorOf(focused))
        focused->clearFocus();
}

void QALUserSettingPageBase::save()
{
    // Has to come first: text still being typed reaches m_state only through this commit, and the
    // folder comparison and applyPending() read m_state.
    dropFocus();
    if (QALUserSettingModel::sameDirectory(m_state.chosenWorkdir, m_state.workdirAtOpening)) {
        // The same folder, however it was spelt: keep the stored spelling.
        m_state.chosenWorkdir = m_state.workdirAtOpening;
        applyPending();
        if (m_onClose)
            m_onClose();
        return;
    }
    auto* text = new QALText(QStringLiteral("切换工作目录会清空当前工作区，\n是否继续?"), true,
                             QALTextStyle{14, 400, kDark, 1.5}, Qt::AlignLeft | Qt::AlignTop, 4);
    QPointer<QALUserSettingPageBase> self(this);
    // Cancelling closes the question only, so the dialog stays open with its pending values. The
    // page may be gone when an answer comes, hence the guarded pointer.
    QALToastUtil::smallConfirmCancelWidget([](QALToastUtil::CloseFn close) { close(); }, text,
                                           [self](QALToastUtil::CloseFn close) {
                                               close();
                                               if (self)
                                                   self->changeWorkdir();
                                           });
}

bool QALUserSettingPageBase::importedModified() const
{
    // Stays false when no centre is there to ask, so the change then goes on without a question.
    // The auto& parameter lets one lambda serve either generation's centre type.
    bool modified = false;
    qalWithCentre(m_firstGeneration, [&](auto& centre) { modified = centre.isImportedModified(); });
    return modified;
}

void QALUserSettingPageBase::saveModified(std::function<void(bool)> done)
{
    // Tells whether a centre took the save. If none did, nothing would ever call done, and the
    // loading overlay of changeWorkdir() would stay up; so it is called with true below.
    bool started = false;
    qalWithCentre(m_firstGeneration, [&](auto& centre) {
        started = true;
        centre.saveImportedModified([done](QList<QALSaveFailure> failures) {
            if (failures.isEmpty()) {
                done(true);
                return;
            }
            qalReportSaveFailures(failures);
            done(false);
        });
    });
    if (!started)
        done(true);
}

void QALUserSettingPageBase::clearImported()
{
    qalWithCentre(m_firstGeneration, [](auto& centre) { centre.clearImported(); });
}

// Decides whether edits need saving before the workspace is cleared. Without any it goes straight
// on to the change.
void QALUserSettingPageBase::changeWorkdir()
{
    if (!importedModified()) {
        finishWorkdirChange();
        return;
    }
    // Clearing the workspace would drop unsaved edits: offer to save first.
    QPointer<QALUserSettingPageBase> self(this);
    QALToastUtil::showConfirmDialog(QStringLiteral("数据文件已经修改,是否需要保存?"), [self](int answer) {
        // A negative answer stops the change: nothing is cleared or stored, and the dialog stays
        // open.
        if (!self || answer < 0)
            return;
        // Answer 0 goes on without saving, so the unsaved edits are lost when the imported data is
        // cleared.
        if (answer == 0) {
            self->finishWorkdirChange();
            return;
        }
        // Shared with the callback, so the overlay can still be closed when the save ends after
        // this function has returned. It is closed before self is tested, so it goes away even if
        // the page no longer exists.
        auto closer = std::make_shared<QALOverlayCloser>(QALToastUtil::showLoading());
        self->saveModified([self, closer](bool ok) {
            closer->close();
            // A failed save ends the change here, with the imported data and the old directory
            // untouched.
            if (self && ok)
                self->finishWorkdirChange();
        });
    });
}

// Carries out the change in a fixed order: make the new folder, clear the imported data, store the
// settings, empty the old folder, close. Only the first step can call it off, while nothing has
// been changed yet.
void QALUserSettingPageBase::finishWorkdirChange()
{
    const QString next = m_state.chosenWorkdir;
    const QString old = m_state.workdirAtOpening;
    // Made (and marked) now, so that imports of this session have a place.
    if (!createOwnedDirectory(next)) {
        QALLoggerManager::error(QStringLiteral("创建工作目录失败: ") + next);
        QALToastUtil::showText(QStringLiteral("该文件夹不能用作工作目录"));
        return;
    }
    clearImported();
    // Stored before the old folder is emptied, so the settings already name the new directory when
    // its contents go.
    applyPending();
    // Only a folder the application marked is cleaned, and only its contents:
    // the folder itself may be one the user chose.
    if (!old.isEmpty() && isOwnedDirectory(old) && !workdirCleaner()(old)) {
        // The new directory is in use by now, so a failed cleaning is only logged and shown; the
        // dialog still closes.
        QALLoggerManager::error(QStringLiteral("清理旧工作目录失败: ") + old);
        // The label is translated before the path is joined to it, since a text containing a path
        // could not be found as a translation key.
        QALToastUtil::showText(qalTr(QStringLiteral("清理旧工作目录失败")) + QStringLiteral(": ") + old);
    }
    if (m_onClose)
        m_onClose();
}
