// Screen-reader names and keyboard order of every window: the main window's
// pages (each tab of the settings page) and the dialogs. Each visible input
// control carries its on-screen caption as its accessible name, and Tab
// walks the input controls of each group in reading order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <memory>

#include "access/ui/journalpasswordform.h"
#include "access/ui/loginform.h"
#include "access/ui/operatorchangeform.h"
#include "access/ui/passwordchangeform.h"
#include "app/ui/aboutform.h"
#include "app/ui/manualform.h"
#include "app/wiring/workstation.h"
#include "exchange/ui/cargosyncform.h"
#include "exchange/ui/journalexportform.h"
#include "exchange/ui/periodform.h"
#include "journal/ui/axleweightsform.h"
#include "journal/ui/netweightform.h"
#include "reference/core/referencebooks.h"
#include "reference/core/searchlists.h"
#include "reference/ui/organisationeditor.h"
#include "reference/ui/plainbookeditor.h"
#include "reference/ui/referencebrowser.h"
#include "reference/ui/searchform.h"
#include "reference/ui/vehicleeditor.h"
#include "reports/ui/journalbrowser.h"
#include "reports/ui/journalreportform.h"
#include "support/gui.h"
#include "support/mainwindow.h"
#include "support/workstation.h"
#include "widgets/radiogroup.h"
#include "widgets/titlefitting.h"

using zv::app::TBVAboutForm;
using zv::app::TBVRefForm;
using zv::app::TMainForm;
using zv::journal::TBVViewWTelForm;
using zv::journal::TBVWNettoForm;

namespace {

// How far (pixels) two controls of one row may stand apart vertically.
constexpr int kRowTolerance = 6;

bool isInputControl(const QWidget *w)
{
    if (!qobject_cast<const QLineEdit *>(w) && !qobject_cast<const QComboBox *>(w)
        && !qobject_cast<const QAbstractSpinBox *>(w) && !qobject_cast<const QPlainTextEdit *>(w)
        && !qobject_cast<const QTextEdit *>(w))
        return false;
    // The edit field inside a list or a date box belongs to it.
    const QWidget *p = w->parentWidget();
    return !(qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p));
}

// A caption as a screen reader should say it: no accelerator mark, no
// trailing colon, no surrounding blanks.
QString spoken(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

QString describe(const QWidget *w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
}

// The group a control belongs to: its nearest group box, else the window.
const QWidget *groupOf(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const QGroupBox *>(p))
            return p;
    return root;
}

// Controls that have no caption on the window, with the names they carry.
const QHash<QString, QString> uncaptioned = {
    {QStringLiteral("Memo1"), QStringLiteral("Данные измерения")}, // the measurement log of the settings page
    {QStringLiteral("EditCargo"), QStringLiteral("Груз")},         // under the net weight
};

// A part of a group may be named by the group's title and what sets it apart.
bool startsWithGroupTitle(const QWidget *w, const QString &name)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *g = qobject_cast<const QGroupBox *>(p))
            return !spoken(g->title()).isEmpty() && name.startsWith(spoken(g->title()) + QLatin1Char(' '));
    return false;
}

struct Checker {
    QString where;
    QStringList faults;

