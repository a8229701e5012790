/*
 * Builds the tool bar above the data list and turns its taps into changes on a shared
 * QALDataListCentre. State lives in the centre's observables: a button sets a flag, the watcher
 * registered in the constructor fires, and the matching refresh method swaps pictures and label.
 * Scene flags change at once in the pop-up, but the filter is applied after it closes. Deletion
 * runs through dialogs and callbacks that hold the centre by shared pointer, so they do not depend
 * on the tool bar still existing.
 */
#include "pages/workpage/import/qal_datalist_tool_menu.h"

#include "cfg/qal_config.h"
#include "data/qal_data_centre.h"
#include "devices/imager/data/qal_base_data.h"
#include "pages/workpage/import/qal_datalist_centre.h"
#include "pages/workpage/import/qal_plain_anchor_mapper.h"
#include "utils/widget/qal_datetime_range_picker.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/widget/qal_tap_control.h"
#include "utils/widget/qal_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

const QString QALListSceneButton::popupGroupKey = QStringLiteral("QALListScenePopup");
const QString QALDataListToolMenuWidget::dateTimeGroupKey = QStringLiteral("QALDateTimeRangePicker");

// ---- option button ----------------------------------------------------------------------------

QALListOptionButton::QALListOptionButton(const QString& label, const QString& hoverIcon, const QString& icon,
                                         std::function<void()> onTap, double height, double width, QWidget* parent)
    : QALIconButton(std::move(onTap), hoverIcon, icon, label, height, width, QColor(), QMargins(), parent),
      m_label(label)
{
}

void QALListOptionButton::setLabel(const QString& label)
{
    m_label = label;
    // The tooltip is a separate object that is given its own text, so it is updated too; without
    // one, just the stored label changes.
    if (QALTooltip* tip = QALTooltip::of(this))
        tip->setMessage(label);
}

// ---- scene filter -----------------------------------------------------------------------------

namespace {

// One row of the scene pop-up over a flag of the controller.
class SceneItem : public QALTapControl<QWidget> {
public:
    // The flag is held by reference, not copied: its owner must outlive this row.
    SceneItem(const QString& icon, Observable<bool>& flag, const QString& label, QWidget* parent)
        : QALTapControl(parent), m_icon(icon), m_flag(flag)
    {
        setFixedSize(180, 32);
        setObjectName(label);
        m_label = new QALText(label, true, QALText::textStyle14w400(QALColors::textMuted),
                              Qt::AlignLeft | Qt::AlignVCenter, 1, this);
        // x = 56: margin 8, check box 20, gap 4, icon 20, gap 4, the same columns paintEvent draws
        // in. The text ends at 56 + 120 = 176 of 180.
        m_label->setGeometry(8 + 20 + 4 + 20 + 4, 6, 120, 20);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Watching covers changes made elsewhere as well as taps on this row; the direct refresh()
        // sets the colour for the state the flag already has.
        m_watch = flag.watch([this](bool) { refresh(); });
        refresh();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool on = m_flag.get();
        p.fillRect(rect(), on ? QALColors::border : (m_hover ? QALColors::band : QALColors::white));
        p.drawPixmap(QRect(8, 6, 20, 20),
                     QALAssets::pixmap(on ? QStringLiteral("images/scene_checkedBox.png")
                                          : QStringLiteral("images/scene_uncheckedBox.png"),
                                       QSize(20, 20)));
        p.drawPixmap(QRect(8 + 24, 6, 20, 20), QALAssets::pixmap(m_icon, QSize(20, 20)));
    }
    void enterEvent(QEvent*) override
    {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        m_hover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release inside the row, so dragging off before letting go cancels. The flag's
        // watcher does the repaint.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
            m_flag.set(!m_flag.get());
    }

private:
    void refresh()
    {
        QALTextStyle style = m_label->textStyle();
        style.color = m_flag.get() ? QALColors::text : QALColors::textMuted;
        m_label->setTextStyle(style);
        update();
    }

    QString m_icon;
    Observable<bool>& m_flag;
    QALText* m_label = nullptr;
    bool m_hover = false;
    // Declared last, so it is destroyed before the other members its callback touches.
    QALSubscription m_watch;
};

struct SceneEntry {
    const char* label;
    const char* icon;
    QALScenarioSceneModeType scene;
};

// Order matters twice: scenes() takes its entries from the front of this table, and openPopup()
// uses the same index to find label and icon. A first-generation list gets the first three rows
// (base, gas, power), others all five, so a new row belongs after those three and needs the count
// in scenes() raised.
const SceneEntry kSceneEntries[] = {
    {"基础", "images/scene_base_item.png", QALScenarioSceneModeType::base},
    {"气体", "images/scene_gas_item.png", QALScenarioSceneModeType::gas},
    {"电力", "images/scene_power_item.png", QALScenarioSceneModeType::power},
    {"机械", "images/scene_mechanical_item.png", QALScenarioSceneModeType::mechanical},
    {"阀门", "images/scene_valve_item.png", QALScenarioSceneModeType::valve},
};

} // namespace

