/*
 * Checks the static helpers that turn a device's raw files into values: ini sections, text in GBK
 * or UTF-8, header time stamps and line counts, currency labels, point rows and tag notes. Most
 * cases pass text straight in and compare the result, and the two readers that open files work in
 * a temporary folder. Bad input is reported in the return value: an empty optional, a row status,
 * empty sections or a list of failed files. Only the time stamp test touches process-wide state,
 * the time zone, and it must put that back before it ends.
 */
#include "devices/imager/data/v0/qal_device_files_v0.h"

#include "testsupport/temp_dir.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Encodes with Qt's GBK codec, so the tests can write their Chinese text readably and still feed
// device-style bytes.
QByteArray gbk(const QString& text) { return QTextCodec::codecForName("GBK")->fromUnicode(text); }

} // namespace

TEST(DeviceFilesV0, IniGrammar)
{
    const QStringList lines = {
        QStringLiteral("orphan=dropped"),          // before any section
        QStringLiteral("  [DeviceInfo]  "),        // trimmed line opens the section
        QStringLiteral(" version = V1.0.5 "),      // key and value trimmed
        QStringLiteral("sn=A=B"),                  // two "=": skipped
        QStringLiteral("no equals sign"),          // skipped
        QStringLiteral(""),
        QStringLiteral("model=CAM-1"),
        QStringLiteral("model=CAM-2"),             // a later pair wins
        QStringLiteral("=empty key"),
        QStringLiteral("[deviceinfo]"),            // other letter case: another section
        QStringLiteral("version=lower"),
        QStringLiteral("[ DeviceInfo ]"),          // blanks inside the brackets are kept
        QStringLiteral("sn=spaced"),
        QStringLiteral("[TestInfo]"),
        QStringLiteral("operator=tester"),
    };
    // Only the names asked for are returned, and each is present even if the text lacks it: Other
    // comes back empty while TestInfo is left out.
    const QALIniSections s = QALDeviceFilesV0::parseIni(lines, {QStringLiteral("DeviceInfo"), QStringLiteral("Other")});
    ASSERT_EQ(s.size(), 2);
    EXPECT_TRUE(s.value(QStringLiteral("Other")).isEmpty());
    // There is no sn: one line for it has two equals signs and the other belongs to the section
    // with blanks in its name. The pair with an empty key is kept.
    const QMap<QString, QString> expected = {{QStringLiteral("version"), QStringLiteral("V1.0.5")},
                                             {QStringLiteral("model"), QStringLiteral("CAM-2")},
                                             {QString(), QStringLiteral("empty key")}};
    EXPECT_EQ(s.value(QStringLiteral("DeviceInfo")), expected);
}

TEST(DeviceFilesV0, SplitLinesAtEveryKindOfBreak)
{
    // A carriage return followed by a line feed counts as one break, so three breaks give four
    // lines and no empty one.
    EXPECT_EQ(QALDeviceFilesV0::splitLines(QStringLiteral("a\r\nb\rc\nd")),
              (QStringList{"a", "b", "c", "d"}));
    // An empty line in the middle is kept, but a break at the very end starts no further line.
    EXPECT_EQ(QALDeviceFilesV0::splitLines(QStringLiteral("a\n\nb\n")), (QStringList{"a", "", "b"}));
    EXPECT_TRUE(QALDeviceFilesV0::splitLines(QString()).isEmpty());
    // Differs from the empty text above: a lone break ends one empty line, while no text has no
    // lines at all.
    EXPECT_EQ(QALDeviceFilesV0::splitLines(QStringLiteral("\n")), QStringList{QString()});
}

// Strict means that one bad byte sequence rejects the whole text with an empty optional, instead
// of putting replacement characters into the result.
TEST(DeviceFilesV0, StrictDecoding)
{
    const QString chinese = QStringLiteral("airType=压缩空气\r\nfaultSite=法兰接口");
    EXPECT_EQ(QALDeviceFilesV0::decodeGbkStrict(gbk(chinese)), chinese);
    // A lead byte with an invalid second byte, and a cut-off lead byte.
    EXPECT_FALSE(QALDeviceFilesV0::decodeGbkStrict(QByteArray("type=\x81\x20", 7)));
    // Here the bad byte is the last one: it opens a two-byte character that never gets its second
    // byte.
    EXPECT_FALSE(QALDeviceFilesV0::decodeGbkStrict(gbk(QStringLiteral("压缩")) + "\xd1"));

    EXPECT_EQ(QALDeviceFilesV0::decodeUtf8Strict(QStringLiteral("sn=号").toUtf8()), QStringLiteral("sn=号"));
    // The byte c3 opens a two-byte sequence, and the bracket after it cannot continue one.
    EXPECT_FALSE(QALDeviceFilesV0::decodeUtf8Strict(QByteArray("a\xc3(b")));
    // The byte e4 announces three bytes, but the text ends after two.
    EXPECT_FALSE(QALDeviceFilesV0::decodeUtf8Strict(QByteArray("ab\xe4\xb8")));
    // GBK text in the wrong decoder must be refused and not come out as garbled characters.
    EXPECT_FALSE(QALDeviceFilesV0::decodeUtf8Strict(gbk(QStringLiteral("母线"))));
}

