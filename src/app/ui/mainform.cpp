#include "app/ui/mainform.h"

#include "app/ui/dbmaintenanceform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPainter>
#include <QProcess>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <sched.h>
#include <sys/resource.h>

#include "app/ui/aboutform.h"
#include "app/ui/manualform.h"
#include "app/ui/settingspage.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/runvalues.h"
#include "base/settingsfile.h"
#include "base/settingsvalues.h"
#include "journal/core/passlog.h"
#include "journal/ui/weighingpage.h"
#include "store/core/backup.h"
#include "widgets/operatorchecks.h"

using zv::journal::TWeighingPage;

using zv::Messages;
using zv::settings;

namespace zv::app {

namespace {

const char *const kCaption = "Программный комплекс \"ZV\" - по-осное взвешивание транспортных средств";

struct ActionDef {
    const char *name;
    const char *category;
    const char *caption;
};

// Every command of the window, in the order of the action list.
const ActionDef kActions[] = {
    {"ConfigSystem", "Администратор", "Настройка комплекса"},
    {"UserGroup", "Администратор", "Пользователи и группы"},
    {"BackupDB", "Администратор", "BackupDB"},
    {"Weighter", "Оператор", "Взвешивание"},
    {"SyncReferens", "Оператор", "Синхронизация справочника \"Виды грузов\" с 1С"},
    {"ImportEvenJrn", "Оператор", "Импорт журнала событий в Excel"},
    {"ReportJrn", "Отчеты", "По журналу событий"},
    {"RefEvenTypes", "Справочники", "Виды событий"},
    {"RefTs", "Справочники", "Транспортные средства"},
    {"RefTsTypes", "Справочники", "RefTsTypes"},
    {"RefModel", "Справочники", "Марки автомобилей"},
    {"RefTrailer", "Справочники", "Марки прицепов"},
    {"RefCargo", "Справочники", "Виды груза"},
    {"RefCargoTypes", "Справочники", "Типы грузов"},
    {"RefDriver", "Справочники", "Водители"},
    {"RefDocTypes", "Справочники", "Типы документов"},
    {"RefEdIzm", "Справочники", "Справочник ед. измерения"},
    {"RefUpakov", "Справочники", "Справочник типы упаковки"},
    {"RefOwner", "Справочники", "Владельцы ТС"},
    {"RefPokup", "Справочники", "Покупатель"},
    {"RefPost", "Справочники", "Поставщики"},
    {"RefGrOtpr", "Справочники", "Грузоотправители"},
    {"RefGrPol", "Справочники", "Грузополучатель"},
    {"ChangePassUsr", "Смена пароля", "Пароль пользователя"},
    {"ChangePassJrn", "Смена пароля", "Пароль для журнала событий"},
};

// Picture of the rest page when the program directory has none.
QPixmap restPicture()
{
    QImageReader reader(zv::Paths::inProgramDir(QStringLiteral("rest.jpg")));
    const QImage image = reader.read();
    if (!image.isNull())
        return QPixmap::fromImage(image);
    QPixmap pm(800, 500);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 330);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(200, 225, 250));
    p.fillRect(0, 0, 800, 330, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 110));
    p.drawEllipse(QPoint(620, 110), 55, 55);
    p.setBrush(QColor(90, 150, 80));
    QPolygon hills;
    hills << QPoint(0, 330) << QPoint(180, 250) << QPoint(360, 320) << QPoint(560, 230) << QPoint(800, 310)
          << QPoint(800, 500) << QPoint(0, 500);
    p.drawPolygon(hills);
    p.setBrush(QColor(60, 120, 60));
    p.drawRect(0, 400, 800, 100);
    return pm;
}

QIcon navIcon(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

} // namespace

// ---------------------------------------------------------------- creation

