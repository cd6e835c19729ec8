/*
 * Runs the dialog that compares the local cargo reference with an item list read from the
 * accounting system's exchange file and brings the reference into line with it. The left grid
 * shows the dataset BVTCargo and the right one BVTMemCargo, both from the shared data module.
 * "Импорт из 1С" empties and refills BVTMemCargo from a chosen file, and "Синхронизировать
 * справочники" reads that list back and passes it to synchronise(). The two steps share the data
 * module's datasets and m_skippedAtImport, so the count of lines dropped while reading the file is
 * reported with the later synchronisation.
 */
#include "exchange/ui/cargosyncform.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "base/messages.h"
#include "base/settingsvalues.h"
#include "exchange/core/cargosync.h"
#include "exchange/core/exchangeerror.h"
#include "store/core/datamodule.h"
#include "store/core/datasetmodel.h"
#include "store/core/dberrorbox.h"
#include "widgets/filedialogs.h"
#include "widgets/keyboardmanners.h"

namespace zv::exchange {

namespace {

using zv::store::DbError;
using zv::store::DbErrorKind;

// Codes are right-aligned like numbers and names left-aligned, in both grids.
constexpr auto kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr auto kRight = Qt::AlignRight | Qt::AlignVCenter;

// A read-only grid in which one whole row is selected at a time, with no row headers and the last
// column taking the spare width.
QTableView *grid(const char *name, QAbstractItemModel *model, const QString &accessibleName, QWidget *parent)
{
    auto *v = new QTableView(parent);
    zv::letTabLeave(v);
    v->setObjectName(QLatin1String(name));
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    v->horizontalHeader()->setStretchLastSection(true);
    v->setAccessibleName(accessibleName);
    return v;
}

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// Both models are created with this dialog as parent, so they go when it closes; the datasets they
// show belong to the data module and stay.
TBVSyncRefForm::TBVSyncRefForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BVSyncRefForm"));
    setWindowTitle(QStringLiteral("Синхронизация справочника \"Виды грузов\" с 1С"));
    setModal(true);
    resize(960, 560);

    auto &dm = zv::store::TBVDMod1::instance();
    m_cargoModel = new zv::store::DatasetModel(&dm.BVTCargo, this);
    m_cargoModel->setColumns({{QStringLiteral("CODCARGO"), QStringLiteral("Код груза"), kRight},
                              {QStringLiteral("NAMECARGO"), QStringLiteral("Наименование груза"), kLeft}});
    m_memModel = new zv::store::DatasetModel(&dm.BVTMemCargo, this);
    m_memModel->setColumns({{QStringLiteral("F1"), QStringLiteral("Код "), kRight},
                            {QStringLiteral("F2"), QStringLiteral("Наименование"), kLeft}});

    const QString leftTitle = QStringLiteral("Справочник грузов на локальном сервере");
    const QString rightTitle = QStringLiteral("Справочник \"Номенклатура\" в 1С");
    DBGridCargo = grid("DBGridCargo", m_cargoModel, leftTitle, this);
    DBGridMemCargo = grid("DBGridMemCargo", m_memModel, rightTitle, this);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(leftTitle, this));
    left->addWidget(DBGridCargo, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(rightTitle, this));
    right->addWidget(DBGridMemCargo, 1);
    auto *grids = new QHBoxLayout;
    grids->addLayout(left, 1);
    grids->addLayout(right, 1);

