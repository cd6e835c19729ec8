#pragma once
// A control of a window found by its objectName, as the operator's tools see
// it; the test fails when the window has none of that name and type.
#include <QLatin1String>
#include <QObject>

#include <gtest/gtest.h>

namespace zvtest {

template<typename T, typename Owner>
T *child(const Owner &owner, const char *name)
{
    T *c = owner->template findChild<T *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

} // namespace zvtest
