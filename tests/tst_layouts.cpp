// Both layouts on the screen the test program is given (a 1080 x 1920 phone screen and a
// 1280 x 900 desktop screen, see tests/CMakeLists.txt): the window fits the screen, a finger
// reaches every control, no caption is clipped, a tall tab scrolls; the desktop window has a
// minimum size at which all of it still holds; the top bar draws its line.
#include "app/appdialogs.h"
#include "app/layouts.h"
#include "app/services.h"
#include "booking/projecttab.h"
#include "demolangfile.h"
#include "i18n/languageimport.h"
#include "store/reportcache.h"
#include "support/controls.h"
#include "support/fakeserver.h"
#include "support/formfixture.h"
#include "support/warnings.h"
#include "views/accountstab.h"
#include "views/journaltab.h"
#include "views/vacationtab.h"
#include "views/workflowtab.h"
#include "widgets/picker.h"
#include "widgets/topbar.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroTask>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

bool isControl(const QWidget *w)
{
    const QWidget *p = w->parentWidget();
    if (p && (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p)))
        return false;
    if (w->objectName().startsWith(QLatin1String("qt_")) || w->objectName().isEmpty())
        return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || w->metaObject()->indexOfSignal("tapped()") >= 0;
}

QString where(const QWidget *w, int tab)
{
    return QStringLiteral("%1 on tab %2 (%3x%4)")
        .arg(w->objectName())
        .arg(tab)
        .arg(w->width())
        .arg(w->height());
}

// What of a control's caption is not shown, as "\"text\" needs 80, has 60"; empty when the
// caption is shown whole (or the control has none). A button's text goes beside its icon inside
// the frame; a label's into its contents; a closed picker's into its edit field.
QString captionCut(QWidget *w)
{
    QString text;
    int room = 0;
    const QFontMetrics fm = w->fontMetrics();
    if (auto *tool = qobject_cast<QToolButton *>(w)) {
        if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        text = tool->text();
        room = tool->width()
            - (tool->sizeHint().width() - fm.size(Qt::TextShowMnemonic, text).width());
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
        if (button->text().isEmpty())
            return {};
        text = button->text();
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = text;
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button).width();
        if (!button->icon().isNull())
            room -= button->iconSize().width() + 4;
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        if (check->text().isEmpty())
            return {};
        text = check->text();
        QStyleOptionButton opt;
        opt.initFrom(check);
        opt.text = text;
        room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, check).width();
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
            return {};
        text = label->text();
        room = label->contentsRect().width() - 2 * label->margin() - 2 * label->indent();
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        if (combo->currentText().isEmpty())
            return {};
        text = combo->currentText();
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        room = combo->style()
                   ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo)
                   .width();
    } else {
        return {};
    }
    const int needed = fm.size(Qt::TextShowMnemonic, text).width();
    if (needed <= room)
        return {};
    return QStringLiteral("\"%1\" needs %2, has %3").arg(text).arg(needed).arg(room);
}

// The tab's scroll area, made to show the control; false when its top or bottom stays out of
// sight.
bool scrolledIntoView(QWidget *page, QWidget *w)
{
    auto *scroll = page->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    if (!scroll)
        return false;
    scroll->ensureWidgetVisible(w, 0, 0);
    const int top = w->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    return top >= 0 && top + w->height() <= scroll->viewport()->height();
}

} // namespace

class TestLayouts : public QObject {
    Q_OBJECT

    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The window on the screen, laid out: whether it was exposed.
    static bool shown(TabbedForm &form)
    {
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }

    // Every tab shown in turn; calls check(page, tab) with the window laid out.
    template <typename Check>
    void everyTab(TabbedForm &form, Check check)
    {
        for (int i = 0; i < control<QTabWidget>(form, "TC1")->count(); ++i) {
            control<QTabWidget>(form, "TC1")->setCurrentIndex(i);
            QCoreApplication::processEvents();
            check(control<QTabWidget>(form, "TC1")->widget(i), i);
        }
    }