TEST(DeviceFilesV0, ItemInfoIniInGbk)
{
    testsupport::TempDir dir;
    const QString good = dir.file(QStringLiteral("good.ini"));
    ASSERT_TRUE(testsupport::writeFile(
        good, gbk(QStringLiteral("[itemInfo]\r\ntype=1\r\n[Electric]\r\nelecUnit=kV\r\nfaultSite=母线\r\n"
                                 "[GasLeak]\r\nairType=压缩空气\r\n[Other]\r\nx=1\r\n"))));
    const QALIniSections s = QALDeviceFilesV0::readItemInfoIni(good);
    // The names come in sorted order, capitals first, and not in the order of the file. The
    // section Other is dropped.
    EXPECT_EQ(s.keys(), (QStringList{"Electric", "GasLeak", "itemInfo"}));
    EXPECT_EQ(s[QStringLiteral("Electric")][QStringLiteral("faultSite")], QStringLiteral("母线"));
    EXPECT_EQ(s[QStringLiteral("GasLeak")][QStringLiteral("airType")], QStringLiteral("压缩空气"));
    EXPECT_EQ(s[QStringLiteral("itemInfo")][QStringLiteral("type")], QStringLiteral("1"));

    // Malformed GBK and a missing file both give three empty sections.
    const QString bad = dir.file(QStringLiteral("bad.ini"));
    // The bad bytes sit in the last value, yet the type=1 before them is lost too, because
    // decoding fails before any section is read.
    ASSERT_TRUE(testsupport::writeFile(bad, QByteArray("[itemInfo]\ntype=1\n[Electric]\nfaultSite=\x81\x20\n")));
    for (const QString& path : {bad, dir.file(QStringLiteral("missing.ini"))}) {
        const QALIniSections e = QALDeviceFilesV0::readItemInfoIni(path);
        EXPECT_EQ(e.size(), 3);
        for (const auto& section : e)
            EXPECT_TRUE(section.isEmpty()) << path.toStdString();
    }
}

