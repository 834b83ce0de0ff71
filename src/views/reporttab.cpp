#include "views/reporttab.h"

#include "server/serverlink.h"
#include "views/journalperiod.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

ReportTab::ReportTab(const QString &objectName, const QString &buttonName,
    const QString &buttonText, const QString &gridName, const QString &gridText, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(buttonName);
    m_refresh->setAccessibleName(buttonText);
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setFixedHeight(48);
    m_refresh->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_refresh);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(gridName);
    m_grid->setAccessibleName(gridText);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_grid, 1);
}

void ReportTab::waitWhileBusy(ServerLink &link)
{
    connect(&link, &ServerLink::busyChanged, m_refresh, &QWidget::setDisabled);
}

QString FetchStamp(const QString &label, const QDateTime &at, const QLocale &locale)
{
    return label + QLatin1Char(' ') + at.toString(QStringLiteral("dd.MM. HH"))
        + JournalPeriod::timeSeparator(locale) + at.toString(QStringLiteral("mm"));
}
