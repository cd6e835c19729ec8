// The reference descriptions and the small checks of the editors.
#include <gtest/gtest.h>

#include "reference/core/referencebooks.h"
#include "support/testdatabase.h"

using namespace zv::reference;

// CheckString accepts only digits and points, including an empty text and several points; a comma,
// minus sign or blank makes it false. ConvStateNum removes blanks and upper-cases letters but
// keeps the hyphen, and Cyrillic and Latin letters each stay in their own alphabet.
TEST(ReferenceChecks, CheckStringAndStateNumbers)
{
    const struct {
        const char *text;
        bool digitsAndPoint;
        const char *stateNumber;
    } cases[] = {
        {"", true, ""},
        {"7900", true, "7900"},
        {"1.2.3", true, "1.2.3"},
        {"12,5", false, "12,5"},
        {"-5", false, "-5"},
        {"1 000", false, "1000"},
        {"а 123 вс 77", false, "А123ВС77"},
        {"ak-12 34", false, "AK-1234"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CheckString(QString::fromUtf8(c.text)), c.digitsAndPoint) << c.text;
        EXPECT_EQ(ConvStateNum(QString::fromUtf8(c.text)), QString::fromUtf8(c.stateNumber)) << c.text;
    }
}

TEST(ReferenceChecks, LocatePrefixIgnoresCaseAndFindsTheFirstRow)
{
    ReferenceRows rows;
    rows.fields = {QStringLiteral("ID"), QStringLiteral("NAME")};
    for (const char *name : {"Бетон", "песок карьерный", "Песок речной", "Щебень"})
        rows.rows.append({rows.count() + 1, QString::fromUtf8(name)});
    // locatePrefix searches column 1 and returns a 0-based row index. "ПЕС" matches rows 1 and 2
    // regardless of case, and the first one, 1, is returned; an empty prefix finds nothing.
    EXPECT_EQ(rows.locatePrefix(1, QStringLiteral("ПЕС")), 1);
    EXPECT_EQ(rows.locatePrefix(1, QStringLiteral("песок р")), 2);
    EXPECT_EQ(rows.locatePrefix(1, QStringLiteral("щ")), 3);
    EXPECT_EQ(rows.locatePrefix(1, QStringLiteral("ок")), -1); // a prefix, not a substring
    EXPECT_EQ(rows.locatePrefix(1, QString()), -1);
}

// Every description names columns and fields its table has, on a real database.
TEST(ReferenceChecks, EveryDescriptionListsItsTable)
{
    // The temporary database is what the repositories below read from.
    zvtest::TempDatabase db;
    QVector<const ReferenceDef *> defs;
    for (const ReferenceDef &d : referenceBooks())
        defs << &d;
    // transportBook is not among referenceBooks, so it is added by hand. The size check fixes the
    // number of books at 15.
    defs << &transportBook();
    EXPECT_EQ(referenceBooks().size(), 15);
    for (const ReferenceDef *d : defs) {
        ReferenceRepository repo(*d);
        EXPECT_NO_THROW(repo.list()) << d->table.toStdString();
        // A count is never negative, so each check can only fail if the query on that field and
        // table does not run.
        for (const RefEditField &f : d->fields)
            EXPECT_GE(
                zvtest::TempDatabase::value(QStringLiteral("SELECT COUNT(%1) FROM %2").arg(f.field, d->table)).toInt(),
                0);
        // usage(1) asks for the records that name id 1, and it must run whether or not row 1
        // exists.
        EXPECT_NO_THROW(repo.usage(1)) << d->table.toStdString();
    }
}

// The newest record of a book deleted while events still name it, and a new
// one added: the new record takes a number of its own, so the past events
// show an empty name, never the new record's.
TEST(ReferenceChecks, DeletedNewestRecordsNumberIsNotGivenAgain)
{
    zvtest::TempDatabase db;
    struct Case {
        const ReferenceDef *def;
        const char *eventColumn; // the journal's column naming it
        const char *nameField;
    };
    const ReferenceDef *cargo = nullptr;
    for (const ReferenceDef &d : referenceBooks())
        if (d.table == QLatin1String("CARGO"))
            cargo = &d;
    ASSERT_NE(cargo, nullptr);
    const Case cases[] = {
        {&transportBook(), "ID_TRANSP", "STATENUMB"},
        {cargo, "ID_CARGO", "NAMECARGO"},
    };
    // event numbers the journal rows across both cases, so ID_RECORD stays unique.
    int event = 0;
    for (const Case &c : cases) {
        ReferenceRepository repo(*c.def);
        const int old = repo.insert({{QString::fromLatin1(c.nameField), QStringLiteral("СТАРЫЙ")}});
        for (int i = 0; i < 5; ++i)
            zvtest::TempDatabase::exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, %1) "
                                                      "VALUES (%2, '2024-01-01', %3)")
                                           .arg(QString::fromLatin1(c.eventColumn))
                                           .arg(++event)
                                           .arg(old));
        // Five journal rows name the record, so the usage warning is not empty, yet remove still
        // succeeds.
        EXPECT_FALSE(repo.usageQuestion(old).isEmpty()) << c.def->table.toStdString();
        ASSERT_TRUE(repo.remove(old));
        const int added = repo.insert({{QString::fromLatin1(c.nameField), QStringLiteral("НОВЫЙ")}});
        // The new record must get an id above the deleted one. Then the join finds no past event
        // that names any record still in the book, so those events show an empty name.
        EXPECT_GT(added, old) << c.def->table.toStdString();
        EXPECT_EQ(
            zvtest::TempDatabase::value(QStringLiteral("SELECT COUNT(*) FROM EVENJRN E JOIN %1 R ON R.%2 = E.%3")
                                            .arg(c.def->table, c.def->idField, QString::fromLatin1(c.eventColumn)))
                .toInt(),
            0)
            << "past events of " << c.def->table.toStdString() << " name the new record";
    }
}
