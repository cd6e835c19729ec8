/*
 * Builds the Instrument from the applied settings, rounds weights to its interval and checks them
 * against its range. It also turns an indicator reading or a typed weight into a FixDecision and
 * supplies the refusal texts. Both decideFix and decideTyped accept a weight only through take,
 * which runs Instrument::refusal, so every taken weight passes the same range checks. Stored
 * kilogram figures become tonnes when the journal keeps a decimal point.
 */
#include "scale/core/instrument.h"

#include <cmath>

#include "scale/core/reading.h"
#include "scale/core/weighttelegram.h"

namespace zv::scale {

Instrument instrumentOf(const zv::SettingsValues &s)
{
    Instrument in;
    in.decimalPoint = s.DecimalPoint;
    // Settings hold kilograms; with a decimal point the journal counts tonnes, so maxKg 30000
    // becomes Max 30.
    const double scale = s.DecimalPoint == 0 ? 1.0 : 0.001;
    in.max = s.instrument.maxKg * scale;
    in.min = s.instrument.minKg * scale;
    in.interval = s.instrument.intervalKg * scale;
    return in;
}

QString Instrument::unitText() const { return decimalPoint == 0 ? QStringLiteral("кг") : QStringLiteral("т"); }

double Instrument::toInterval(double weight) const
{
    // A zero, negative or NaN interval, or an infinite or NaN weight, passes through unrounded.
    if (!(interval > 0) || !std::isfinite(weight))
        return weight;
    // Counted in whole intervals, so that 0.01 t steps come out exact.
    const double steps = std::round(weight / interval);
    // The product is rounded again to whole kilograms or hundredths of a tonne to drop floating
    // error: e = 0.01, weight 12.346 gives steps 1235, and 1235 * 0.01 is not exactly 12.35 until
    // rounding gives 1235 / 100.
    const double digits = decimalPoint == 0 ? 1.0 : 100.0;
    return std::round(steps * interval * digits) / digits;
}

QString Instrument::weightWithUnit(double weight) const
{
    return ConvWeightStr(decimalPoint, weight) + QLatin1Char(' ') + unitText();
}

std::optional<QString> Instrument::refusal(double weight) const
{
    if (!std::isfinite(weight))
        return QStringLiteral("Вес не является числом");
    if (weight < 0)
        return negativeWeightMessage(ConvWeightStr(decimalPoint, weight));
    // With Max 30000 and e = 10 the limit is 30090: 30090 is accepted, 30091 refused.
    if (weight > upperLimit())
        return QStringLiteral("Вес %1 больше наибольшего предела взвешивания (Max = %2 + 9e): весы перегружены, "
                              "вес не записан")
            .arg(weightWithUnit(weight), weightWithUnit(max));
    if (weight < min)
        return QStringLiteral("Вес %1 меньше наименьшего предела взвешивания (Min = %2), вес не записан")
            .arg(weightWithUnit(weight), weightWithUnit(min));
    return std::nullopt;
}

std::optional<QString> Instrument::totalRefusal(double total, int axles) const
{
    if (!std::isfinite(total))
        return QStringLiteral("Вес ТС не является числом");
    if (total < 0)
        return negativeWeightMessage(ConvWeightStr(decimalPoint, total));
    // The limit grows with the axle count (two axles allow 60180 at Max 30000, e = 10). Zero or
    // fewer axles gets the same refusal. Min is checked against the whole total, not per axle.
    if (axles < 1 || total > upperLimit() * axles)
        return QStringLiteral("Вес ТС %1 больше, чем могут показать весы (осей: %2, Max = %3), вес не записан")
            .arg(weightWithUnit(total))
            .arg(axles)
            .arg(weightWithUnit(max));
    if (total < min)
        return QStringLiteral("Вес ТС %1 меньше наименьшего предела взвешивания (Min = %2), вес не записан")
            .arg(weightWithUnit(total), weightWithUnit(min));
    return std::nullopt;
}

QString Instrument::declaration() const
{
    return QStringLiteral("Max %1, Min %2, e = %3")
        .arg(weightWithUnit(max), weightWithUnit(min), weightWithUnit(interval));
}

namespace {

FixDecision refuse(const QString &why)
{
    FixDecision d;
    d.kind = FixDecision::Kind::Refuse;
    d.message = why;
    return d;
}

// Only a weight with no refusal becomes Take, with its text written in the journal's decimal form.
FixDecision take(double value, const Instrument &in)
{
    if (const auto why = in.refusal(value))
        return refuse(*why);
    FixDecision d;
    d.kind = FixDecision::Kind::Take;
    d.value = value;
    d.text = ConvWeightStr(in.decimalPoint, value);
    return d;
}

} // namespace

FixDecision decideFix(const Reading &r, const Instrument &in)
{
    // Only Stable goes on to the checks below. Moving and Unknown give Wait with an empty message.
    switch (r.state) {
    case WeightState::NoData:
        return refuse(noDataMessage());
    case WeightState::Overload:
        return refuse(overloadMessage());
    case WeightState::Underload:
        // A reading that is under the range may arrive with its text cleared, so the state word
        // takes its place.
        return refuse(negativeWeightMessage(r.text.isEmpty() ? QStringLiteral("ниже диапазона") : r.text));
    case WeightState::Moving:
    case WeightState::Unknown: {
        FixDecision d;
        d.kind = FixDecision::Kind::Wait;
        return d;
    }
    case WeightState::Stable:
        break;
    }
    // A stable state without a parsed number still counts as no data.
    if (!r.valid)
        return refuse(noDataMessage());
    if (r.value < 0)
        return refuse(negativeWeightMessage(r.text));
    // An indicator that shows finer steps than e: the weight to the interval.
    return take(in.toInterval(r.value), in);
}

FixDecision decideTyped(const QString &text, const Instrument &in)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (t.isEmpty() || !ok || !std::isfinite(v))
        return refuse(QStringLiteral("Значение \"Текущий вес\" (%1) не является числом, вес не записан").arg(t));
    if (v < 0)
        return refuse(negativeWeightMessage(t));
    // With e = 10, "12345" rounds to 12350, a difference of 5, and is refused; "12340" passes.
    if (std::fabs(in.toInterval(v) - v) > 1e-9)
        return refuse(QStringLiteral("Вес %1 не кратен цене деления весов (e = %2), вес не записан")
                          .arg(t, in.weightWithUnit(in.interval)));
    return take(v, in);
}

QString negativeWeightMessage(const QString &weightText)
{
    return QStringLiteral("Вес отрицательный (%1): платформа не обнулена, вес не записан").arg(weightText);
}

QString overloadMessage()
{
    return QStringLiteral("Весовой индикатор сообщает о перегрузке, вес не записан");
}

QString notSettledMessage() { return QStringLiteral("Вес не успокоился"); }

QString noDataMessage()
{
    return QStringLiteral("Нет данных с весового индикатора: вес не записан");
}

} // namespace zv::scale
