// The result cards' text boxes size themselves from their width; whatever
// the width, the text and the zoom, one resize settles.

#include "cards_fixture.h"

#include "pages/workpage/report/card/qal_result_card.h"
#include "testsupport/qt_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

using namespace cards_test;

namespace {

// Counts the resizes of the watched widgets.
class ResizeCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Resize;
        return false;
    }
};

// A layout that feeds itself may never come back to the test: after the hang
// bound on one width the program ends, failing, and names the width.
class Watchdog {
public:
    Watchdog()
        : m_thread([this] {
              int seen = -1;
              testsupport::Stopwatch since;
              while (!m_done) {
                  testsupport::letClockRun(std::chrono::milliseconds(100));
                  if (const int step = m_step.load(); step != seen) {
                      seen = step;
                      since.start();
                  } else if (since.took() > testsupport::hangBound()) {
                      std::fprintf(stderr, "FAILED: the cards never settled at %d px\n", m_width.load());
                      std::_Exit(1);
                  }
              }
          })
    {
    }
    ~Watchdog()
    {
        m_done = true;
        m_thread.join();
    }
    void at(int width)
    {
        m_width = width;
        ++m_step;
    }

private:
    std::atomic<bool> m_done{false};
    std::atomic<int> m_step{0};
    std::atomic<int> m_width{0};
    std::thread m_thread;
};

// The width the editor's lines have room for, read off the editor as it
// stands: its viewport, less the vertical bar's room while the bar is
// hidden, as the bar may come any time.
int roomForLines(const QPlainTextEdit* edit)
{
    const QScrollBar* bar = edit->verticalScrollBar();
    const int reserved = bar->isVisibleTo(edit) ? 0 : bar->sizeHint().width();
    return edit->viewport()->width() - reserved - 2 * int(std::ceil(edit->document()->documentMargin()));
}

// The box's height for its text: every line up to four, each at its own
// height, with the field's padding.
int heightFor(const QPlainTextEdit* edit)
{
    const int text = QALResultCardBase::wrappedHeight(edit->toPlainText(), edit->font(), roomForLines(edit),
                                                      QALResultCardBase::kMaxLines);
    return qMax(40, text + 18);
}

// Notes that wrap in the languages the program speaks, and one as long as
// the limit lets a user type.
const std::map<std::string, QString>& notes()
{
    static const std::map<std::string, QString> texts{
        {"de", QStringLiteral("Die Flanschdichtung am Ventil ist undicht und Ol lauft an")},
        {"de_umlaut", QStringLiteral("Die Flanschdichtung am Ventil ist undicht und Öl läuft an")},
        {"en", QStringLiteral("The flange gasket on the valve leaks and oil runs down the housing")},
        {"ru", QStringLiteral("Прокладка фланца на клапане негерметична, по корпусу стекает масло")},
        {"zh", QStringLiteral("阀门法兰垫片泄漏，机油沿外壳流下，需尽快更换密封件并检查螺栓扭矩")},
        {"long", QStringLiteral("Die Flanschdichtung am Ventil ist undicht und Öl läuft an der Leitung herab; "
                                "Dichtung tauschen, Schrauben nachziehen.")},
    };
    return texts;
}

struct Board {
    TempDir dir;
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    std::vector<std::unique_ptr<QALDataImageV1>> v1;
    std::vector<std::unique_ptr<QALDataImageV0>> v0;
    // Each card with the texts in its boxes, in the order of the boxes.
    std::vector<std::pair<QALResultCardBase*, QStringList>> cards;
    ResizeCounter resizes;
    int watched = 0;

    // The notes go round the boxes: every note in every kind of card.
    void build()
    {
        QStringList texts;
        for (const auto& [name, text] : notes())
            texts << text;
        // Every note in a card of each kind of acoustic record, and in a
        // valve card.
        auto base = recordV1(dir, QALScenarioSceneModeType::base);
        base->faultAnalysis.set(texts[0]);
        base->faultHanding.set(texts[1]);
        base->maintenanceSuggestion.set(texts[2]);
        base->description.set(texts[3]);
        add(new QALResultCard(*base), texts.mid(0, 4));
        v1.push_back(std::move(base));

        auto first = recordV0(dir, QALScenarioSceneModeType::base);
        first->faultAnalysis.set(texts[2]);
        first->faultHanding.set(texts[3]);
        first->maintenanceSuggestion.set(texts[4]);
        first->description.set(texts[5]);
        add(new QALResultCardV0(*first), texts.mid(2, 4));
        v0.push_back(std::move(first));

        for (int k = 0; k < texts.size(); k += 2) {
            auto valve = recordV1(dir, QALScenarioSceneModeType::valve);
            valve->valveFaultAnalysis.set(texts[k]);
            valve->valveFaultHanding.set(texts[k + 1]);
            add(new QALValveResultCard(*valve), texts.mid(k, 2));
            v1.push_back(std::move(valve));
        }
        // Small: what it paints is not under test, only what it lays out.
        view.resize(320, 240);
        view.show();
        QApplication::processEvents();
    }