    // Names: a label's buddy carries the label's text; a control without a
    // label carries a text that stands on the window (a group's title or
    // a label beside it).
    void checkNames(QWidget *root)
    {
        QHash<const QWidget *, QString> buddyCaption;
        QSet<QString> texts;
        for (QLabel *l : root->findChildren<QLabel *>()) {
            if (!l->isVisible())
                continue;
            texts.insert(spoken(l->text()));
            if (l->buddy())
                buddyCaption.insert(l->buddy(), spoken(l->text()));
        }
        for (QGroupBox *g : root->findChildren<QGroupBox *>())
            if (g->isVisible())
                texts.insert(spoken(g->title()));
        texts.remove(QString());

        for (QWidget *w : root->findChildren<QWidget *>()) {
            if (!w->isVisible() || !isInputControl(w))
                continue;
            const QString name = w->accessibleName().trimmed();
            if (name.isEmpty()) {
                faults << QStringLiteral("%1: %2 has no accessible name").arg(where, describe(w));
                continue;
            }
            if (buddyCaption.contains(w)) {
                if (name != buddyCaption.value(w))
                    faults << QStringLiteral("%1: %2 is named \"%3\" but its label reads \"%4\"")
                                  .arg(where, describe(w), name, buddyCaption.value(w));
            } else if (uncaptioned.contains(w->objectName())) {
                if (name != uncaptioned.value(w->objectName()))
                    faults << QStringLiteral("%1: %2 is named \"%3\" instead of \"%4\"")
                                  .arg(where, describe(w), name, uncaptioned.value(w->objectName()));
            } else if (!texts.contains(name) && !startsWithGroupTitle(w, name)) {
                faults << QStringLiteral("%1: %2 is named \"%3\", a text the window does not show")
                              .arg(where, describe(w), name);
            }
        }
    }

    // Order: walking the focus chain, within one group a control never comes
    // back up into its own or an earlier column, nor goes left in its row.
    void checkOrder(QWidget *root)
    {
        QList<QWidget *> chain;
        QSet<QWidget *> seen;
        for (QWidget *w = root->nextInFocusChain(); w && w != root && !seen.contains(w); w = w->nextInFocusChain()) {
            seen.insert(w);
            if (root->isAncestorOf(w) && w->isVisible() && isInputControl(w))
                chain << w;
        }
        for (QWidget *w : root->findChildren<QWidget *>())
            if (w->isVisible() && isInputControl(w) && w->isEnabled() && !(w->focusPolicy() & Qt::TabFocus))
                faults << QStringLiteral("%1: %2 cannot be reached with Tab").arg(where, describe(w));

        QHash<const QWidget *, QWidget *> lastInGroup;
        for (QWidget *w : chain) {
            const QWidget *group = groupOf(w, root);
            if (QWidget *prev = lastInGroup.value(group)) {
                const QRect a(prev->mapTo(root, QPoint(0, 0)), prev->size());
                const QRect b(w->mapTo(root, QPoint(0, 0)), w->size());
                const bool sameRow = qAbs(b.top() - a.top()) <= kRowTolerance;
                const bool up = b.top() < a.top() - kRowTolerance;
                const bool backInRow = sameRow && b.left() < a.left() - kRowTolerance;
                const bool upNotIntoNextColumn = up && b.left() < a.right() - kRowTolerance;
                if (backInRow || upNotIntoNextColumn)
                    faults << QStringLiteral("%1: Tab goes from %2 to %3, against the reading order")
                                  .arg(where, describe(prev), describe(w));
            }
            lastInGroup.insert(group, w);
        }
    }

