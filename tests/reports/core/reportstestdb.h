#pragma once
// A small demo journal for the filter and the report: the demo reference
// data, a consignor with apostrophes in its name and events around a year
// boundary whose weights tell text order from number order.
#include "support/testdatabase.h"

namespace zvtest {

class ReportsDatabase : public TempDatabase {
public:
    ReportsDatabase()
    {
        zv::store::addDemoData(path());
        exec(QStringLiteral("INSERT INTO GR_OTPR (ID_GR_OTPR, NAME_GR_OT) VALUES (3, 'ООО ''Ромашка''')"));
        // id, date, mode, vehicle, driver, cargo, gross, net, consignor of its document
        struct E {
            int id;
            const char *date;
            int mode, vehicle, driver, cargo;
            const char *gross, *net;
            int consignor;
        };
        const E events[] = {
            {1, "2025-12-20", 0, 1, 1, 2, "19620", "12320", 1}, {2, "2025-12-20", 1, 1, 1, 0, "7300", "", 0},
            {3, "2025-12-31", 0, 2, 2, 1, "35000", "9500", 3},  {4, "2026-01-02", 0, 3, 4, 3, "20000", "10000", 2},
            {5, "2026-01-15", 0, 4, 3, 4, "900", "500", 3},     {6, "2026-02-01", 1, 2, 2, 0, "25500", "", 0},
            {7, "2025-11-30", 0, 1, 1, 2, "1500", "1200", 1},
        };
        for (const E &e : events) {
            exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, "
                                "ID_TRANSP, ID_DRIVER, ID_OPERAT, ID_CARGO, ID_CARGOTY, WCARGO, RESFIELD_1, "
                                "RESFIELD_2, ID_DOCUMEN) VALUES (%1, '%2', '10:00:00', %3, %4, %5, %6, 1, %7, %8, "
                                "'%9', '%10', %11, %1)")
                     .arg(e.id)
                     .arg(QString::fromLatin1(e.date))
                     .arg(e.mode == 0 ? 126 : 127)
                     .arg(e.mode)
                     .arg(e.vehicle)
                     .arg(e.driver)
                     .arg(e.cargo)
                     .arg(e.cargo ? 1 : 105)
                     .arg(QString::fromLatin1(e.gross), QString::fromLatin1(e.net))
                     .arg(*e.net ? 1 : 0));
            if (e.consignor)
                exec(QStringLiteral("INSERT INTO DOCUMENT (ID_DOCUMEN, DATE_DOC, TIME_DOC, ID_GR_OTPR, ID_GR_POL) "
                                    "VALUES (%1, '%2', '10:00:00', %3, 1)")
                         .arg(e.id)
                         .arg(QString::fromLatin1(e.date))
                         .arg(e.consignor));
        }
    }
};

} // namespace zvtest
