// A date typed whole is taken as typed, wherever the cursor stood: after
// the focus came by a click into the year, by Tab, or with the text selected.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "widgets/datebox.h"

namespace {

QDate typeInto(const char *typed, void (*prepare)(zv::DateBox &))
{
    zv::DateBox box;
    box.setDate(QDate(2026, 12, 13));
    box.show();
    box.activateWindow();
    box.setFocus();
    QCoreApplication::processEvents();
    prepare(box);
    QTest::keyClicks(&box, QString::fromLatin1(typed));
    QTest::keyClick(&box, Qt::Key_Tab);
    return box.date();
}

} // namespace

TEST(DateBox, AWholeDateIsTakenAsTypedWhereverTheCursorStood)
{
    struct Start {
        const char *what;
        void (*prepare)(zv::DateBox &);
    };
    const Start starts[] = {
        {"cursor in the year", [](zv::DateBox &) {}},
        {"text selected", [](zv::DateBox &b) { b.selectAll(); }},
        {"cursor at the start", [](zv::DateBox &b) { QTest::keyClick(&b, Qt::Key_Home); }},
    };
    const struct {
        const char *typed;
        QDate expected;
    } dates[] = {
        {"13.03.2020", QDate(2020, 3, 13)},
        {"1.3.2020", QDate(2020, 3, 1)},
        {"29,02,2024", QDate(2024, 2, 29)},
        // No such day: the date the box had stays.
        {"31.02.2020", QDate(2026, 12, 13)},
    };
    for (const Start &s : starts)
        for (const auto &d : dates)
            EXPECT_EQ(typeInto(d.typed, s.prepare), d.expected) << s.what << ": " << d.typed;
}
