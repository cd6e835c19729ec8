#include "app/ui/dbmaintenanceform.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/messages.h"
#include "store/core/backup.h"
#include "store/core/database.h"
#include "store/core/pendingrestore.h"
#include "widgets/keyboardmanners.h"

namespace zv::app {

namespace {
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

QString sizeText(qint64 bytes)
{
    return QLocale(QLocale::Russian).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}
} // namespace

TDbMaintenanceForm::TDbMaintenanceForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DbMaintenanceForm"));
    setWindowTitle(QStringLiteral("Администрирование БД"));
    setModal(true);
    auto *v = new QVBoxLayout(this);
    LbFolder = new QLabel(this);
    LbFolder->setObjectName(QStringLiteral("LbFolder"));
    LbFolder->setWordWrap(true);
    v->addWidget(LbFolder);

    GridBackups = new QTableWidget(0, 5, this);
    zv::letTabLeave(GridBackups);
    GridBackups->setObjectName(QStringLiteral("GridBackups"));
    GridBackups->setAccessibleName(QStringLiteral("Резервные копии"));
    GridBackups->setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("Размер"),
                                            QStringLiteral("Событий"), QStringLiteral("Последнее событие")});
    GridBackups->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    GridBackups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridBackups->verticalHeader()->hide();
    GridBackups->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    GridBackups->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(GridBackups, 1);

    LbRequest = new QLabel(this);
    LbRequest->setObjectName(QStringLiteral("LbRequest"));
    LbRequest->setWordWrap(true);
    v->addWidget(LbRequest);

    auto *buttons = new QHBoxLayout;
    auto button = [&](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(BtBackupNow, "BtBackupNow", QStringLiteral("Создать резервную копию"));
    button(BtVerify, "BtVerify", QStringLiteral("Проверить"));
    button(BtRestore, "BtRestore", QStringLiteral("Восстановить при следующем запуске"));
    button(BtCancelRestore, "BtCancelRestore", QStringLiteral("Отменить восстановление"));
    buttons->addStretch(1);
    button(BtClose, "BtClose", QStringLiteral("Закрыть"));
    v->addLayout(buttons);

    connect(BtBackupNow, &QPushButton::clicked, this, &TDbMaintenanceForm::BtBackupNowClick);
    connect(BtVerify, &QPushButton::clicked, this, &TDbMaintenanceForm::BtVerifyClick);
    connect(BtRestore, &QPushButton::clicked, this, &TDbMaintenanceForm::BtRestoreClick);
    connect(BtCancelRestore, &QPushButton::clicked, this, &TDbMaintenanceForm::BtCancelRestoreClick);
    connect(BtClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(GridBackups, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool chosen = !selectedBackup().isEmpty();
        BtVerify->setEnabled(chosen);
        BtRestore->setEnabled(chosen);
    });
    resize(760, 420);
    refresh();
}

void TDbMaintenanceForm::refresh()
{
    const QString folder = zv::store::configuredBackupFolder();
    LbFolder->setText(QStringLiteral("Резервные копии базы данных \"%1\" в папке \"%2\"")
                          .arg(native(zv::store::Database::filePath()), native(folder)));
    const QList<zv::store::BackupFile> files = zv::store::Backup::list(folder);
    GridBackups->setRowCount(0);
    // Newest first: the one most often wanted.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        const zv::store::BackupContents c = zv::store::Backup::contents(it->path);
        const int row = GridBackups->rowCount();
        GridBackups->insertRow(row);
        auto *date = new QTableWidgetItem(it->taken.date().toString(QStringLiteral("dd.MM.yyyy")));
        date->setData(Qt::UserRole, it->path);
        GridBackups->setItem(row, 0, date);
        GridBackups->setItem(row, 1, new QTableWidgetItem(it->taken.time().toString(QStringLiteral("HH:mm:ss"))));
        GridBackups->setItem(row, 2, new QTableWidgetItem(sizeText(it->size)));
        GridBackups->setItem(
            row, 3, new QTableWidgetItem(c.readable ? QString::number(c.events) : QStringLiteral("не читается")));
        GridBackups->setItem(row, 4,
                             new QTableWidgetItem(c.readable && c.newestEventDate.isValid()
                                                      ? c.newestEventDate.toString(QStringLiteral("dd.MM.yyyy")) + ' '
                                                            + c.newestEventTime
                                                      : (c.readable ? QString() : c.problem)));
    }
    BtVerify->setEnabled(false);
    BtRestore->setEnabled(false);
    showRequest();
}

QString TDbMaintenanceForm::selectedBackup() const
{
    const auto rows = GridBackups->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return QString();
    return GridBackups->item(rows.first().row(), 0)->data(Qt::UserRole).toString();
}

void TDbMaintenanceForm::showRequest()
{
    const auto request = zv::store::requestedRestore(zv::store::Database::directory());
    LbRequest->setText(request ? QStringLiteral("При следующем запуске программы база данных будет восстановлена из "
                                                "копии \"%1\".")
                                     .arg(native(*request))
                               : QString());
    BtCancelRestore->setEnabled(request.has_value());
}

void TDbMaintenanceForm::BtBackupNowClick()
{
    const zv::store::BackupJob job = zv::store::backupJobNow();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const zv::store::BackupOutcome outcome = zv::store::runBackup(job);
    QApplication::restoreOverrideCursor();
    if (zv::store::reportBackup(job, outcome))
        Messages::information(QStringLiteral("Резервная копия создана в папке \"%1\"").arg(native(job.folder)));
    refresh();
}

void TDbMaintenanceForm::BtVerifyClick()
{
    const QString file = selectedBackup();
    if (file.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const zv::store::BackupCheck check = zv::store::Backup::verify(file);
    QApplication::restoreOverrideCursor();
    if (check.ok())
        Messages::information(QStringLiteral("Резервная копия \"%1\" исправна").arg(native(file)));
    else
        Messages::error(QStringLiteral("Резервная копия \"%1\" не прошла проверку:\n%2")
                            .arg(native(file), check.problems.join(QLatin1Char('\n'))));
}

void TDbMaintenanceForm::BtRestoreClick()
{
    const QString file = selectedBackup();
    if (file.isEmpty())
        return;
    if (Messages::question(QStringLiteral("База данных будет заменена копией \"%1\" при следующем запуске программы; "
                                          "взвешивания, записанные после создания копии, в ней отсутствуют (прежняя "
                                          "база данных сохраняется рядом). Продолжить ?")
                               .arg(native(file)),
                           zv::Button::Yes | zv::Button::No)
        != zv::Button::Yes)
        return;
    try {
        zv::store::requestRestore(zv::store::Database::directory(), file);
    } catch (const zv::store::DbError &e) {
        Messages::error(e.message());
        return;
    }
    showRequest();
    Messages::information(QStringLiteral("Закройте программу и запустите её снова: база данных будет восстановлена "
                                         "при запуске."));
}

void TDbMaintenanceForm::BtCancelRestoreClick()
{
    zv::store::cancelRestoreRequest(zv::store::Database::directory());
    showRequest();
}

} // namespace zv::app