QALListSceneButton::QALListSceneButton(std::shared_ptr<QALDataListCentre> centre, QWidget* parent)
    : QALIconButton({}, QStringLiteral("images/option_scene_on.png"), QStringLiteral("images/option_scene.png"),
                    QStringLiteral("筛选场景"), 32, 42, QColor(), QMargins(), parent),
      m_centre(std::move(centre))
{
    setOnTap([this] { openPopup(); });
}

QList<QALScenarioSceneModeType> QALListSceneButton::scenes() const
{
    QList<QALScenarioSceneModeType> list;
    const int count = m_centre->firstGeneration() ? 3 : 5;
    for (int i = 0; i < count; ++i)
        list.append(kSceneEntries[i].scene);
    return list;
}

QWidget* QALListSceneButton::_itemButton(const QString& icon, Observable<bool>& flag, const QString& label)
{
    // Made without a parent; the layout in openPopup() gives it to the panel.
    return new SceneItem(icon, flag, label, nullptr);
}

void QALListSceneButton::openPopup()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("scenePopup"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<QALScenarioSceneModeType> offered = scenes();
    for (int i = 0; i < offered.size(); ++i) {
        const SceneEntry& e = kSceneEntries[i];
        column->addWidget(_itemButton(QString::fromUtf8(e.icon), m_centre->sceneFlag(e.scene),
                                      QString::fromUtf8(e.label)));
    }
    // Rows are 32 high: five fill 160, three take 96 of the 100.
    const int height = m_centre->firstGeneration() ? 100 : 160;
    // The close callback holds the controller rather than this button, so it stays usable if the
    // button is destroyed first.
    auto centre = m_centre;
    QALPopupAnchor::attach(this, panel, 180, height, 4, QALPlainAnchorMapper(), 8, [centre] {
        // After the pop-up has gone, as a task of its own.
        QTimer::singleShot(0, [centre] { centre->updateFilterWithScene(); });
    });
}

// ---- tool bar ---------------------------------------------------------------------------------

namespace {

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 16);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QALColors::border);
    line->setPalette(pal);
    return line;
}

QALText* question(const QString& text)
{
    return new QALText(text, true, QALText::textStyle14w400(QALColors::text), Qt::AlignCenter, 4);
}

// Saves the records one after the other; `done` gets the keys that failed.
void saveEach(std::shared_ptr<QALDataListCentre> centre, QList<std::shared_ptr<QALBaseData>> records, int index,
              QSet<QString> failed, QStringList errors, std::function<void(QSet<QString>, QStringList)> done)
{
    // End of the chain, and also the path for an empty list, which reports no failures.
    if (index >= records.size()) {
        done(failed, errors);
        return;
    }
    auto record = records[index];
    // The next save starts from the completion of this one, so the saves of a chain do not
    // overlap. The state travels in the lambda's copies; mutable lets them be changed. A failure
    // is noted and the chain goes on: if the second of three fails, done gets one key and one
    // message.
    centre->saveRecord(record, [=](bool ok, const QString& error) mutable {
        if (!ok) {
            failed.insert(QALDataList::keyOf(*record));
            errors.append(error);
        }
        saveEach(centre, records, index + 1, failed, errors, done);
    });
}

// The selected keys that are listed: what the user sees selected.
QStringList listedSelectedKeys(QALDataListCentre& centre)
{
    QStringList keys;
    for (QALScenarioSceneModeType scene : qalEnumValues<QALScenarioSceneModeType>())
        keys += centre.selectedDataList().sceneList(scene).get();
    return keys;
}

} // namespace

