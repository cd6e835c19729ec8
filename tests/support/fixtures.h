#pragma once
// The one family of test fixtures: every test starts from the program's
// global state and leaves it so (the reset runs before the fixture's members
// are made and after they are gone); DatabaseTest adds a fresh database in
// the folder "db" of a temporary directory, with the alias pointed at it.
#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include "support/globalstate.h"
#include "support/testdatabase.h"

namespace zvtest {

class CleanStateTest : public ::testing::Test {
protected:
    CleanStateTest() { resetGlobalState(); }
    ~CleanStateTest() override { resetGlobalState(); }
};

class DatabaseTest : public CleanStateTest {
protected:
    TempDatabase db{QStringLiteral("db")};
    QDir tmp{db.root()};     // the temporary directory around the database's folder
    QString dir = db.path(); // the database's folder
};

} // namespace zvtest
