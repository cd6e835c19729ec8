#pragma once
// How the weight of a journal event was fixed, kept in EVENJRN.AT_OP_AUTO.
// Events recorded before the program noted it keep 0.
#include <QString>

namespace zv::store {

enum WeightFixation : int {
    FixedUnknown = 0,   // not known (older events)
    FixedStatic = 1,    // read from the indicator, axle by axle at the operator's presses
    FixedDynamic = 2,   // read from the indicator during a crossing the operator started
    FixedAutomatic = 3, // read from the indicator during a crossing that started by itself
    FixedTyped = 4,     // typed by the operator of the shift in keyboard entry
};

// The text of the journal grid's column "Автомат. фиксация веса"; empty for
// 0 and for values the program does not write.
inline QString fixationText(int value)
{
    switch (value) {
    case FixedStatic:
        return QStringLiteral("Индикатор (статика)");
    case FixedDynamic:
        return QStringLiteral("Индикатор (динамика)");
    case FixedAutomatic:
        return QStringLiteral("Индикатор (автомат)");
    case FixedTyped:
        return QStringLiteral("Вручную");
    default:
        return QString();
    }
}

// The mark of a typed weight in the report and the workbook.
inline QString typedWeightMark() { return QStringLiteral("введён вручную"); }

} // namespace zv::store
