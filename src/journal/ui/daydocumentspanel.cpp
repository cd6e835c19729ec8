/*
 * Builds two side-by-side group boxes, each holding a grid over one query of the shared data
 * module. The left box shows vehicles from BVQTsEv and the right one the day's cargo documents
 * from BVQDoc. The three buttons do no work themselves: their clicks are forwarded as the panel's
 * signals, so the owning page reacts to them. openDay re-runs the documents query for a date,
 * currentDocumentRow reads the documents grid's current index, and fitColumns sizes both grids.
 */
#include "journal/ui/daydocumentspanel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "journal/ui/pagewidgets.h"
#include "store/core/datamodule.h"
#include "store/core/datasetmodel.h"
#include "store/core/dberrorbox.h"

namespace zv::journal {

using namespace pagewidgets;

// m_dm is kept as a reference and both models point at queries inside it, so the data module must
// outlive the panel.
DayDocumentsPanel::DayDocumentsPanel(zv::store::TBVDMod1 &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("DayDocumentsPanel"));
    auto *row = new QHBoxLayout(this);
    // Zero margins let the two boxes sit flush with whatever layout hosts the panel.
    row->setContentsMargins(0, 0, 0, 0);

    auto *vehicle = new QGroupBox(QStringLiteral("Транспортное средство"), this);
    vehicle->setObjectName(QStringLiteral("GrBoxTs"));
    auto *vehicleLayout = new QVBoxLayout(vehicle);
    auto *vehicleModel = new zv::store::DatasetModel(&m_dm.BVQTsEv, this);
    vehicleModel->setColumns({
        {QStringLiteral("NAMETRANSP"), QStringLiteral("Наимен. ТС"), Left},
        {QStringLiteral("STATENUMB"), QStringLiteral("Гос. № ТС"), Left},
        {QStringLiteral("IDRF"), QStringLiteral("RFID"), Left},
        {QStringLiteral("NameModel"), QStringLiteral("Модель ТС"), Left},
        {QStringLiteral("W_EMPTYCAR"), QStringLiteral("Вес пустого ТС"), Left},
    });
    DBGrid2 = grid("DBGrid2", vehicleModel, vehicle);
    DBGrid2->setAccessibleName(vehicle->title());
    shareHeight(DBGrid2);
    vehicleLayout->addWidget(DBGrid2);
    BtAddTs = new QPushButton(QStringLiteral("Справочник ТС"), vehicle);
    BtAddTs->setObjectName(QStringLiteral("BtAddTs"));
    vehicleLayout->addWidget(BtAddTs);
    // Both boxes get stretch factor 1, so they split the width equally.
    row->addWidget(vehicle, 1);

    auto *docs = new QGroupBox(QStringLiteral("Документ на груз"), this);
    docs->setObjectName(QStringLiteral("GrBoxDoc"));
    auto *docsLayout = new QVBoxLayout(docs);
    auto *documentModel = new zv::store::DatasetModel(&m_dm.BVQDoc, this);
    documentModel->setColumns({
        {QStringLiteral("DATE_DOC"), QStringLiteral("Дата"), Left},
        {QStringLiteral("TIME_DOC"), QStringLiteral("Время"), Left},
        {QStringLiteral("NAMEDOC"), QStringLiteral("Наименование документа"), Left},
        {QStringLiteral("NUMBER_NAK"), QStringLiteral("№ накл."), Right},
        {QStringLiteral("NUMBER_DOC"), QStringLiteral("№ докум."), Right},
    });
    DBGrid3 = grid("DBGrid3", documentModel, docs);
    DBGrid3->setAccessibleName(docs->title());
    shareHeight(DBGrid3);
    docsLayout->addWidget(DBGrid3);
    // The two document buttons share one nested row under the grid instead of stacking vertically.
    auto *docButtons = new QHBoxLayout;
    docsLayout->addLayout(docButtons);
    BtWriteDoc = new QPushButton(QStringLiteral("Заполнить документ"), docs);
    BtWriteDoc->setObjectName(QStringLiteral("BtWriteDoc"));
    BtUpDoc = new QPushButton(QStringLiteral("Изменить документ"), docs);
    BtUpDoc->setObjectName(QStringLiteral("BtUpDoc"));
    docButtons->addWidget(BtWriteDoc);
    docButtons->addWidget(BtUpDoc);
    row->addWidget(docs, 1);

    // The clicked(bool) argument is dropped because the panel's signals take none; each button
    // maps to exactly one signal.
    connect(BtAddTs, &QPushButton::clicked, this, &DayDocumentsPanel::vehiclesReferenceRequested);
    connect(BtWriteDoc, &QPushButton::clicked, this, &DayDocumentsPanel::fillRequested);
    connect(BtUpDoc, &QPushButton::clicked, this, &DayDocumentsPanel::changeRequested);
}

bool DayDocumentsPanel::openDay(const QDate &day)
{
    return zv::store::guardDb(zv::store::DbErrorKind::Open, zv::store::DisplayName::Document, [this, &day] {
        zv::store::Dataset &q = m_dm.BVQDoc;
        // Close, set IN_DATE, open: the query is re-read for the new day. Any exception is left to
        // guardDb, and guardDb's bool is the result of openDay.
        q.close();
        q.setParam(QStringLiteral("IN_DATE"), day);
        q.open();
    });
}

int DayDocumentsPanel::currentDocumentRow() const
{
    const QModelIndex current = DBGrid3->currentIndex();
    // No current index, for example on an empty grid, gives -1 instead of an invalid row.
    return current.isValid() ? current.row() : -1;
}

void DayDocumentsPanel::fitColumns()
{
    // The grid begins with a date and a time of day.
    fitColumnsToTitles(DBGrid3, {QStringLiteral("00.00.0000"), QStringLiteral("00:00:00")});
    // No sample texts are passed for the vehicles grid, which has no date or time column.
    fitColumnsToTitles(DBGrid2, {});
}

} // namespace zv::journal
