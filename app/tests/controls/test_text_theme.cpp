/*
 * Checks text labels, the style factories, the themed scrollbar and the picture lookup through
 * what a caller can read back: text, laid-out lines, elision flag, tool tip and pixels. The layout
 * tests give a label a size before asking for its lines, since wrapping, cutting and the tool tip
 * follow from the room it has. The language tests install another translator and then send a
 * LanguageChange event to the fixture's window, from where it reaches the labels parented to it.
 */
#include "controls_fixture.h"

#include "utils/theme/qal_assets.h"
#include "utils/widget/qal_text.h"

#include <QFontMetricsF>
#include <QListWidget>

#include <algorithm>
#include <QScrollBar>

using Text = ControlsTest;

TEST_F(Text, TranslatesOnlyWhenAsked)
{
    // The first two rows share one source string, so the flag alone accounts for their different
    // results.
    struct Case {
        QString source;
        bool translate;
        QString shown;
    } cases[] = {
        {"苹果", true, "apple"}, // a key
        {"苹果", false, "苹果"}, // user data that happens to be a key
        {"12.5dB", true, "12.5dB"}, // not a key: the lookup's fall-back
        {"/data/a.qdat", true, "/data/a.qdat"},
    };
    for (const Case& c : cases) {
        QALText t(c.source, c.translate);
        EXPECT_EQ(t.text(), c.shown) << c.source.toStdString();
    }
}

TEST_F(Text, FollowsALanguageChange)
{
    // The label needs the window as parent: the event below goes to the window, and QWidget hands
    // a LanguageChange on to its children.
    QALText t("苹果", true, QALText::textStyle18w400(), Qt::AlignLeft, 1, &window);
    t.resize(300, 30);
    EXPECT_EQ(t.displayedLines(), QStringList{"apple"});
    // The new translator knows the source key and returns other strings unchanged, so a label that
    // had kept "apple" instead of its key would still show "apple" after the event.
    qalSetTranslator([](const QString& s) { return s == "苹果" ? QStringLiteral("Apfel") : s; });
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&window, &change);
    EXPECT_EQ(t.displayedLines(), QStringList{"Apfel"});
}

TEST_F(Text, CutsWithAnEllipsisAfterMaxLines)
{
    // 60 times 5 characters less the trimmed last blank gives 299 characters, far more than four
    // lines of 120 px can hold.
    const QString longText = QString("word ").repeated(60).trimmed();
    QALText one(longText, false, QALText::textStyle14w400(Qt::black));
    one.resize(120, 20);
    ASSERT_EQ(one.displayedLines().size(), 1);
    EXPECT_TRUE(one.displayedLines()[0].endsWith(QChar(0x2026)));
    EXPECT_TRUE(one.isElided());

    QALText four(longText, false, QALText::textStyle14w400(Qt::black), Qt::AlignCenter, 4);
    // Four lines of about 17.5 px need some 70 px, so with 200 px of height it is the line limit
    // that cuts the text, not the room.
    four.resize(120, 200);
    const QStringList lines = four.displayedLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].endsWith(QChar(0x2026)));
    EXPECT_FALSE(lines[0].endsWith(QChar(0x2026)));
    // 14 px times 1.25 is 17.5, so the expected height is built from lineHeightPx() to share
    // whatever rounding the style applies.
    EXPECT_EQ(four.heightForWidth(120), 4 * four.textStyle().lineHeightPx());

    // The limit of four is an upper bound: a text that fits on one line gives one line.
    QALText fits("short text", false, QALText::textStyle14w400(Qt::black), Qt::AlignLeft, 4);
    fits.resize(400, 100);
    EXPECT_EQ(fits.displayedLines(), QStringList{"short text"});
    EXPECT_FALSE(fits.isElided());
}

