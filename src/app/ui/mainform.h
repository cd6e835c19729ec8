#pragma once
// The main window: navigation bar, main menu, actions, the page area with
// the settings, users, weighing and rest pages, and the indicator link.
#include <QHash>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <optional>

#include "scale/core/receivesession.h"
#include "store/core/backup.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QThread;
class QToolBox;
namespace zv::app {
class TSettingsPage;
}
namespace zv::journal {
class TWeighingPage;
}
namespace zv {
class OperatorChecks;
}

namespace zv::app {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Values of the run.
    bool SkipSettingsSave = false;

    QAction *action(const QString &name) const;
    // Names of every command of the window, in the order of the action list.
    static QStringList actionNames();
    // Every action of the window by its name (the rights guard switches them).
    const QHash<QString, QAction *> &actionTable() const { return m_actions; }
    zv::journal::TWeighingPage *weighingPage() const { return m_weighing; }
    TSettingsPage *settingsPage() const { return m_settings; }
    QTabWidget *pageControl() const { return PageControl; }
    // The page of the page area the operator works on; nullptr for none.
    QWidget *activePage() const;

    // The checks put to the operator: the login and the forced password
    // change of the preparation, the journal password before keyboard entry.
    // Given by the wiring before the window is shown; without them the
    // workstation runs as administrator and asks nothing.
    void setOperatorChecks(zv::OperatorChecks *checks) { m_checks = checks; }
    // The users page supplied by the access subsystem, placed into the page
    // "Пользователи"; it prepares itself on usersPageShown.
    void setUsersPage(QWidget *page);

    // The receive side: link, silence watch, capture, automatic start. The
    // measurement and the automatic weighing plug into its signals.
    zv::scale::ReceiveSession *session() const { return m_session; }

    // The backup due after the login is made beside the work (a large
    // journal takes seconds to copy and check). This waits for it and shows
    // its outcome; closing the window waits the same way.
    void finishStartBackup();

public slots:
    // Preparation when the window is first shown.
    void FormShow();

    // --- actions
    void ConfigSystemExecute();
    void UserGroupExecute();
    void BackupDBExecute();
    void WeighterExecute();
    void SyncReferensExecute();
    void ImportEvenJrnExecute();
    void ReportJrnExecute();
    void ChangePassUsrExecute();
    void ChangePassJrnExecute();
    void N6Click(); // "Выход"
    void N7Click(); // "О программе"
    void N8Click(); // "Руководство пользователя"

    // Leaves the page area visible with no active page.
    void leavePages();

signals:
    // Commands whose windows belong to other subsystems; the wiring opens
    // them. A command nobody answers tells the operator that its window is
    // not part of this version.
    void cargoSyncRequested();                              // SyncReferens
    void journalExportRequested();                          // ImportEvenJrn
    void journalBrowserRequested();                         // ReportJrn
    void referenceBookRequested(const QString &actionName); // RefEvenTypes ... RefGrPol, RefTs
    void userPasswordChangeRequested();                     // ChangePassUsr
    void journalPasswordChangeRequested();                  // ChangePassJrn
    // "Пользователи и группы" has shown the users page.
    void usersPageShown();

public slots:

    // --- indicator link: the operator's changes of the link boxes
    void ChBOnIndClick();
    void ChBOffIndClick();
    void ChBKeyBClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createActions();
    void createMenu();
    void createNavigationBar();
    void createPages();
    void showPage(QWidget *page);
    // Emits the command's signal, or says that its window is missing.
    void request(void (TMainForm::*command)(), const QString &actionName);
    void sayNotAvailable(const QString &actionName);
    void connectSession();
    void prepareMainWindow();
    void focusNavigation();

    // Preparation steps that the store fills in: the documents of the day
    // (step 6) and the journal of the day (step 12).
    void openDayDocuments();
    void openDayJournal();

    QHash<QString, QAction *> m_actions;
    zv::OperatorChecks *m_checks = nullptr;
    bool m_shownOnce = false;
    bool m_keepMaximized = false;
    bool m_settingsUnread = false; // belvor.ini could not be read completely
    // The backup of the start while it runs, and what it gave.
    QThread *m_startBackup = nullptr;
    std::optional<zv::store::BackupJob> m_startBackupJob;
    zv::store::BackupOutcome m_startBackupOutcome;

    QWidget *Panel6 = nullptr;
    QLabel *LbAuto = nullptr;
    QLabel *lbMessage = nullptr;
    QLabel *LbInd = nullptr;
    QToolBox *dxNavBar1 = nullptr;
    QSplitter *cxSplitter1 = nullptr;
    QTabWidget *PageControl = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QWidget *TabSConfig = nullptr;
    QWidget *TabSUser = nullptr;
    QWidget *TabSWeight = nullptr;
    QWidget *cxTabSheet1 = nullptr;
    QWidget *m_noPage = nullptr; // current while no page is active
    TSettingsPage *m_settings = nullptr;
    zv::journal::TWeighingPage *m_weighing = nullptr;

    zv::scale::ReceiveSession *m_session = nullptr;
};

} // namespace zv::app
