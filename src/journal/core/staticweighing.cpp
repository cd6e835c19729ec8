/*
 * Weighs a vehicle one axle at a time. chooseAxles empties MEMD and resets the counters. Each save
 * checks the typed weight and the counters; only then does SaveData write one MEMD row through
 * WriteJrnWAxis and advance the axle number, the remaining count and the total. The counters are
 * kept as the texts the page shows, so m_editOst is parsed back on every press. Engine errors are
 * shown in a box and become a false or WriteFailed result instead of escaping.
 */
#include "journal/core/staticweighing.h"

#include "base/messages.h"
#include "journal/core/eventrecorder.h"
#include "store/core/datamodule.h"

namespace zv::journal {

using zv::store::Dataset;
using zv::store::DbError;
using zv::store::TBVDMod1;

// Item i stands for i + 2 axles, so the ten items cover 2 to 11 axles; chooseAxles accepts only
// indexes 0 to 9 for this reason.
QStringList axleCountItems()
{
    return {QStringLiteral("2 (Две)"),        QStringLiteral("3 (Три)"),    QStringLiteral("4 (Четыре)"),
            QStringLiteral("5 (Пять)"),       QStringLiteral("6 (Шесть)"),  QStringLiteral("7 (Семь)"),
            QStringLiteral("8 (Восемь)"),     QStringLiteral("9 (Девять)"), QStringLiteral("10 (Десять)"),
            QStringLiteral("11 (Одинадцать)")};
}

StaticWeighing::StaticWeighing(TBVDMod1 &dm) : m_dm(dm) {}

QString StaticWeighing::noWeightMessage() { return QStringLiteral("Нет значения \"Текущий вес\""); }

QString StaticWeighing::noAxleCountMessage() { return QStringLiteral("Вы не выбрали количество осей для ТС"); }

QString StaticWeighing::notANumberMessage(const QString &text)
{
    return QStringLiteral("Значение \"Текущий вес\" (%1) не является числом, вес оси не записан")
        .arg(zv::quotedExcerpt(text));
}

QString StaticWeighing::noAxleWeightMessage(const QString &text)
{
    return QStringLiteral("Значение \"Текущий вес\" (%1) не больше нуля: на платформе нет оси, вес оси не записан")
        .arg(text);
}

// The 'g' format with 15 significant digits drops needless decimals, so 1234.5 + 2000 shows as
// "3234.5".
QString StaticWeighing::weightTotalText() const { return QString::number(m_weightTotal, 'g', 15); }

bool StaticWeighing::clearAxleRows()
{
    try {
        // The dataset is opened before the clearing statement and refreshed after it, so its open
        // view shows the emptied table; any error leaves the previous choice in force.
        TBVDMod1::OpenIfClosed(m_dm.BVTMemD);
        m_dm.BVQClearMemD.execSql();
        m_dm.BVTMemD.refresh();
    } catch (const DbError &e) {
        zv::Messages::error(e.message());
        return false;
    }
    return true;
}

bool StaticWeighing::chooseAxles(int itemIndex, bool staticMode)
{
    // Any index outside the ten items, such as -1, is rejected before MEMD is touched.
    if (itemIndex < 0 || itemIndex > 9)
        return false;
    if (!clearAxleRows())
        return false;
    m_axleCountChosen = itemIndex + 2;
    // Outside the static mode only MEMD and the axle count change; the counters, the next axle
    // number and the total keep their values.
    if (staticMode) {
        m_nextAxleNo = 1;
        m_weightTotal = 0;
        // The page then shows "0" weighed and every chosen axle remaining: item 2 shows 0 and 4.
        m_editWg = QStringLiteral("0");
        m_editOst = QString::number(m_axleCountChosen);
    }
    return true;
}

StaticWeighing::Press StaticWeighing::save(const QString &editWeight, bool axisChosen, bool axisEnabled)
{
    if (editWeight.isEmpty()) {
        zv::Messages::information(noWeightMessage());
        return Press::Refused;
    }
    // A typed weight is taken only when it is a number: the axle row, the
    // counters and the total must move together or not at all.
    double weight = 0;
    if (!parseWeightText(editWeight, &weight)) {
        zv::Messages::warning(notANumberMessage(editWeight));
        return Press::Refused;
    }
    // A press before the axle has come onto the platform would count an axle
    // of 0 and spoil the vehicle's total.
    if (weight <= 0) {
        zv::Messages::warning(noAxleWeightMessage(editWeight));
        return Press::Refused;
    }
    // This is remembered before the axle-count checks, so a press refused for a missing choice
    // still updates LastWeightText.
    m_lastWeightText = editWeight;
    if (!axisChosen && axisEnabled) {
        zv::Messages::information(noAxleCountMessage());
        return Press::Refused;
    }
    // The counters were emptied (axle weights window closed) or every axle of
    // the vehicle is weighed: the number of axles must be chosen again.
    bool leftOk = false;
    const int left = m_editOst.toInt(&leftOk);
    // An empty m_editOst left by axleWindowClosed fails toInt and is refused here. With 3 axles,
    // after three presses m_editOst is "0" and m_nextAxleNo is 4, so a fourth press is refused.
    if (!leftOk || left <= 0 || m_axleCountChosen == 0 || m_nextAxleNo > m_axleCountChosen) {
        zv::Messages::information(noAxleCountMessage());
        return Press::Refused;
    }
    if (!SaveData())
        return Press::WriteFailed;
    // SaveData has already advanced m_nextAxleNo, so passing the count means the last axle was
    // just written: the third of 3 leaves it at 4.
    return m_nextAxleNo <= m_axleCountChosen ? Press::AxleWeighed : Press::LastAxleWeighed;
}

bool StaticWeighing::SaveData()
{
    double weight = 0;
    // The result is ignored because save has already parsed this same text.
    parseWeightText(m_lastWeightText, &weight); // checked by the caller
    // Counters move only after the row is posted, so after a failed write the same axle can be
    // pressed again.
    if (!WriteJrnWAxis(m_nextAxleNo, m_lastWeightText))
        return false;
    m_editWg = QString::number(m_nextAxleNo);
    ++m_nextAxleNo;
    m_editOst = QString::number(m_editOst.toInt() - 1);
    m_weightTotal += weight;
    return true;
}

bool StaticWeighing::WriteJrnWAxis(int axleNo, const QString &weight)
{
    Dataset &t = m_dm.BVTMemD;
    try {
        TBVDMod1::OpenIfClosed(t);
        t.append();
        t.fieldByName(QStringLiteral("F1")).setString(QString::number(axleNo));
        t.fieldByName(QStringLiteral("F2")).setString(weight);
        t.post();
        return true;
    } catch (const DbError &e) {
        // A failure after append leaves a half-built row in insert mode; cancel drops it, and an
        // error from cancel is swallowed so the first error is the one shown.
        if (t.state() == Dataset::State::Insert) {
            try {
                t.cancel();
            } catch (const DbError &) {
            }
        }
        zv::Messages::error(e.message());
        return false;
    }
}

void StaticWeighing::axleWindowClosed()
{
    m_editWg.clear();
    m_editOst.clear();
}

} // namespace zv::journal
