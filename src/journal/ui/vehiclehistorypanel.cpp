#include "journal/ui/vehiclehistorypanel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

#include "base/clock.h"
#include "base/settingsvalues.h"
#include "reference/core/vehiclesrepository.h"
#include "store/core/dberror.h"

namespace zv::journal {

namespace {

const QString Caption = QStringLiteral("История ТС");
// Weighings shown: the last few are what the operator compares with.
constexpr int Shown = 5;
// Longest cargo name shown whole; a longer one is cut with an ellipsis.
constexpr int CargoChars = 14;

QString unitWord() { return zv::settings().DecimalPoint == 0 ? QStringLiteral("кг") : QStringLiteral("т"); }

QString ageText(const QDate &date)
{
    const qint64 days = date.daysTo(zv::Clock::today());
    if (days == 0)
        return QStringLiteral("сегодня");
    if (days < 0) // the workstation's clock stands before the weighing
        return QStringLiteral("дата позже сегодняшней");
    return QStringLiteral("%1 дн. назад").arg(days);
}

QString tareText(const zv::reference::VehicleHistory &h)
{
    if (h.tare.isEmpty())
        return QStringLiteral("тара не сохранена");
    const QString weight = QStringLiteral("тара %1 %2").arg(h.tare, unitWord());
    if (!h.tareDate.isValid())
        return weight + QStringLiteral(" (введена не взвешиванием)");
    return QStringLiteral("%1 от %2 (%3)")
        .arg(weight, h.tareDate.toString(QStringLiteral("dd.MM.yyyy")), ageText(h.tareDate));
}

QString weighingLine(const zv::reference::VehicleWeighing &w)
{
    QString cargo = w.cargo;
    if (cargo.size() > CargoChars)
        cargo = cargo.left(CargoChars - 1) + QChar(0x2026);
    if (cargo.isEmpty())
        cargo = (w.mode == 1 || w.mode == 3) ? QStringLiteral("пустой") : QStringLiteral("—");
    return QStringLiteral("%1 %2  %3 %4  %5")
        .arg(w.date.toString(QStringLiteral("dd.MM.yy")), w.time.left(5), w.weight, unitWord(), cargo);
}

} // namespace

VehicleHistoryPanel::VehicleHistoryPanel(QWidget *parent) : QGroupBox(Caption, parent)
{
    setObjectName(QStringLiteral("VehicleHistory"));
    setAccessibleName(Caption);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    LbTare = new QLabel(this);
    LbTare->setObjectName(QStringLiteral("LbVehicleTare"));
    LbTare->setAccessibleName(QStringLiteral("Тара ТС"));
    LbTare->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LbTare->setWordWrap(true);
    layout->addWidget(LbTare);
    LbWeighings = new QLabel(this);
    LbWeighings->setObjectName(QStringLiteral("LbVehicleWeighings"));
    LbWeighings->setAccessibleName(QStringLiteral("Последние взвешивания ТС"));
    LbWeighings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LbWeighings->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(LbWeighings, 1);
    // Room for the tare and the weighings without changing the page's
    // height as vehicles come and go.
    // The page is narrow on the operator's screen: the panel takes what is
    // left beside the fields; a line longer than that is cut at the right
    // (the whole lines are its tool tip).
    const QFontMetrics fm(font());
    LbWeighings->setMinimumHeight(fm.lineSpacing() * Shown);
    for (QLabel *l : {LbTare, LbWeighings}) {
        l->setSizePolicy(QSizePolicy::Ignored, l->sizePolicy().verticalPolicy());
        l->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("00.00.00 00:00  00000 кг  Щеб")));
    }
    clear();
}

void VehicleHistoryPanel::clear()
{
    LbTare->clear();
    LbWeighings->clear();
    setToolTip(QString());
}

void VehicleHistoryPanel::showVehicle(int transpId)
{
    if (transpId == m_transpId)
        return;
    m_transpId = transpId;
    refresh();
}

void VehicleHistoryPanel::refresh()
{
    clear();
    if (m_transpId == 0)
        return;
    std::optional<zv::reference::VehicleHistory> h;
    try {
        h = zv::reference::VehiclesRepository::historyOf(m_transpId, Shown);
    } catch (const zv::store::DbError &e) {
        // The history only helps the operator: no box stops the weighing.
        LbTare->setText(QStringLiteral("История не прочитана: ") + e.message());
        return;
    }
    if (!h)
        return;
    LbTare->setText(h->stateNumber + QStringLiteral(": ") + tareText(*h));
    QStringList lines;
    QStringList full;
    for (const auto &w : h->weighings) {
        lines << weighingLine(w);
        full << QStringLiteral("%1 %2  %3 %4  %5")
                    .arg(w.date.toString(QStringLiteral("dd.MM.yyyy")), w.time, w.weight, unitWord(), w.cargo);
    }
    LbWeighings->setText(lines.isEmpty() ? QStringLiteral("взвешиваний нет") : lines.join(QLatin1Char('\n')));
    setToolTip(full.join(QLatin1Char('\n')));
}

} // namespace zv::journal