TEST(DeviceFilesV0, HeaderTimeStamp)
{
    // The arithmetic must not depend on the zone: 02:30 on this day does not
    // exist in Central European local time.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the changed variable; it is needed again after the old value is
    // restored.
    tzset();
    // Well-formed fields with impossible parts are carried over, not refused. In
    // 20230100250000.000, day 0 is 31 December 2022, and hour 25 moves on to 01:00 on 1 January
    // 2023.
    const struct {
        // Fourteen digits, one separator and three digits of milliseconds; further text is
        // ignored. The malformed rows have two millisecond digits, a letter O in the year, or
        // nothing.
        const char* field;
        const char* expected; // null: malformed
    } cases[] = {
        {"20230506123456x789", "2023-05-06 12:34:56.789"},
        {"20230506123456.789extra", "2023-05-06 12:34:56.789"},
        {"20231306000000.000", "2024-01-06 00:00:00.000"}, // month 13
        {"20230229000000.000", "2023-03-01 00:00:00.000"}, // no 29 February
        {"20231231235960.000", "2024-01-01 00:00:00.000"}, // second 60 carries through
        {"20230100250000.000", "2023-01-01 01:00:00.000"}, // day 0, hour 25
        {"20240331023000.000", "2024-03-31 02:30:00.000"},
        {"20230506123456.78", nullptr},
        {"2023O506123456.789", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        QString error;
        const auto got = QALDeviceFilesV0::headerDateTime(QString::fromLatin1(c.field), &error);
        if (c.expected) {
            // Checks inside this loop must stay EXPECT: an ASSERT would leave the test before the
            // time zone is restored.
            EXPECT_EQ(got, QString::fromLatin1(c.expected)) << c.field;
        } else {
            EXPECT_FALSE(got) << c.field;
            EXPECT_FALSE(error.isEmpty());
        }
    }
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST(DeviceFilesV0, HeaderLineCount)
{
    using F = QALDeviceFilesV0;
    EXPECT_EQ(F::headerLineCount({"20230506123456.789", "LINECOUNT12"}), 12);
    // The first nine characters of the second line are skipped whatever they say, which leaves "
    // 8" and gives 8.
    EXPECT_EQ(F::headerLineCount({"x", "123456789 8", "ignored"}), 8);
    EXPECT_FALSE(F::headerLineCount({"20230506123456.789"}));
    EXPECT_FALSE(F::headerLineCount({"x", "LINECOUNT"}));
    // This prefix is one letter short per side of the rule: LINECNT8 has only eight characters, so
    // nothing is left to read as a number.
    EXPECT_FALSE(F::headerLineCount({"x", "LINECNT8"}));
    EXPECT_FALSE(F::headerLineCount({"x", "LINECOUNT8a"}));
}

TEST(DeviceFilesV0, CurrencyLabels)
{
    EXPECT_EQ(QALDeviceFilesV0::currencyLabel(0), QStringLiteral("CNY ¥"));
    EXPECT_EQ(QALDeviceFilesV0::currencyLabel(1), QStringLiteral("USD $"));
    // The expected text uses the full-width pound sign, a different character from the ordinary
    // one, and the comparison is exact.
    EXPECT_EQ(QALDeviceFilesV0::currencyLabel(3), QStringLiteral("GBP ￡"));
    EXPECT_EQ(QALDeviceFilesV0::currencyLabel(10), QStringLiteral("PLN Zł"));
    EXPECT_EQ(QALDeviceFilesV0::currencyLabel(14), QStringLiteral("IDR Rp"));
    // Indexes past the end and below zero both fall back to the label of index 0.
    EXPECT_EQ(QALDeviceFilesV0::currencyLabel(15), QStringLiteral("CNY ¥"));
    EXPECT_EQ(QALDeviceFilesV0::currencyLabel(-1), QStringLiteral("CNY ¥"));
}

TEST(DeviceFilesV0, PointRows)
{
    using S = QALDeviceFilesV0::RowStatus;
    // Eleven columns separated by tabs, the full width of a row in the gas scene; the last four
    // are the gas values.
    const QString gasRow = QStringLiteral("1\t20000\t40000\t10\t65.3\t320\t240\t2.5\t12.3\t45.6\t120");
    auto r = QALDeviceFilesV0::parsePointRow(gasRow, true);
    ASSERT_EQ(r.status, S::ok);
    EXPECT_EQ(r.point.seqNumber, 1);
    EXPECT_EQ(r.point.freqBandHigh, 40000.0);
    EXPECT_EQ(r.point.maxdBSpl, 65.3);
    EXPECT_EQ(r.point.positionY, 240);
    EXPECT_EQ(r.point.leakDistance, 2.5);
    EXPECT_EQ(r.point.leakValue, 120.0);

    // Outside the gas scene the same row reads without its gas values.
    r = QALDeviceFilesV0::parsePointRow(gasRow, false);
    ASSERT_EQ(r.status, S::ok);
    EXPECT_EQ(r.point.leakValue, 0.0);
    EXPECT_EQ(r.point.leakDistance, 0.0);

    // Ten columns are refused in the gas scene, while the other scenes need only the first seven.
    EXPECT_EQ(QALDeviceFilesV0::parsePointRow(QStringLiteral("1\t2\t3\t4\t5\t6\t7\t8\t9\t10"), true).status,
              S::gasColumnCount);
    EXPECT_EQ(QALDeviceFilesV0::parsePointRow(QStringLiteral("1\t2\t3\t4\t5\t6"), false).status, S::tooFewColumns);
    // Blanks around a value are trimmed, and the band limits may have decimals.
    EXPECT_EQ(QALDeviceFilesV0::parsePointRow(QStringLiteral(" 2 \t 1.5\t3\t4\t5\t6\t7"), false).status, S::ok);
    // The position columns are whole numbers, so 6.5 makes the row bad.
    r = QALDeviceFilesV0::parsePointRow(QStringLiteral("1\t2\t3\t4\t5\t6.5\t7"), false);
    EXPECT_EQ(r.status, S::badValue);
    EXPECT_FALSE(r.error.isEmpty());
    // Qt's number conversion accepts the word nan, so a row has to be refused for it explicitly.
    EXPECT_EQ(QALDeviceFilesV0::parsePointRow(QStringLiteral("1\t2\tnan\t4\t5\t6\t7"), false).status, S::badValue);
}

TEST(DeviceFilesV0, TagNotesSortedTrimmedAndStrict)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.file("tag/b.TXT"), QStringLiteral("  第二条\n").toUtf8()));
    ASSERT_TRUE(testsupport::writeFile(dir.file("tag/a.txt"), "first"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("tag/c.txt"), "   \n"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("tag/d.txt"), QByteArray("\xc3(", 2)));
    ASSERT_TRUE(testsupport::writeFile(dir.file("tag/e.wav"), "RIFF"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("tag/sub/z.txt"), "nested"));

    const auto notes = QALDeviceFilesV0::readTagNotes(dir.file("tag"));
    EXPECT_TRUE(notes.listed);
    // Counts a, b, c and d: the ending matches in either letter case, while e.wav and the nested
    // z.txt are left out.
    EXPECT_EQ(notes.txtFileCount, 4);
    // The blank c.txt counts as a file but adds no text, and the unreadable d.txt appears only in
    // the failed list.
    EXPECT_EQ(notes.texts, (QStringList{"first", QStringLiteral("第二条")}));
    ASSERT_EQ(notes.failed.size(), 1);
    EXPECT_TRUE(notes.failed.first().contains("d.txt"));

    // Tells a folder that does not exist from one that has no notes.
    EXPECT_FALSE(QALDeviceFilesV0::readTagNotes(dir.file("none")).listed);
}
