#pragma once
// Main windows for the tests. MainFormTest starts the real main window on a
// temporary program directory, with scripted message boxes and no access
// subsystem unless a test installs hooks. StandInMainWindow is what a
// subsystem's dialogs see of it in their own tests: the operator box and
// every action of the real window's action table, named as there.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <memory>
#include <ostream>

#include "app/ui/hooks.h"
#include "app/ui/mainform.h"
#include "base/cp1251.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/runstate.h"
#include "base/settingsfile.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "support/fixtures.h"
#include "support/testdatabase.h"

namespace zvtest {

using zv::app::TMainForm;

// The names of the real main window's actions, in the order of its table.
inline QStringList actionNames() { return zv::app::TMainForm::actionNames(); }

class StandInMainWindow : public QMainWindow {
    Q_OBJECT
public:
    StandInMainWindow()
    {
        editOper = new QLineEdit(this);
        editOper->setObjectName(QStringLiteral("EditOper"));
        setCentralWidget(editOper);
        for (const QString &name : actionNames()) {
            auto *a = new QAction(name, this);
            a->setObjectName(name);
            addAction(a);
        }
    }
    QString operatorText() const { return editOper->text(); }
    bool enabled(const QString &action) const { return findChild<QAction *>(action)->isEnabled(); }

public slots:
    // What the real main window offers for the operator's name.
    void showOperatorName(const QString &shortName) { editOper->setText(shortName); }

private:
    QLineEdit *editOper;
};

class MainFormTest : public CleanStateTest {
protected:
    void SetUp() override
    {
        zv::hooks() = zv::Hooks{};
        zv::Paths::setProgramDir(dir.path());
    }
    void TearDown() override
    {
        if (window) {
            window->SkipSettingsSave = true;
            window.reset();
        }
        zv::hooks() = zv::Hooks{};
    }

    // Creates and shows the window; its preparation runs.
    TMainForm *start()
    {
        window = std::make_unique<TMainForm>();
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
    std::unique_ptr<TMainForm> window;
};

} // namespace zvtest

using zv::app::TMainForm;
using zvtest::MainFormTest;
