#pragma once
// Weighings seeded into the journal as if recorded earlier, written through
// the journal's table component so that each gets its document number like
// every recorded event.
#include <QDate>
#include <QString>

#include "store/core/datamodule.h"

namespace zvtest {

// Mode 0 loaded, 1 empty, 2 and 3 the dynamic ones; `link` RESFIELD_2, `net`
// RESFIELD_1 (left out when null). Driver and operator 1, cargo type 105, not
// fixed automatically. The table component is left open or closed as it was.
inline int seedEvent(const QDate &date, const QString &time, int transp, int mode, const QString &weight, int link = 0,
                     const QString &net = QString(), int cargo = 0)
{
    auto &dm = zv::store::TBVDMod1::instance();
    auto &t = dm.BVTEvenJrn;
    const bool wasOpen = t.active();
    zv::store::TBVDMod1::OpenIfClosed(t);
    const int id = dm.AllocateID("EVENJRN", "ID_RECORD");
    static const int types[] = {126, 127, 132, 141};
    t.append();
    t.fieldByName("ID_RECORD").setInteger(id);
    t.fieldByName("DATE_EVEN").setDate(date);
    t.fieldByName("TIME_EVEN").setString(time);
    t.fieldByName("ID_TRANSP").setInteger(transp);
    t.fieldByName("ID_DRIVER").setInteger(1);
    t.fieldByName("ID_OPERAT").setInteger(1);
    t.fieldByName("ID_CARGO").setInteger(cargo);
    t.fieldByName("ID_CARGOTY").setInteger(105);
    t.fieldByName("ID_EVENTYP").setInteger(types[mode]);
    t.fieldByName("RESFIELD_2").setInteger(link);
    if (!net.isNull())
        t.fieldByName("RESFIELD_1").setString(net);
    t.fieldByName("MODE_EN_DP").setInteger(mode);
    t.fieldByName("WCARGO").setString(weight);
    t.fieldByName("AT_OP_AUTO").setInteger(0);
    t.post();
    if (!wasOpen)
        t.close();
    return id;
}

} // namespace zvtest