QALDataListToolMenuWidget::QALDataListToolMenuWidget(bool firstGeneration, QWidget* parent)
    : QWidget(parent), m_centre(QALDataListCentre::of(firstGeneration))
{
    QALLoggerManager::warning(QStringLiteral("列表工具栏重组 QALDataListHeaderWidget  "));
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    m_selectAll = new QALIconButton(
        [this] {
            // The state is read at the tap, so one box serves both directions.
            if (m_centre->isAllSelected().get())
                m_centre->selectNone();
            else
                m_centre->selectAll();
        },
        QStringLiteral("images/uncheckedBox_on.png"), QStringLiteral("images/uncheckedBox.png"),
        QStringLiteral("全选/全不选"), 32, 32, QColor(), QMargins(), this);
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    row->addWidget(m_selectAll);
    row->addWidget(divider(this));

    m_delete = new QALListOptionButton(QStringLiteral("勾选删除"), QStringLiteral("images/delete_selected_on.png"),
                                       QStringLiteral("images/delete_selected.png"), [this] { _deleteSelected(); },
                                       32, 32, this);
    m_timeFilter = new QALListOptionButton(QStringLiteral("时间筛选"), QStringLiteral("images/date_time_filter_on.png"),
                                           QStringLiteral("images/date_time_filter.png"),
                                           [this] { _showDateTimePicker(); }, 32, 32, this);
    m_clearTime = new QALListOptionButton(QStringLiteral("取消时间筛选"),
                                          QStringLiteral("images/date_time_unfiltered_on.png"),
                                          QStringLiteral("images/date_time_unfiltered.png"),
                                          [this] { _clearTimeFilter(); }, 32, 32, this);
    m_sort = new QALListOptionButton(QStringLiteral("时间正序"), QStringLiteral("images/time_sorted_on.png"),
                                     QStringLiteral("images/time_sorted.png"), {}, 32, 32, this);
    m_sort->setOnTap([this] {
        if (m_centre->isSortAscending().get())
            _unSort();
        else
            _sort();
    });
    row->addWidget(m_delete);
    row->addWidget(m_timeFilter);
    row->addWidget(m_clearTime);
    row->addWidget(m_sort);
    row->addWidget(divider(this));
    m_scene = new QALListSceneButton(m_centre, this);
    row->addWidget(m_scene);
    // Adds 12 to the row's own spacing of 8, for a gap of 20 before the collapse button.
    row->addSpacing(20 - row->spacing());
    // Sets a shared configuration flag and nothing else; the bar does not hide itself.
    m_collapse = new QALListOptionButton(QStringLiteral("收起"), QStringLiteral("images/collapse_in.png"),
                                         QStringLiteral("images/collapse_out.png"),
                                         [] { QALConfig::dataBarCollapseStatus().set(true); }, 32, 32, this);
    row->addWidget(m_collapse);
    row->addStretch(1);

    // The watchers handle later changes; the three direct calls after them show the state the
    // centre already has, so a bar built while a time filter is on starts with the right picture.
    m_watchers.push_back(m_centre->isAllSelected().watch([this](bool) { refreshSelectAll(); }));
    m_watchers.push_back(m_centre->isTimeFiltered().watch([this](bool) { refreshTimeFilter(); }));
    m_watchers.push_back(m_centre->isSortAscending().watch([this](bool) { refreshSort(); }));
    refreshSelectAll();
    refreshTimeFilter();
    refreshSort();
}

void QALDataListToolMenuWidget::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::white);
}

void QALDataListToolMenuWidget::refreshSelectAll()
{
    // Plain picture first, hover picture second here, the reverse of the order in the constructor
    // call. The checked box passes the same picture twice, so it does not change under the
    // pointer.
    if (m_centre->isAllSelected().get())
        m_selectAll->setImages(QStringLiteral("images/checkedBox.png"), QStringLiteral("images/checkedBox.png"));
    else
        m_selectAll->setImages(QStringLiteral("images/uncheckedBox.png"), QStringLiteral("images/uncheckedBox_on.png"));
}

void QALDataListToolMenuWidget::refreshTimeFilter()
{
    // While a filter is on both pictures are the highlighted one, so the button stays lit with the
    // pointer away.
    m_timeFilter->setImages(m_centre->isTimeFiltered().get() ? QStringLiteral("images/date_time_filter_on.png")
                                                             : QStringLiteral("images/date_time_filter.png"),
                            QStringLiteral("images/date_time_filter_on.png"));
}

void QALDataListToolMenuWidget::refreshSort()
{
    // The button names the order a tap sets.
    if (m_centre->isSortAscending().get()) {
        // Tooltip and picture change together: while the list is ascending the button reads 时间逆序
        // (descending).
        m_sort->setLabel(QStringLiteral("时间逆序"));
        m_sort->setImages(QStringLiteral("images/time_unsorted.png"), QStringLiteral("images/time_unsorted_on.png"));
    } else {
        m_sort->setLabel(QStringLiteral("时间正序"));
        m_sort->setImages(QStringLiteral("images/time_sorted.png"), QStringLiteral("images/time_sorted_on.png"));
    }
}

void QALDataListToolMenuWidget::_sort()
{
    // Setting the flag is all this does; the watcher updates the button through refreshSort().
    m_centre->isSortAscending().set(true);
}

void QALDataListToolMenuWidget::_unSort()
{
    m_centre->isSortAscending().set(false);
}

void QALDataListToolMenuWidget::_clearTimeFilter()
{
    // Read once so that the four fields get the same moment. They are set before
    // updateFilterWithTime, which gets true here for clearing; confirming a range passes false.
    const QDateTime now = m_centre->now();
    m_centre->filterStartDate().set(now);
    m_centre->filterEndDate().set(now);
    m_centre->filterStartTime().set(now);
    m_centre->filterEndTime().set(now);
    m_centre->updateFilterWithTime(true);
}