    // Every tab item shows its whole text beside its icon.
    void tabTextsFit(TabbedForm &form)
    {
        QTabBar *bar = control<QTabWidget>(form, "TC1")->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            const int text = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
            QVERIFY2(bar->tabRect(i).width() >= text + bar->iconSize().width(),
                qPrintable(bar->tabText(i)));
        }
    }

    // The demo's translation table in the fixture's database, as "Sprache" imports it.
    static bool importDemoLanguages(FormFixture &f, AppOptions::Layout layout)
    {
        TabbedForm &first = f.start(layout);
        AppServices &s = first.services();
        return LanguageImport(s.db, s.translator, s.log, f.dialogs)
            .importPayload(DemoLangFile::script());
    }

    // The window started in a language of the demo's table.
    static TabbedForm &startIn(FormFixture &f, AppOptions::Layout layout, const QString &language)
    {
        f.writeIni(QStringLiteral("[vyapp]\nkennung=0001\nconn=127.0.0.1:1\ntimeout=2\n"
                                  "location=0\nsprache=%1\n")
                       .arg(language)
                       .toUtf8());
        return f.start(layout);
    }

private Q_SLOTS:
    void init() { failOnUnexpectedWarnings(); }

    void screenIsTheOneGiven()
    {
        // The test program runs on the screen named in its environment, not the default 800 x 800.
        const QSize s = QGuiApplication::primaryScreen()->size();
        QVERIFY2((s == QSize(1080, 1920) || s == QSize(1280, 900)),
            qPrintable(QStringLiteral("%1x%2").arg(s.width()).arg(s.height())));
    }

    void windowFitsTheScreen_data()
    {
        QTest::addColumn<AppOptions::Layout>("layout");
        QTest::newRow("phone") << AppOptions::Layout::Phone;
        QTest::newRow("desktop") << AppOptions::Layout::Desktop;
    }

    void windowFitsTheScreen()
    {
        QFETCH(AppOptions::Layout, layout);
        FormFixture f;
        TabbedForm &form = f.start(layout);
        QVERIFY(shown(form));
        QVERIFY2(available().contains(form.frameGeometry()),
            qPrintable(QStringLiteral("%1x%2").arg(form.width()).arg(form.height())));
        QVERIFY(form.minimumSize().width() <= available().width());
        QVERIFY(form.minimumSize().height() <= available().height());
        // The log and the tab strip are on the screen.
        QVERIFY(available().contains(
            QRect(control<QPlainTextEdit>(form, "Memo1")->mapToGlobal(QPoint(0, 0)),
                control<QPlainTextEdit>(form, "Memo1")->size())));
        QTabBar *bar = control<QTabWidget>(form, "TC1")->tabBar();
        QVERIFY(available().contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
    }

    void phoneControlsForFingers()
    {
        FormFixture f;
        TabbedForm &form = f.start(AppOptions::Layout::Phone);
        QVERIFY(shown(form));
        if (available().height() >= 1920) // the full phone design grows beyond the desktop's
            QVERIFY(form.findChild<QWidget *>(QStringLiteral("EdtKostSt"))->width() > 148);
        QTabBar *bar = control<QTabWidget>(form, "TC1")->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            QVERIFY(bar->tabRect(i).width() >= Layouts::TouchTarget);
            QVERIFY(bar->tabRect(i).height() >= Layouts::TouchTarget);
        }
        tabTextsFit(form);
        // The day view, so the correction panel with its time field is checked too.
        tabPage<JournalTab>(form, "TIBuchungen")->BtnBuchTagClick(0);
        int checked = 0;
        everyTab(form, [&](QWidget *page, int tab) {
            for (QWidget *w : page->findChildren<QWidget *>()) {
                if (!w->isVisible() || !isControl(w))
                    continue;
                ++checked;
                QVERIFY2(w->width() >= Layouts::TouchTarget && w->height() >= Layouts::TouchTarget,
                    qPrintable(where(w, tab)));
                QVERIFY2(scrolledIntoView(page, w),
                    qPrintable(where(w, tab)
                        + QStringLiteral(" at %1,%2 in %3x%4")
                              .arg(w->mapTo(page, QPoint(0, 0)).x())
                              .arg(w->mapTo(page, QPoint(0, 0)).y())
                              .arg(page->width())
                              .arg(page->height())));
                auto *button = qobject_cast<QAbstractButton *>(w);
                if (button && !button->text().isEmpty()) {
                    const QSize text
                        = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
                    QVERIFY2(button->width() >= text.width() && button->height() >= text.height(),
                        qPrintable(where(w, tab) + QLatin1Char(' ') + button->text()));
                }
                if (auto *check = qobject_cast<QCheckBox *>(w)) {
                    QStyleOptionButton opt;
                    opt.initFrom(check);
                    const QRect box
                        = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, check);
                    QVERIFY2(
                        box.width() >= Layouts::TouchTarget && box.height() >= Layouts::TouchTarget,
                        qPrintable(where(w, tab)));
                }
                if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
                    QStyleOptionSpinBox opt;
                    opt.initFrom(spin);
                    opt.subControls = QStyle::SC_All;
                    opt.buttonSymbols = spin->buttonSymbols();
                    // The value itself stays readable between the two big arrows.
                    const QLineEdit *edit = spin->findChild<QLineEdit *>();
                    for (auto part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
                        const QRect r
                            = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, part, spin);
                        QVERIFY2(
                            r.width() >= Layouts::TouchTarget && r.height() >= Layouts::TouchTarget,
                            qPrintable(where(w, tab)));
                        QVERIFY2(!r.intersects(edit->geometry()), qPrintable(where(w, tab)));
                    }
                    const QSize text = edit->fontMetrics().size(0, edit->text());
                    QVERIFY2(!edit->text().isEmpty() && edit->isVisible()
                            && edit->contentsRect().width() >= text.width()
                            && edit->contentsRect().height() >= text.height(),
                        qPrintable(where(w, tab)
                            + QStringLiteral(" shows \"%1\" in %2x%3")
                                  .arg(edit->text())
                                  .arg(edit->contentsRect().width())
                                  .arg(edit->contentsRect().height())));
                }
            }
            for (auto *list : page->findChildren<QListWidget *>()) {
                if (list->isVisible() && list->count() > 0)
                    QVERIFY2(list->visualItemRect(list->item(0)).height() >= Layouts::TouchTarget,
                        qPrintable(where(list, tab)));
            }
            for (auto *label : page->findChildren<QLabel *>()) {
                if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
                    continue;
                const QSize text = label->fontMetrics().size(0, label->text());
                QVERIFY2(
                    label->contentsRect().height() >= text.height(), qPrintable(where(label, tab)));
            }
        });
        QVERIFY(checked > 20);
    }

    void phoneBoxesAndPickerRowsForFingers()
    {
        // What opens over the window is tapped too: a message box's buttons and the rows of an
        // open picker list.
        FormFixture f;
        TabbedForm &form = f.start(AppOptions::Layout::Phone);
        QVERIFY(shown(form));
        MessageBoxDialogs boxes(&form);
        bool answered = false;
        QCoro::connect(boxes.confirm(QStringLiteral("Buchung hinzufügen?")), &form,
            [&answered](bool) { answered = true; });
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = form.findChild<QMessageBox *>()) && box->isVisible());
        const QList<QAbstractButton *> buttons = box->buttons();
        QCOMPARE(buttons.size(), 2);
        for (QAbstractButton *b : buttons)
            QVERIFY2(b->width() >= Layouts::TouchTarget && b->height() >= Layouts::TouchTarget,
                qPrintable(
                    QStringLiteral("%1: %2x%3").arg(b->text()).arg(b->width()).arg(b->height())));
        box->button(QMessageBox::No)->click();
        QTRY_VERIFY(answered);

        auto *picker = control<Picker>(form, "CboKostSt");
        picker->fill(QStringLiteral("Kostenstellen"),
            {{QStringLiteral("Halle 1"), 1}, {QStringLiteral("Halle 2"), 2}});
        picker->showPopup();
        QTRY_VERIFY(picker->view()->isVisible());
        for (int row = 0; row < picker->count(); ++row) {
            const QRect r = picker->view()->visualRect(picker->model()->index(row, 0));
            QVERIFY2(r.height() >= Layouts::TouchTarget,
                qPrintable(QStringLiteral("row %1: %2 high").arg(row).arg(r.height())));
        }
        picker->hidePopup();
    }

    void captionsFitInEveryLanguage_data()
    {
        QTest::addColumn<AppOptions::Layout>("layout");
        QTest::addColumn<QString>("language");
        for (auto layout : {AppOptions::Layout::Phone, AppOptions::Layout::Desktop}) {
            for (const char *language : {"GER", "ENG", "FRA", "SPA", "ITA", "POL"})
                QTest::addRow(
                    "%s %s", layout == AppOptions::Layout::Phone ? "phone" : "desktop", language)
                    << layout << QString::fromLatin1(language);
        }
    }

    void captionsFitInEveryLanguage()
    {
        // In every language of the demo's translation table, every caption the window shows is
        // shown whole: the tab items, the buttons, the labels and what the closed pickers show.
        QFETCH(AppOptions::Layout, layout);
        QFETCH(QString, language);
        FormFixture f;
        QVERIFY(importDemoLanguages(f, layout));
        TabbedForm &form = startIn(f, layout, language);
        QVERIFY(shown(form));
        const auto *punch = control<QAbstractButton>(form, "CBKoGeBuchen");
        QCOMPARE(punch->text() == QLatin1String("Kommen - Gehen"), language == "GER");
        tabTextsFit(form);
        // The day view, so the correction panel is seen too.
        tabPage<JournalTab>(form, "TIBuchungen")->BtnBuchTagClick(0);
        QStringList cut;
        everyTab(form, [&](QWidget *page, int tab) {
            for (QWidget *w : page->findChildren<QWidget *>()) {
                if (!w->isVisible() || w->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                const QString missing = captionCut(w);
                if (!missing.isEmpty())
                    cut << where(w, tab) + QLatin1Char(' ') + missing;
                // A control reaching out of the strip or bar that holds it is drawn under
                // whatever lies beside it (the tab bar, the next strip).
                if (isControl(w) && !w->parentWidget()->rect().contains(w->geometry()))
                    cut << where(w, tab)
                            + QStringLiteral(" reaches out of %1")
                                  .arg(w->parentWidget()->objectName());
            }
        });
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("\n"))));
    }

    void stampReadWholeInEveryLanguage_data()
    {
        QTest::addColumn<AppOptions::Layout>("layout");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("grid");
        for (auto layout : {AppOptions::Layout::Phone, AppOptions::Layout::Desktop}) {
            for (const char *language : {"GER", "ITA", "FRA"}) {
                for (const char *grid : {"SGKonto", "SGUrlaub"})
                    QTest::addRow("%s %s %s",
                        layout == AppOptions::Layout::Phone ? "phone" : "desktop", language, grid)
                        << layout << QString::fromLatin1(language) << QString::fromLatin1(grid);
            }
        }
    }

    void stampReadWholeInEveryLanguage()
    {
        // The time of the last fetch is read whole on the accounts and vacation tabs, also where
        // the stamp's label is long ("Aggiornato al: 09.12. 08:15").
        QFETCH(AppOptions::Layout, layout);
        QFETCH(QString, language);
        QFETCH(QString, grid);
        FormFixture f;
        QVERIFY(importDemoLanguages(f, layout));
        TabbedForm &form = startIn(f, layout, language);
        QVERIFY(shown(form));
        const QString stamp
            = form.services().translator.getSprache(QStringLiteral("Stand:")) + " 09.12. 08:15";
        ReportCache cache(form.services().db);
        const bool accounts = grid == QLatin1String("SGKonto");
        QVERIFY(accounts ? cache.replace(ReportCache::Table::TimeAccounts,
                    {stamp, ".", ".", ".", "."}, {{"Gleitzeit", "1:00", "2:00", "3:00", "4:00"}})
                         : cache.replace(
                             ReportCache::Table::Vacation, {stamp, "."}, {{"Urlaub 2024", "12"}}));
        if (accounts)
            tabPage<AccountsTab>(form, "TIKonto")->TIKontoClick();
        else
            tabPage<VacationTab>(form, "TIUrlaub")->TIUrlaubClick();
        auto *table = form.findChild<QTableView *>(grid);
        QVERIFY(table);
        QCOMPARE(cellText(table, 0, 0), stamp);
        const int needed = table->fontMetrics().horizontalAdvance(stamp) + 5; // the cell's insets
        QVERIFY2(table->columnWidth(0) >= needed,
            qPrintable(QStringLiteral("%1 of %2").arg(table->columnWidth(0)).arg(needed)));
    }

    void designColumnsHoldTheirText_data()
    {
        QTest::addColumn<AppOptions::Layout>("layout");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        for (auto layout : {AppOptions::Layout::Phone, AppOptions::Layout::Desktop}) {
            const char *name = layout == AppOptions::Layout::Phone ? "phone" : "desktop";
            QTest::addRow("%s accounts stamp", name)
                << layout << "SGKonto" << 0 << "Stand: 09.12. 08:15";
            QTest::addRow("%s vacation stamp", name)
                << layout << "SGUrlaub" << 0 << "Stand: 09.12. 08:15";
            QTest::addRow("%s waiting day", name) << layout << "SGBuch" << 0 << "09.12.";
            QTest::addRow("%s waiting time", name) << layout << "SGBuch" << 1 << "08:15.";
        }
    }

    void designColumnsHoldTheirText()
    {
        // The fixed widths of the grids are made for small type; in the phone's larger type the
        // time of the last fetch and of a waiting punch must still be read whole.
        QFETCH(AppOptions::Layout, layout);
        QFETCH(QString, grid);
        QFETCH(int, column);
        QFETCH(QString, text);
        FormFixture f;
        TabbedForm &form = f.start(layout);
        QVERIFY(shown(form));
        tabPage<JournalTab>(form, "TIBuchungen")->ShowOfflinePunches(QList<PunchQueue::Stored>());
        auto *table = form.findChild<QTableView *>(grid);
        QVERIFY(table);
        const int needed = table->fontMetrics().horizontalAdvance(text) + 5; // the cell's insets
        QVERIFY2(table->columnWidth(column) >= needed,
            qPrintable(QStringLiteral("%1 of %2").arg(table->columnWidth(column)).arg(needed)));
    }

    void gridHeadersWhole_data() { windowFitsTheScreen_data(); }

    void gridHeadersWhole()
    {
        // Every grid header on every tab is read whole, in the type each layout shows: the
        // journal's day view and its waiting punches, the accounts, the vacation accounts and
        // the applications, with nothing fetched yet (every column fitted to "." or empty).
        QFETCH(AppOptions::Layout, layout);
        FormFixture f;
        TabbedForm &form = f.start(layout);
        QVERIFY(shown(form));
        tabPage<AccountsTab>(form, "TIKonto")->TIKontoClick();
        tabPage<VacationTab>(form, "TIUrlaub")->TIUrlaubClick();
        int read = 0;
        const auto check = [&](QWidget *page, int tab) {
            for (auto *grid : page->findChildren<QTableView *>()) {
                if (!grid->isVisible())
                    continue;
                QHeaderView *header = grid->horizontalHeader();
                const int margins
                    = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                for (int c = 0; c < grid->model()->columnCount(); ++c) {
                    const QString text = grid->model()->headerData(c, Qt::Horizontal).toString();
                    if (text.isEmpty() || header->isSectionHidden(c))
                        continue;
                    ++read;
                    const int needed = header->fontMetrics().horizontalAdvance(text) + margins;
                    QVERIFY2(header->sectionSize(c) >= needed,
                        qPrintable(where(grid, tab)
                            + QStringLiteral(" \"%1\" in %2 of %3")
                                  .arg(text)
                                  .arg(header->sectionSize(c))
                                  .arg(needed)));
                }
            }
        };
        tabPage<JournalTab>(form, "TIBuchungen")->BtnBuchTagClick(0);
        everyTab(form, check);
        tabPage<JournalTab>(form, "TIBuchungen")->ShowOfflinePunches(QList<PunchQueue::Stored>());
        everyTab(form, check);
        QVERIFY(read >= 2 * (5 + 5 + 2 + 2));
    }

    void workflowTextsWhole_data() { windowFitsTheScreen_data(); }

    void workflowTextsWhole()
    {
        // The applications' texts and progress are read whole, each line in its column, in the
        // type each layout shows: also the phone layout on a narrow window (on the desktop
        // screen, about 515 pixels wide).
        QFETCH(AppOptions::Layout, layout);
        FakeServer fake;
        fake.setDefault(QStringLiteral("getAntrag"),
            FakeServer::Reply::envelope(
                QStringLiteral("OK_10410|<b>Urlaubsantrag</b><br>23.12.2024 - 27.12.2024<br>"
                               "5 Tage0|in Bearbeitung<br>beim Vorgesetzten1|"
                               "10420|Korrektur 06.12.0|genehmigt1|")));
        FormFixture f;
        TabbedForm &form = f.startFor(fake.address(), layout);
        QVERIFY(shown(form));
        auto *tab = tabPage<WorkflowTab>(form, "TIWorkFlow");
        auto *tabs = control<QTabWidget>(form, "TC1");
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(tab) || tabs->widget(i) == tab)
                tabs->setCurrentIndex(i);
        }
        QCoro::waitFor(tab->BtnGetAntragClick());
        QCoreApplication::processEvents();
        QTableView *grid = gridOf(tab);
        QCOMPARE(rowCount(grid), 3);
        int read = 0;
        for (int c = 1; c < columnCount(grid); ++c) {
            // The column lies inside the grid's visible width, no scrolling needed to read it.
            const int end = grid->columnViewportPosition(c) + grid->columnWidth(c);
            QVERIFY2(end <= grid->viewport()->width(),
                qPrintable(QStringLiteral("column %1 ends at %2 of %3")
                               .arg(c)
                               .arg(end)
                               .arg(grid->viewport()->width())));
            for (int r = 0; r < rowCount(grid); ++r) {
                // Each line whole in its cell, as the cell's drawing lays the text out.
                const QModelIndex index = grid->model()->index(r, c);
                QStyleOptionViewItem option;
                option.initFrom(grid->viewport());
                option.font = grid->font();
                option.rect = grid->visualRect(index);
                const QSize hint = grid->itemDelegateForIndex(index)->sizeHint(option, index);
                ++read;
                QVERIFY2(
                    grid->columnWidth(c) >= hint.width() && grid->rowHeight(r) >= hint.height(),
                    qPrintable(QStringLiteral("\"%1\" in %2x%3 of %4x%5")
                                   .arg(cellText(grid, r, c))
                                   .arg(grid->columnWidth(c))
                                   .arg(grid->rowHeight(r))
                                   .arg(hint.width())
                                   .arg(hint.height())));
            }
        }
        QCOMPARE(read, 6);
    }

    void workTypesStayReadable_data()
    {
        QTest::addColumn<AppOptions::Layout>("layout");
        QTest::addColumn<int>("width");
        QTest::newRow("phone") << AppOptions::Layout::Phone << 0;
        QTest::newRow("desktop") << AppOptions::Layout::Desktop << 0;
        QTest::newRow("desktop, wide") << AppOptions::Layout::Desktop << 1200;
    }

    void workTypesStayReadable()
    {
        // The projects take their design width of 321 only where the work types beside them
        // keep two fifths of the width: on a narrow window they would be cut to "MA - Ma".
        QFETCH(AppOptions::Layout, layout);
        QFETCH(int, width);
        FormFixture f;
        TabbedForm &form = f.start(layout);
        if (width > 0)
            form.resize(width, form.height());
        QVERIFY(shown(form));
        control<QTabWidget>(form, "TC1")->setCurrentWidget(tabPage<ProjectTab>(form, "TIPROJEKT"));
        QCoreApplication::processEvents();
        auto *splitter = tabPage<ProjectTab>(form, "TIPROJEKT")
                             ->findChild<QSplitter *>(QStringLiteral("Splitter2"));
        QVERIFY(splitter);
        const QList<int> sizes = splitter->sizes();
        const int both = sizes.at(0) + sizes.at(1);
        QVERIFY2(sizes.at(1) * 5 >= both * 2,
            qPrintable(QStringLiteral("%1 + %2").arg(sizes.at(0)).arg(sizes.at(1))));
        if (layout == AppOptions::Layout::Desktop && both * 3 / 5 >= 321)
            QCOMPARE(sizes.at(0), 321);
        // A project name that fits the design's 321 pixels in the design's type fits in the
        // phone's larger type too, where the window has the room.
        auto *projects = tabPage<ProjectTab>(form, "TIPROJEKT")
                             ->findChild<QListWidget *>(QStringLiteral("LbxProjekte"));
        QFont design = projects->font();
        design.setPointSize(10);
        const QString name = QStringLiteral("P400 - Sanierung Schule");
        QVERIFY(QFontMetrics(design).horizontalAdvance(name) < 300);
        const int needed
            = projects->fontMetrics().horizontalAdvance(name) + 2 * projects->frameWidth() + 8;
        if (both * 3 / 5 >= needed)
            QVERIFY2(sizes.at(0) >= needed,
                qPrintable(QStringLiteral("%1 of %2").arg(sizes.at(0)).arg(needed)));

        // Where the user drags the splitter, it stays, also when the window changes its size.
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip - QPoint(40, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(40, 0));
        const int dragged = splitter->sizes().at(0);
        QVERIFY2(dragged < sizes.at(0), qPrintable(QString::number(dragged)));
        splitter->resize(splitter->width() - 10, splitter->height());
        QCOMPARE(splitter->sizes().at(0), dragged);
    }

    void tallTabScrolls()
    {
        // The window is the screen's height at most, so the project tab with its two lists,
        // its panel and its booking area does not fit a small screen: it scrolls instead of
        // growing the window past the screen or squeezing its controls.
        FormFixture f;
        TabbedForm &form = f.start(AppOptions::Layout::Phone);
        QVERIFY(shown(form));
        control<QTabWidget>(form, "TC1")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        auto *scroll = control<QTabWidget>(form, "TC1")->widget(1)->findChild<QScrollArea *>();
        QVERIFY(scroll);
        const int content = scroll->widget()->minimumSizeHint().height();
        if (content > scroll->viewport()->height())
            QVERIFY(
                scroll->verticalScrollBar()->maximum() >= content - scroll->viewport()->height());
        QCOMPARE(scroll->widget()->height() >= content, true);
    }

    void noTabIsWiderThanTheWindow_data() { windowFitsTheScreen_data(); }

    void noTabIsWiderThanTheWindow()
    {
        // Nothing needs a sideways scroll: a finger scrolls up and down, and the desktop
        // window's design width holds every tab, the journal's correction panel included.
        QFETCH(AppOptions::Layout, layout);
        FormFixture f;
        TabbedForm &form = f.start(layout);
        QVERIFY(shown(form));
        tabPage<JournalTab>(form, "TIBuchungen")->BtnBuchTagClick(0);
        for (int i = 0; i < control<QTabWidget>(form, "TC1")->count(); ++i) {
            control<QTabWidget>(form, "TC1")->setCurrentIndex(i);
            QCoreApplication::processEvents();
            auto *scroll = control<QTabWidget>(form, "TC1")->widget(i)->findChild<QScrollArea *>();
            QVERIFY(scroll);
            const int needed = scroll->widget()->minimumSizeHint().width();
            QVERIFY2(needed <= scroll->viewport()->width(),
                qPrintable(QStringLiteral("tab %1 needs %2 of %3")
                               .arg(i)
                               .arg(needed)
                               .arg(scroll->viewport()->width())));
        }
    }

    void desktopMinimumSize()
    {
        FormFixture f;
        TabbedForm &form = f.start(AppOptions::Layout::Desktop);
        QVERIFY(shown(form));
        form.resize(300, 400);
        QCoreApplication::processEvents();
        const QSize min = form.minimumSize();
        QVERIFY(min.width() > 0 && min.height() > 0);
        QVERIFY(form.width() >= min.width() && form.height() >= min.height());
        form.resize(min);
        QTRY_COMPARE(form.size(), min);
        tabTextsFit(form);
        // "gebucht!" fits the first tab's booking area at this size.
        auto *area = form.findChild<QWidget *>(QStringLiteral("BtnBuchenOK"));
        auto *label = form.findChild<QLabel *>(QStringLiteral("LblBuchenOK"));
        label->setText(QStringLiteral("gebucht!"));
        QCoreApplication::processEvents();
        const QSize text = label->fontMetrics().size(0, label->text());
        QVERIFY2(label->contentsRect().width() >= text.width()
                && label->contentsRect().height() >= text.height(),
            qPrintable(QStringLiteral("%1x%2").arg(label->width()).arg(label->height())));
        QVERIFY(area->rect().contains(label->geometry()));
        // The end button and the top bar's title keep their room.
        auto *end = form.findChild<QWidget *>(QStringLiteral("BtnEnde"));
        QVERIFY(end->isVisible() && end->width() >= 48);
    }

    void topBarDrawsItsLine()
    {
        TopBar bar;
        bar.resize(300, 73);
        const QImage image = bar.grab().toImage();
        const int bottom = image.height() - 1;
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, bottom)) < 200;
        QVERIFY2(dark >= image.width() * 9 / 10, qPrintable(QString::number(dark)));
        // Above it, the bar's own background.
        QVERIFY(qGray(image.pixel(image.width() / 2, bottom - 5)) > 200);
    }
};

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