QStringList TMainForm::actionNames()
{
    QStringList names;
    for (const ActionDef &a : kActions)
        names << QString::fromLatin1(a.name);
    return names;
}

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    // FormCreate: the text formats of the whole process. Numbers with a
    // point, dates "dd.mm.yyyy" and times "hh:mm:ss" whatever the machine's
    // regional settings are.
    QLocale::setDefault(QLocale::c());

    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    createActions();
    createMenu();

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);

    Panel6 = new QWidget(central);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto *strip = new QHBoxLayout(Panel6);
    LbAuto = new QLabel(QStringLiteral("Программа работает в атоматическом режиме"), Panel6);
    LbAuto->setObjectName(QStringLiteral("LbAuto"));
    lbMessage = new QLabel(QStringLiteral(" - началось измерение веса ТС"), Panel6);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    LbInd = new QLabel(QStringLiteral("Нет Данных с весового индикатора !!!"), Panel6);
    LbInd->setObjectName(QStringLiteral("LbInd"));
    LbInd->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    strip->addWidget(LbAuto);
    strip->addWidget(lbMessage);
    strip->addStretch(1);
    strip->addWidget(LbInd);
    for (QLabel *l : {LbAuto, lbMessage, LbInd})
        l->hide();
    Panel6->setMinimumHeight(LbInd->sizeHint().height() + 8);
    v->addWidget(Panel6);

    cxSplitter1 = new QSplitter(Qt::Horizontal, central);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    v->addWidget(cxSplitter1, 1);
    createNavigationBar();
    createPages();
    cxSplitter1->setStretchFactor(0, 0);
    cxSplitter1->setStretchFactor(1, 1);
    cxSplitter1->setSizes({240, 1000});
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);

    m_session = new zv::scale::ReceiveSession(this);
    m_session->setObjectName(QStringLiteral("ReceiveSession"));
    // Every crossing of the platform the session sees goes into the table
    // of passes.
    new zv::journal::PassLog(m_session);
    connectSession();
}

TMainForm::~TMainForm()
{
    // A window dropped without closing still lets its backup end whole.
    if (m_startBackup) {
        m_startBackup->wait();
        delete m_startBackup;
    }
}

void TMainForm::createActions()
{
    for (const ActionDef &d : kActions) {
        auto *a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QLatin1String(d.name));
        a->setProperty("category", QString::fromUtf8(d.category));
        m_actions.insert(QLatin1String(d.name), a);
    }
    connect(action(QStringLiteral("ConfigSystem")), &QAction::triggered, this, &TMainForm::ConfigSystemExecute);
    connect(action(QStringLiteral("UserGroup")), &QAction::triggered, this, &TMainForm::UserGroupExecute);
    connect(action(QStringLiteral("BackupDB")), &QAction::triggered, this, &TMainForm::BackupDBExecute);
    connect(action(QStringLiteral("Weighter")), &QAction::triggered, this, &TMainForm::WeighterExecute);
    connect(action(QStringLiteral("SyncReferens")), &QAction::triggered, this, &TMainForm::SyncReferensExecute);
    connect(action(QStringLiteral("ImportEvenJrn")), &QAction::triggered, this, &TMainForm::ImportEvenJrnExecute);
    connect(action(QStringLiteral("ReportJrn")), &QAction::triggered, this, &TMainForm::ReportJrnExecute);
    connect(action(QStringLiteral("ChangePassUsr")), &QAction::triggered, this, &TMainForm::ChangePassUsrExecute);
    connect(action(QStringLiteral("ChangePassJrn")), &QAction::triggered, this, &TMainForm::ChangePassJrnExecute);
    // Reference books: their windows belong to their subsystem.
    for (const ActionDef &d : kActions) {
        const QString name = QLatin1String(d.name);
        if (!name.startsWith(QLatin1String("Ref")))
            continue;
        connect(action(name), &QAction::triggered, this, [this, name] {
            if (isSignalConnected(QMetaMethod::fromSignal(&TMainForm::referenceBookRequested)))
                emit referenceBookRequested(name);
            else
                sayNotAvailable(name);
        });
    }
}

QAction *TMainForm::action(const QString &name) const { return m_actions.value(name); }