void QALDataListToolMenuWidget::_showDateTimePicker()
{
    // The window and the picker need a close function before showModal() has returned the real
    // one. This shared holder bridges that: closeFn does nothing while it is empty and works once
    // it is filled at the end of the method.
    auto close = std::make_shared<QALToastUtil::Closer>();
    auto closeFn = [close] {
        if (*close)
            (*close)();
    };
    auto centre = m_centre;
    QALDateTimeRangePicker::Params params;
    // Matches the 904 given to the modal window below; change both together.
    params.width = 904;
    params.onClose = closeFn;
    params.startDate = centre->filterStartDate().get();
    params.endDate = centre->filterEndDate().get();
    params.startTime = centre->filterStartTime().get();
    params.endTime = centre->filterEndTime().get();
    // The four values are written first and the filter is applied once at the end, so
    // updateFilterWithTime sees the complete range.
    params.onConfirm = [centre](const QDateTime& startDate, const QDateTime& endDate, const QDateTime& startTime,
                                const QDateTime& endTime) {
        centre->filterStartDate().set(startDate);
        centre->filterEndDate().set(endDate);
        centre->filterStartTime().set(startTime);
        centre->filterEndTime().set(endTime);
        centre->updateFilterWithTime(false);
    };
    auto* picker = new QALDateTimeRangePicker(params);
    auto* window = new QALModalWinWidget(650, 904, 48, closeFn, QStringLiteral("选择日期时间"), picker, false);
    *close = QALToastUtil::showModal(window, dateTimeGroupKey, 200);
}

void QALDataListToolMenuWidget::_deleteSelected()
{
    // The question, the save and the removal act on the same records: the
    // selected ones that are listed. Selected records hidden by a filter
    // are not what the user sees, and stay.
    const QStringList targets = listedSelectedKeys(*m_centre);
    if (targets.isEmpty())
        return;
    auto centre = m_centre;
    // Example: A, B and C are selected and a filter hides C. targets is A and B, hidden is C.
    // deleteSelected() gets the keys to keep: C alone, or B and C if saving B failed.
    const QSet<QString> targetSet(targets.begin(), targets.end());
    QSet<QString> hidden;
    for (const QString& key : centre->selectedKeys())
        if (!targetSet.contains(key))
            hidden.insert(key);
    QList<std::shared_ptr<QALBaseData>> modified;
    // A key without a record is skipped, as are unedited records, so the save question concerns
    // edited data alone.
    for (const QString& key : targets)
        if (auto r = centre->record(key); r && centre->isModified(*r))
            modified.append(r);

    // Captures are by value, since this may run after the method has returned.
    auto remove = [centre, hidden](const QSet<QString>& failed) { centre->deleteSelected(hidden + failed); };
    // Reached when at least one target has edits. Here the first callback means delete without
    // saving: it closes the dialog and still removes the records. In the delete question below the
    // first callback just closes, and nothing is removed.
    auto askSave = [centre, modified, remove] {
        QALToastUtil::smallConfirmCancelWidget(
            [remove](QALToastUtil::CloseFn close) {
                close();
                remove({});
            },
            question(QStringLiteral("数据文件已经修改,是否需要保存?")),
            [centre, modified, remove](QALToastUtil::CloseFn close) {
                // Shared so that copies of the completion lambda close the same overlay. The
                // dialog too stays open until the last save has reported.
                auto loading = std::make_shared<QALOverlayCloser>(QALToastUtil::showLoading());
                saveEach(centre, modified, 0, {}, {}, [loading, close, remove](QSet<QString> failed, QStringList errors) {
                    loading->close();
                    close();
                    if (!failed.isEmpty()) {
                        // Records whose save failed keep their edits and stay.
                        QALLoggerManager::error(QStringLiteral("保存失败: ") + errors.join(QStringLiteral("; ")));
                        QALToastUtil::showText(qalTr(QStringLiteral("保存失败")) + QStringLiteral(": ") +
                                               errors.join(QStringLiteral("; ")));
                    }
                    // Runs after failures too: the failed records are passed as keys to keep, and
                    // the other targets are removed.
                    remove(failed);
                });
            });
    };
    QALToastUtil::smallConfirmCancelWidget([](QALToastUtil::CloseFn close) { close(); },
                                           question(QStringLiteral("是否删除勾选数据?")),
                                           [modified, remove, askSave](QALToastUtil::CloseFn close) {
                                               // Closed first, so the save question does not open
                                               // while this one is still up.
                                               close();
                                               if (modified.isEmpty())
                                                   remove({});
                                               else
                                                   askSave();
                                           });
}