    // Texts cut short: a label, a button, a group's title or a grid's
    // header narrower than its text, or a window narrower than its title.
    void checkElision(QWidget *root)
    {
        auto fits = [](const QFontMetrics &fm, const QString &text, int room) {
            QString shown = text;
            shown.remove(QLatin1Char('&'));
            int widest = 0;
            for (const QString &line : shown.split(QLatin1Char('\n')))
                widest = std::max(widest, fm.horizontalAdvance(line));
            return widest <= room + 1;
        };
        if (root->isWindow() && root->width() < zv::widthForTitle(root, root->windowTitle()))
            faults << QStringLiteral("%1: the window's title \"%2\" is cut (%3 px for %4)")
                          .arg(where, root->windowTitle())
                          .arg(root->width())
                          .arg(zv::widthForTitle(root, root->windowTitle()));
        for (QLabel *l : root->findChildren<QLabel *>()) {
            if (!l->isVisible() || l->wordWrap() || l->text().isEmpty() || Qt::mightBeRichText(l->text()))
                continue;
            if (!fits(l->fontMetrics(), l->text(), l->contentsRect().width() - 2 * l->margin() - l->indent()))
                faults << QStringLiteral("%1: label \"%2\" is cut").arg(where, l->text());
        }
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
            if (!b->isVisible() || b->text().isEmpty() || qobject_cast<QToolButton *>(b))
                continue;
            if (b->width() < b->sizeHint().width() - 1)
                faults << QStringLiteral("%1: button \"%2\" is cut (%3 px for %4)")
                              .arg(where, b->text())
                              .arg(b->width())
                              .arg(b->sizeHint().width());
        }
        for (QGroupBox *g : root->findChildren<QGroupBox *>()) {
            if (g->isVisible() && !g->title().isEmpty() && !fits(g->fontMetrics(), g->title(), g->width() - 16))
                faults << QStringLiteral("%1: the title of group \"%2\" is cut").arg(where, g->title());
        }
        for (QTableView *t : root->findChildren<QTableView *>()) {
            if (!t->isVisible() || !t->model() || !t->horizontalHeader()->isVisible())
                continue;
            QHeaderView *h = t->horizontalHeader();
            for (int c = 0; c < t->model()->columnCount(); ++c) {
                if (h->isSectionHidden(c))
                    continue;
                const QString title = t->model()->headerData(c, Qt::Horizontal).toString();
                if (!title.isEmpty() && !fits(h->fontMetrics(), title, h->sectionSize(c) - 8))
                    faults << QStringLiteral("%1: the heading \"%2\" of %3 is cut (%4 px)")
                                  .arg(where, title, describe(t))
                                  .arg(h->sectionSize(c));
            }
        }
        if (const QByteArray dir = qgetenv("ZV_SCREENSHOTS"); !dir.isEmpty()) {
            QString file = where;
            file.replace(QRegularExpression(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption),
                         QStringLiteral("_"));
            root->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + file + QStringLiteral(".png"));
        }
    }

    // A window with its frame wholly on the free area of its screen.
    void checkOnScreen(QWidget *window, const QString &name)
    {
        const QRect free = window->screen()->availableGeometry();
        if (!free.contains(window->frameGeometry()))
            faults << QStringLiteral("%1: the window (%2,%3 %4x%5 with its frame) is not wholly on the %6x%7 screen")
                          .arg(name)
                          .arg(window->frameGeometry().x())
                          .arg(window->frameGeometry().y())
                          .arg(window->frameGeometry().width())
                          .arg(window->frameGeometry().height())
                          .arg(free.width())
                          .arg(free.height());
    }

    // Checks the window as shown and again for each page of its tab widgets.
    void checkWindow(QWidget *root, const QString &name)
    {
        QCoreApplication::processEvents();
        where = name;
        if (root->isWindow())
            checkOnScreen(root, name);
        checkNames(root);
        checkOrder(root);
        checkElision(root);
        for (QTabWidget *tabs : root->findChildren<QTabWidget *>()) {
            if (!tabs->isVisible())
                continue;
            const int current = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i) || i == current)
                    continue;
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                where = name + QStringLiteral(" / ") + tabs->tabText(i);
                checkNames(tabs->widget(i));
                checkOrder(tabs->widget(i));
                checkElision(tabs->widget(i));
            }
            tabs->setCurrentIndex(current);
        }
    }
};

class AccessibilityTest : public MainFormTest {
protected:
    // The workstation on the operator's screen, an administrator logged in.
    TMainForm *startWithUsersPage() { return zvtest::startAdministratorsWorkstation(window, checks); }

    // Shows a window without waiting on it, checks it and closes it again.
    template<typename Window>
    void checkDialog(Checker &checker, std::unique_ptr<Window> dialog, const QString &name)
    {
        dialog->show();
        checker.checkWindow(dialog.get(), name);
        dialog->close();
        zv::Messages::clear();
    }
};

