#pragma once
// The store's tests: the family's fresh database, with the data module and
// SQL on the store's own connection at hand.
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
#include "support/fixtures.h"

namespace zvtest {

class StoreTest : public DatabaseTest {
protected:
    zv::store::TBVDMod1 &dm() { return zv::store::TBVDMod1::instance(); }

    // Runs SQL on the store's own connection (fixtures, checks); DbError when refused.
    static void sql(const QString &text) { zv::store::Database::exec(text); }
    static QVariant scalar(const QString &text) { return TempDatabase::value(text); }
};

} // namespace zvtest

using zvtest::StoreTest;
