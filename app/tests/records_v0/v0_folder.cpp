/*
 * Builds a small export tree in a temporary directory, a root with usrInfo.ini and the measurement
 * folder M1, and turns that folder into a record. The file writers for M1 all end in write(), so a
 * test puts its files in place first and calls load() last, which reads them through loadInfo().
 */
#include "v0_folder.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <gtest/gtest.h>

V0Folder::V0Folder()
{
    m_dir = m_root.file(QStringLiteral("M1"));
    QDir().mkpath(m_dir);
    testsupport::writeFile(m_root.file(QStringLiteral("usrInfo.ini")),
                           "[DeviceInfo]\r\nversion=V1.0.5\r\nsn=SN20230001\r\nmodel=CAM-1\r\n[TestInfo]\r\n"
                           "operator=tester\r\n");
}

void V0Folder::write(const QString& relative, const QByteArray& bytes) const
{
    // ASSERT_TRUE returns only from this function, so after a failed write the calling test is
    // marked failed but runs on.
    ASSERT_TRUE(testsupport::writeFile(path(relative), bytes)) << relative.toStdString();
}

void V0Folder::writeGbk(const QString& relative, const QString& text) const
{
    write(relative, QTextCodec::codecForName("GBK")->fromUnicode(text));
}

void V0Folder::infoDat(const QStringList& lines) const
{
    // join() puts CRLF only between lines, so the last line gets its own here.
    writeText(QStringLiteral("info.dat"), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void V0Folder::removeUsrInfo() const { QFile::remove(m_root.file(QStringLiteral("usrInfo.ini"))); }

std::unique_ptr<QALDataImageV0> V0Folder::record() const
{
    return std::unique_ptr<QALDataImageV0>(QALDataImageV0::forMeasurementFolder(m_dir));
}

std::unique_ptr<QALDataImageV0> V0Folder::load(QString* error) const
{
    // On failure the record is destroyed on return, and the test gets null instead of a partly
    // filled one.
    auto r = record();
    if (!r->loadInfo(error))
        return nullptr;
    return r;
}

QStringList V0Folder::baseInfoDat()
{
    return {QStringLiteral("20230506123456.789\tLINECOUNT2"), QStringLiteral("rx1:0.5"),
            QStringLiteral("seqNumber\tfreqBandLow\tfreqBandHigh\tdynamicRange\tmaxdBSpl\tpositionX\tpositionY"),
            QStringLiteral("1\t2000\t8000\t12\t70.5\t320\t240"), QStringLiteral("2\t3000\t9000\t6\t60\t100\t80")};
}

QStringList V0Folder::gasInfoDat()
{
    // The 8 covers the seven key lines plus the column header; the points come after them.
    return {QStringLiteral("20230506123456.789\tLINECOUNT8"),
            QStringLiteral("LeakPressure:600"),
            QStringLiteral("LossUnit:1"),
            QStringLiteral("GasValue:0.2"),
            QStringLiteral("EC:0.5"),
            QStringLiteral("SP:6"),
            QStringLiteral("AnnualWorkTime:8760"),
            QStringLiteral("rx1:0.1"),
            QStringLiteral("seqNumber\tfreqBandLow\tfreqBandHigh\tdynamicRange\tmaxdBSpl\tpositionX\tpositionY\t"
                           "leakDistance\tleakLQR\tleakdBSpl\tleakValue"),
            QStringLiteral("1\t20000\t40000\t10\t65.3\t320\t240\t2.5\t12.3\t45.6\t120"),
            QStringLiteral("2\t20000\t40000\t10\t60.1\t100\t80\t3.0\t8.1\t40.2\t60")};
}
