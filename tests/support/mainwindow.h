#pragma once
// The main window for the tests. MainFormTest starts the real main window on
// a temporary program directory, with scripted message boxes and operator
// checks the test scripts instead of the access subsystem's dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <ostream>

#include "app/ui/mainform.h"
#include "base/cp1251.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/runvalues.h"
#include "base/settingsfile.h"
#include "base/settingsvalues.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "support/fixtures.h"
#include "support/testdatabase.h"
#include "widgets/operatorchecks.h"

namespace zvtest {

using zv::app::TMainForm;

// The names of the real main window's actions, in the order of its table.
inline QStringList actionNames() { return zv::app::TMainForm::actionNames(); }

// The checks the main window puts to the operator, answered by the test. An
// answer not scripted lets the step pass; the login then makes the user an
// administrator, as the window does without the access subsystem.
struct ScriptedChecks : zv::OperatorChecks {
    std::function<bool(QWidget *)> onLogin, onForcedPasswordChange, onJournalPassword;

    bool login(QWidget *parent) override
    {
        if (onLogin)
            return onLogin(parent);
        zv::run().CurrUserID = 0;
        zv::run().CurrUserGroup = zv::GroupAdministrator;
        return true;
    }
    bool forcedPasswordChange(QWidget *parent) override
    {
        return onForcedPasswordChange ? onForcedPasswordChange(parent) : true;
    }
    bool journalPassword(QWidget *parent) override { return onJournalPassword ? onJournalPassword(parent) : true; }
};

class MainFormTest : public CleanStateTest {
protected:
    void SetUp() override { zv::Paths::setProgramDir(dir.path()); }
    void TearDown() override
    {
        if (window) {
            window->SkipSettingsSave = true;
            window.reset();
        }
    }

    // Creates and shows the window; its preparation runs.
    TMainForm *start()
    {
        window = std::make_unique<TMainForm>();
        window->setOperatorChecks(&checks);
        window->show();
        QCoreApplication::processEvents();
        return window.get();
    }

    // Closes the window (writing the settings unless skipped) and forgets it.
    void closeWindow()
    {
        window->close();
        window.reset();
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("belvor.ini")); }

    void writeIni(const QString &text)
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zv::toCp1251(text));
    }

    QByteArray iniBytes() const
    {
        QFile f(iniPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    template<typename T = QWidget>
    T *find(const char *name) const
    {
        T *w = window->findChild<T *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The day's journal and documents are opened at start: a fresh database
    // in "db" of the program directory.
    TempDatabase db{QStringLiteral("db")};
    QDir dir{db.root()};
    ScriptedChecks checks;
    std::unique_ptr<TMainForm> window;
};

} // namespace zvtest

using zv::app::TMainForm;
using zvtest::MainFormTest;