void TMainForm::createMenu()
{
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(bar);

    // A menu entry bound to an action: runs it, is greyed out with it, shows
    // its caption unless the entry has one of its own.
    auto entry = [this](QMenu *menu, const char *actionName, const char *ownCaption = nullptr,
                        const QKeySequence &shortcut = QKeySequence(), bool alwaysDisabled = false) {
        QAction *a = action(QLatin1String(actionName));
        auto *e = new QAction(ownCaption ? QString::fromUtf8(ownCaption) : a->text(), menu);
        e->setObjectName(QStringLiteral("mi") + QLatin1String(actionName));
        e->setShortcut(shortcut);
        menu->addAction(e);
        if (alwaysDisabled) {
            e->setEnabled(false);
            return e;
        }
        connect(e, &QAction::triggered, a, &QAction::trigger);
        auto follow = [a, e, ownCaption] {
            e->setEnabled(a->isEnabled());
            e->setVisible(a->isVisible());
            if (!ownCaption)
                e->setText(a->text());
        };
        connect(a, &QAction::changed, e, follow);
        follow();
        return e;
    };

    QMenu *admin = bar->addMenu(QStringLiteral("Администратор"));
    admin->setObjectName(QStringLiteral("menuAdmin"));
    entry(admin, "ConfigSystem", "Настройка системы", QKeySequence(Qt::CTRL | Qt::Key_S));
    entry(admin, "UserGroup", nullptr, QKeySequence(Qt::CTRL | Qt::Key_U));
    entry(admin, "BackupDB", "Администрирование БД");

    QMenu *oper = bar->addMenu(QStringLiteral("Оператор"));
    oper->setObjectName(QStringLiteral("menuOperator"));
    entry(oper, "Weighter", nullptr, QKeySequence(Qt::CTRL | Qt::Key_W));
    entry(oper, "SyncReferens", "Синхронизация справочника \"Виды грузов\" с \"1С\"");
    entry(oper, "ImportEvenJrn", "Экспорт журнала событий в Excel");

    QMenu *reports = bar->addMenu(QStringLiteral("Отчеты"));
    reports->setObjectName(QStringLiteral("menuReports"));
    entry(reports, "ReportJrn");

    QMenu *refs = bar->addMenu(QStringLiteral("Справочники"));
    refs->setObjectName(QStringLiteral("menuRefs"));
    entry(refs, "RefEvenTypes");
    QMenu *transport = refs->addMenu(QStringLiteral("Транспорт"));
    transport->setObjectName(QStringLiteral("menuTransport"));
    entry(transport, "RefTs");
    entry(transport, "RefTsTypes", "Типы транспортных средств");
    entry(transport, "RefModel", "Марки транспортных средств");
    entry(transport, "RefTrailer", nullptr, QKeySequence(), true);
    entry(refs, "RefCargo");
    entry(refs, "RefCargoTypes");
    entry(refs, "RefDriver");
    QMenu *document = refs->addMenu(QStringLiteral("Документ"));
    document->setObjectName(QStringLiteral("menuDocument"));
    entry(document, "RefDocTypes");
    entry(document, "RefEdIzm");
    entry(document, "RefUpakov");
    entry(refs, "RefOwner");
    entry(refs, "RefPokup", "Покупатели");
    entry(refs, "RefPost");
    entry(refs, "RefGrOtpr");
    entry(refs, "RefGrPol", "Грузополучатели");

    QMenu *pass = bar->addMenu(QStringLiteral("Смена пароля"));
    pass->setObjectName(QStringLiteral("menuPasswords"));
    entry(pass, "ChangePassUsr");
    entry(pass, "ChangePassJrn");

    QMenu *help = bar->addMenu(QStringLiteral("Помощь"));
    help->setObjectName(QStringLiteral("menuHelp"));
    QAction *n7 = help->addAction(QStringLiteral("О программе"));
    n7->setObjectName(QStringLiteral("N7"));
    connect(n7, &QAction::triggered, this, &TMainForm::N7Click);
    QAction *n8 = help->addAction(QStringLiteral("Руководство пользователя"));
    n8->setObjectName(QStringLiteral("N8"));
    n8->setEnabled(false);
    connect(n8, &QAction::triggered, this, &TMainForm::N8Click);

    QAction *n6 = bar->addAction(QStringLiteral("Выход"));
    n6->setObjectName(QStringLiteral("N6"));
    connect(n6, &QAction::triggered, this, &TMainForm::N6Click);
}