    void add(QALResultCardBase* card, const QStringList& texts)
    {
        // The card takes the width it is given, narrower ones too (its rows
        // hold the width it had).
        card->setMinimumWidth(1);
        QGraphicsProxyWidget* proxy = scene.addWidget(card);
        proxy->setPos(0, double(cards.size()) * 700);
        for (int i = 0; i < card->rowCount(); ++i)
            if (QALInputBox* box = card->inputAt(i)) {
                box->installEventFilter(&resizes);
                box->textEdit()->viewport()->installEventFilter(&resizes);
                watched += 2;
            }
        cards.emplace_back(card, texts);
    }

    // Lays every card out at `width`; the rounds of the event loop it took
    // until no box moved any more, or -1 when it was still moving after
    // `bound` rounds.
    int layOut(int width, int bound)
    {
        for (auto& [card, texts] : cards)
            card->resize(width, card->height());
        int quiet = 0;
        for (int round = 1; round <= bound; ++round) {
            const int before = resizes.count;
            QApplication::processEvents();
            QApplication::sendPostedEvents();
            quiet = resizes.count == before ? quiet + 1 : 0;
            // Three rounds in a row without a resize: nothing is pending.
            if (quiet == 3)
                return round - 3;
        }
        return -1;
    }
};

} // namespace

// Every width from 240 to 1200 px, walked up and down so that each width is
// reached with the boxes' scroll bars shown and hidden, at three zooms of
// the canvas: each settles within a few rounds and shows every line it has
// room for.
TEST(ResultCardSettle, EveryWidthSettlesInAFewRounds)
{
    Watchdog watchdog;
    Board board;
    board.build();
    int barShown = 0, barHidden = 0;
    for (double zoom : {0.5, 1.0, 2.0}) {
        board.view.setTransform(QTransform::fromScale(zoom, zoom));
        // At 100 % each width on the way up; at the other zooms every
        // seventh, up and down.
        std::vector<int> widths;
        for (int w = 240; w <= 1200; w += zoom == 1.0 ? 1 : 7)
            widths.push_back(w);
        if (zoom != 1.0)
            for (int w = 1197; w >= 240; w -= 7)
                widths.push_back(w);
        for (int width : widths) {
            const int events = board.resizes.count;
            watchdog.at(width);
            const int rounds = board.layOut(width, 40);
            ASSERT_GE(rounds, 0) << "still resizing after 40 rounds at " << width << " px, zoom " << zoom;
            // A handful: the card, its rows and boxes follow the width once,
            // a box whose lines changed once more.
            ASSERT_LE(rounds, 4) << width << " px, zoom " << zoom;
            ASSERT_LE(board.resizes.count - events, 3 * board.watched) << width << " px, zoom " << zoom;
            for (auto& [card, texts] : board.cards) {
                for (int i = 0, t = 0; i < card->rowCount(); ++i) {
                    QALInputBox* box = card->inputAt(i);
                    if (!box)
                        continue;
                    QPlainTextEdit* edit = box->textEdit();
                    ASSERT_EQ(edit->toPlainText(), texts.value(t++));
                    const int lines = QALResultCardBase::wrappedLines(edit->toPlainText(), edit->font(),
                                                                      roomForLines(edit));
                    // The height of the lines at the width they have
                    // whether the bar shows or not.
                    ASSERT_EQ(box->fieldHeight(), heightFor(edit))
                        << width << " px, zoom " << zoom << ", bar "
                        << (edit->verticalScrollBar()->isVisible() ? "shown" : "hidden") << ": "
                        << edit->toPlainText().toStdString();
                    // Up to four lines the box shows them all; beyond, the
                    // bar scrolls.
                    if (lines <= 4) {
                        ASSERT_EQ(edit->verticalScrollBar()->maximum(), 0)
                            << width << " px, zoom " << zoom << ": " << edit->toPlainText().toStdString();
                    }
                    (edit->verticalScrollBar()->isVisible() ? barShown : barHidden) += 1;
                }
            }
        }
    }
    EXPECT_GT(barShown, 0);
    EXPECT_GT(barHidden, 0);
}

// Typed and pasted text and a change of font (a language with other
// letters) refit the box once; they never start it going.
TEST(ResultCardSettle, TypingPastingAndAFontChangeSettle)
{
    Watchdog watchdog;
    Board board;
    board.build();
    auto& [card, texts] = board.cards.front();
    QALInputBox* box = card->inputAt(0);
    QPlainTextEdit* edit = box->textEdit();
    for (int width : {312, 480, 700}) {
        watchdog.at(width);
        ASSERT_GE(board.layOut(width, 40), 0) << width;
        edit->clear();
        ASSERT_GE(board.layOut(width, 40), 0) << width;
        // Word by word, as typed.
        QApplication::setActiveWindow(&board.view);
        edit->setFocus();
        for (const QString& word : notes().at("de").split(QLatin1Char(' '))) {
            QTest::keyClicks(edit, word + QLatin1Char(' '));
            watchdog.at(width);
            ASSERT_GE(board.layOut(width, 40), 0) << width << " px after \"" << word.toStdString() << "\"";
        }
        edit->selectAll();
        edit->insertPlainText(notes().at("long"));
        ASSERT_GE(board.layOut(width, 40), 0) << width << " px after a paste";
        QFont f = edit->font();
        f.setPixelSize(f.pixelSize() > 0 ? f.pixelSize() + 2 : 18);
        edit->setFont(f);
        ASSERT_GE(board.layOut(width, 40), 0) << width << " px after a font change";
        EXPECT_EQ(box->height(), heightFor(edit)) << width;
    }
}
