/*
 * Rules over users and groups that touch neither the database nor a window: upper-casing and
 * password comparison, the main-window actions each group loses, the mapping between group
 * captions and stored group values, and the building and splitting of full and short names. The
 * caption functions and captionIndexForGroup rely on lists that must keep the same order.
 */
#include "access/core/accessrules.h"

#include "base/runvalues.h"
#include "store/core/passwordhash.h"

namespace zv::access {

QString upperKey(const QString &text)
{
    // Character by character: a letter never turns into two (as "ß" would
    // with full case mapping), so the comparison stays the one the stored
    // passwords were made for.
    QString out = text;
    for (QChar &c : out)
        c = c.toUpper();
    return out;
}

bool passwordsMatch(const QString &typed, const QString &stored) { return store::PasswordHash::matches(typed, stored); }

QStringList actionsDisabledForGroup(const QString &group)
{
    // This list equals operatorSwitchedActions, and a change to one does not reach the other.
    if (group == GroupOperator)
        return {"ConfigSystem", "UserGroup", "BackupDB", "ChangePassJrn"};
    if (group == GroupCreaterReport)
        return {"ConfigSystem",  "UserGroup", "BackupDB",     "Weighter",    "RefEvenTypes", "RefCargo",
                "RefCargoTypes", "RefDriver", "RefModel",     "RefTrailer",  "RefGrOtpr",    "RefGrPol",
                "RefPokup",      "RefPost",   "RefOwner",     "RefDocTypes", "RefTs",        "RefTsTypes",
                "RefEdIzm",      "RefUpakov", "ChangePassJrn"};
    return {};
}

QStringList operatorSwitchedActions() { return {"ConfigSystem", "UserGroup", "BackupDB", "ChangePassJrn"}; }

bool mayTakeOverAsOperator(const QString &group) { return group == GroupAdministrator || group == GroupOperator; }

QStringList groupCaptions()
{
    return {QStringLiteral("Администраторы"), QStringLiteral("Операторы"), QStringLiteral("Операторы отчетов")};
}

std::optional<QString> groupForCaption(const QString &caption)
{
    const QStringList groups{GroupAdministrator, GroupOperator, GroupCreaterReport};
    // groups and groupCaptions are matched by position, so caption 1 maps to GroupOperator. A text
    // that is no caption gives -1 and no group.
    const int i = groupCaptions().indexOf(caption);
    if (i < 0)
        return std::nullopt;
    return groups.at(i);
}

int captionIndexForGroup(const QString &group)
{
    // These indices must follow the order of groupCaptions, since they are its inverse written out
    // by hand.
    if (group == GroupAdministrator)
        return 0;
    if (group == GroupOperator)
        return 1;
    if (group == GroupCreaterReport)
        return 2;
    return -1;
}

namespace {
// Blanks around a part would make the stored name split back wrongly.
NameParts trimmed(const NameParts &p) { return {p.lastName.trimmed(), p.firstName.trimmed(), p.patronymic.trimmed()}; }
} // namespace

QString buildLongName(const NameParts &parts)
{
    const NameParts p = trimmed(parts);
    QString name = p.lastName;
    // A patronymic without a first name is dropped: {"Ab", "", "Ef"} gives "Ab".
    if (!p.firstName.isEmpty()) {
        name += QLatin1Char(' ') + p.firstName;
        if (!p.patronymic.isEmpty())
            name += QLatin1Char(' ') + p.patronymic;
    }
    return name;
}

QString buildShortName(const NameParts &parts)
{
    const NameParts p = trimmed(parts);
    QString name = p.lastName;
    if (!p.firstName.isEmpty()) {
        // Only the first character of each part is kept: {"Ab", "Cd", "Ef"} gives "Ab C. E.".
        name += QLatin1Char(' ') + p.firstName.left(1) + QLatin1Char('.');
        if (!p.patronymic.isEmpty())
            name += QLatin1Char(' ') + p.patronymic.left(1) + QLatin1Char('.');
    }
    return name;
}

NameParts splitLongName(const QString &longName)
{
    NameParts p;
    const int first = longName.indexOf(QLatin1Char(' '));
    if (first < 0) {
        p.lastName = longName;
        return p;
    }
    p.lastName = longName.left(first);
    // Blanks are taken one by one, so a doubled blank yields an empty part: "Ab  Cd" gives first =
    // 2 and second = 3, an empty first name and the patronymic "Cd". Everything after the second
    // blank becomes the patronymic, so "Ab Cd Ef Gh" gives "Ef Gh".
    const int second = longName.indexOf(QLatin1Char(' '), first + 1);
    if (second < 0) {
        p.firstName = longName.mid(first + 1);
        return p;
    }
    p.firstName = longName.mid(first + 1, second - first - 1);
    p.patronymic = longName.mid(second + 1).trimmed();
    return p;
}

} // namespace zv::access
