/*
 * Builds image records and drives the input widgets of report cards for the card tests. A test
 * makes a record, lays out a card with show, finds its boxes by type, changes them through commit
 * or pick and reads the displayed text back. The pop-up host that pick needs is created on first
 * use and then shared by later calls in the process.
 */
#pragma once

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_row_input_num_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "utils/widget/qal_text.h"
#include "widget/qal_label_rows.h"

#include "utils/custom_toast/qal_overlay.h"
#include "utils/theme/qal_theme.h"

#include <gtest/gtest.h>
#include <testsupport/temp_dir.h>

#include <QLineEdit>
#include <QValidator>
#include <QTest>
#include <QWidget>

#include <memory>
#include <ostream>

// Must stay in the global namespace: gtest finds PrintTo through the namespace of its argument,
// and QString's is the global one.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace cards_test {

using testsupport::TempDir;

inline std::unique_ptr<QALDataImageV1> recordV1(const TempDir& dir, QALScenarioSceneModeType scene,
                                                QALDataFileType type = QALDataFileType::video)
{
    auto r = std::make_unique<QALDataImageV1>(QStringLiteral("F"), dir.path(), dir.path(), type);
    r->scenarioMode.set(scene);
    return r;
}

inline std::unique_ptr<QALDataImageV0> recordV0(const TempDir& dir, QALScenarioSceneModeType scene,
                                                QALDataFileType type = QALDataFileType::video)
{
    auto r = std::make_unique<QALDataImageV0>(QStringLiteral("F"), dir.path(), dir.path(), QALDeviceType::firstGeneration, type);
    r->scenarioMode.set(scene);
    return r;
}

// Lays a card out at a report card's width.
inline void show(QWidget& card, int width = 600)
{
    // The height follows the card's size hint, and processing events lets the layout settle before
    // a test reads or clicks anything.
    card.resize(width, card.sizeHint().height());
    card.show();
    QCoreApplication::processEvents();
}

// These searches cover the whole widget tree below the card, nested boxes included. Search again
// after a card rebuilds its rows, as older pointers may be gone.
inline QList<QALRowInputNumBox*> numbers(QWidget& card) { return card.findChildren<QALRowInputNumBox*>(); }
inline QList<QALSelectScrollBox*> selects(QWidget& card) { return card.findChildren<QALSelectScrollBox*>(); }
inline QList<QALTextRowLine*> values(QWidget& card) { return card.findChildren<QALTextRowLine*>(); }

// Types `text` over the field and presses Enter.
inline void commit(QALRowInputNumBox* box, const QString& text)
{
    box->lineEdit()->setFocus();
    // setText bypasses the validator. The Return key that follows is what makes the line edit
    // check the text and report it as finished.
    box->lineEdit()->setText(text);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}

// Picks item `index` of a select box through its pop-up.
inline void pick(QALSelectScrollBox* box, int index)
{
    // Left to the process's end: a widget must not outlive the application
    // object among the statics.
    static QWidget* host = new QWidget;
    if (!host->isVisible()) {
        host->resize(1600, 1200);
        host->show();
        QALOverlay::setHost(host);
        QALAnimations::setEnabled(false);
    }
    // A null box still gets the host set up above, then nothing is picked.
    if (!box)
        return;
    box->openPopup();
    auto* list = qobject_cast<QALSelectListPopup*>(box->popup());
    // A failure here leaves only pick, and the calling test carries on.
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->row(index), Qt::LeftButton);
    QCoreApplication::processEvents();
}

inline QString shown(QALRowInputNumBox* box) { return box->lineEdit()->text(); }

// The text a read-only value box shows.
inline QString valueText(QALTextRowLine* line)
{
    const auto texts = line->valueBox()->findChildren<QALText*>();
    // An empty result can mean an empty text or a box without a text child.
    return texts.isEmpty() ? QString() : texts.first()->sourceText();
}

} // namespace cards_test