void TMainForm::createNavigationBar()
{
    dxNavBar1 = new QToolBox(cxSplitter1);
    dxNavBar1->setObjectName(QStringLiteral("dxNavBar1"));
    dxNavBar1->setMinimumWidth(220);

    auto group = [this](const QString &caption, const char *name) {
        auto *page = new QWidget(dxNavBar1);
        page->setObjectName(QLatin1String(name));
        auto *v = new QVBoxLayout(page);
        v->setContentsMargins(4, 4, 4, 4);
        v->addStretch(1);
        dxNavBar1->addItem(page, caption);
        return page;
    };
    // An item bound to an action: greyed out and hidden with it.
    auto item = [this](QWidget *groupPage, const char *actionName, const char *ownCaption,
                       QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(groupPage);
        b->setObjectName(QStringLiteral("nb") + QLatin1String(actionName));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setIcon(navIcon(icon));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *v = static_cast<QVBoxLayout *>(groupPage->layout());
        v->insertWidget(v->count() - 1, b);
        QAction *a = action(QLatin1String(actionName));
        if (!a) {
            b->setText(QString::fromUtf8(ownCaption));
            return b;
        }
        connect(b, &QToolButton::clicked, a, &QAction::trigger);
        auto follow = [a, b, ownCaption] {
            b->setText(ownCaption ? QString::fromUtf8(ownCaption) : a->text());
            b->setEnabled(a->isEnabled());
            b->setVisible(a->isVisible());
        };
        connect(a, &QAction::changed, b, follow);
        follow();
        return b;
    };

    QWidget *admin = group(QStringLiteral("Администратор"), "nbgAdmin");
    item(admin, "ConfigSystem", nullptr, QStyle::SP_FileDialogDetailedView);
    item(admin, "UserGroup", nullptr, QStyle::SP_DirHomeIcon);
    item(admin, "BackupDB", "Администрироване БД", QStyle::SP_DriveHDIcon);
    QWidget *oper = group(QStringLiteral("Оператор"), "nbgOperator");
    item(oper, "Weighter", nullptr, QStyle::SP_ArrowDown);
    QToolButton *print = item(oper, "PrintDoc", "Печать документа", QStyle::SP_FileIcon);
    print->hide();
    QWidget *reports = group(QStringLiteral("Отчеты"), "nbgReports");
    item(reports, "ReportJrn", nullptr, QStyle::SP_FileDialogContentsView);
    dxNavBar1->setCurrentIndex(0);
}

void TMainForm::createPages()
{
    // The centre keeps its place while the page area is hidden.
    auto *centre = new QWidget(cxSplitter1);
    centre->setObjectName(QStringLiteral("PageArea"));
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(centre);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    centreLayout->addWidget(PageControl);

    TabSConfig = new QWidget(PageControl);
    TabSConfig->setObjectName(QStringLiteral("TabSConfig"));
    TabSUser = new QWidget(PageControl);
    TabSUser->setObjectName(QStringLiteral("TabSUser"));
    new QVBoxLayout(TabSUser);
    TabSWeight = new QWidget(PageControl);
    TabSWeight->setObjectName(QStringLiteral("TabSWeight"));
    cxTabSheet1 = new QWidget(PageControl);
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    m_noPage = new QWidget(PageControl);
    m_noPage->setObjectName(QStringLiteral("NoActivePage"));

    m_weighing = new TWeighingPage(TabSWeight);
    auto *wl = new QVBoxLayout(TabSWeight);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->addWidget(m_weighing);

    m_settings = new TSettingsPage(TabSConfig);
    auto *sl = new QVBoxLayout(TabSConfig);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(m_settings);

    auto *rest = new QLabel(cxTabSheet1);
    rest->setObjectName(QStringLiteral("ImRest"));
    rest->setPixmap(restPicture());
    rest->setScaledContents(true);
    rest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *rl = new QVBoxLayout(cxTabSheet1);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(rest);

    PageControl->addTab(TabSConfig, QStringLiteral("Настройка комплекса"));
    PageControl->addTab(TabSUser, QStringLiteral("Пользователи"));
    PageControl->addTab(TabSWeight, QStringLiteral("Взвешивание"));
    PageControl->addTab(cxTabSheet1, QStringLiteral("Отдых"));
    // Stand-in current page while the operator has none open.
    PageControl->addTab(m_noPage, QString());
    PageControl->setTabVisible(PageControl->indexOf(m_noPage), false);
    PageControl->setCurrentWidget(m_noPage);
    PageControl->hide();

    connect(m_settings, &TSettingsPage::exitRequested, this, &TMainForm::leavePages);
    // What the settings switch on the weighing page and in the top strip.
    connect(m_settings, &TSettingsPage::weighingModeShown, m_weighing, &TWeighingPage::applyWeighingMode);
    connect(m_settings, &TSettingsPage::measurementModeApplied, m_weighing,
            [this] { m_weighing->measurementModeApplied(); });
    connect(m_settings, &TSettingsPage::rfidShown, m_weighing, &TWeighingPage::showRfidSetting);
    connect(m_settings, &TSettingsPage::automaticShown, this, [this](bool on) {
        LbAuto->setVisible(on);
        m_weighing->setAxleChoiceEnabled(!on);
    });
    connect(m_weighing, &TWeighingPage::tareIntervalDefaulted, m_settings, &TSettingsPage::showTareInterval);
    // "Выход" of the weighing page: the page clears its fields, the window
    // leaves the page area and closes the indicator port.
    connect(m_weighing, &TWeighingPage::exitRequested, this, [this] {
        leavePages();
        if (m_session->isOpen()) {
            m_session->closePort();
            m_weighing->showPollingClosed();
        }
    });
}