    BtImport = button("BtImport", QStringLiteral("Импорт из 1С"), this);
    BtSync = button("BtSync", QStringLiteral("Синхронизировать справочники"), this);
    BtExit = button("BtExit", QStringLiteral("Выход"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtImport);
    buttons->addWidget(BtSync);
    buttons->addStretch();
    buttons->addWidget(BtExit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grids, 1);
    layout->addLayout(buttons);

    // Tab goes from the local reference to the loaded list, then across the buttons from left to
    // right.
    setTabOrder(DBGridCargo, DBGridMemCargo);
    setTabOrder(DBGridMemCargo, BtImport);
    setTabOrder(BtImport, BtSync);
    setTabOrder(BtSync, BtExit);

    connect(BtImport, &QPushButton::clicked, this, &TBVSyncRefForm::BtImportClick);
    connect(BtSync, &QPushButton::clicked, this, &TBVSyncRefForm::BtSyncClick);
    connect(BtExit, &QPushButton::clicked, this, &TBVSyncRefForm::BtExitClick);

    // The local reference is shown from the start; the item list once loaded.
    zv::store::guardDb(DbErrorKind::Open, dm.BVTCargo.displayName(), [&] { zv::store::OpenIfClosed(dm.BVTCargo); });
}

void TBVSyncRefForm::BtImportClick()
{
    auto &dm = zv::store::TBVDMod1::instance();
    // The previous list goes first, whatever the operator answers next.
    const bool ready = zv::store::guardDb(DbErrorKind::Work, QString(), [&] {
        // The list is closed, emptied and reopened before anything else, so a cancelled dialog, a
        // missing file or a file that cannot be read leaves it open and empty, not showing the
        // previous import.
        zv::store::CloseIfOpen(dm.BVTMemCargo);
        clearMemCargo();
        dm.BVTMemCargo.open();
        zv::store::OpenIfClosed(dm.BVTCargo);
    });
    // When guardDb reports false, nothing further happens and no question is asked.
    if (!ready)
        return;
    // Reset together with the emptied list, so a later synchronisation never adds lines skipped in
    // an earlier file.
    m_skippedAtImport = 0;
    if (!Messages::confirm(QStringLiteral("Если выгрузка справочника \"Номенклатура\" в 1С проведена, нажмите <Yes>.")))
        return;
    // The file dialog opens on "Перенос.txt" in the exchange folder from the settings.
    const QString start = QDir(settings().Path1C).filePath(QStringLiteral("Перенос.txt"));
    const QString path = FileDialogs::openFile(this, QStringLiteral("Открыть файл"), start,
                                               QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)"));
    if (path.isEmpty()) {
        Messages::information(
            QStringLiteral("Вы не выбрали файл! Вернитесь к диалогу \"Открыть файл\"-кнопка \"Импорт из 1С\""));
        return;
    }
    // readNomenclatureFile() reports a file it cannot take as ExchangeError, which is shown as an
    // error; the list then stays empty.
    NomenclatureFile file;
    try {
        file = readNomenclatureFile(path);
    } catch (const ExchangeError &e) {
        Messages::error(e.message());
        return;
    }
    // Filling and reopening are guarded together: a DbError at either step leaves
    // m_skippedAtImport at 0 and shows no import message.
    const bool stored = zv::store::guardDb(DbErrorKind::Work, QString(), [&] {
        fillMemCargo(file.items);
        dm.BVTMemCargo.close();
        dm.BVTMemCargo.open();
    });
    if (!stored)
        return;
    // Kept until the next import, so that synchronisation can count these lines as skipped too.
    m_skippedAtImport = int(file.skipped.size());
    Messages::information(importMessage(file));
}

void TBVSyncRefForm::BtSyncClick()
{
    auto &dm = zv::store::TBVDMod1::instance();
    // A list that was never opened is refused here; an import that emptied the list but went no
    // further leaves it open.
    if (!dm.BVTMemCargo.active()) {
        Messages::warning(QStringLiteral("Справочник \"Номенклатура\" не загружен: сначала нажмите \"Импорт из 1С\""));
        return;
    }
    SyncResult result;
    const bool done = zv::store::guardDb(DbErrorKind::Work, QString(), [&] {
        // The skipped total adds the rows readMemCargo() found incomplete to the file lines
        // dropped at import, so the message accounts for every item that never reached the
        // reference.
        int incomplete = 0;
        const auto items = readMemCargo(&incomplete);
        result = synchronise(items, true);
        result.skipped += incomplete + m_skippedAtImport;
    });
    // The grid shows the reference as it is now, stored or left as it was.
    zv::store::guardDb(DbErrorKind::Work, QString(), [&] {
        // Reopened whether or not synchronisation succeeded, so the grid shows what the database
        // holds after it.
        dm.BVTCargo.close();
        dm.BVTCargo.open();
    });
    // A failed synchronisation shows only the database error from guardDb, not the summary.
    if (done)
        Messages::information(syncMessage(result));
}

void TBVSyncRefForm::BtExitClick() { close(); }

} // namespace zv::exchange