TEST_F(AccessibilityTest, EveryWindowNamesItsInputsByTheirCaptionsAndTabsInReadingOrder)
{
    TMainForm *w = startWithUsersPage();
    ASSERT_TRUE(w->isVisible());
    Checker checker;

    const struct {
        const char *action, *page;
    } pages[] = {{"ConfigSystem", "Настройка комплекса"}, {"UserGroup", "Пользователи"}, {"Weighter", "Взвешивание"}};
    for (const auto &p : pages) {
        w->action(QString::fromLatin1(p.action))->trigger();
        QCoreApplication::processEvents();
        ASSERT_NE(w->activePage(), nullptr) << p.action;
        checker.checkWindow(w, QString::fromUtf8(p.page));
        zv::Messages::clear();
    }

    checkDialog(checker, std::make_unique<zv::access::TDlgPassForm>(w), QStringLiteral("TDlgPassForm"));
    for (const auto &[kind, mode] :
         {std::pair{zv::access::PasswordKind::User, "USR"}, std::pair{zv::access::PasswordKind::Journal, "JRN"}}) {
        checkDialog(checker, std::make_unique<zv::access::TBVChangePassForm>(kind, w),
                    QStringLiteral("TBVChangePassForm ") + QString::fromLatin1(mode));
    }
    checkDialog(checker, std::make_unique<zv::access::TBVPassJrnForm>(w), QStringLiteral("TBVPassJrnForm"));
    checkDialog(checker, std::make_unique<zv::access::TBVChangeOperForm>(w), QStringLiteral("TBVChangeOperForm"));
    checkDialog(checker, std::make_unique<TBVViewWTelForm>(), QStringLiteral("TBVViewWTelForm"));
    checkDialog(checker, std::make_unique<TBVWNettoForm>(w), QStringLiteral("TBVWNettoForm"));
    checkDialog(checker, std::make_unique<TBVAboutForm>(w), QStringLiteral("TBVAboutForm"));
    checkDialog(checker, std::make_unique<TBVRefForm>(w), QStringLiteral("TBVRefForm"));
    checkDialog(checker, std::make_unique<zv::exchange::TBVSyncRefForm>(w), QStringLiteral("TBVSyncRefForm"));
    checkDialog(checker, std::make_unique<zv::exchange::TBVImpJrnForm>(w), QStringLiteral("TBVImpJrnForm"));
    checkDialog(checker, std::make_unique<zv::exchange::TBVSetPeriodForm>(w, QDate(2026, 3, 1), QDate(2026, 3, 31)),
                QStringLiteral("TBVSetPeriodForm"));

    // Reference books: the browser, the plain editor of each kind, the
    // organisation editor, the vehicle editor and the search dialogs.
    using namespace zv::reference;
    for (const char *table : {"POST", "DRIVER"})
        checkDialog(checker,
                    std::make_unique<TBVReferenceBookForm>(*findReference(QLatin1String(table)), ReferenceRows{}, w),
                    QStringLiteral("TBVReferenceBookForm ") + QLatin1String(table));
    for (const char *table : {"CARGOTYPES", "CARGO", "DRIVER", "MODEL"})
        checkDialog(checker, std::make_unique<TBVRefBookChangeForm>(*findReference(QLatin1String(table)), true, 0, w),
                    QStringLiteral("TBVRefBookChangeForm ") + QLatin1String(table));
    checkDialog(checker, std::make_unique<TBVRefBookChange1Form>(*findReference(QStringLiteral("OWNER")), true, 0, w),
                QStringLiteral("TBVRefBookChange1Form"));
    checkDialog(checker, std::make_unique<TBVRefEditTransportForm>(true, 0, w),
                QStringLiteral("TBVRefEditTransportForm"));
    for (const SearchListDef *list : SearchLists::all())
        checkDialog(checker, std::make_unique<TBVFindForm>(*list, ReferenceRows{}, 0, w), list->objectName);
    EXPECT_TRUE(checker.faults.isEmpty()) << checker.faults.join(QLatin1Char('\n')).toStdString();
}

