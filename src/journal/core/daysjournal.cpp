#include "journal/core/daysjournal.h"

#include "store/core/datamodule.h"

namespace zv::journal {

int currentDayEventId(zv::store::TBVDMod1 &dm)
{
    zv::store::Dataset &q = dm.BVQWrEvJrn;
    if (!q.active() || q.isEmpty())
        return 0;
    return q.fieldByName(QStringLiteral("ID_RECORD")).asInt();
}

} // namespace zv::journal
