#pragma once
// The day's journal as the weighing page shows it (the shared query of the
// day's events): what other windows need to know of its current row.
namespace zv::store {
class TBVDMod1;
}

namespace zv::journal {

// ID_RECORD of the event the day's journal stands on; 0 when it is closed or empty.
int currentDayEventId(zv::store::TBVDMod1 &dm);

} // namespace zv::journal