// The operator's day on the 1366x768 screen: the focus after the login and
// on the weighing page, the axle table of a weighing under way covering
// nothing, the report generator and the report preview on the screen, Enter
// in the generator's "Оператор" box pressing no button.
TEST_F(AccessibilityTest, TheOperatorsDayFitsTheScreenAndTheKeyboard)
{
    TMainForm *w = startWithUsersPage();
    ASSERT_TRUE(w->isVisible());
    QCoreApplication::processEvents();
    Checker checker;

    // After the login no page is open: the focus is on a command of the
    // navigation bar, never on a control of a hidden page.
    QWidget *first = w->focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible()) << describe(first).toStdString();
    EXPECT_TRUE(w->findChild<QWidget *>(QStringLiteral("dxNavBar1"))->isAncestorOf(first))
        << describe(first).toStdString();

    w->action(QStringLiteral("Weighter"))->trigger();
    QCoreApplication::processEvents();
    auto *plate = zvtest::child<QComboBox>(w, "CBStateNum");
    ASSERT_NE(w->focusWidget(), nullptr);
    EXPECT_TRUE(w->focusWidget() == plate || plate->isAncestorOf(w->focusWidget()))
        << describe(w->focusWidget()).toStdString();

    // A static weighing begun by the axle count's digit.
    auto *axles = zvtest::child<zv::RadioGroup>(w, "RGAxis");
    axles->item(0)->setFocus();
    QTest::keyClick(axles->item(0), Qt::Key_3);
    QCoreApplication::processEvents();
    auto *table = w->findChild<TBVViewWTelForm *>(QStringLiteral("BVViewWTelForm"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->isVisible());
    EXPECT_FALSE(table->isWindow());
    checker.checkOnScreen(w, QStringLiteral("TMainForm"));
    // No window over the page, none kept over the others.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == w || !top->isVisible())
            continue;
        checker.faults << QStringLiteral("%1 stands over the weighing page").arg(describe(top));
    }
    const QRect tableRect(table->mapTo(w, QPoint(0, 0)), table->size());
    for (const char *name : {"DBGrid3", "EditWg", "EditOst", "EditWeight", "BtSaveW"}) {
        QWidget *other = zvtest::child<QWidget>(w, name);
        EXPECT_TRUE(other->isVisible()) << name;
        EXPECT_FALSE(tableRect.intersects(QRect(other->mapTo(w, QPoint(0, 0)), other->size()))) << name;
    }
    // The journal of the day: its grid beside the table, not under it.
    auto *journal =
        w->findChild<QWidget *>(QStringLiteral("WeighingPage"))->findChild<QTableView *>(QStringLiteral("DBGrid1"));
    ASSERT_NE(journal, nullptr);
    EXPECT_FALSE(table->isAncestorOf(journal));
    EXPECT_FALSE(tableRect.intersects(QRect(journal->mapTo(w, QPoint(0, 0)), journal->size())));

    // The report generator: on the screen; Enter in "Оператор" chooses there.
    {
        zv::reports::TBVEvenJrnForm browser(w);
        browser.show();
        QCoreApplication::processEvents();
        checker.checkOnScreen(&browser, QStringLiteral("TBVEvenJrnForm"));
        QSignalSpy fields(zvtest::child<QPushButton>(&browser, "BtListF"), &QPushButton::clicked);
        auto *oper = zvtest::child<QComboBox>(&browser, "LCBField2");
        oper->setFocus();
        QTest::keyClick(oper, Qt::Key_Return);
        EXPECT_EQ(fields.count(), 0) << "Enter in \"Оператор\" pressed \"Список полей\"";
        browser.close();
    }

    // The report preview, as the generator opens it.
    bool previewSeen = false;
    zvtest::onNextModal([&](QWidget *preview) {
        previewSeen = true;
        checker.checkOnScreen(preview, QStringLiteral("the report preview"));
        preview->close();
    });
    zv::reports::TBVRepEJForm::preview(w, std::nullopt, 0);
    EXPECT_TRUE(previewSeen) << zv::Messages::shownTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(checker.faults.isEmpty()) << checker.faults.join(QLatin1Char('\n')).toStdString();
}

