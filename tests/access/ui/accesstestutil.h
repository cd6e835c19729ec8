#pragma once
// Fixture of the access tests: a real database file in a temporary directory
// with users written straight into it, a stand-in main window with the
// operator box and the actions of the action table plugged into the access
// subsystem as the wiring does it, and a helper that acts on the next modal
// dialog.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <optional>
#include <ostream>

#include "access/ui/operatoraccess.h"
#include "app/ui/mainform.h"
#include "base/runvalues.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/passwordhash.h"
#include "support/gui.h"
#include "support/testdatabase.h"

namespace accesstest {

// A stored password value is the hash of `password`, never the text itself.
inline ::testing::AssertionResult holdsPassword(const QString &stored, const QString &password)
{
    if (!zv::store::PasswordHash::isHash(stored))
        return ::testing::AssertionFailure() << "not a hash: " << stored.toStdString();
    if (!zv::store::PasswordHash::matches(password, stored))
        return ::testing::AssertionFailure() << "the hash does not verify " << password.toStdString();
    return ::testing::AssertionSuccess();
}

struct StoredUser {
    int id = 0;
    QString longName, shortName, name, password, level;
    int changeP = 0;
};

class TestDb : public zvtest::TempDatabase {
public:
    TestDb()
    {
        exec("DELETE FROM USERS");
        exec("DELETE FROM OPERATOR");
        exec("DELETE FROM PASSJRN");
        zv::run() = zv::RunValues{};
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

// The main window as far as the access subsystem sees it: EditOper and the
// actions of the real window's action table, named as there, handed to the
// access subsystem, whose operator's name goes into EditOper.
inline QStringList allActionNames() { return zv::app::TMainForm::actionNames(); }

class StandInMainWindow : public QMainWindow {
    Q_OBJECT
public:
    StandInMainWindow()
    {
        editOper = new QLineEdit(this);
        editOper->setObjectName(QStringLiteral("EditOper"));
        setCentralWidget(editOper);
        for (const QString &name : allActionNames()) {
            auto *a = new QAction(name, this);
            a->setObjectName(name);
            addAction(a);
            actionsByName.insert(name, a);
        }
        access.guardActions(actionsByName);
        connect(&access, &zv::access::OperatorAccess::operatorChanged, editOper, &QLineEdit::setText);
    }
    QString operatorText() const { return editOper->text(); }
    QAction *action(const QString &name) const { return actionsByName.value(name); }
    bool enabled(const QString &name) const { return action(name)->isEnabled(); }

    QHash<QString, QAction *> actionsByName;
    zv::access::OperatorAccess access;

private:
    QLineEdit *editOper;
};

using zvtest::child;
using zvtest::onNextModal;
using zvtest::typeText;

} // namespace accesstest

namespace zvtest {
using UsersDatabase = accesstest::TestDb;
using accesstest::StoredUser;
using accesstest::holdsPassword;
} // namespace zvtest
