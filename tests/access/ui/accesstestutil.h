#pragma once
// The access tests' database: a real database file in a temporary directory
// with users, operators and journal passwords written straight into it.
#include <QSqlQuery>
#include <QTemporaryDir>
#include <optional>
#include <ostream>

#include "base/runstate.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "support/testdatabase.h"

namespace zvtest {

struct StoredUser {
    int id = 0;
    QString longName, shortName, name, password, level;
    int changeP = 0;
};

class UsersDatabase : public TempDatabase {
public:
    UsersDatabase()
    {
        exec("DELETE FROM USERS");
        exec("DELETE FROM OPERATOR");
        exec("DELETE FROM PASSJRN");
    }

    static void addUser(const StoredUser &u)
    {
        QSqlQuery q(zv::store::Database::connection());
        q.prepare("INSERT INTO USERS (ID_USER, LONGN_USER, SHORTN_US, NAME_USER, PASSW_USER, LEVEL_USER, CHANGE_P) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?)");
        q.addBindValue(u.id);
        q.addBindValue(u.longName);
        q.addBindValue(u.shortName);
        q.addBindValue(u.name);
        q.addBindValue(u.password);
        q.addBindValue(u.level);
        q.addBindValue(u.changeP);
        if (!q.exec())
            throw std::runtime_error("insert user failed");
    }

    static void addOperator(int id, const QString &last, const QString &first, const QString &patr)
    {
        QSqlQuery q(zv::store::Database::connection());
        q.prepare("INSERT INTO OPERATOR (ID_OPERAT, LASTN_OPER, FIRSN_OPER, PATR_OPER) VALUES (?, ?, ?, ?)");
        q.addBindValue(id);
        q.addBindValue(last);
        q.addBindValue(first);
        q.addBindValue(patr);
        if (!q.exec())
            throw std::runtime_error("insert operator failed");
    }

    // Names of the first two columns of PASSJRN, whatever the layout calls them.
    static QStringList journalColumns()
    {
        const auto *t = zv::store::findTable(QStringLiteral("PASSJRN"));
        return {t->columns.at(0).name, t->columns.at(1).name};
    }

    static void setJournalPasswords(const QString &first, const QString &second)
    {
        exec("DELETE FROM PASSJRN");
        const QStringList cols = journalColumns();
        QSqlQuery q(zv::store::Database::connection());
        q.prepare(QStringLiteral("INSERT INTO PASSJRN (%1, %2) VALUES (?, ?)").arg(cols[0], cols[1]));
        q.addBindValue(first);
        q.addBindValue(second);
        if (!q.exec())
            throw std::runtime_error("insert passjrn failed");
    }

    static std::optional<StoredUser> user(int id)
    {
        QSqlQuery q(zv::store::Database::connection());
        q.prepare("SELECT ID_USER, LONGN_USER, SHORTN_US, NAME_USER, PASSW_USER, LEVEL_USER, CHANGE_P "
                  "FROM USERS WHERE ID_USER = ?");
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return std::nullopt;
        return StoredUser{q.value(0).toInt(),    q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString(), q.value(5).toString(), q.value(6).toInt()};
    }
};

} // namespace zvtest