TEST_F(Text, StyleFactoriesMatchTheirNames)
{
    struct Case {
        QALTextStyle style;
        int size;
        int weight;
        // Alpha comes first: 0x8A000000 is black with alpha 138 of 255, and the 0x80FF0000 row
        // shows that a caller's alpha survives the factory.
        quint32 argb;
        double height;
    } cases[] = {
        {QALText::textStyle12(), 12, 200, 0xFF000000, 1.25},
        {QALText::textStyle12w400(), 12, 400, 0xFFFFFFFF, 1.25},
        {QALText::textStyle14w400(QColor::fromRgba(0xFF123456)), 14, 400, 0xFF123456, 1.25},
        {QALText::textStyle16w400(), 16, 400, 0xFFCCCCCC, 1.25},
        {QALText::textStyle16w500(QColor::fromRgba(0x80FF0000)), 16, 500, 0x80FF0000, 1.25},
        {QALText::textStyle18w400(), 18, 400, 0xFF333333, 1.25},
        {QALText::textStyle18w600(), 18, 600, 0xFFFFFFFF, 1.25},
        {QALText::textStyle24w400(), 24, 400, 0xFF333333, 1.25},
        {QALText::textStyle36w500(), 36, 500, 0xFF333333, 1.25},
        {QALText::textStyle16h1(), 16, 400, 0x8A000000, 1.0},
        {QALText::textStyle20h1w500(), 20, 500, 0x8A000000, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.style.pixelSize, c.size);
        EXPECT_EQ(c.style.weight, c.weight);
        EXPECT_EQ(c.style.color.rgba(), c.argb) << c.size;
        EXPECT_DOUBLE_EQ(c.style.lineHeight, c.height);
    }
    // The style holds the plain number 600, which has to arrive in the QFont as its named weight.
    EXPECT_EQ(QALText::textStyle18w600().font().weight(), QFont::DemiBold);
    EXPECT_EQ(QALText::textStyle20h1w500().lineHeightPx(), 20);
}

TEST_F(Text, ScrollbarThumbTakesItsHoverColourOnlyOverTheBar)
{
    const QALScrollbarTheme theme = QALTheme::scrollbarThemeData();
    EXPECT_EQ(theme.thickness, 4);
    EXPECT_EQ(theme.thumbRadius, 2);
    EXPECT_TRUE(theme.thumbAlwaysVisible);

    auto* list = new QListWidget(&window);
    // A hundred rows cannot fit into 200 px, so the bar gets a range to scroll and a thumb shorter
    // than its track.
    for (int i = 0; i < 100; ++i)
        list->addItem(QString::number(i));
    list->setGeometry(0, 0, 200, 200);
    list->show();
    QALTheme::applyScrollbarTheme(list);
    QScrollBar* bar = list->verticalScrollBar();
    // Hovering over the list's content must leave the bar at rest; the state belongs to the bar,
    // not to the view around it.
    hover(list, true);
    EXPECT_FALSE(bar->property("hovered").toBool());
    hover(bar, true);
    EXPECT_TRUE(bar->property("hovered").toBool());
    // Grabbed while the hover is still on, because the next call ends it and changes the colour.
    const QImage hovered = bar->grab().toImage();
    hover(bar, false);
    EXPECT_FALSE(bar->property("hovered").toBool());
    const QImage rest = bar->grab().toImage();
    // The thumb sits at the top: its colour follows the hover state.
    EXPECT_EQ(hovered.pixelColor(1, 5).rgb(), QColor(0xCC, 0xCC, 0xCC).rgb());
    // Column 1 lies inside the 4 px thickness and row 5 below the 2 px rounding, so the sample
    // hits plain thumb colour and no blended edge.
    EXPECT_EQ(rest.pixelColor(1, 5).rgb(), QColor(0xE5, 0xE5, 0xE5).rgb());
}

TEST_F(Text, KitPicturesResolveUnderTheirAssetNames)
{
    for (const char* name : {"images/close_window.png", "images/close_window_out.png", "images/arrow_up.png",
                             "images/arrow_down.png", "images/fullScreen_on.png", "images/fullScreen_off.png"}) {
        EXPECT_FALSE(QALAssets::pixmap(name, QSize(16, 16)).isNull()) << name;
    }
    // An unknown name must give a null pixmap; if the lookup returned a placeholder instead, the
    // loop above would prove nothing.
    EXPECT_TRUE(QALAssets::pixmap("images/no_such_picture.png", QSize(16, 16)).isNull());
    const QImage tinted = QALAssets::pixmap("images/arrow_down.png", QSize(16, 16), Qt::red).toImage();
    // One strongly red, nearly opaque pixel is enough: the arrow's exact shape is left open, and
    // faint edge pixels do not count.
    bool anyRed = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            anyRed |= tinted.pixelColor(x, y).alpha() > 200 && tinted.pixelColor(x, y).red() > 200
                && tinted.pixelColor(x, y).green() < 50;
    EXPECT_TRUE(anyRed);
}

