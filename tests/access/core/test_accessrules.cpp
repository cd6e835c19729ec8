// Password comparison, group rights and the names built on the users page.
#include <gtest/gtest.h>

#include "access/core/accessrules.h"
#include "base/runvalues.h"

using namespace zv::access;

// Each row pairs a typed and a stored password with the expected outcome. Letter case is ignored,
// Cyrillic and ё included, but blanks, length and look-alike characters such as zero and O are
// not.
TEST(PasswordRule, UpperCaseComparison)
{
    struct Case {
        const char *typed;
        const char *stored;
        bool match;
    } cases[] = {
        {"secret", "SECRET", true},
        {"SeCrEt", "sEcReT", true},
        {"пароль", "ПАРОЛЬ", true}, // Cyrillic letters fold too
        {"ёжик", "ЁЖИК", true},
        {"Пароль1", "пароль1", true},
        {"secret", "secret ", false}, // blanks count
        {"secret", "secre", false},
        {"", "", true},
        {"", "x", false},
        {"straße", "STRASSE", false}, // one character for one character
        {"0l", "OL", false},
    };
    // Literals are decoded from UTF-8 for the Cyrillic rows, and each failure names the typed and
    // stored pair.
    for (const Case &c : cases)
        EXPECT_EQ(passwordsMatch(QString::fromUtf8(c.typed), QString::fromUtf8(c.stored)), c.match)
            << c.typed << " / " << c.stored;
}

TEST(GroupRights, DisabledActionsPerGroup)
{
    // Compared as an ordered list, so the order that actionsDisabledForGroup returns for operators
    // matters too.
    const QStringList adminFour{"ConfigSystem", "UserGroup", "BackupDB", "ChangePassJrn"};
    EXPECT_TRUE(actionsDisabledForGroup(zv::GroupAdministrator).isEmpty());
    EXPECT_EQ(actionsDisabledForGroup(zv::GroupOperator), adminFour);

    // For the report group only membership of these 21 names is checked; their order and any
    // further entries are not.
    const QStringList report = actionsDisabledForGroup(zv::GroupCreaterReport);
    for (const char *name :
         {"ConfigSystem", "UserGroup",   "BackupDB",   "Weighter",   "RefEvenTypes", "RefCargo",  "RefCargoTypes",
          "RefDriver",    "RefModel",    "RefTrailer", "RefGrOtpr",  "RefGrPol",     "RefPokup",  "RefPost",
          "RefOwner",     "RefDocTypes", "RefTs",      "RefTsTypes", "RefEdIzm",     "RefUpakov", "ChangePassJrn"})
        EXPECT_TRUE(report.contains(QString::fromLatin1(name))) << name;
    // What every group keeps.
    for (const char *kept : {"ReportJrn", "ChangePassUsr", "SyncReferens", "ImportEvenJrn"})
        EXPECT_FALSE(report.contains(QString::fromLatin1(kept))) << kept;

    // Exact comparison: other spellings and unknown groups lose nothing.
    for (const char *other : {"", "operator", "OPERATOR", "createrreport", "Guest", "Administrator "})
        EXPECT_TRUE(actionsDisabledForGroup(QString::fromLatin1(other)).isEmpty()) << other;
}

// Only the exact spellings "Administrator" and "Operator" may take over; lower case, empty and
// unknown groups may not.
TEST(GroupRights, TakeOverOnlyByAdministratorsAndOperators)
{
    EXPECT_TRUE(mayTakeOverAsOperator(QStringLiteral("Administrator")));
    EXPECT_TRUE(mayTakeOverAsOperator(QStringLiteral("Operator")));
    for (const char *g : {"CreaterReport", "", "operator", "Guest"})
        EXPECT_FALSE(mayTakeOverAsOperator(QString::fromLatin1(g))) << g;
}

// Captions are matched exactly, so the lower-case "операторы" has no group. captionIndexForGroup
// gives the caption's position, 2 for CreaterReport, and -1 for an unknown group.
TEST(GroupRights, CaptionsAndStoredValues)
{
    EXPECT_EQ(groupForCaption(QStringLiteral("Администраторы")), QStringLiteral("Administrator"));
    EXPECT_EQ(groupForCaption(QStringLiteral("Операторы")), QStringLiteral("Operator"));
    EXPECT_EQ(groupForCaption(QStringLiteral("Операторы отчетов")), QStringLiteral("CreaterReport"));
    EXPECT_FALSE(groupForCaption(QStringLiteral("Гости")).has_value());
    EXPECT_FALSE(groupForCaption(QStringLiteral("операторы")).has_value());
    EXPECT_EQ(captionIndexForGroup(QStringLiteral("CreaterReport")), 2);
    EXPECT_EQ(captionIndexForGroup(QStringLiteral("Guest")), -1);
}

// Parts are trimmed before joining, so " Петров " becomes "Петров". The short name adds each given
// name's first letter and a dot, so "Smith", "john" gives "Smith j.". An empty first name drops
// the patronymic from both names.
TEST(UserNames, FullAndShortNames)
{
    struct Case {
        const char *last, *first, *patr;
        const char *longName, *shortName;
    } cases[] = {
        {"Иванов", "Иван", "Иванович", "Иванов Иван Иванович", "Иванов И. И."},
        {"Иванов", "Иван", "", "Иванов Иван", "Иванов И."},
        {"Иванов", "", "Иванович", "Иванов", "Иванов"}, // a patronymic needs a first name
        {"Иванов", "", "", "Иванов", "Иванов"},
        {" Петров ", " Пётр", "Петрович ", "Петров Пётр Петрович", "Петров П. П."},
        {"Smith", "john", "", "Smith john", "Smith j."},
    };
    for (const Case &c : cases) {
        // NameParts is built in last, first, patronymic order, the same order as the case columns.
        const NameParts p{QString::fromUtf8(c.last), QString::fromUtf8(c.first), QString::fromUtf8(c.patr)};
        EXPECT_EQ(buildLongName(p), QString::fromUtf8(c.longName)) << c.last << c.first << c.patr;
        EXPECT_EQ(buildShortName(p), QString::fromUtf8(c.shortName)) << c.last << c.first << c.patr;
    }
}

// The first word becomes the last name and the second the first name. The rest becomes the
// patronymic, so a four-word name leaves two words there. Doubled and trailing blanks are dropped,
// as in "Оглы Али  Ахмед ".
TEST(UserNames, SplittingAStoredFullName)
{
    struct Case {
        const char *longName;
        const char *last, *first, *patr;
    } cases[] = {
        {"Иванов Иван Иванович", "Иванов", "Иван", "Иванович"},
        {"Иванов Иван", "Иванов", "Иван", ""},
        {"Иванов", "Иванов", "", ""},
        {"", "", "", ""},
        {"Мамин Сибиряк Дмитрий Наркисович", "Мамин", "Сибиряк", "Дмитрий Наркисович"},
        {"Оглы Али  Ахмед ", "Оглы", "Али", "Ахмед"},
    };
    for (const Case &c : cases) {
        const NameParts expected{QString::fromUtf8(c.last), QString::fromUtf8(c.first), QString::fromUtf8(c.patr)};
        // Whole NameParts values are compared, so one mismatching part fails the row.
        EXPECT_EQ(splitLongName(QString::fromUtf8(c.longName)), expected) << c.longName;
    }
}