void TMainForm::setUsersPage(QWidget *page) { TabSUser->layout()->addWidget(page); }

void TMainForm::request(void (TMainForm::*command)(), const QString &actionName)
{
    if (isSignalConnected(QMetaMethod::fromSignal(command)))
        emit(this->*command)();
    else
        sayNotAvailable(actionName);
}

void TMainForm::sayNotAvailable(const QString &name)
{
    // Never silently nothing: the operator learns that the window he asked
    // for is not part of this version.
    QString caption = action(name) ? action(name)->text() : name;
    caption.remove(QLatin1Char('&'));
    zv::Messages::information(QStringLiteral("\"%1\" недоступно в этой версии программы").arg(caption));
}

// ---------------------------------------------------------------- pages

QWidget *TMainForm::activePage() const
{
    QWidget *w = PageControl->currentWidget();
    return w == m_noPage ? nullptr : w;
}

void TMainForm::showPage(QWidget *page)
{
    PageControl->show();
    PageControl->setTabEnabled(PageControl->indexOf(page), true);
    PageControl->setCurrentWidget(page);
    for (QWidget *other : {TabSConfig, TabSUser, TabSWeight})
        if (other != page)
            PageControl->setTabEnabled(PageControl->indexOf(other), false);
}

void TMainForm::leavePages()
{
    PageControl->show();
    PageControl->setCurrentWidget(m_noPage);
}

void TMainForm::ConfigSystemExecute() { showPage(TabSConfig); }

void TMainForm::UserGroupExecute()
{
    showPage(TabSUser);
    emit usersPageShown();
}

void TMainForm::WeighterExecute()
{
    if (m_settings->automaticChecked())
        m_session->armAutomaticStart();
    showPage(TabSWeight);
    // The page's own steps: link check boxes, page values, RFID field as the
    // settings say, journal and lists.
    m_weighing->setRfidEnabledInSettings(m_settings->rfidChecked());
    m_weighing->prepare();
    // The link boxes show the port as it is: polling started before the
    // operator went to another page goes on.
    if (m_session->isOpen())
        m_weighing->showPollingRunning();
    // The keyboard starts where the operator starts: at the state number.
    m_weighing->focusStateNumber();
}

void TMainForm::SyncReferensExecute() { request(&TMainForm::cargoSyncRequested, QStringLiteral("SyncReferens")); }
void TMainForm::ImportEvenJrnExecute() { request(&TMainForm::journalExportRequested, QStringLiteral("ImportEvenJrn")); }
void TMainForm::ReportJrnExecute() { request(&TMainForm::journalBrowserRequested, QStringLiteral("ReportJrn")); }

// The password dialogs are the access subsystem's: without it these do nothing.
void TMainForm::ChangePassUsrExecute() { emit userPasswordChangeRequested(); }
void TMainForm::ChangePassJrnExecute() { emit journalPasswordChangeRequested(); }

