#pragma once
// A main window started on a temporary program directory, with scripted
// message boxes and no access subsystem unless a test installs hooks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <memory>
#include <ostream>

#include "app/ui/hooks.h"
#include "app/ui/mainform.h"
#include "base/cp1251.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/runvalues.h"
#include "base/settingsfile.h"
#include "base/settingsvalues.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "support/globalstate.h"
#include "support/testdatabase.h"

using zv::app::TMainForm;

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zvtest::resetGlobalState();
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
        zvtest::resetGlobalState();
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
    zvtest::TempDatabase db{QStringLiteral("db")};
    QDir dir{db.root()};
    std::unique_ptr<TMainForm> window;
};