// Wrapped lines break between words only: a word wider than the line is cut
// with an ellipsis (the whole text then shows as tool tip), never broken
// inside; text without blanks between its words (Chinese) still wraps.
TEST_F(Text, WrapsBetweenWordsOnly)
{
    // With line height 1.0 a line takes 16 px, so four lines need 64 of the 80 px set below and
    // the width decides what is cut.
    const QALTextStyle style{16, 400, Qt::black, 1.0};
    // The same word is cut at 120 px and whole at 400 px. In the third row it comes second and is
    // still cut, although four lines are allowed, because it is too wide for a line of its own.
    struct Case {
        QString text;
        int width;
        bool cut;
    } cases[] = {
        {"Reparaturempfehlungen", 120, true},
        {"Reparaturempfehlungen", 400, false},
        {"Empfehlungen zur Reparaturempfehlungen", 120, true},
        {"Repair suggestions for the valve", 120, false},
        {"维修建议维修建议维修建议维修建议", 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QALText label(c.text, false, style, Qt::AlignLeft, 4, &window);
        label.show();
        label.resize(c.width, 80);
        const QStringList lines = label.displayedLines();
        EXPECT_EQ(label.isElided(), c.cut);
        EXPECT_EQ(label.toolTip(), c.cut ? c.text : QString());
        const QStringList words = QString(c.text).split(' ');
        // The word check is for Latin text: splitting the Chinese row at blanks would give the
        // whole text as one word, which no wrapped line equals.
        const bool latin = c.text.at(0).script() == QChar::Script_Latin;
        for (const QString& line : lines) {
            // The ellipsis is a single character, so chopping one leaves the words to compare.
            const QString whole = line.endsWith(QChar(0x2026)) ? line.chopped(1) : line;
            EXPECT_LE(QFontMetricsF(label.font()).horizontalAdvance(line), c.width) << line.toStdString();
            // Every line is made of whole words, or of a word's start cut off.
            for (const QString& w : latin ? whole.split(' ', Qt::SkipEmptyParts) : QStringList())
                EXPECT_TRUE(words.contains(w) || (line.endsWith(QChar(0x2026)) && whole.endsWith(w)
                                                  && std::any_of(words.begin(), words.end(),
                                                                 [&](const QString& x) { return x.startsWith(w); })))
                    << line.toStdString();
        }
        // An uncut text without blanks must come back complete when its lines are joined; with
        // blanks the result would depend on what becomes of the blank at a break.
        if (!c.text.contains(' ') && !c.cut) {
            EXPECT_EQ(lines.join(QString()), c.text);
        }
    }
}

// A cut text carries its whole text as tool tip, set and cleared with the
// room it has; a tool tip of the caller's own is kept.
TEST_F(Text, CutTextShowsItsWholeTextAsToolTip)
{
    const QString longText = QStringLiteral("Оценка экономических потерь");
    QALText label(longText, false, QALText::textStyle14w400(Qt::black), Qt::AlignLeft, 1, &window);
    label.show();
    label.resize(400, 20);
    EXPECT_FALSE(label.isElided());
    EXPECT_EQ(label.toolTip(), QString());
    label.resize(80, 20);
    EXPECT_TRUE(label.isElided());
    EXPECT_EQ(label.toolTip(), longText);
    // Widening again has to take back the tip that the label set itself.
    label.resize(400, 20);
    EXPECT_EQ(label.toolTip(), QString());

    // A switch that makes it too long for its room.
    QALText key("苹果", true, QALText::textStyle14w400(Qt::black), Qt::AlignLeft, 1, &window);
    key.show();
    // The first translation fits into 60 px. The size stays the same from here on, so the longer
    // translation alone causes the cut and the new tip.
    key.resize(60, 20);
    EXPECT_EQ(key.toolTip(), QString());
    qalSetTranslator([&](const QString& s) { return s == "苹果" ? longText : s; });
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&window, &change);
    EXPECT_TRUE(key.isElided());
    EXPECT_EQ(key.toolTip(), longText);

    QALText own(longText, false, QALText::textStyle14w400(Qt::black), Qt::AlignLeft, 1, &window);
    // Set before the label is made narrow, so the label has to tell a caller's tip from its own.
    // The same text at 80 px was cut above, so there is a tip it could wrongly put here.
    own.setToolTip("own");
    own.show();
    own.resize(80, 20);
    EXPECT_EQ(own.toolTip(), "own");
}