void TMainForm::BackupDBExecute()
{
    // Without an external administration program beside the workstation its
    // own maintenance window serves: backups, their check and a restore.
    if (!QFileInfo::exists(zv::Paths::inProgramDir(QStringLiteral("AdminTool")))) {
        TDbMaintenanceForm form(this);
        form.exec();
        return;
    }
    QProcess tool;
    tool.setProgram(zv::Paths::inProgramDir(QStringLiteral("AdminTool")));
    tool.setWorkingDirectory(zv::Paths::programDir());
    // The administration tool runs at idle priority so that weighing on this
    // machine is never slowed down by it.
    tool.setChildProcessModifier([] {
        setpriority(PRIO_PROCESS, 0, 19);
        sched_param param{};
        sched_setscheduler(0, SCHED_IDLE, &param);
    });
    tool.start();
    if (!tool.waitForStarted(-1)) {
        Messages::error(tool.errorString(), QStringLiteral("RunCaptured Error"));
        return;
    }
    // Wait for its end without taking the operator's input meanwhile.
    if (tool.state() != QProcess::NotRunning) {
        QEventLoop loop;
        connect(&tool, &QProcess::finished, &loop, &QEventLoop::quit);
        if (tool.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    (void)tool.exitCode();
}

void TMainForm::N7Click()
{
    TBVAboutForm about(this);
    about.exec();
}

void TMainForm::N8Click()
{
    TBVRefForm manual(this);
    manual.exec();
}

void TMainForm::N6Click()
{
    if (!m_weighing->confirmAbandonMeasurement())
        return;
    m_session->closePort();
    close();
}

// ---------------------------------------------------------------- preparation

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Opened maximised, the window stays so: it has no maximise button and
    // is not resized (see changeEvent).
    m_keepMaximized = windowState().testFlag(Qt::WindowMaximized);
    QMetaObject::invokeMethod(this, &TMainForm::FormShow, Qt::QueuedConnection);
}

void TMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_keepMaximized)
        return;
    const Qt::WindowStates state = windowState();
    if (!(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() | Qt::WindowMaximized); }, Qt::QueuedConnection);
}

void TMainForm::FormShow()
{
    try {
        prepareMainWindow();
    } catch (const std::exception &e) {
        // The rest of the preparation is skipped; the window stays usable.
        Messages::error(QString::fromUtf8(e.what()));
    }
}

void TMainForm::prepareMainWindow()
{
    m_weighing->prepareAtStartup(); // steps 1 and 3
    SkipSettingsSave = false;

    if (m_checks) {
        // The login also takes away the actions the user's group may not use.
        if (!m_checks->login(this)) {
            SkipSettingsSave = true;
            close();
            return;
        }
    } else {
        // Without the access subsystem the workstation runs as administrator.
        zv::run().CurrUserID = 0;
        zv::run().CurrUserGroup = zv::GroupAdministrator;
    }
    // The first start of a day after a day without a backup makes one,
    // beside the work: the copy reads the database in its own read
    // transaction, so weighings can be recorded meanwhile.
    if ((m_startBackupJob = zv::store::dueBackup(zv::store::BackupOccasion::Start))) {
        m_startBackup =
            QThread::create([this, job = *m_startBackupJob] { m_startBackupOutcome = zv::store::runBackup(job); });
        connect(m_startBackup, &QThread::finished, this, &TMainForm::finishStartBackup, Qt::QueuedConnection);
        m_startBackup->start();
    }

    openDayDocuments();

    // Sorted by name by the link (ttyS2 before ttyS10).
    m_settings->setPortNames(zv::scale::IndicatorLink::availablePorts());

    try {
        m_settings->readSettingsFile();
    } catch (const zv::SettingsFileUnreadable &e) {
        // Nothing of the file was used: the work goes on with the values of
        // a first start, and the file stays as it is for the administrator.
        m_settingsUnread = true;
        Messages::error(e.message()
                        + QStringLiteral("\nПрограмма работает с настройками по умолчанию; файл %1 не "
                                         "будет перезаписан при закрытии программы.")
                              .arg(zv::SettingsFileName));
    } catch (const zv::SettingsError &e) {
        // The keys after the bad value were not read: writing the page back
        // at close would replace them by defaults, so the file is left for
        // the administrator to correct.
        m_settingsUnread = true;
        Messages::error(
            e.message()
            + QStringLiteral("\nФайл %1 не будет перезаписан при закрытии программы.").arg(zv::SettingsFileName));
        return;
    }
    m_settings->showModeOnWeighingPage(settings().modeIndex == 0 ? 0 : 1);
    // Automatic weighing read from the file counts the axles itself, as after
    // its switch: the axle choice is not asked for, the top strip says so.
    LbAuto->setVisible(settings().AutoMode && settings().modeIndex != 0);
    m_weighing->setAxleChoiceEnabled(!(settings().AutoMode && settings().modeIndex != 0));

    if (zv::run().CurrUserID == -1)
        return;
    if (m_checks && !m_checks->forcedPasswordChange(this))
        return;
    openDayJournal();
    m_settings->fillAfterLogin();
    m_weighing->clearFields();
    m_weighing->resetGridColumns();
    focusNavigation();
}

