#include "pages/homepage/qal_version_select_page.h"

#include "cfg/qal_config.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QALVersionSelectPage::QALVersionSelectPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QALVersionSelectPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Tarvik"), this);
    QFont f = title->font();
    f.setPixelSize(32);
    title->setFont(f);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(32);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_v0 = new QPushButton(qalTr(QStringLiteral("一代设备")), this);
    m_v1 = new QPushButton(qalTr(QStringLiteral("二代设备")), this);
    for (QPushButton* b : {m_v0, m_v1}) {
        b->setMinimumSize(240, 160);
        QFont bf = b->font();
        bf.setPixelSize(20);
        b->setFont(bf);
        row->addWidget(b);
        row->addSpacing(24);
    }
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);

    auto* close = new QPushButton(qalTr(QStringLiteral("关闭")), this);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, [this] { window()->close(); });

    connect(m_v0, &QPushButton::clicked, this, [] {
        QALConfig::analysisType().set(QALAnalysisType::v0);
        QALLoggerManager::info(QStringLiteral("选择设备版本 QALAnalysisType.v0"));
    });
    connect(m_v1, &QPushButton::clicked, this, [] {
        QALConfig::analysisType().set(QALAnalysisType::v1);
        QALLoggerManager::info(QStringLiteral("选择设备版本 QALAnalysisType.v1"));
    });
}
