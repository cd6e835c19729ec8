#pragma once
// A fresh database made by the catalogue in a temporary directory, with the
// alias pointed at it for the duration of one test.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include "base/messages.h"
#include "base/paths.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "support/globalstate.h"
#include "support/testdatabase.h"

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { zvtest::resetGlobalState(); }
    void TearDown() override { zvtest::resetGlobalState(); }

    zv::store::TBVDMod1 &dm() { return zv::store::TBVDMod1::instance(); }

    // Runs SQL on the store's own connection (fixtures, checks).
    static void sql(const QString &text) { zv::store::Database::exec(text); }
    static QVariant scalar(const QString &text) { return zvtest::TempDatabase::value(text); }

    zvtest::TempDatabase db{QStringLiteral("db")};
    QDir tmp{db.root()};
    QString dir = db.path();
};