void TMainForm::focusNavigation()
{
    // No page is open after the login: the focus goes to the first command of
    // the navigation bar the user may use, never to a control of a hidden page.
    for (int i = 0; i < dxNavBar1->count(); ++i) {
        const int group = (dxNavBar1->currentIndex() + i) % dxNavBar1->count();
        for (QToolButton *b : dxNavBar1->widget(group)->findChildren<QToolButton *>()) {
            if (b->isEnabled() && !b->isHidden()) {
                dxNavBar1->setCurrentIndex(group);
                b->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    dxNavBar1->setFocus(Qt::OtherFocusReason);
}

void TMainForm::openDayDocuments() { m_weighing->openDayDocuments(); }

void TMainForm::openDayJournal() { m_weighing->openDayJournal(); }

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!SkipSettingsSave && !m_settingsUnread) {
        QString error;
        if (!m_settings->writeSettingsFile(&error))
            Messages::error(QStringLiteral("Файл настроек %1 не записан: %2")
                                .arg(zv::Paths::inProgramDir(zv::SettingsFileName), error));
    }
    // The day's backup of the database; not after a cancelled login (nobody
    // worked, nothing changed). One still running from the start is
    // finished first.
    finishStartBackup();
    if (!SkipSettingsSave)
        zv::store::backupIfDue(zv::store::BackupOccasion::Close);
    event->accept();
}

void TMainForm::finishStartBackup()
{
    if (!m_startBackup)
        return;
    m_startBackup->wait();
    delete m_startBackup;
    m_startBackup = nullptr;
    zv::store::reportBackup(*m_startBackupJob, m_startBackupOutcome);
    m_startBackupJob.reset();
}

// ---------------------------------------------------------------- indicator link

void TMainForm::connectSession()
{
    using zv::scale::ReceiveSession;
    connect(m_weighing, &TWeighingPage::pollingOnClicked, this, &TMainForm::ChBOnIndClick);
    connect(m_weighing, &TWeighingPage::pollingOffClicked, this, &TMainForm::ChBOffIndClick);
    connect(m_weighing, &TWeighingPage::keyboardEntryClicked, this, &TMainForm::ChBKeyBClick);

    connect(m_session, &ReceiveSession::weightChanged, m_weighing, &TWeighingPage::showWeight);
    connect(m_session, &ReceiveSession::readingChanged, m_weighing, &TWeighingPage::showReading);
    connect(m_session, &ReceiveSession::silenceDetected, this, [this] {
        LbInd->show();
        m_weighing->showIndicatorSilent();
    });
    connect(m_session, &ReceiveSession::captureLineAppended, m_settings, &TSettingsPage::appendCaptureLine);
    connect(m_session, &ReceiveSession::captureCleared, m_settings, &TSettingsPage::clearCapture);
    connect(m_session, &ReceiveSession::automaticStarted, this, [this] {
        lbMessage->show();
        m_weighing->showAutomaticMeasurementStarted();
    });
    connect(m_weighing, &TWeighingPage::automaticMeasurementEnded, lbMessage, &QLabel::hide);
    // Arming and switching of the automatic weighing by the settings page.
    connect(m_settings, &TSettingsPage::automaticStartArmed, m_session, &ReceiveSession::armAutomaticStart);
    connect(m_settings, &TSettingsPage::automaticApplied, m_session, &ReceiveSession::automaticApplied);
    connect(m_settings, &TSettingsPage::automaticSwitched, m_session, &ReceiveSession::automaticSwitched);
}

void TMainForm::ChBOnIndClick()
{
    if (!m_weighing->pollingOnChecked())
        return;
    QString error;
    if (!m_session->startPolling(settings().indicatorPort, &error)) {
        Messages::error(error);
        return;
    }
    m_weighing->showPollingOn();
    LbInd->hide();
}

void TMainForm::ChBOffIndClick()
{
    m_session->stopPolling();
    m_weighing->showPollingOff();
}

void TMainForm::ChBKeyBClick()
{
    if (!m_weighing->keyboardEntryChecked())
        return;
    if (m_checks && !m_checks->journalPassword(this)) {
        m_weighing->refuseKeyboardEntry();
        return;
    }
    if (!Messages::confirm(QStringLiteral("Сейчас будет остановлен опрос весового датчика. Продолжить ?"))) {
        m_weighing->refuseKeyboardEntry();
        return;
    }
    // The watch stops with the port: it would otherwise write "0" over the
    // weight the operator types.
    m_session->stopForKeyboardEntry();
    m_weighing->showKeyboardEntry();
}

} // namespace zv::app