// The checks themselves: a control whose name differs from its label, and a
// Tab order that jumps back up, are found.
TEST_F(AccessibilityTest, CheckerFindsAWrongNameAndABackwardTab)
{
    // Two labelled boxes, one under the other.
    auto check = [](bool bottomFirst, const QString &secondName) {
        QWidget form;
        QLineEdit *first = nullptr, *second = nullptr;
        if (bottomFirst) {
            second = new QLineEdit(&form);
            first = new QLineEdit(&form);
        } else {
            first = new QLineEdit(&form);
            second = new QLineEdit(&form);
        }
        auto *l1 = new QLabel(QStringLiteral("Фамилия:"), &form);
        auto *l2 = new QLabel(QStringLiteral("Имя"), &form);
        l1->setGeometry(0, 0, 80, 20);
        first->setGeometry(90, 0, 100, 20);
        l2->setGeometry(0, 40, 80, 20);
        second->setGeometry(90, 40, 100, 20);
        l1->setBuddy(first);
        l2->setBuddy(second);
        first->setAccessibleName(QStringLiteral("Фамилия"));
        second->setAccessibleName(secondName);
        form.resize(200, 80);
        form.show();
        Checker checker;
        checker.checkWindow(&form, QStringLiteral("form"));
        return checker.faults;
    };

    const QStringList faults = check(true, QStringLiteral("Отчество"));
    ASSERT_EQ(faults.size(), 2) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults[0].contains(QStringLiteral("\"Отчество\" but its label reads \"Имя\"")))
        << faults[0].toStdString();
    EXPECT_TRUE(faults[1].contains(QStringLiteral("against the reading order"))) << faults[1].toStdString();

    const QStringList none = check(false, QStringLiteral("Имя"));
    EXPECT_TRUE(none.isEmpty()) << none.join(QLatin1Char('\n')).toStdString();
}

// The elision checks: a label, a button and a grid heading too narrow for
// their texts are found; the same controls wide enough are not.
TEST_F(AccessibilityTest, CheckerFindsCutTexts)
{
    auto check = [](int width) {
        QWidget form;
        auto *label = new QLabel(QStringLiteral("Наименование грузоотправителя"), &form);
        auto *button = new QPushButton(QStringLiteral("Записать измерение"), &form);
        auto *grid = new QTableView(&form);
        QStandardItemModel model(1, 1);
        model.setHorizontalHeaderLabels({QStringLiteral("Наименование транспортного средства")});
        grid->setModel(&model);
        label->setGeometry(0, 0, width, 20);
        button->setGeometry(0, 30, width, 30);
        grid->setGeometry(0, 70, 600, 100);
        grid->horizontalHeader()->resizeSection(0, width);
        form.resize(620, 180);
        form.show();
        Checker checker;
        checker.checkWindow(&form, QStringLiteral("form"));
        return checker.faults;
    };
    const QStringList cut = check(40);
    ASSERT_EQ(cut.size(), 3) << cut.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(cut[0].contains(QStringLiteral("label \"Наименование грузоотправителя\" is cut")));
    EXPECT_TRUE(cut[1].contains(QStringLiteral("button \"Записать измерение\" is cut")));
    EXPECT_TRUE(cut[2].contains(QStringLiteral("the heading \"Наименование транспортного средства\"")));
    const QStringList whole = check(400);
    EXPECT_TRUE(whole.isEmpty()) << whole.join(QLatin1Char('\n')).toStdString();
}

} // namespace
