// The weighing page driven like the operator drives it: typing into its
// fields, clicking its boxes and buttons, over a real database file.
#include "support/gui.h"
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QHash>
#include <QHeaderView>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "journal/core/staticweighing.h"
#include "journal/ui/axleweightsform.h"
#include "pagefixture.h"
#include "reports/ui/journalbrowser.h"
#include "scale/core/reading.h"
#include "store/core/database.h"
#include "store/core/weightfixation.h"
#include "widgets/radiogroup.h"

using zv::journal::TBVViewWTelForm;
using zv::journal::TBVWNettoForm;
using zv::journal::TWeighingPage;

using namespace zvtest;

namespace {

// Finds a named child and reports a missing one as a non-fatal failure. The null pointer is still
// returned, so the caller's use of it ends the test.
template<typename T>
T *child(QWidget *root, const char *name)
{
    T *w = root->findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The texts of a combo box's items in list order, for comparing whole lists.
QStringList itemsOf(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Matches by prefix because many messages carry details after their fixed text, such as an engine
// error after " :".
bool shownStartsWith(const QString &prefix)
{
    for (const QString &t : zv::Messages::shownTexts())
        if (t.startsWith(prefix))
            return true;
    return false;
}

} // namespace

// Declared here because earlier tests use them; they are defined with the static weighing tests
// below.
void chooseAxles(TWeighingPage *p, int axles);
void pressWithWeight(TWeighingPage *p, const QString &weight);
int journalRows();

// ---------------------------------------------------------------- vehicle lookups

struct VehicleCase {
    const char *name;
    // The combo box typed into: CBStateNum for a plate, CBRFID for a tag.
    const char *field; // the field the operator types into
    const char *typed;
    // The expected CurrTranspID afterwards; 0 means no vehicle was found.
    int transpId;
    const char *number; // CBStateNum afterwards
    const char *tag;    // CBRFID afterwards
    // Whether the trailer field and its label are visible afterwards.
    bool trailerShown;
    const char *trailer;
};

// Google Test prints the parameter by its name in test names and failures, instead of its bytes.
void PrintTo(const VehicleCase &c, std::ostream *os) { *os << c.name; }

class VehicleLookup : public PageDb, public ::testing::WithParamInterface<VehicleCase> {};

TEST_P(VehicleLookup, FindsTheVehicleAndFillsTheOtherFields)
{
    const VehicleCase c = GetParam();
    // RFID is enabled, so the tag field is shown and can be typed into.
    TWeighingPage *p = openPage(true);
    // Every case starts from a vehicle with a trailer on the page.
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("М456ОР71"));
    // Vehicle 2 has a trailer, so every case starts with the trailer field shown and holding
    // "АК123471".
    ASSERT_FALSE(zvtest::child<QLineEdit>(p, "EditStNumTr")->isHidden());

    // The typed text goes through the field's own lookup, as the operator's typing does.
    typeInto(child<QComboBox>(p, c.field), QString::fromUtf8(c.typed));

    EXPECT_EQ(p->CurrTranspID, c.transpId);
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBStateNum")->currentText(), QString::fromUtf8(c.number));
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBRFID")->currentText(), QString::fromUtf8(c.tag));
    // A plate found without a trailer, or not found, hides the trailer field. A tag lookup leaves
    // it as it was, as the Tag and UnknownTag cases expect.
    EXPECT_EQ(!zvtest::child<QLineEdit>(p, "EditStNumTr")->isHidden(), c.trailerShown);
    EXPECT_EQ(!zvtest::child<QLabel>(p, "LbTr")->isHidden(), c.trailerShown);
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditStNumTr")->text(), QString::fromUtf8(c.trailer));
    // None of the lookups, even the failing ones, shows a message.
    EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
}

// The plate is matched exactly: "м456ор71" in small letters finds nothing. An unknown tag empties
// the plate but keeps the typed tag. A tag found fills in the plate.
INSTANTIATE_TEST_SUITE_P(
    Page, VehicleLookup,
    ::testing::Values(VehicleCase{"NumberWithTag", "CBStateNum", "А123ВС71", 1, "А123ВС71", "TAG-001", false, ""},
                      VehicleCase{"NumberWithTrailer", "CBStateNum", "М456ОР71", 2, "М456ОР71", "TAG-002", true,
                                  "АК123471"},
                      VehicleCase{"UnknownNumber", "CBStateNum", "Х000ХХ00", 0, "Х000ХХ00", "", false, ""},
                      VehicleCase{"NumberInOtherLetterCase", "CBStateNum", "м456ор71", 0, "м456ор71", "", false, ""},
                      // The empty tag written back must not look up another vehicle
                      // without a tag and replace the number.
                      VehicleCase{"NumberOfVehicleWithoutTag", "CBStateNum", "Т321УХ71", 4, "Т321УХ71", "", false, ""},
                      VehicleCase{"Tag", "CBRFID", "TAG-001", 1, "А123ВС71", "TAG-001", true, "АК123471"},
                      VehicleCase{"UnknownTag", "CBRFID", "TAG-999", 0, "", "TAG-999", true, "АК123471"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PageDb, VehicleGridShowsTheVehicleFound)
{
    TWeighingPage *p = openPage();
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    // DBGrid2 lists the vehicle found: its name in column 0 and its empty weight "10000" in column
    // 4.
    QAbstractItemModel *m = zvtest::child<QTableView>(p, "DBGrid2")->model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), QStringLiteral("Самосвал"));
    EXPECT_EQ(m->data(m->index(0, 4)).toString(), QStringLiteral("10000"));
    // A plate's beginning is no match, so the grid empties.
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("Х000"));
    EXPECT_EQ(m->rowCount(), 0);
}

TEST_F(PageDb, SearchDialogChoiceOfAVehicleWithoutTagKeepsItsNumber)
{
    TWeighingPage *p = openPage(true);
    // The search dialog's choice: plate, an empty tag and id 3. Writing the empty tag back must
    // not find vehicle 4, which has no tag either.
    p->setChosenVehicle(QStringLiteral("К789ЕН50"), QString(), 3);
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBStateNum")->currentText(), QStringLiteral("К789ЕН50"));
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBRFID")->currentText(), QString());
    EXPECT_EQ(p->CurrTranspID, 3);
}

// ---------------------------------------------------------------- cargo, cargo type, driver

struct NameCase {
    // Combo box typed into.
    const char *name;
    const char *field;
    // Value put in the page's id before typing, to see whether a failed lookup keeps or clears it.
    int preset;
    const char *typed;
    int expected;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class NameLookup : public PageDb, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameLookup, IgnoresLetterCaseAndAppliesItsNoMatchRule)
{
    const NameCase c = GetParam();
    TWeighingPage *p = openPage();
    // The id member that the named field fills. Any field other than the two cargo boxes is taken
    // as the driver box.
    int *value = QLatin1String(c.field) == QLatin1String("CBCargo")        ? &p->CurrCargoID
                 : QLatin1String(c.field) == QLatin1String("CBCargoTypes") ? &p->CurrCargoTypeID
                                                                           : &p->CurrDriverID;
    *value = c.preset;
    typeInto(child<QComboBox>(p, c.field), QString::fromUtf8(c.typed));
    EXPECT_EQ(*value, c.expected);
}

// Names match in any letter case, the driver as "last first patronymic". An unknown cargo resets
// the id to 0, while an unknown cargo type (105 kept) or driver (1 kept) leaves the previous id.
INSTANTIATE_TEST_SUITE_P(Page, NameLookup,
                         ::testing::Values(NameCase{"CargoAsStored", "CBCargo", 0, "Щебень", 2},
                                           NameCase{"CargoInOtherCase", "CBCargo", 0, "пЕСОК СТРОИТЕЛЬНЫЙ", 1},
                                           NameCase{"UnknownCargoIsNone", "CBCargo", 2, "Глина", 0},
                                           NameCase{"CargoTypeInOtherCase", "CBCargoTypes", 0, "СЫПУЧИЙ", 1},
                                           NameCase{"UnknownCargoTypeKeepsPrevious", "CBCargoTypes", 105, "Жидкий",
                                                    105},
                                           NameCase{"DriverInOtherCase", "CBDriver", 0, "петров пётр петрович", 2},
                                           NameCase{"UnknownDriverKeepsPrevious", "CBDriver", 1, "Сидоров", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- visibility rules

TEST_F(PageDb, EmptyBoxSwapsPicturesAndTakesTheCargoAway)
{
    TWeighingPage *p = openPage();
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Щебень"));
    // A cargo is chosen first, so the box's effect on it can be seen.
    ASSERT_EQ(p->CurrCargoID, 2);
    // The pictures are JPEG images decoded by Qt's image plugin.
    for (const char *file : {":/journal/pictures/loaded.jpg", ":/journal/pictures/empty.jpg"}) {
        QImageReader reader{QString::fromLatin1(file)};
        EXPECT_EQ(reader.format(), QByteArray("jpeg")) << file;
        EXPECT_FALSE(reader.read().isNull()) << file << ": " << reader.errorString().toStdString();
    }
    // The labels show the pictures at their natural size.
    EXPECT_EQ(zvtest::child<QLabel>(p, "ImLoad")->pixmap().size(),
              QImageReader(QStringLiteral(":/journal/pictures/loaded.jpg")).size());
    EXPECT_EQ(zvtest::child<QLabel>(p, "ImEmpty")->pixmap().size(),
              QImageReader(QStringLiteral(":/journal/pictures/empty.jpg")).size());

    // Checks the box, then unchecks it. Each step gives the visibility and enabled state expected
    // afterwards.
    struct Step {
        bool check;
        bool loadShown, emptyShown, cargoEnabled;
        const char *cargoText;
    } steps[] = {{true, false, true, false, ""}, {false, true, false, true, ""}};
    for (const Step &s : steps) {
        // An axle choice made by the program before each step, to see the box clear it.
        zvtest::child<zv::RadioGroup>(p, "RGAxis")->setItemIndex(1);
        // Clicked only when the state differs, 5 px from the left on the box's vertical centre,
        // where its indicator is.
        if (zvtest::child<QCheckBox>(p, "ChBEmpty")->isChecked() != s.check)
            QTest::mouseClick(zvtest::child<QCheckBox>(p, "ChBEmpty"), Qt::LeftButton, {},
                              QPoint(5, zvtest::child<QCheckBox>(p, "ChBEmpty")->height() / 2));
        ASSERT_EQ(zvtest::child<QCheckBox>(p, "ChBEmpty")->isChecked(), s.check);
        EXPECT_EQ(!zvtest::child<QLabel>(p, "ImLoad")->isHidden(), s.loadShown);
        EXPECT_EQ(!zvtest::child<QLabel>(p, "ImEmpty")->isHidden(), s.emptyShown);
        // Checking the box disables the cargo box. Unchecking enables it again, but the cargo and
        // CurrCargoID stay empty: the cargo taken away is not given back.
        EXPECT_EQ(zvtest::child<QComboBox>(p, "CBCargo")->isEnabled(), s.cargoEnabled);
        EXPECT_EQ(zvtest::child<QComboBox>(p, "CBCargo")->currentText(), QString::fromUtf8(s.cargoText));
        EXPECT_EQ(p->CurrCargoID, 0);
        // Either change of the box also clears the axle choice.
        EXPECT_EQ(zvtest::child<zv::RadioGroup>(p, "RGAxis")->itemIndex(), -1);
    }
}

TEST_F(PageDb, RfidControlsFollowTheSettingsAndTheCheckBox)
{
    struct Case {
        bool settings;
        bool clickBox; // the operator clicks ChBRFID1 afterwards
        bool shown;
        bool boxChecked;
    } cases[] = {
        {true, false, true, true}, {false, false, false, false}, {true, true, false, false}, {false, true, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "settings " << c.settings << " click " << c.clickBox);
        // Each case opens a new page, which replaces the previous one held by the fixture.
        TWeighingPage *p = openPage(c.settings);
        if (c.clickBox)
            zvtest::child<QCheckBox>(p, "ChBRFID1")->click();
        EXPECT_EQ(zvtest::child<QCheckBox>(p, "ChBRFID1")->isChecked(), c.boxChecked);
        for (QWidget *w : {static_cast<QWidget *>(zvtest::child<QComboBox>(p, "CBRFID")),
                           static_cast<QWidget *>(zvtest::child<QLabel>(p, "lbRFID")),
                           static_cast<QWidget *>(zvtest::child<QToolButton>(p, "BtFindRFID"))})
            EXPECT_EQ(!w->isHidden(), c.shown) << w->objectName().toStdString();
        // The tag field, when shown, is marked as required like the other yellow fields.
        if (c.shown) {
            EXPECT_EQ(zvtest::child<QComboBox>(p, "CBRFID")->toolTip(),
                      QStringLiteral("Поля с желтым оттенком - обязательны для заполнения"));
        }
    }
}

TEST_F(PageDb, MeasurementButtonAndCountersFollowTheMode)
{
    struct Case {
        int mode;
        const char *caption;
        bool countersShown;
    } cases[] = {{0, "Записать измерение", true}, {1, "Начать измерение", false}};
    TWeighingPage *p = openPage();
    for (const Case &c : cases) {
        // Switching the mode on the open page changes the caption and the counters at once.
        p->applyWeighingMode(c.mode);
        EXPECT_EQ(zvtest::caption(zvtest::child<QPushButton>(p, "BtSaveW")), QString::fromUtf8(c.caption));
        for (QWidget *w : {static_cast<QWidget *>(zvtest::child<QLabel>(p, "LbAx1")),
                           static_cast<QWidget *>(zvtest::child<QLabel>(p, "LbAx2")),
                           static_cast<QWidget *>(zvtest::child<QLineEdit>(p, "EditWg")),
                           static_cast<QWidget *>(zvtest::child<QLineEdit>(p, "EditOst"))})
            EXPECT_EQ(!w->isHidden(), c.countersShown) << w->objectName().toStdString();
    }
}

TEST_F(PageDb, RequiredFieldsAreYellowAndEveryFieldCarriesItsCaption)
{
    TWeighingPage *p = openPage();
    // The required fields carry the same tooltip, among them the trailer plate.
    for (QWidget *w : {static_cast<QWidget *>(zvtest::child<QComboBox>(p, "CBStateNum")),
                       static_cast<QWidget *>(zvtest::child<QComboBox>(p, "CBCargo")),
                       static_cast<QWidget *>(zvtest::child<QComboBox>(p, "CBDriver")),
                       static_cast<QWidget *>(zvtest::child<QLineEdit>(p, "EditStNumTr"))})
        EXPECT_EQ(w->toolTip(), QStringLiteral("Поля с желтым оттенком - обязательны для заполнения"))
            << w->objectName().toStdString();
    // Each field's accessible name is its caption, so an assistive technology reads what the label
    // says.
    const struct {
        QWidget *w;
        const char *caption;
    } captions[] = {{zvtest::child<QComboBox>(p, "CBStateNum"), "Гос. номер ТС"},
                    {zvtest::child<QComboBox>(p, "CBRFID"), "Метка RFID"},
                    {zvtest::child<QLineEdit>(p, "EditStNumTr"), "Гос. номер прицепа"},
                    {zvtest::child<QLineEdit>(p, "EditComment"), "Комментарий"},
                    {zvtest::child<QComboBox>(p, "CBCargo"), "Наименование груза"},
                    {zvtest::child<QComboBox>(p, "CBCargoTypes"), "Тип груза"},
                    {zvtest::child<QComboBox>(p, "CBDriver"), "Водитель"},
                    {zvtest::child<QLineEdit>(p, "EditCargoProp"), "Свойства груза"},
                    {zvtest::child<QLineEdit>(p, "EditWeight"), "Текущий вес"},
                    {zvtest::child<QDateEdit>(p, "DateEditEv"), "Дата"},
                    {zvtest::child<QLineEdit>(p, "EditOper"), "Оператор"}};
    for (const auto &c : captions)
        EXPECT_EQ(c.w->accessibleName(), QString::fromUtf8(c.caption)) << c.w->objectName().toStdString();
}

// ---------------------------------------------------------------- opening the page

struct PrepareFailure {
    const char *name;
    // The data module query broken for this case, as a pointer to a member of TBVDMod1.
    zv::store::Dataset zv::store::TBVDMod1::*query;
    const char *prefix;
    // Lists filled before the failure (the later ones stay as they were).
    bool numbers, drivers, cargo, cargoTypes;
};

// Google Test prints the case by its name.
void PrintTo(const PrepareFailure &c, std::ostream *os) { *os << c.name; }

class PrepareFails : public PageDb, public ::testing::WithParamInterface<PrepareFailure> {};

// prepare() opens the queries in order: journal, vehicles, drivers, cargo, cargo types. A failure
// stops it there and leaves the earlier lists filled. For example, breaking cargo leaves numbers
// and drivers filled but cargo and cargo types empty.
TEST_P(PrepareFails, ShowsItsMessageAndStops)
{
    const PrepareFailure c = GetParam();
    // The data module is one instance for the whole run, so the broken query must be restored
    // before the test ends.
    auto &dm = zv::store::TBVDMod1::instance();
    zv::store::Dataset &q = dm.*(c.query);
    // The query's text is kept line by line to be put back after the check.
    const QStringList text = q.sql().lines();

    // A page without openPage, so nothing is opened before prepare() meets the broken query.
    page = std::make_unique<TWeighingPage>();
    page->prepareAtStartup();
    // Closed first, so the next open runs the new text and not the result already held.
    q.close();
    q.sql().setText(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
    zv::Messages::clear();
    const bool ok = page->prepare();
    // Closed and refilled with its own text, so later tests open the working query again.
    q.close();
    q.sql().clear();
    for (const QString &line : text)
        q.sql().add(line);

    EXPECT_FALSE(ok);
    EXPECT_TRUE(shownStartsWith(QString::fromUtf8(c.prefix))) << zv::Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(zvtest::child<QComboBox>(page, "CBStateNum")->count() > 0, c.numbers);
    // The tag list is filled from the same vehicles query as the plates, so it fails and succeeds
    // with them.
    EXPECT_EQ(zvtest::child<QComboBox>(page, "CBRFID")->count() > 0, c.numbers);
    EXPECT_EQ(zvtest::child<QComboBox>(page, "CBDriver")->count() > 0, c.drivers);
    EXPECT_EQ(zvtest::child<QComboBox>(page, "CBCargo")->count() > 0, c.cargo);
    EXPECT_EQ(zvtest::child<QComboBox>(page, "CBCargoTypes")->count() > 0, c.cargoTypes);
}

INSTANTIATE_TEST_SUITE_P(
    Page, PrepareFails,
    ::testing::Values(PrepareFailure{"Journal", &zv::store::TBVDMod1::BVQWrEvJrn,
                                     "Ошибка при открытии таблицы \"Журнал событий\" :", false, false, false, false},
                      PrepareFailure{"Vehicles", &zv::store::TBVDMod1::BVQTransport,
                                     "Ошибка при открытии таблицы \"ТС\" :", false, false, false, false},
                      PrepareFailure{"Drivers", &zv::store::TBVDMod1::BVQDriver,
                                     "Ошибка при открытии таблицы \"Водители\" :", true, false, false, false},
                      PrepareFailure{"Cargo", &zv::store::TBVDMod1::BVQRefCargo,
                                     "Ошибка при открытии таблицы \"Виды грузов\" :", true, true, false, false},
                      PrepareFailure{"CargoTypes", &zv::store::TBVDMod1::BVQCargoTypes,
                                     "Ошибка при открытии таблицы \"Типы грузов\" :", true, true, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A query that the engine refuses while the operator works on the page: the
// operation's own message, the page values untouched, the program goes on.
TEST_F(PageDb, RefusedQueriesOfLookupsAndReferenceButtonsShowTheirMessages)
{
    using zv::store::TBVDMod1;
    // One refusal: the query broken, the operator's action that runs it, and the start of the
    // message expected.
    struct Case {
        const char *name;
        zv::store::Dataset TBVDMod1::*query;
        std::function<void(TWeighingPage *)> act;
        const char *prefix;
    };
    // Builds an action that types into the named combo box.
    const auto typing = [](const char *field, const char *text) {
        return [=](TWeighingPage *p) {
            typeInto(p->findChild<QComboBox *>(QLatin1String(field)), QString::fromUtf8(text));
        };
    };
    // Builds an action that clicks the named button.
    const auto clicking = [](const char *button) {
        return [=](TWeighingPage *p) {
            QTest::mouseClick(p->findChild<QWidget *>(QLatin1String(button)), Qt::LeftButton);
        };
    };
    // Plates and tags are looked up through the same BVQTsEv query. The reference buttons reopen
    // the reference queries. Each prefix is the text of that operation, and the typed lookups and
    // the reference buttons word theirs differently.
    const Case cases[] = {
        {"number", &TBVDMod1::BVQTsEv, typing("CBStateNum", "А1"), "Ошибка выбора данных из таблицы \"ТС\" :"},
        {"tag", &TBVDMod1::BVQTsEv, typing("CBRFID", "T"), "Ошибка выбора данных из таблицы \"ТС\" :"},
        {"cargo", &TBVDMod1::BVQRefCargo, typing("CBCargo", "Щ"), "Ошибка при открытии таблицы \"Виды груза\" :"},
        {"cargo type", &TBVDMod1::BVQCargoTypes, typing("CBCargoTypes", "С"),
         "Ошибка при открытии таблицы \"Типы груза\" :"},
        {"driver", &TBVDMod1::BVQDriver, typing("CBDriver", "И"), "Ошибка при открытии таблицы \"Водители\" :"},
        {"vehicles reference", &TBVDMod1::BVQTransport, clicking("BtTS"),
         "Ошибка при открытии таблицы \"Транспортные средства\" :"},
        {"cargo reference", &TBVDMod1::BVQRefCargo, clicking("BtRefCargo"),
         "Ошибка при открытии таблицы \"Виды грузов\" :"},
        {"cargo types reference", &TBVDMod1::BVQCargoTypes, clicking("BtCargoTp"),
         "Ошибка при открытии таблицы \"Типы грузов\" :"},
        {"drivers reference", &TBVDMod1::BVQDriver, clicking("BtDriver"), "Ошибка при открытии таблицы \"Водители\" :"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new page per case, so each starts from freshly filled lists.
        TWeighingPage *p = openPage(true);
        bool referenceOpened = false;
        for (void (TWeighingPage::*reference)() :
             {&TWeighingPage::vehiclesReferenceRequested, &TWeighingPage::cargoReferenceRequested,
              &TWeighingPage::cargoTypesReferenceRequested, &TWeighingPage::driversReferenceRequested})
            QObject::connect(p, reference, p, [&] { referenceOpened = true; });
        // Marked values set before the refused query: the vehicle 4 and the other three ids 9.
        p->CurrTranspID = 4;
        p->CurrCargoID = p->CurrCargoTypeID = p->CurrDriverID = 9;
        // The plate list's length before the refused query, to see that the list is not emptied.
        const int listed = zvtest::child<QComboBox>(p, "CBStateNum")->count();
        zv::store::Dataset &q = TBVDMod1::instance().*(c.query);
        const QStringList text = q.sql().lines();
        // The same breaking and restoring as in PrepareFails, around the action alone.
        q.close();
        q.sql().setText(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
        zv::Messages::clear();
        c.act(p);
        q.close();
        q.sql().clear();
        for (const QString &line : text)
            q.sql().add(line);
        EXPECT_TRUE(shownStartsWith(QString::fromUtf8(c.prefix)))
            << zv::Messages::shownTexts().join('\n').toStdString();
        EXPECT_EQ(p->CurrTranspID, 4);
        // 9 + 9 + 9 = 27: all three ids kept in one comparison.
        EXPECT_EQ(p->CurrCargoID + p->CurrCargoTypeID + p->CurrDriverID, 27);
        EXPECT_EQ(zvtest::child<QComboBox>(p, "CBStateNum")->count(), listed);
    }
}

TEST_F(PageDb, OpeningFillsTheListsAndResetsThePageValues)
{
    TWeighingPage *p = openPage();
    // All page values set to 7, so prepare() can be seen resetting them.
    p->CurrTranspID = p->CurrDriverID = p->CurrCargoID = p->CurrCargoTypeID = p->MarkedRecordID = 7;
    // A cargo not in the list: the text stays but names no cargo.
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Глина"));
    // prepare() again over the open page, as the main window calls it on "Взвешивание".
    ASSERT_TRUE(p->prepare());
    // The sum is 0 only if every one of the five values was reset.
    EXPECT_EQ(p->CurrTranspID + p->CurrDriverID + p->CurrCargoID + p->CurrCargoTypeID + p->MarkedRecordID, 0);
    // Lists in the order of their queries; the typed text stays.
    EXPECT_EQ(itemsOf(zvtest::child<QComboBox>(p, "CBStateNum")),
              (QStringList{"К789ЕН50", "Т321УХ71", "А123ВС71", "М456ОР71"}));
    // The tag list runs in step with the plate list: the two vehicles without a tag stand first
    // with empty tags.
    EXPECT_EQ(itemsOf(zvtest::child<QComboBox>(p, "CBRFID")), (QStringList{"", "", "TAG-001", "TAG-002"}));
    EXPECT_EQ(itemsOf(zvtest::child<QComboBox>(p, "CBDriver")),
              (QStringList{"Иванов Иван Иванович", "Петров Пётр Петрович"}));
    EXPECT_EQ(itemsOf(zvtest::child<QComboBox>(p, "CBCargo")), (QStringList{"Песок строительный", "Щебень"}));
    // The unknown cargo typed before stays in the box after the list is refilled.
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBCargo")->currentText(), QStringLiteral("Глина"));
    EXPECT_TRUE(zvtest::child<QComboBox>(p, "CBCargoTypes")->findText(QStringLiteral("Сыпучий")) >= 0);
    // Polling starts switched off: "on" can be pressed and "off" cannot.
    EXPECT_FALSE(zvtest::child<QCheckBox>(p, "ChBOnInd")->isChecked());
    EXPECT_TRUE(zvtest::child<QCheckBox>(p, "ChBOnInd")->isEnabled());
    EXPECT_FALSE(zvtest::child<QCheckBox>(p, "ChBOffInd")->isEnabled());
}

TEST_F(PageDb, ReopeningKeepsTheValuesOfTheTextsLeftInTheFields)
{
    TWeighingPage *p = openPage();
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("М456ОР71"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargoTypes"), QStringLiteral("Сыпучий"));
    typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Петров Пётр Петрович"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Щебень"));
    p->MarkedRecordID = 5;
    // prepare() looks the texts left in the fields up again, so the ids come back: vehicle 2,
    // cargo type 1, driver 2, cargo 2.
    ASSERT_TRUE(p->prepare());
    EXPECT_EQ(p->CurrTranspID, 2);
    EXPECT_EQ(p->CurrCargoTypeID, 1);
    EXPECT_EQ(p->CurrDriverID, 2);
    EXPECT_EQ(p->CurrCargoID, 2);
    // The marked event is not kept over a prepare().
    EXPECT_EQ(p->MarkedRecordID, 0);
    // Vehicle 2 found again shows its trailer field again.
    EXPECT_FALSE(zvtest::child<QLineEdit>(p, "EditStNumTr")->isHidden());

    // The next event carries what the fields show.
    chooseAxles(p, 2);
    pressWithWeight(p, QStringLiteral("9000"));
    pressWithWeight(p, QStringLiteral("9500"));
    ASSERT_EQ(journalRows(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_CARGOTY FROM EVENJRN")).toInt(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_DRIVER FROM EVENJRN")).toInt(), 2);
}

TEST_F(PageDb, VehiclesReferenceRefillsTheNumbersButNotTheTags)
{
    TWeighingPage *p = openPage(true);
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("Н5"));
    bool added = false;
    // Stands in for the vehicles reference window and adds vehicle 5 there. It does so only on the
    // first request, so the second button finds the row already present instead of inserting it
    // again.
    QObject::connect(p, &TWeighingPage::vehiclesReferenceRequested, p, [&added] {
        if (added)
            return;
        added = true;
        sql(QStringLiteral("INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, STATENUM_T, W_EMPTYCAR, IDRF) "
                           "VALUES (5, 'Фургон', 'Н555НН55', '', '3000', 'TAG-005')"));
    });
    // Both buttons ask for the reference, and on return the page refills the plate list.
    for (const char *button : {"BtTS", "BtAddTs"}) {
        QWidget *b = child<QWidget>(p, button);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_GE(zvtest::child<QComboBox>(p, "CBStateNum")->findText(QStringLiteral("Н555НН55")), 0) << button;
        // The tag list is not refilled, so the new tag is absent.
        EXPECT_LT(zvtest::child<QComboBox>(p, "CBRFID")->findText(QStringLiteral("TAG-005")), 0) << button;
        // The typed beginning "Н5" stays in the field after the refill.
        EXPECT_EQ(zvtest::child<QComboBox>(p, "CBStateNum")->currentText(), QStringLiteral("Н5"));
    }
}

TEST_F(PageDb, ButtonsWithoutTheirWindowsDoNothing)
{
    TWeighingPage *p = openPage(true);
    // Nothing is connected to their signals in this test. Each click must pass without a message.
    for (const char *name : {"BtFindStNum", "BtFindRFID", "BtTS", "BtFindCargo", "BtRefCargo", "BtFindCargoTypes",
                             "BtCargoTp", "cxButton13", "BtDriver"}) {
        QTest::mouseClick(child<QWidget>(p, name), Qt::LeftButton);
        EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << name;
    }
}

TEST_F(PageDb, ExitClearsTheSelectionAndLeavesThePage)
{
    TWeighingPage *p = openPage();
    QSignalSpy exits(p, &TWeighingPage::exitRequested);
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Иванов Иван Иванович"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Щебень"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargoTypes"), QStringLiteral("Сыпучий"));
    zvtest::child<zv::RadioGroup>(p, "RGAxis")->setItemIndex(2);
    // "cxButton6" is the page's exit.
    QTest::mouseClick(zvtest::child<QPushButton>(p, "cxButton6"), Qt::LeftButton);
    EXPECT_EQ(exits.count(), 1);
    EXPECT_EQ(zvtest::child<zv::RadioGroup>(p, "RGAxis")->itemIndex(), -1);
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBStateNum")->currentText(), QString());
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBDriver")->currentText(), QString());
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBCargo")->currentText(), QString());
    // The cargo type is not among the fields the exit empties.
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBCargoTypes")->currentText(), QStringLiteral("Сыпучий"));
    EXPECT_EQ(p->CurrTranspID, 0);
}

// ---------------------------------------------------------------- static weighing on the page

// Chooses the number of axles as the operator does: a click on the item.
void chooseAxles(TWeighingPage *p, int axles)
{
    // The group's first item is 2 axles, so the item index is the axle count minus 2; for example
    // 3 axles is item 1.
    QRadioButton *item = zvtest::child<zv::RadioGroup>(p, "RGAxis")->item(axles - 2);
    // Clicked 5 px from the left, on the button's indicator, as in the other clicks on check and
    // radio items.
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(5, item->height() / 2));
}

// The indicator shows a stable weight (as the receive session hands it on).
void showStable(TWeighingPage *p, const QString &weight)
{
    // A stable telegram built from the weight: "5020" becomes "ST,GS,5020kg". The weight text and
    // the parsed reading are handed to the page in the same order as the receive session hands
    // them.
    zv::scale::Reading r = zv::scale::parseTelegram("ST,GS," + weight.toLatin1() + "kg", false);
    p->showWeight(r.text);
    p->showReading(r);
}

// One axle: a stable reading shown, then the measurement button clicked.
void pressWithWeight(TWeighingPage *p, const QString &weight)
{
    showStable(p, weight);
    QTest::mouseClick(zvtest::child<QPushButton>(p, "BtSaveW"), Qt::LeftButton);
}

// Keyboard entry begun, the weight typed, the button pressed.
void pressWithTyped(TWeighingPage *p, const QString &weight)
{
    // Keyboard entry empties the weight box, so only the typed text is in it.
    p->showKeyboardEntry();
    zvtest::typeText(zvtest::child<QLineEdit>(p, "EditWeight"), weight);
    QTest::mouseClick(zvtest::child<QPushButton>(p, "BtSaveW"), Qt::LeftButton);
}

// Events recorded in the journal.
int journalRows() { return sqlValue(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(); }
// Axle weights held for the weighing under way, one row per weighed axle.
int axleRows() { return sqlValue(QStringLiteral("SELECT COUNT(*) FROM MEMD")).toInt(); }

struct RefusalCase {
    const char *name;
    // An empty weight means no reading at all; otherwise the reading or the typed text.
    const char *weight;
    // True for keyboard entry, false for a reading from the indicator.
    bool typed;
    // Whether the axles are chosen first. The last case does not, to get its own refusal.
    bool chooseAxles;
    const char *message;
    // EditWg afterwards: "0" once axles are chosen, empty when none were.
    const char *counted; // EditWg afterwards
};

// Google Test prints the case by its name.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class PressRefused : public PageDb, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PressRefused, NothingIsCountedOrWritten)
{
    const RefusalCase c = GetParam();
    TWeighingPage *p = openPage();
    if (c.chooseAxles)
        chooseAxles(p, 3);
    zv::Messages::clear();
    // Three ways to press: keyboard entry, an indicator reading, or no reading ever shown.
    if (c.typed)
        pressWithTyped(p, QString::fromUtf8(c.weight));
    else if (*c.weight)
        pressWithWeight(p, QString::fromUtf8(c.weight));
    else
        QTest::mouseClick(zvtest::child<QPushButton>(p, "BtSaveW"), Qt::LeftButton);
    EXPECT_TRUE(shownStartsWith(QString::fromUtf8(c.message))) << zv::Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditWg")->text(), QString::fromUtf8(c.counted));
    EXPECT_EQ(axleRows(), 0);
    EXPECT_EQ(journalRows(), 0);
    // A refused press leaves the total at 0 besides writing nothing.
    EXPECT_EQ(p->WeightTotal, 0);
}

// Each refusal's message starts the same way. "5025" typed is off the scale interval. "+0000150"
// is below the smallest weight and "+0030100" above the largest. Without an axle count even a
// valid 5020 is refused.
INSTANTIATE_TEST_SUITE_P(
    Page, PressRefused,
    ::testing::Values(RefusalCase{"NoReading", "", false, true, "Нет данных с весового индикатора", "0"},
                      RefusalCase{"NothingTyped", "", true, true, "Нет значения \"Текущий вес\"", "0"},
                      RefusalCase{"TypedWeightNotANumber", "12а5", true, true, "Значение \"Текущий вес\" (12а5)", "0"},
                      RefusalCase{"TypedOffTheInterval", "5025", true, true, "Вес 5025 не кратен", "0"},
                      RefusalCase{"Negative", "-150", false, true, "Вес отрицательный (-150)", "0"},
                      RefusalCase{"BelowMin", "+0000150", false, true, "Вес 150 кг меньше наименьшего", "0"},
                      RefusalCase{"Overload", "+0030100", false, true, "Вес 30100 кг больше", "0"},
                      RefusalCase{"NoAxleCount", "5020", false, false, "Вы не выбрали количество осей для ТС", ""}),
    [](const auto &info) { return std::string(info.param.name); });

zv::scale::Reading moving(const char *weight)
{
    // "US" marks the telegram as unstable, the opposite of the "ST" that showStable sends.
    return zv::scale::parseTelegram(QByteArray("US,GS,") + weight + "kg", false);
}

// A press while the lorry still rolls on: nothing is taken until the weight
// settles; the first stable reading within the limit is the axle's weight.
TEST_F(PageDb, APressOnAMovingWeightTakesTheStableOneWhenItSettles)
{
    TWeighingPage *p = openPage();
    // A minute's wait, so the test never runs into the limit while it drives the readings.
    zv::settings().instrument.stableWaitMs = 60000;
    chooseAxles(p, 3);
    zv::Messages::clear();
    p->showReading(moving("+0001994"));
    EXPECT_EQ(zvtest::child<QLabel>(p, "LbWeightState")->text(), QStringLiteral("в движении"));
    // A press on a moving weight takes nothing yet and starts waiting.
    QTest::mouseClick(zvtest::child<QPushButton>(p, "BtSaveW"), Qt::LeftButton);
    EXPECT_TRUE(p->waitingForStableWeight());
    EXPECT_EQ(zvtest::child<QLabel>(p, "LbWeightState")->text(), QStringLiteral("ожидание успокоения веса"));
    // A second press while waiting changes nothing.
    QTest::mouseClick(zvtest::child<QPushButton>(p, "BtSaveW"), Qt::LeftButton);
    // Another moving reading while waiting records nothing.
    p->showReading(moving("+0006645"));
    EXPECT_EQ(axleRows(), 0);
    // The first stable reading ends the wait and is taken as the axle's weight.
    showStable(p, QStringLiteral("+0007310"));
    EXPECT_FALSE(p->waitingForStableWeight());
    // One row only, axle 1 at 7310: the second press did not queue a second axle.
    EXPECT_EQ(TempDatabase::column(QStringLiteral("SELECT F1 || '/' || F2 FROM MEMD")), QStringList{"1/7310"});
    // EditWg counts the axles weighed so far.
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditWg")->text(), QStringLiteral("1"));
    EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(zvtest::child<QLabel>(p, "LbWeightState")->text(), QStringLiteral("стабильно"));
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditWeight")->accessibleDescription(), QStringLiteral("Вес: стабильно"));
}

struct WaitCase {
    const char *name;
    const char *last; // the last reading before the limit
    const char *message;
};

// The weight never settles within the limit, or it settles on a value that
// is no weight: nothing is recorded, and the operator is told why.
TEST_F(PageDb, APressThatWaitsInVainRecordsNothing)
{
    // Each case gives the reading that arrives during the wait, and the message that ends it.
    const WaitCase cases[] = {
        {"still moving", "US,GS,+0006645kg", "Вес не успокоился"},
        {"settled negative", "ST,GS,-0000150kg", "Вес отрицательный (-150)"},
        {"overloaded", "OL,GS,+9999999kg", "Весовой индикатор сообщает о перегрузке"},
    };
    TWeighingPage *p = openPage();
    // A 50 ms limit, so the moving case reaches it quickly.
    zv::settings().instrument.stableWaitMs = 50;
    for (const WaitCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Choosing the axles again in each case starts the weighing over on the same page.
        chooseAxles(p, 3);
        zv::Messages::clear();
        p->showReading(moving("+0001994"));
        QTest::mouseClick(zvtest::child<QPushButton>(p, "BtSaveW"), Qt::LeftButton);
        const zv::scale::Reading last = zv::scale::parseTelegram(c.last, false);
        // The reading arrives while the press waits: a moving one goes on
        // waiting, the others end the wait at once.
        p->showReading(last);
        // The wait ends either by the reading at once or by the 50 ms limit. Five seconds leave
        // room for both.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p->waitingForStableWeight(); }, 5000));
        EXPECT_TRUE(shownStartsWith(QString::fromUtf8(c.message)))
            << zv::Messages::shownTexts().join('\n').toStdString();
        EXPECT_EQ(axleRows(), 0);
        EXPECT_EQ(journalRows(), 0);
    }
}

// Keyboard entry records only what was typed: the last reading is not
// carried into the box, and a press without typing records nothing.
TEST_F(PageDb, KeyboardEntryNeverRecordsAWeightItDidNotType)
{
    TWeighingPage *p = openPage();
    chooseAxles(p, 2);
    // A stable 20000 on the indicator before keyboard entry begins.
    showStable(p, QStringLiteral("20000"));
    p->showKeyboardEntry();
    // The 20000 is not carried into the box.
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditWeight")->text(), QString());
    EXPECT_EQ(zvtest::child<QLabel>(p, "LbWeightState")->text(), QStringLiteral("ввод с клавиатуры"));
    zv::Messages::clear();
    // A press with nothing typed is refused and ends keyboard entry.
    QTest::mouseClick(zvtest::child<QPushButton>(p, "BtSaveW"), Qt::LeftButton);
    EXPECT_TRUE(shownStartsWith(QStringLiteral("Нет значения \"Текущий вес\"")));
    EXPECT_EQ(axleRows(), 0);
    // Keyboard entry ended with the press; the port is closed, so there is no reading to take.
    p->showReading(zv::scale::Reading{});
    zv::Messages::clear();
    // The press now takes the indicator path and finds no data.
    QTest::mouseClick(zvtest::child<QPushButton>(p, "BtSaveW"), Qt::LeftButton);
    EXPECT_TRUE(shownStartsWith(QStringLiteral("Нет данных с весового индикатора")));
    EXPECT_EQ(axleRows(), 0);
    // Neither press put anything into the total.
    EXPECT_EQ(p->WeightTotal, 0);
}

TEST_F(PageDb, ClosingTheAxleWindowResetsTheWeighingOnThePage)
{
    TWeighingPage *p = openPage();
    // Checking it offers the day's latest event for re-weighing: cancelled.
    zvtest::onNextModal([](QWidget *w) { w->close(); });
    // Set by the program, unlike the click in the maintenance tests, and still it opens the
    // choice.
    zvtest::child<QCheckBox>(p, "ChBRetry")->setChecked(true);
    chooseAxles(p, 3);
    // Choosing the axles shows the axle table inside the page.
    TBVViewWTelForm *w = p->axleWindow();
    ASSERT_TRUE(w->isVisible());
    // A part of the page, not a window over the others.
    EXPECT_FALSE(w->isWindow());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    pressWithWeight(p, QStringLiteral("5020"));
    EXPECT_EQ(w->rowCount(), 1);
    // One of three axles weighed, so 2 remain.
    ASSERT_EQ(zvtest::child<QLineEdit>(p, "EditOst")->text(), QStringLiteral("2"));

    // "Закрыть" under the table, as the operator closes it.
    QTest::keyClick(zvtest::child<QPushButton>(w, "BtClose"), Qt::Key_Space);
    EXPECT_FALSE(w->isVisible());
    // Closing by the operator resets the counters, both boxes and the axle choice.
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditWg")->text(), QString());
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditOst")->text(), QString());
    EXPECT_FALSE(zvtest::child<QCheckBox>(p, "ChBEmpty")->isChecked());
    EXPECT_FALSE(zvtest::child<QCheckBox>(p, "ChBRetry")->isChecked());
    EXPECT_EQ(zvtest::child<zv::RadioGroup>(p, "RGAxis")->itemIndex(), -1);

    // Hiding it from the program resets nothing.
    chooseAxles(p, 2);
    // A hide() by the program is not the operator closing it. The choice of 2 axles (item 0) and 2
    // remaining stay.
    p->axleWindow()->hide();
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditOst")->text(), QStringLiteral("2"));
    EXPECT_EQ(zvtest::child<zv::RadioGroup>(p, "RGAxis")->itemIndex(), 0);
}

// The journal browser opened in the middle of a static weighing: a filter
// built, applied and removed, the conditions cleared, the window left. The
// axle rows and the total of the weighing in progress stay as they were, and
// the weighing goes on.
TEST_F(PageDb, TheJournalBrowserLeavesTheAxlesOfAStaticWeighingAlone)
{
    TWeighingPage *p = openPage();
    chooseAxles(p, 3);
    pressWithWeight(p, QStringLiteral("5020"));
    // Two of three axles weighed before the browser opens.
    pressWithWeight(p, QStringLiteral("7310"));
    ASSERT_EQ(axleRows(), 2);
    // The axle rows as "number/weight" strings, compared after the browser is gone.
    const QStringList rowsBefore = TempDatabase::column(QStringLiteral("SELECT F1 || '/' || F2 FROM MEMD"));
    const QString totalBefore = zvtest::child<QLineEdit>(p, "EditWg")->text();
    const double weightBefore = p->WeightTotal;
    {
        // A browser in its own scope, destroyed before the checks below.
        zv::reports::TBVEvenJrnForm browser;
        browser.show();
        // Adds a condition row to the filter.
        zvtest::child<QToolButton>(&browser, "NavInsert")->click();
        // Chooses an item of the named box by its text.
        auto choose = [&](const char *box, const QString &text) {
            auto *b = zvtest::child<QComboBox>(&browser, box);
            b->setCurrentIndex(b->findText(text));
        };
        choose("LCBField1", QStringLiteral("Вес (брутто)"));
        choose("LCBField2", QStringLiteral("больше"));
        auto *conditions = zvtest::child<QTableView>(&browser, "DBGrid1")->model();
        // The value of the condition "Вес (брутто) больше 1000" goes in column 2 of its row.
        conditions->setData(conditions->index(0, 2), QStringLiteral("1000"));
        zv::Messages::clear();
        // Applying the filter disables its own button and shows no message.
        zvtest::child<QPushButton>(&browser, "BtFilOn")->click();
        EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join('|').toStdString();
        EXPECT_FALSE(zvtest::child<QPushButton>(&browser, "BtFilOn")->isEnabled());
        zvtest::child<QPushButton>(&browser, "BtFilOff")->click();
        // Deleting the conditions asks first; the queued Yes answers it.
        zv::Messages::queueAnswer(zv::Button::Yes);
        zvtest::child<QPushButton>(&browser, "BtDelT")->click();
        EXPECT_EQ(conditions->rowCount(), 0);
        // The browser's exit.
        zvtest::child<QPushButton>(&browser, "cxButton2")->click();
    }
    EXPECT_EQ(TempDatabase::column(QStringLiteral("SELECT F1 || '/' || F2 FROM MEMD")), rowsBefore);
    EXPECT_EQ(p->axleWindow()->rowCount(), 2);
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditWg")->text(), totalBefore);
    EXPECT_EQ(p->WeightTotal, weightBefore);
    // 3 axles chosen, 2 weighed: 1 remains, as before the browser.
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditOst")->text(), QStringLiteral("1"));
}

TEST_F(PageDb, ChoosingTheAxlesAgainStartsTheVehicleOver)
{
    TWeighingPage *p = openPage();
    chooseAxles(p, 3);
    pressWithWeight(p, QStringLiteral("5020"));
    pressWithWeight(p, QStringLiteral("7310"));
    ASSERT_EQ(axleRows(), 2);
    // A new choice of axles drops the axles already weighed, both the rows and the total.
    chooseAxles(p, 2);
    EXPECT_EQ(axleRows(), 0);
    EXPECT_EQ(p->axleWindow()->rowCount(), 0);
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditWg")->text(), QStringLiteral("0"));
    // 2 axles chosen, none weighed: "0" weighed and "2" remaining.
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditOst")->text(), QStringLiteral("2"));
    EXPECT_EQ(p->WeightTotal, 0);
}

// "Выход" in the middle of a weighing asks first; "Нет" keeps the weighing
// as it stands. Without a weighing under way it leaves at once.
TEST_F(PageDb, ExitDuringAWeighingAsksFirst)
{
    TWeighingPage *p = openPage();
    QSignalSpy exits(p, &TWeighingPage::exitRequested);
    auto *exit = zvtest::child<QPushButton>(p, "cxButton6");
    chooseAxles(p, 3);
    zv::Messages::clear();
    // Axles chosen but none weighed: the exit does not ask.
    QTest::mouseClick(exit, Qt::LeftButton); // nothing weighed yet
    EXPECT_EQ(exits.count(), 1);
    EXPECT_TRUE(zv::Messages::shown().isEmpty());

    // Chosen again because the exit cleared the choice.
    chooseAxles(p, 3);
    pressWithWeight(p, QStringLiteral("5020"));
    // One axle weighed, so a measurement is under way.
    ASSERT_TRUE(p->measurementUnderway());
    zv::Messages::clear();
    QTest::mouseClick(exit, Qt::LeftButton); // answered "Нет"
    // The question is the only message, and it is a question, not a warning.
    ASSERT_EQ(zv::Messages::shown().size(), 1);
    EXPECT_EQ(zv::Messages::shown().first().kind, zv::ShownMessage::Question);
    EXPECT_TRUE(zv::Messages::shown().first().text.startsWith(QStringLiteral("Идет измерение")));
    // Still one exit: the answer kept the page.
    EXPECT_EQ(exits.count(), 1);
    // The weighed axle and the count remaining are kept.
    EXPECT_EQ(axleRows(), 1);
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditOst")->text(), QStringLiteral("2"));

    // The next exit is answered Yes and leaves.
    zv::Messages::queueAnswer(zv::Button::Yes);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_EQ(exits.count(), 2);

    // The last axle weighed: the weighing is recorded, nothing is under way.
    chooseAxles(p, 2);
    pressWithWeight(p, QStringLiteral("5020"));
    // One axle of two: still under way.
    EXPECT_TRUE(p->measurementUnderway());
    // A new choice of axles drops that axle, so nothing is under way.
    chooseAxles(p, 2);
    EXPECT_FALSE(p->measurementUnderway());
}

// F2 weighs an axle as the measurement button does, wherever the focus is
// on the page.
TEST_F(PageDb, F2PressesTheMeasurementButton)
{
    TWeighingPage *p = openPage();
    // The shortcut only reaches an active window.
    p->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
    chooseAxles(p, 3);
    showStable(p, QStringLiteral("5020"));
    // The focus is put in a field, to show F2 works away from the button.
    zvtest::child<QComboBox>(p, "CBCargo")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(axleRows(), 1);
    // One axle taken, as a click on the button would take it.
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditWg")->text(), QStringLiteral("1"));
}

// Every button of the page has an Alt letter of its own, and Alt with the
// measurement button's letter weighs an axle as F2 does.
TEST_F(PageDb, EveryButtonHasAnAltLetterOfItsOwn)
{
    TWeighingPage *p = openPage();
    p->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
    QHash<QString, QString> owner; // Alt letter -> the button that has it
    // Every push button of the page, including those of the axle table.
    for (QPushButton *b : p->findChildren<QPushButton *>()) {
        // The "..." buttons are skipped.
        if (b->text() == QLatin1String("...")) // the fields' choice buttons
            continue;
        // The Alt letter marked with "&" in the button's text; empty when there is none.
        const QKeySequence key = QKeySequence::mnemonic(b->text());
        EXPECT_FALSE(key.isEmpty()) << b->objectName().toStdString();
        if (key.isEmpty())
            continue;
        const QString k = key.toString();
        // A letter already taken names both buttons in the failure.
        EXPECT_FALSE(owner.contains(k)) << k.toStdString() << ": " << owner.value(k).toStdString() << " and "
                                        << b->objectName().toStdString();
        owner.insert(k, b->objectName());
    }
    chooseAxles(p, 3);
    auto *save = zvtest::child<QPushButton>(p, "BtSaveW");
    ASSERT_EQ(zvtest::caption(save), QStringLiteral("Записать измерение"));
    showStable(p, QStringLiteral("5020"));
    zvtest::child<QComboBox>(p, "CBCargo")->setFocus();
    // Alt with "З", the letter the test expects for "Записать измерение", sent to the field with
    // the focus.
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(QChar(u'З').unicode()), QStringLiteral("з"),
                        Qt::AltModifier);
    // A button pressed by its letter shows itself pressed, then clicks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return axleRows() == 1; }, 5000));
}

TEST_F(PageDb, MissingDataIsRecordedOnRetryWithTheLastMeasurement)
{
    TWeighingPage *p = openPage();
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Щебень"));
    // Two axles, 4000 and 5000, with no driver typed.
    chooseAxles(p, 2);
    pressWithWeight(p, QStringLiteral("4000"));
    pressWithWeight(p, QStringLiteral("5000"));

    // The weighing completes, but the check finds the driver missing and nothing is written.
    EXPECT_TRUE(shownStartsWith(QStringLiteral("Не выбрано значение для поля \"Водитель\"")));
    EXPECT_TRUE(shownStartsWith(QStringLiteral("Введите данные и нажмите кнопку \"Повторить запись в БД\"")));
    // The button now repeats the recording instead of measuring.
    EXPECT_EQ(zvtest::caption(zvtest::child<QPushButton>(p, "BtSaveW")), QStringLiteral("Повторить запись в БД"));
    EXPECT_EQ(journalRows(), 0);
    // The selection is emptied as after any measurement.
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBStateNum")->currentText(), QString());
    EXPECT_EQ(zvtest::child<zv::RadioGroup>(p, "RGAxis")->itemIndex(), -1);

    // Still missing: the check's messages again, nothing written.
    zv::Messages::clear();
    // The repeat checks the fields again. Plate and cargo were emptied with the selection, so
    // cargo is reported now.
    QTest::mouseClick(zvtest::child<QPushButton>(p, "BtSaveW"), Qt::LeftButton);
    EXPECT_TRUE(shownStartsWith(QStringLiteral("Не выбрано значение для поля \"Наименование груза\"")));
    EXPECT_EQ(journalRows(), 0);

    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Щебень"));
    typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Иванов Иван Иванович"));
    // In the repeat state the press records the weighing already measured. The 777 shown is
    // ignored and WCARGO is 4000 + 5000 = 9000.
    pressWithWeight(p, QStringLiteral("777"));

    ASSERT_EQ(journalRows(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT WCARGO FROM EVENJRN")).toString(), QStringLiteral("9000"));
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_TRANSP FROM EVENJRN")).toInt(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_DRIVER FROM EVENJRN")).toInt(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_CARGO FROM EVENJRN")).toInt(), 2);
    // After a successful repeat the button measures again.
    EXPECT_EQ(zvtest::caption(zvtest::child<QPushButton>(p, "BtSaveW")), QStringLiteral("Записать измерение"));
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBStateNum")->currentText(), QString());
}

// How each weight was fixed: read from the indicator, typed in keyboard
// entry (one typed axle makes the whole weighing typed), and read again
// after a typed one; the journal grid tells them apart.
TEST_F(PageDb, TypedAndReadWeightsAreRecordedAndShownApart)
{
    TWeighingPage *p = openPage();
    auto *weight = zvtest::child<QLineEdit>(p, "EditWeight");
    // The same fields for each of the three weighings, with two axles each time.
    const auto fill = [&] {
        typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("А123ВС71"));
        typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Щебень"));
        typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Иванов Иван Иванович"));
        chooseAxles(p, 2);
    };
    const auto press = [&] { QTest::mouseClick(zvtest::child<QPushButton>(p, "BtSaveW"), Qt::LeftButton); };
    // Keyboard entry begun and the weight typed into the emptied box.
    const auto typeWeight = [&](const QString &w) {
        p->showKeyboardEntry();
        EXPECT_EQ(weight->text(), QString()) << "keyboard entry starts from an empty box";
        zvtest::typeText(weight, w);
    };

    // Weighing 1: 4000 and 5000, both read from the indicator.
    fill(); // 1: both axles read
    showStable(p, QStringLiteral("4000"));
    press();
    showStable(p, QStringLiteral("5000"));
    press();
    // Weighing 2: 4100 read, then 5100 typed.
    fill(); // 2: the second axle typed
    showStable(p, QStringLiteral("4100"));
    press();
    typeWeight(QStringLiteral("5100"));
    press();
    // Weighing 3: 4200 and 5200 read, after the typed one.
    fill(); // 3: read again after the typed one
    showStable(p, QStringLiteral("4200"));
    press();
    showStable(p, QStringLiteral("5200"));
    press();

    ASSERT_EQ(journalRows(), 3);
    QList<int> fixed;
    QSqlQuery q(zv::store::Database::connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT AT_OP_AUTO FROM EVENJRN ORDER BY ID_RECORD")));
    while (q.next())
        fixed << q.value(0).toInt();
    // One typed axle makes the whole second weighing "typed". The third is static again: the typed
    // state does not carry over.
    EXPECT_EQ(fixed, (QList<int>{zv::store::FixedStatic, zv::store::FixedTyped, zv::store::FixedStatic}));
    // The row with code 4 is the typed weighing, 4100 + 5100 = 9200.
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT WCARGO FROM EVENJRN WHERE AT_OP_AUTO = 4")).toString(),
              QStringLiteral("9200"));

    // Column 13 is "Автомат. фиксация веса", the way each weight was fixed, in words.
    QAbstractItemModel *m = zvtest::child<QTableView>(p, "DBGrid1")->model();
    QStringList shown;
    for (int r = 0; r < m->rowCount(); ++r)
        shown << m->data(m->index(r, 13)).toString();
    EXPECT_EQ(shown, (QStringList{"Индикатор (статика)", "Вручную", "Индикатор (статика)"}));
}

// ---------------------------------------------------------------- journal grid

// Colour of the middle of a journal cell as drawn on the screen.
QColor cellColour(TWeighingPage *p, int row, int column)
{
    // The grid's viewport as drawn, so the colour read is the painted one and not the model's.
    const QImage img = zvtest::child<QTableView>(p, "DBGrid1")->viewport()->grab().toImage();
    const QRect r = zvtest::child<QTableView>(p, "DBGrid1")
                        ->visualRect(zvtest::child<QTableView>(p, "DBGrid1")->model()->index(row, column));
    // A point 3 px inside the cell's right edge, on its vertical centre.
    return img.pixelColor(r.right() - 3, r.center().y());
}

TEST_F(PageDb, RowsCarryingTheWeightJustMeasuredAreRed)
{
    // Three events of the test day and one of the day before, which the day grid leaves out.
    const char *ev = "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, ID_TRANSP, "
                     "WCARGO, RESFIELD_1, RESFIELD_2, AT_OP_AUTO) VALUES ";
    sql(QString::fromUtf8(ev) + QStringLiteral("(1, '2026-03-17', '08:00:00', 126, 0, 1, '15000', '', 0, 0)"));
    sql(QString::fromUtf8(ev) + QStringLiteral("(2, '2026-03-17', '08:30:00', 126, 0, 2, '16000', '', 0, 0)"));
    sql(QString::fromUtf8(ev) + QStringLiteral("(3, '2026-03-17', '09:00:00', 126, 0, 3, '15000', '', 0, 0)"));
    sql(QString::fromUtf8(ev) + QStringLiteral("(4, '2026-03-16', '09:00:00', 126, 0, 3, '15000', '', 0, 0)"));
    TWeighingPage *p = openPage();
    // Only the day's three events are in the grid.
    ASSERT_EQ(zvtest::child<QTableView>(p, "DBGrid1")->model()->rowCount(), 3);

    // In mode 1 the dynamic total is what the rows are compared with.
    zv::settings().modeIndex = 1; // the dynamic total is the reference
    struct Case {
        double total;
        bool red[3];
    } cases[] = {{15000, {true, false, true}}, {16000, {false, true, false}}, {17000, {false, false, false}}};
    for (const Case &c : cases) {
        // The total set directly, as a measurement would leave it.
        p->WeightTotal = c.total;
        // A repaint is asked for so the grab below sees the new colours.
        zvtest::child<QTableView>(p, "DBGrid1")->viewport()->update();
        for (int row = 0; row < 3; ++row)
            for (int column : {0, 6, 9}) {
                const QColor colour = cellColour(p, row, column);
                EXPECT_EQ(colour == QColor(255, 0, 0), c.red[row])
                    << "total " << c.total << " row " << row << " column " << column << " colour "
                    << colour.name().toStdString();
            }
    }
}

TEST_F(PageDb, JournalGridHasItsColumnsAndTheNavigatorMovesIt)
{
    const char *ev =
        "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, ID_TRANSP, ID_CARGO, "
        "WCARGO, RESFIELD_1, RESFIELD_2, AT_OP_AUTO) VALUES ";
    // Recorded at 09:00, though inserted first.
    sql(QString::fromUtf8(ev) + QStringLiteral("(1, '2026-03-17', '09:00:00', 127, 1, 1, 0, '10300', '', 1, 0)"));
    // Recorded at 08:00, with cargo 2 and net 9320.
    sql(QString::fromUtf8(ev) + QStringLiteral("(2, '2026-03-17', '08:00:00', 126, 0, 1, 2, '19620', '9320', 1, 0)"));
    TWeighingPage *p = openPage();
    QAbstractItemModel *m = zvtest::child<QTableView>(p, "DBGrid1")->model();
    QStringList titles;
    for (int i = 0; i < m->columnCount(); ++i)
        titles << m->headerData(i, Qt::Horizontal).toString();
    // Sixteen columns in this order; other tests use their positions (6 "Вес", 7 "Вес груза", 12
    // "Кадр", 13 fixation).
    EXPECT_EQ(titles, (QStringList{"Дата", "Время", "Наименование события", "Гос. номер ТС", "RFID", "Груз", "Вес",
                                   "Вес груза", "Ф.И.О оператора", "Ф.И.О. Водителя", "Тип груза", "Свойства груза",
                                   "Кадр", "Автомат. фиксация веса", "Режим", "Комментарий"}));
    ASSERT_EQ(m->rowCount(), 2);
    // Ordered by time; the names come through the joins.
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), QStringLiteral("08:00:00"));
    // Rows are ordered by time, so row 0 is the 08:00 event, with its date as day.month.year.
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), QStringLiteral("17.03.2026"));
    // Event type 126 comes through its join as "ВЗВЕШИВАНИЕ ТС С ГРУЗОМ".
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), QStringLiteral("ВЗВЕШИВАНИЕ ТС С ГРУЗОМ"));
    EXPECT_EQ(m->data(m->index(0, 5)).toString(), QStringLiteral("Щебень"));
    EXPECT_EQ(m->data(m->index(0, 7)).toString(), QStringLiteral("9320"));
    // The horizontal part of a cell's alignment in row 0.
    const auto alignment = [&](int column) {
        return Qt::Alignment(m->data(m->index(0, column), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(7), Qt::AlignRight);
    for (int column : {0, 1, 3, 4, 13, 14})
        EXPECT_EQ(alignment(column), Qt::AlignHCenter) << column;

    // The journal query behind the grid; its record number follows the grid's row.
    auto &q = zv::store::TBVDMod1::instance().BVQWrEvJrn;
    const struct {
        const char *button;
        const char *hint;
        int row;
    } steps[] = {{"DBNavLast", "Последняя запись", 1},
                 {"DBNavPrior", "Предыдущая запись", 0},
                 {"DBNavNext", "Следующая запись", 1},
                 {"DBNavFirst", "Первая запись", 0}};
    for (const auto &s : steps) {
        // The navigator's buttons are found inside the "DBNav" widget.
        auto *b = child<QToolButton>(zvtest::child<QWidget>(p, "DBNav"), s.button);
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(s.hint));
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(zvtest::child<QTableView>(p, "DBGrid1")->currentIndex().row(), s.row) << s.button;
        // Each navigator button moves both the grid's current row and the query's record number.
        EXPECT_EQ(q.recNo(), s.row) << s.button;
    }
    // A click in the grid moves the journal query too.
    zvtest::child<QTableView>(p, "DBGrid1")->setCurrentIndex(m->index(1, 3));
    EXPECT_EQ(q.recNo(), 1);

    // The "..." of the "Кадр" cell opens the snapshot of that row's event.
    int shownFor = 0;
    QObject::connect(p, &TWeighingPage::snapshotRequested, p,
                     [&] { shownFor = q.fieldByName(QStringLiteral("ID_RECORD")).asInt(); });
    // "Кадр" may lie beyond the visible width, so it is scrolled into view first.
    zvtest::child<QTableView>(p, "DBGrid1")->scrollTo(m->index(0, 12));
    const QRect cell = zvtest::child<QTableView>(p, "DBGrid1")->visualRect(m->index(0, 12));
    // Near the cell's left edge, outside its "..." button: no request.
    QTest::mouseClick(zvtest::child<QTableView>(p, "DBGrid1")->viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 3, cell.center().y()));
    EXPECT_EQ(shownFor, 0) << "the cell outside its button";
    // Near the right edge, on the button: the request comes for row 0's event, id 2.
    QTest::mouseClick(zvtest::child<QTableView>(p, "DBGrid1")->viewport(), Qt::LeftButton, {},
                      QPoint(cell.right() - 5, cell.center().y()));
    EXPECT_EQ(shownFor, 2);
    // The click on the button made row 0 current, moving off row 1.
    EXPECT_EQ(zvtest::child<QTableView>(p, "DBGrid1")->currentIndex().row(), 0);
}

// ---------------------------------------------------------------- the two small windows

TEST(NetWeightWindow, ShowsTheVehicleNetAndCargoOrOnlyItsLabel)
{
    struct Case {
        bool found;
        const char *label, *netto, *cargo;
    } cases[] = {{true, "Вес груза  ТС № А123ВС71", "-150.5", "(Щебень)"}, {false, "Вес груза  ", "", ""}};
    for (const Case &c : cases) {
        zvtest::NetWindows::clearShown();
        bool observed = false;
        // Runs while the window is open and visible, before NetWindows presses OK.
        zvtest::NetWindows::setObserver([&](TBVWNettoForm &f) {
            observed = true;
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Информация"));
            EXPECT_TRUE(f.isVisible());
            EXPECT_NE(f.findChild<QPushButton *>(QStringLiteral("BtOk")), nullptr);
        });
        // Returns once NetWindows has read the window and pressed its OK.
        TBVWNettoForm::showModal(nullptr, c.found, QStringLiteral("А123ВС71"), QStringLiteral("-150.5"),
                                 QStringLiteral("Щебень"));
        // The observer lives in NetWindows' process-wide state, so it is removed before it can see
        // another test's window.
        zvtest::NetWindows::setObserver(nullptr);
        EXPECT_TRUE(observed);
        ASSERT_EQ(zvtest::NetWindows::shown().size(), 1);
        EXPECT_EQ(zvtest::NetWindows::shown()[0].label, QString::fromUtf8(c.label));
        EXPECT_EQ(zvtest::NetWindows::shown()[0].netto, QString::fromUtf8(c.netto));
        EXPECT_EQ(zvtest::NetWindows::shown()[0].cargo, QString::fromUtf8(c.cargo));
    }
}

TEST_F(PageDb, AxleWindowShowsTheAxleRowsCentredUnderItsTitles)
{
    TWeighingPage *p = openPage();
    // Four axles, so two presses do not complete the weighing and the table keeps its rows.
    chooseAxles(p, 4);
    pressWithWeight(p, QStringLiteral("5020"));
    // An indicator reading finer than the scale interval: the axle's weight is on the interval.
    pressWithWeight(p, QStringLiteral("7316"));
    TBVViewWTelForm *w = p->axleWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Таблица весов по осям"));
    QAbstractItemModel *m = w->grid()->model();
    // The header text as the table has it, with its double space and trailing space.
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Номер  оси ТС п/п "));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Измеренный вес"));
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), QStringLiteral("2"));
    // The reading 7316 is kept as 7320, on the interval.
    EXPECT_EQ(m->data(m->index(1, 1)).toString(), QStringLiteral("7320"));
    for (int column : {0, 1})
        EXPECT_EQ(m->data(m->index(0, column), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // 5020 + 7320 = 12340, the same in the table's sum and in the page's total.
    EXPECT_EQ(w->sumText(), QStringLiteral("12340"));
    EXPECT_EQ(p->WeightTotal, 12340);
}

// ---------------------------------------------------------------- empty first, loaded later

struct LaterLoadedCase {
    const char *name;
    // How long after the empty weighing the loaded one is made.
    int minutesLater;
    // Queued in every case; it is used only when the question is asked.
    zv::Button answer; // to the interval question, when asked
    bool asked;
    // Events in the journal afterwards: 2 when the loaded weighing is recorded.
    int events; // in the journal afterwards
    // Whether the net window is shown, which happens only when the pair is made.
    bool netShown;
};

// Google Test prints the case by its name.
void PrintTo(const LaterLoadedCase &c, std::ostream *os) { *os << c.name; }

class EmptyThenLoaded : public PageDb, public ::testing::WithParamInterface<LaterLoadedCase> {};

TEST_P(EmptyThenLoaded, AsksBeyondTheIntervalAndRecordsThePairOnTheLoadedEvent)
{
    const LaterLoadedCase c = GetParam();
    TWeighingPage *p = openPage();
    // One weighing of vehicle 2 with driver 2: the empty box set as asked, the cargo typed for a
    // loaded weighing, the axles chosen and each pressed.
    const auto weigh = [&](bool empty, const char *cargo, std::initializer_list<const char *> axles) {
        if (zvtest::child<QCheckBox>(p, "ChBEmpty")->isChecked() != empty)
            zvtest::child<QCheckBox>(p, "ChBEmpty")->click();
        typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("М456ОР71"));
        typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Петров Пётр Петрович"));
        if (cargo)
            typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QString::fromUtf8(cargo));
        chooseAxles(p, int(axles.size()));
        for (const char *kg : axles)
            pressWithWeight(p, QString::fromUtf8(kg));
    };
    // Empty: 4000 + 3900 = 7900, the same figure as the vehicle's stored tare.
    weigh(true, nullptr, {"4000", "3900"});
    ASSERT_EQ(journalRows(), 1);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT W_EMPTYCAR FROM TRANSPORT WHERE ID_TRANSP = 2")).toString(),
              QStringLiteral("7900"));

    // The fixed clock moved on; the interval is measured on it.
    zv::Clock::advanceSeconds(c.minutesLater * 60);
    zv::Messages::clear();
    zv::Messages::queueAnswer(c.answer);
    // Loaded: 6000 + 9000 + 9000 = 24000, so the net against the 7900 empty weighing is 16100.
    weigh(false, "Щебень", {"6000", "9000", "9000"});

    // The question's fixed start, exactly as the page words it.
    const QString question = QStringLiteral("Превышен временной интервал (установлен - 60 мин) между взвешиванием "
                                            "пустого ТС и груженного (он соотавляет ");
    // Asked only beyond the 60 minutes: 30 and exactly 60 pass without a question, and 90 asks.
    EXPECT_EQ(shownStartsWith(question), c.asked) << zv::Messages::shownTexts().join('\n').toStdString();
    // "No" beyond the interval records nothing of the loaded weighing; "Yes" records it and pairs
    // it.
    EXPECT_EQ(journalRows(), c.events);
    ASSERT_EQ(zvtest::NetWindows::shown().size(), c.netShown ? 1 : 0);
    if (c.netShown) {
        EXPECT_EQ(zvtest::NetWindows::shown()[0].label, QStringLiteral("Вес груза  ТС № М456ОР71"));
        EXPECT_EQ(zvtest::NetWindows::shown()[0].netto, QStringLiteral("16100"));
        EXPECT_EQ(zvtest::NetWindows::shown()[0].cargo, QStringLiteral("(Щебень)"));
        EXPECT_EQ(sqlValue(QStringLiteral("SELECT RESFIELD_1 FROM EVENJRN WHERE MODE_EN_DP = 0")).toString(),
                  QStringLiteral("16100"));
        // Both events marked paired: 1 + 1 = 2.
        EXPECT_EQ(sqlValue(QStringLiteral("SELECT SUM(RESFIELD_2) FROM EVENJRN")).toInt(), 2);
        // One document for the pair.
        EXPECT_EQ(zvtest::child<QTableView>(p, "DBGrid3")->model()->rowCount(), 1);
        // The loaded event, id 2, is marked.
        EXPECT_EQ(p->MarkedRecordID, 2);
    }
    // Whatever the answer, the page is ready for the next vehicle.
    EXPECT_EQ(zvtest::caption(zvtest::child<QPushButton>(p, "BtSaveW")), QStringLiteral("Записать измерение"));
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBStateNum")->currentText(), QString());
    EXPECT_EQ(zvtest::child<zv::RadioGroup>(p, "RGAxis")->itemIndex(), -1);
    // The grid stands on the newest event.
    EXPECT_EQ(zvtest::child<QTableView>(p, "DBGrid1")->currentIndex().row(), c.events - 1);
}

INSTANTIATE_TEST_SUITE_P(Page, EmptyThenLoaded,
                         ::testing::Values(LaterLoadedCase{"WithinTheInterval", 30, zv::Button::No, false, 2, true},
                                           LaterLoadedCase{"ExactlyTheInterval", 60, zv::Button::No, false, 2, true},
                                           LaterLoadedCase{"BeyondAnsweredYes", 90, zv::Button::Yes, true, 2, true},
                                           LaterLoadedCase{"BeyondAnsweredNo", 90, zv::Button::No, true, 1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- midnight

// One vehicle weighed through the page: the fields typed, the axles pressed.
void weighVehicle(TWeighingPage *p, bool empty, std::initializer_list<const char *> axles)
{
    // The same weighing as the lambda in EmptyThenLoaded, with the cargo typed only for a loaded
    // vehicle.
    if (zvtest::child<QCheckBox>(p, "ChBEmpty")->isChecked() != empty)
        zvtest::child<QCheckBox>(p, "ChBEmpty")->click();
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("М456ОР71"));
    typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Петров Пётр Петрович"));
    if (!empty)
        typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Щебень"));
    chooseAxles(p, int(axles.size()));
    for (const char *kg : axles)
        pressWithWeight(p, QString::fromUtf8(kg));
}

struct EventOfDay {
    QDate date;
    // MODE_EN_DP of the event.
    int mode;
    // RESFIELD_2: 1 when paired, 0 when not.
    int link;
    // RESFIELD_1, the net, as text.
    QString net;
};

// Every event in the order of its id, so the order of recording.
std::vector<EventOfDay> eventsById()
{
    std::vector<EventOfDay> out;
    QSqlQuery q(zv::store::Database::connection());
    EXPECT_TRUE(
        q.exec(QStringLiteral("SELECT DATE_EVEN, MODE_EN_DP, RESFIELD_2, RESFIELD_1 FROM EVENJRN ORDER BY ID_RECORD")));
    while (q.next())
        out.push_back({QDate::fromString(q.value(0).toString(), Qt::ISODate), q.value(1).toInt(), q.value(2).toInt(),
                       q.value(3).toString()});
    return out;
}

// The program runs through midnight: the weighings after it carry the new
// date and pair with each other; the one before it stays on its own day.
TEST_F(PageDb, ShiftDateFollowsMidnightAndWeighingsPairOnTheNewDay)
{
    // Three weighings of vehicle 2 across midnight: loaded at 23:59, then empty at 00:01 and
    // loaded at 00:20 of the next day.
    TWeighingPage *p = openPage();
    const QDate nextDay = kDay.addDays(1);
    zv::Clock::setFixed(QDateTime(kDay, QTime(23, 59, 0)));
    // The only weighing of its day, with no empty one to pair with.
    weighVehicle(p, false, {"6000", "9000", "9000"});
    zv::Clock::setFixed(QDateTime(nextDay, QTime(0, 1, 0)));
    weighVehicle(p, true, {"4000", "3900"});
    zv::Clock::setFixed(QDateTime(nextDay, QTime(0, 20, 0)));
    // 7000 + 9500 + 9500 = 26000 against the 7900 empty weighing of the same new day.
    weighVehicle(p, false, {"7000", "9500", "9500"});

    const auto events = eventsById();
    ASSERT_EQ(events.size(), 3u) << zv::Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(events[0].date, kDay);
    EXPECT_EQ(events[0].link, 0);
    EXPECT_EQ(events[1].date, nextDay);
    EXPECT_EQ(events[2].date, nextDay);
    EXPECT_EQ(events[1].link, 1);
    EXPECT_EQ(events[2].link, 1);
    EXPECT_EQ(events[2].net, QStringLiteral("18100")); // 26000 loaded - 7900 empty
    // The page's date follows the clock into the new day.
    EXPECT_EQ(zvtest::child<QDateEdit>(p, "DateEditEv")->date(), nextDay);
    // The grids show the new day: its two events and the document of the pair.
    EXPECT_EQ(zvtest::child<QTableView>(p, "DBGrid1")->model()->rowCount(), 2);
    EXPECT_EQ(zvtest::child<QTableView>(p, "DBGrid3")->model()->rowCount(), 1);
}

TEST_F(PageDb, DayWatchReopensTheGridsOnTheNewDay)
{
    sql(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, ID_TRANSP, "
                       "WCARGO, RESFIELD_1, RESFIELD_2, AT_OP_AUTO) VALUES (1, '2026-03-17', '08:00:00', 126, 0, 1, "
                       "'15000', '', 0, 0)"));
    TWeighingPage *p = openPage();
    ASSERT_EQ(zvtest::child<QTableView>(p, "DBGrid1")->model()->rowCount(), 1);
    // Just after midnight on the fixed clock.
    zv::Clock::setFixed(QDateTime(kDay.addDays(1), QTime(0, 0, 5)));
    // The watch looks at the clock once a second; here it is made to look
    // now, and the test waits for the new day to show.
    auto *watch = p->findChild<QTimer *>(QStringLiteral("DayWatch"));
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->isActive());
    EXPECT_LE(watch->interval(), 1000);
    // Starting it with 0 makes it fire at the next pass of the event loop.
    watch->start(0);
    // The date edit changes once the watch has seen the new day.
    EXPECT_TRUE(waitFor([&] { return zvtest::child<QDateEdit>(p, "DateEditEv")->date() == kDay.addDays(1); }));
    // The grids reopened on the new day, which has no events.
    EXPECT_EQ(zvtest::child<QTableView>(p, "DBGrid1")->model()->rowCount(), 0);
    // The change of day shows no message.
    EXPECT_TRUE(zv::Messages::shownTexts().isEmpty()) << zv::Messages::shownTexts().join('\n').toStdString();
}

// A date the operator chose stays over midnight; the weighings carry it and
// pair on it.
TEST_F(PageDb, ShiftDateChosenByHandStaysOverMidnight)
{
    TWeighingPage *p = openPage();
    // Two days back, chosen in the date edit.
    const QDate chosen = kDay.addDays(-2);
    zvtest::child<QDateEdit>(p, "DateEditEv")->setDate(chosen);
    // The clock past midnight; a date chosen by hand is not moved.
    zv::Clock::setFixed(QDateTime(kDay.addDays(1), QTime(0, 5, 0)));
    weighVehicle(p, true, {"4000", "3900"});
    zv::Clock::setFixed(QDateTime(kDay.addDays(1), QTime(0, 15, 0)));
    weighVehicle(p, false, {"7000", "9500", "9500"});

    // After both weighings the chosen date is still in the field.
    EXPECT_EQ(zvtest::child<QDateEdit>(p, "DateEditEv")->date(), chosen);
    const auto events = eventsById();
    ASSERT_EQ(events.size(), 2u);
    for (const EventOfDay &e : events) {
        EXPECT_EQ(e.date, chosen);
        EXPECT_EQ(e.link, 1);
    }
    // The grid shows the chosen day's two events.
    EXPECT_EQ(zvtest::child<QTableView>(p, "DBGrid1")->model()->rowCount(), 2);
}

// ---------------------------------------------------------------- keyboard

TEST_F(PageDb, TabOrderFollowsTheReadingOrderOfTheSelectionFields)
{
    TWeighingPage *p = openPage(true);
    // The trailer field is shown by hand; a hidden widget is not in the focus walk.
    zvtest::child<QLabel>(p, "LbTr")->show();
    zvtest::child<QLineEdit>(p, "EditStNumTr")->show();
    // The selection fields and their buttons in reading order: left to right, then down.
    const QList<QWidget *> reading = {
        zvtest::child<QComboBox>(p, "CBStateNum"),    zvtest::child<QToolButton>(p, "BtFindStNum"),
        zvtest::child<QToolButton>(p, "BtTS"),        zvtest::child<QComboBox>(p, "CBRFID"),
        zvtest::child<QToolButton>(p, "BtFindRFID"),  zvtest::child<QLineEdit>(p, "EditStNumTr"),
        zvtest::child<QLineEdit>(p, "EditComment"),   zvtest::child<QComboBox>(p, "CBCargo"),
        zvtest::child<QToolButton>(p, "BtFindCargo"), zvtest::child<QToolButton>(p, "BtRefCargo"),
        zvtest::child<QComboBox>(p, "CBCargoTypes"),  zvtest::child<QToolButton>(p, "BtFindCargoTypes"),
        zvtest::child<QToolButton>(p, "BtCargoTp"),   zvtest::child<QComboBox>(p, "CBDriver"),
        zvtest::child<QToolButton>(p, "cxButton13"),  zvtest::child<QToolButton>(p, "BtDriver"),
        zvtest::child<QLineEdit>(p, "EditCargoProp")};
    // The focus chain is walked from the plate, keeping each listed widget once in the order met.
    // It stops when back at the plate or when all are found.
    QList<QWidget *> chain;
    QWidget *w = zvtest::child<QComboBox>(p, "CBStateNum");
    while (chain.size() < reading.size()) {
        if (reading.contains(w) && !chain.contains(w))
            chain << w;
        w = w->nextInFocusChain();
        if (w == zvtest::child<QComboBox>(p, "CBStateNum"))
            break;
    }
    QStringList names, expected;
    for (QWidget *x : chain)
        names << x->objectName();
    for (QWidget *x : reading)
        expected << x->objectName();
    EXPECT_EQ(names, expected);
}

// The page is built of panels; the focus chain still runs through them in
// reading order: the measurement strip, the journal of the day, the
// identification fields, the vehicle and the documents, the bottom row.
TEST_F(PageDb, TabOrderRunsThroughThePanelsInReadingOrder)
{
    TWeighingPage *p = openPage(true);
    // The focus order across the page's panels, top strip first, as the comment above describes.
    const QStringList reading = {
        "ChBEmpty",      "ChBRetry",     "DateEditEv",       "EditOper",    "ChBRFID1",    "EditWeight", "ChBOnInd",
        "ChBOffInd",     "ChBKeyB",      "BtSaveW",          "BtPlot",      "RGAxis",      "EditWg",     "EditOst",
        "DBNavFirst",    "DBNavPrior",   "DBNavNext",        "DBNavLast",   "DBGrid1",     "CBStateNum", "BtFindStNum",
        "BtTS",          "CBRFID",       "BtFindRFID",       "EditStNumTr", "EditComment", "CBCargo",    "BtFindCargo",
        "BtRefCargo",    "CBCargoTypes", "BtFindCargoTypes", "BtCargoTp",   "CBDriver",    "cxButton13", "BtDriver",
        "EditCargoProp", "CBEven",       "DBGrid2",          "BtAddTs",     "DBGrid3",     "BtWriteDoc", "BtUpDoc",
        "BtDel",         "BtKadr",       "BtChangeOper",     "BtExp1C",     "cxButton6"};
    QWidget *first = zvtest::child<QCheckBox>(p, "ChBEmpty");
    QStringList chain;
    QWidget *w = first;
    // The walk also passes containers and labels; only the listed names are kept.
    do {
        if (reading.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first && chain.size() < reading.size());
    EXPECT_EQ(chain, reading);
}

// ---------------------------------------------------------------- the vehicle's history

QString historyTare(TWeighingPage *p) { return zvtest::child<QLabel>(p, "LbVehicleTare")->text(); }
// An empty label gives an empty list, not a list with one empty line.
QStringList historyLines(TWeighingPage *p)
{
    const QString text = zvtest::child<QLabel>(p, "LbVehicleWeighings")->text();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// The plate typed or chosen shows the vehicle's last five weighings, newest
// first, and its tare with the age of the empty weighing that set it; a
// plate naming no vehicle, or none, empties the panel.
TEST_F(PageDb, VehicleHistoryFollowsThePlate)
{
    // Loaded weighings 1 to 7 days back, weighing 20000 + days back: yesterday's is 20001.
    for (int day = 7; day >= 1; --day) // seven loaded weighings, the newest yesterday
        seedEvent(kDay.addDays(-day), QStringLiteral("08:00:00"), 1, 0, QString::number(20000 + day), 0, QString(), 2);
    // An empty weighing two days back at 12:30, which sets the tare "от 15.03.2026 (2 дн. назад)".
    seedEvent(kDay.addDays(-2), QStringLiteral("12:30:00"), 1, 1, QStringLiteral("10000"));
    // A weighing of vehicle 2, which vehicle 1's history must not show.
    seedEvent(kDay, QStringLiteral("07:00:00"), 2, 0, QStringLiteral("30000")); // another vehicle
    TWeighingPage *p = openPage();
    auto *panel = zvtest::child<QGroupBox>(p, "VehicleHistory");
    // The panel is read by its title.
    EXPECT_EQ(panel->accessibleName(), panel->title());
    EXPECT_EQ(historyTare(p), QString());

    auto *plate = zvtest::child<QComboBox>(p, "CBStateNum");
    typeInto(plate, QStringLiteral("А123ВС71"));
    ASSERT_EQ(p->CurrTranspID, 1);
    EXPECT_EQ(historyTare(p), QStringLiteral("А123ВС71: тара 10000 кг от 15.03.2026 (2 дн. назад)"));
    // Five lines, newest first. The empty one at 12:30 stands between the two 08:00 weighings of
    // its neighbouring days. Those of 12.03 and 11.03 fall out.
    EXPECT_EQ(historyLines(p), (QStringList{"16.03.26 08:00  20001 кг  Щебень", "15.03.26 12:30  10000 кг  пустой",
                                            "15.03.26 08:00  20002 кг  Щебень", "14.03.26 08:00  20003 кг  Щебень",
                                            "13.03.26 08:00  20004 кг  Щебень"}));

    struct Case {
        const char *plate;
        const char *tare; // "" an empty panel
        int lines;
    };
    // A plate's beginning empties the panel. A vehicle without weighings shows its stored tare and
    // the one line "взвешиваний нет". An empty field empties the panel.
    const Case cases[] = {
        {"А123ВС7", "", 0},                                                  // names no vehicle (yet)
        {"Т321УХ71", "Т321УХ71: тара 4300 кг (введена не взвешиванием)", 1}, // "взвешиваний нет"
        {"М456ОР71", "М456ОР71: тара 7900 кг (введена не взвешиванием)", 1},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plate);
        // The field is emptied first, so the empty case leaves no text and the others are not
        // added to the previous plate.
        plate->lineEdit()->clear();
        if (*c.plate)
            typeInto(plate, QString::fromUtf8(c.plate));
        EXPECT_EQ(historyTare(p), QString::fromUtf8(c.tare));
        EXPECT_EQ(historyLines(p).size(), c.lines);
    }
    // A vehicle chosen in the search dialog.
    p->setChosenVehicle(QStringLiteral("А123ВС71"), QStringLiteral("TAG-001"), 1);
    EXPECT_EQ(historyLines(p).size(), 5);
}

// After a recording the fields are emptied for the next vehicle; the panel
// shows the vehicle just weighed with this weighing first, and the next
// plate typed takes its place.
TEST_F(PageDb, VehicleHistoryShowsTheWeighingJustRecorded)
{
    // Vehicle 2's loaded weighing of yesterday, its one history line.
    seedEvent(kDay.addDays(-1), QStringLiteral("08:00:00"), 2, 0, QStringLiteral("25000"));
    TWeighingPage *p = openPage();
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("М456ОР71"));
    typeInto(zvtest::child<QComboBox>(p, "CBCargo"), QStringLiteral("Щебень"));
    typeInto(zvtest::child<QComboBox>(p, "CBDriver"), QStringLiteral("Петров Пётр Петрович"));
    ASSERT_EQ(historyLines(p).size(), 1);
    chooseAxles(p, 2);
    pressWithWeight(p, QStringLiteral("9000"));
    // 9000 + 9500 = 18500, recorded at 10:00 of the fixed clock.
    pressWithWeight(p, QStringLiteral("9500"));
    // The seeded event and the new one.
    ASSERT_EQ(journalRows(), 2) << zv::Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(zvtest::child<QComboBox>(p, "CBStateNum")->currentText(), QString());
    // The fields are empty, but the panel still shows vehicle 2 with today's weighing first.
    EXPECT_EQ(historyLines(p), (QStringList{"17.03.26 10:00  18500 кг  Щебень", "16.03.26 08:00  25000 кг  —"}));

    // The next plate replaces the panel with vehicle 3, which has no weighings.
    typeInto(zvtest::child<QComboBox>(p, "CBStateNum"), QStringLiteral("К789ЕН50"));
    EXPECT_TRUE(historyTare(p).startsWith(QStringLiteral("К789ЕН50: ")));
    EXPECT_EQ(historyLines(p), QStringList{"взвешиваний нет"});
}

// ---------------------------------------------------------------- screen room

// The page goes on a 1280 or 1366 pixel wide screen beside the navigation
// bar (about 240 px): its controls need no more than 1020 px across and
// 680 px down; beyond that the page scrolls.
TEST_F(PageDb, PageFitsBesideTheNavigationBarOnA1280PixelScreen)
{
    TWeighingPage *p = openPage();
    // The widget that holds the page's controls inside its scroll area.
    auto *content = p->findChild<QWidget *>(QStringLiteral("WeighingContent"));
    ASSERT_NE(content, nullptr);
    // What the controls need at least, whatever the window's size.
    const QSize needed = content->minimumSizeHint();
    EXPECT_LE(needed.width(), 1020);
    EXPECT_LE(needed.height(), 680);

    // Smaller still, every control stays reachable through the scroll bars.
    p->resize(700, 400);
    QCoreApplication::processEvents();
    auto *scroll = p->findChild<QScrollArea *>(QStringLiteral("WeighingScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    // The content is not squeezed below what it needs; the scroll area scrolls it instead.
    EXPECT_GE(content->width(), needed.width());
}

// On a 1366x768 screen the page has about 1126 x 678 pixels beside the
// navigation bar. The standard widths that the main window sets after the
// login leave every title of the journal and documents grids whole ("енование
// соб" was all that showed of "Наименование события"); the grids scroll
// sideways instead.
TEST_F(PageDb, GridTitlesAreReadWholeOnA1366PixelScreen)
{
    TWeighingPage *p = openPage();
    // 1366 - 240 for the navigation bar and 768 - 90 for the rest of the window leave 1126x678.
    p->resize(1366 - 240, 768 - 90);
    QCoreApplication::processEvents();
    // The standard column widths, as the main window sets them after the login.
    p->resetGridColumns();
    QCoreApplication::processEvents();
    for (QTableView *grid : {zvtest::child<QTableView>(p, "DBGrid1"), zvtest::child<QTableView>(p, "DBGrid3")}) {
        QHeaderView *h = grid->horizontalHeader();
        const QFontMetrics fm(h->font());
        // The header's text margin on each side of a title.
        const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        int total = 0;
        for (int c = 0; c < h->count(); ++c) {
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            // Each title with both margins fits its column.
            EXPECT_LE(fm.horizontalAdvance(title) + 2 * margin, h->sectionSize(c))
                << grid->objectName().toStdString() << " \"" << title.toStdString() << "\"";
            total += h->sectionSize(c);
        }
        // Columns beyond the grid's width are reached by scrolling.
        EXPECT_GE(grid->viewport()->width() + grid->horizontalScrollBar()->maximum(), total)
            << grid->objectName().toStdString();
    }
    // Dates and times are read whole too.
    const QFontMetrics cells(zvtest::child<QTableView>(p, "DBGrid1")->font());
    EXPECT_LT(cells.horizontalAdvance(QStringLiteral("17.03.2026")),
              zvtest::child<QTableView>(p, "DBGrid1")->columnWidth(0));
    EXPECT_LT(cells.horizontalAdvance(QStringLiteral("23:59:59")),
              zvtest::child<QTableView>(p, "DBGrid1")->columnWidth(1));
}

// The journal's columns are as wide as their longest value of the day, on a
// 1366 pixel screen too: a gross weight of 19620 and a long cargo name are
// read whole, also for a row added after the day was read.
TEST_F(PageDb, JournalColumnsHoldTheirLongestValueOfTheDay)
{
    // A long cargo name that the cargo column must hold whole.
    sql(QStringLiteral("UPDATE CARGO SET NAMECARGO = 'Щебень гранитный фракции 20-40 мытый сортированный' "
                       "WHERE ID_CARGO = 2"));
    // A 19620 kg event of the day, given cargo 2 by the update below.
    seedEvent(kDay, QStringLiteral("08:10:00"), 1, 0, QStringLiteral("19620"), 0, QString());
    sql(QStringLiteral("UPDATE EVENJRN SET ID_CARGO = 2"));
    TWeighingPage *p = openPage();
    p->resize(1366 - 240, 768 - 90);
    // The columns are set to the day read so far.
    p->resetGridColumns();
    // An event added after the day was read, with a wider weight, 1234567.
    seedEvent(kDay, QStringLiteral("09:20:00"), 1, 1, QStringLiteral("1234567"), 0, QString());
    // Reading the day again must widen the columns for it.
    ASSERT_TRUE(p->openDayJournal());
    QCoreApplication::processEvents();
    auto *grid = zvtest::child<QTableView>(p, "DBGrid1");
    const QAbstractItemModel *m = grid->model();
    ASSERT_EQ(m->rowCount(), 2);
    const QFontMetrics fm(grid->font());
    QStringList seen;
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString text = m->index(r, c).data().toString();
            seen << text;
            // Every cell's text of both rows, with 4 px to spare, fits its column.
            EXPECT_LT(fm.horizontalAdvance(text) + 4, grid->columnWidth(c))
                << "\"" << text.toStdString() << "\" in " << m->headerData(c, Qt::Horizontal).toString().toStdString();
        }
    EXPECT_TRUE(seen.contains(QStringLiteral("19620"))) << seen.join('|').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("1234567")));
}

// The axle table stands beside the journal of the day, inside the page, on
// the page as a 1366x768 screen leaves it: it covers none of the grids, the
// counters or the fields, and the journal's columns stay reachable.
TEST_F(PageDb, AxleTableStandsBesideTheJournalCoveringNothing)
{
    // Opened by the operator's choice of axles, and by an automatic start.
    for (const bool automatic : {false, true}) {
        // The table is opened in two ways, each on a new page.
        SCOPED_TRACE(automatic ? "automatic start" : "choice of axles");
        // The page is destroyed first, so the new settings take effect when openPage builds it.
        page.reset();
        zv::settings().modeIndex = automatic ? 1 : 0;
        zv::settings().AutoMode = automatic;
        TWeighingPage *p = openPage();
        p->resize(1366 - 240, 768 - 90);
        // An automatic measurement opens the table without any choice of axles.
        if (automatic)
            p->showAutomaticMeasurementStarted();
        else
            chooseAxles(p, 3);
        QCoreApplication::processEvents();
        TBVViewWTelForm *w = p->axleWindow();
        ASSERT_TRUE(w->isVisible());
        ASSERT_FALSE(w->isWindow());
        EXPECT_TRUE(p->isAncestorOf(w));
        // The table's rectangle in the page's coordinates, to compare with each control's.
        const QRect table(w->mapTo(p, QPoint(0, 0)), w->size());
        // These must be visible for the overlap check to mean anything.
        for (const char *name : {"DBGrid1", "DBGrid3", "EditWeight", "BtSaveW"})
            ASSERT_TRUE(zvtest::child<QWidget>(p, name)->isVisible()) << name;
        for (QWidget *other : std::initializer_list<QWidget *>{
                 zvtest::child<QTableView>(p, "DBGrid1"), zvtest::child<QTableView>(p, "DBGrid3"),
                 zvtest::child<QComboBox>(p, "CBStateNum"), zvtest::child<QComboBox>(p, "CBCargo"),
                 zvtest::child<QGroupBox>(p, "VehicleHistory"), zvtest::child<QComboBox>(p, "CBDriver"),
                 zvtest::child<QCheckBox>(p, "ChBEmpty"), zvtest::child<QCheckBox>(p, "ChBRetry"),
                 zvtest::child<QPushButton>(p, "BtSaveW"), zvtest::child<zv::RadioGroup>(p, "RGAxis"),
                 zvtest::child<QLineEdit>(p, "EditWeight"), zvtest::child<QLineEdit>(p, "EditWg"),
                 zvtest::child<QLineEdit>(p, "EditOst")}) {
            // Hidden controls cannot be covered; in the automatic mode some of the static ones are
            // hidden.
            if (!other->isVisible()) // the axle choice and counters of the static mode only
                continue;
            const QRect r(other->mapTo(p, QPoint(0, 0)), other->size());
            EXPECT_FALSE(table.intersects(r)) << other->objectName().toStdString();
        }
        // Its headings are read whole.
        QHeaderView *h = w->grid()->horizontalHeader();
        // The table's two headings fit their columns.
        for (int c = 0; c < 2; ++c)
            EXPECT_LE(h->fontMetrics().horizontalAdvance(w->grid()->model()->headerData(c, Qt::Horizontal).toString()),
                      h->sectionSize(c));
    }
}

// ---------------------------------------------------------------- keyboard

namespace {

// The page as the operator has it: its window active, the keys going where
// the focus is (or into an open list of suggestions).
QPointer<QWidget> activePage;

// Remembers the page for key(), which may activate it again.
void activate(TWeighingPage *p)
{
    activePage = p;
    p->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
}

// Before each key, a page that lost activation with its list of suggestions closed is activated
// again, unless a popup is open. A page that has since been destroyed leaves the pointer null and
// is skipped.
void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The offscreen platform leaves the activation with a closed list of
    // suggestions; a window system gives it back to the window beneath.
    if (activePage && !QApplication::activePopupWidget() && QApplication::activeWindow()
        && !QApplication::activeWindow()->isVisible())
        activate(static_cast<TWeighingPage *>(activePage.data()));
    // With no widget given, QTest chooses the receiver, so the key goes where the focus is at that
    // moment.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key(k), modifiers);
}

// The focus may sit in a child, such as a combo box's line edit or a radio item of a group, so an
// ancestor counts as holding it.
bool focusIn(const QWidget *w)
{
    const QWidget *f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

// Tab until the focus is in `target`; false when a round of the page never
// reaches it.
bool tabTo(const QWidget *target)
{
    // At most 80 presses, so a chain that never reaches the target ends instead of looping.
    for (int i = 0; i < 80 && !focusIn(target); ++i)
        key(Qt::Key_Tab);
    if (!focusIn(target))
        ADD_FAILURE() << "Tab never reached " << target->objectName().toStdString() << "; the focus is on "
                      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                      : std::string("nothing"));
    return focusIn(target);
}

} // namespace

// The grids of the page let Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab
// leave them, with rows in them and a row current.
TEST_F(PageDb, TabLeavesEveryGridOfThePage)
{
    // Two events, so the journal grid has rows to stand in.
    seedEvent(kDay, QStringLiteral("08:10:00"), 1, 0, QStringLiteral("19620"), 0, QString());
    seedEvent(kDay, QStringLiteral("08:20:00"), 2, 0, QStringLiteral("17000"), 0, QString());
    TWeighingPage *p = openPage();
    // Two axles of three weighed, so the axle table has two rows.
    chooseAxles(p, 3);
    pressWithWeight(p, QStringLiteral("5020"));
    pressWithWeight(p, QStringLiteral("7310"));
    activate(p);
    const struct {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        int key;
    } keys[] = {{"Tab", Qt::NoModifier, Qt::Key_Tab},
                {"Shift+Tab", Qt::ShiftModifier, Qt::Key_Backtab},
                {"Ctrl+Tab", Qt::ControlModifier, Qt::Key_Tab},
                {"Ctrl+Shift+Tab", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab}};
    QTableView *journal = zvtest::child<QTableView>(p, "DBGrid1");
    // The journal grid and the axle table, each tried with all four keys.
    for (QTableView *grid : {journal, p->axleWindow()->grid()}) {
        ASSERT_GE(grid->model()->rowCount(), 2) << grid->parentWidget()->objectName().toStdString();
        for (const auto &k : keys) {
            SCOPED_TRACE(std::string(k.name) + " in " + grid->parentWidget()->objectName().toStdString());
            // Each key starts from the grid with the focus and its first cell current.
            grid->setFocus(Qt::OtherFocusReason);
            grid->setCurrentIndex(grid->model()->index(0, 0));
            ASSERT_TRUE(grid->hasFocus());
            key(k.key, k.modifiers);
            EXPECT_FALSE(grid->hasFocus());
            // The key left the grid without moving its current cell.
            EXPECT_EQ(grid->currentIndex().row(), 0) << "the key moved within the grid";
            EXPECT_EQ(grid->currentIndex().column(), 0) << "the key moved within the grid";
        }
    }
    // Moving the focus around changed none of the weighing's axle rows.
    EXPECT_EQ(axleRows(), 2) << "leaving the grids changes nothing of the weighing";
}

// Enter in the suggestions of a list takes the first one; a list that the
// operator went through with the arrows keeps the one marked.
TEST_F(PageDb, EnterTakesTheFirstSuggestionOfAList)
{
    // A second vehicle whose number begins as the first one's.
    sql(QStringLiteral("INSERT INTO TRANSPORT (ID_TRANSP, NAMETRANSP, STATENUMB, STATENUM_T, W_EMPTYCAR, IDRF) "
                       "VALUES (5, 'Фургон', 'К790АА50', '', '3000', '')"));
    const struct {
        const char *box, *typed;
        // Down pressed in the list of suggestions before Enter.
        int downs; // Down pressed in the suggestions before Enter
        // The suggestion expected to be taken.
        int takenRow;
    } cases[] = {
        {"CBStateNum", "К7", 0, 0}, {"CBStateNum", "К7", 2, 1}, {"CBDriver", "Пе", 0, 0}, {"CBCargo", "Щ", 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed + " down " + std::to_string(c.downs));
        // A new page per case, so the added vehicle is in its lists.
        page.reset();
        TWeighingPage *p = openPage();
        activate(p);
        auto *box = zvtest::child<QComboBox>(p, c.box);
        box->setFocus(Qt::OtherFocusReason);
        // The box is emptied, so only the typed beginning filters the suggestions.
        box->lineEdit()->clear();
        typeText(box->lineEdit(), QString::fromUtf8(c.typed));
        // The completer's popup shows the suggestions for the typed text.
        QAbstractItemView *popup = box->completer()->popup();
        ASSERT_TRUE(popup->isVisible());
        ASSERT_GT(popup->model()->rowCount(), c.takenRow);
        // The suggestion's text, read before Enter, for comparing with what the box takes.
        const QString expected =
            popup->model()->index(c.takenRow, box->completer()->completionColumn()).data().toString();
        EXPECT_TRUE(expected.startsWith(QString::fromUtf8(c.typed))) << expected.toStdString();
        for (int i = 0; i < c.downs; ++i)
            key(Qt::Key_Down);
        key(Qt::Key_Return);
        // Enter closes the list.
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(box->currentText(), expected);
    }
    // What it took is looked up as a typed name is.
    EXPECT_EQ(page->CurrCargoID, 2);
}

// The digits 2 to 9 choose the number of axles while the axle choice has
// the focus, as a click on the item; a digit typed into a field stays there.
TEST_F(PageDb, ADigitChoosesTheAxlesWhereTheyAreAsked)
{
    TWeighingPage *p = openPage();
    activate(p);
    auto *axles = zvtest::child<zv::RadioGroup>(p, "RGAxis");
    auto *plate = zvtest::child<QComboBox>(p, "CBStateNum");
    // The focus is in the plate field, where a digit is text.
    plate->setFocus(Qt::OtherFocusReason);
    // The digit is typed into the plate, and no axles are chosen.
    key(Qt::Key_3);
    EXPECT_EQ(plate->currentText(), QStringLiteral("3"));
    EXPECT_EQ(axles->itemIndex(), -1);
    EXPECT_FALSE(p->axleWindow()->isVisible());

    // The focus is on the first axle item, where digits choose.
    axles->item(0)->setFocus(Qt::OtherFocusReason);
    const struct {
        int key, item;
        const char *left;
    } cases[] = {{Qt::Key_4, 2, "4"}, {Qt::Key_9, 7, "9"}, {Qt::Key_2, 0, "2"}};
    for (const auto &c : cases) {
        key(c.key);
        EXPECT_EQ(axles->itemIndex(), c.item);
        EXPECT_TRUE(p->axleWindow()->isVisible());
        EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditOst")->text(), QString::fromUtf8(c.left));
        // The focus stays in the axle group after each choice.
        EXPECT_TRUE(focusIn(axles));
    }
    // "1" is no number of axles: "10" and "11" are not chosen by their first digit.
    key(Qt::Key_1);
    EXPECT_EQ(axles->itemIndex(), 0);
    // The same digit again starts the vehicle over, as a click does.
    pressWithWeight(p, QStringLiteral("5020"));
    ASSERT_EQ(axleRows(), 1);
    // The press left the focus on the measurement button, so the item gets it back.
    axles->item(0)->setFocus(Qt::OtherFocusReason);
    // The same 2 again drops the weighed axle, so 2 remain.
    key(Qt::Key_2);
    EXPECT_EQ(axleRows(), 0);
    EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditOst")->text(), QStringLiteral("2"));
}

// Polling switched on or off from its box: the focus goes to the other
// box, never on to "Ввод веса ТС с клавиатуры".
TEST_F(PageDb, PollingSwitchesHandTheFocusToEachOther)
{
    TWeighingPage *p = openPage();
    activate(p);
    auto *on = zvtest::child<QCheckBox>(p, "ChBOnInd");
    auto *off = zvtest::child<QCheckBox>(p, "ChBOffInd");
    // The main window answers the box by opening the port and showing it on.
    QObject::connect(p, &TWeighingPage::pollingOnClicked, p, &TWeighingPage::showPollingOn);
    QObject::connect(p, &TWeighingPage::pollingOffClicked, p, &TWeighingPage::showPollingOff);
    on->setFocus(Qt::OtherFocusReason);
    // Space on "on": polling starts, "on" is disabled, and the focus goes to "off".
    key(Qt::Key_Space);
    EXPECT_FALSE(on->isEnabled());
    EXPECT_TRUE(off->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    // Space on "off" gives the focus back to "on".
    key(Qt::Key_Space);
    EXPECT_TRUE(on->isEnabled());
    EXPECT_TRUE(on->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    // A running port shown again on coming back to the page: the same.
    p->showPollingRunning();
    EXPECT_TRUE(off->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
}

// A static weighing from the first key to the recorded event without the
// mouse: the plate by its first letters and Enter, Tab to the cargo and the
// driver, Tab to the axle choice and its digit, F2 for each axle as the
// indicator shows it stable.
TEST_F(PageDb, AStaticWeighingIsDoneWithTheKeyboardOnly)
{
    TWeighingPage *p = openPage();
    activate(p);
    // The page puts the focus in the plate field.
    p->focusStateNumber();
    ASSERT_TRUE(focusIn(zvtest::child<QComboBox>(p, "CBStateNum")));

    // "К78" matches only К789ЕН50 among the plates here.
    typeText(QApplication::focusWidget(), QStringLiteral("К78"));
    // Enter takes the first suggestion and closes the list.
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The plate taken is looked up: vehicle 3.
    EXPECT_EQ(p->CurrTranspID, 3);
    ASSERT_TRUE(tabTo(zvtest::child<QComboBox>(p, "CBCargo")));
    typeText(QApplication::focusWidget(), QStringLiteral("Щебень"));
    ASSERT_TRUE(tabTo(zvtest::child<QComboBox>(p, "CBDriver")));
    typeText(QApplication::focusWidget(), QStringLiteral("Петров Пётр Петрович"));
    // Tab from the driver reaches the axle choice, where a digit chooses.
    ASSERT_TRUE(tabTo(zvtest::child<zv::RadioGroup>(p, "RGAxis")));
    EXPECT_EQ(p->CurrCargoID, 2);
    EXPECT_EQ(p->CurrDriverID, 2);

    // The digit 3 with the focus in the group chooses 3 axles and opens the table.
    key(Qt::Key_3);
    ASSERT_TRUE(p->axleWindow()->isVisible());
    // 5020 + 7310 + 7290 = 19620, the weight recorded with the third axle.
    const char *weights[] = {"5020", "7310", "7290"};
    for (int i = 0; i < 3; ++i) {
        showStable(p, QString::fromLatin1(weights[i]));
        key(Qt::Key_F2);
        // Checked only for the first two axles; the third completes the weighing and records it.
        if (i < 2)
            EXPECT_EQ(p->axleWindow()->rowCount(), i + 1);
    }
    ASSERT_EQ(journalRows(), 1) << zv::Messages::shownTexts().join('\n').toStdString();
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_TRANSP FROM EVENJRN")).toInt(), 3);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_CARGO FROM EVENJRN")).toInt(), 2);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT ID_DRIVER FROM EVENJRN")).toInt(), 2);
    EXPECT_EQ(sqlValue(QStringLiteral("SELECT WCARGO FROM EVENJRN")).toString(), QStringLiteral("19620"));
}

TEST_F(PageDb, DropDownListsShowTheirLongestItemWhole)
{
    TWeighingPage *p = openPage();
    for (QComboBox *box : {zvtest::child<QComboBox>(p, "CBDriver"), zvtest::child<QComboBox>(p, "CBCargo"),
                           zvtest::child<QComboBox>(p, "CBStateNum")}) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_GT(box->count(), 0);
        // A box far narrower than its longest item.
        box->setFixedWidth(60);
        // The list is opened to measure its view.
        box->showPopup();
        QAbstractItemView *v = box->view();
        // The view is at least as wide as its widest item.
        EXPECT_GE(v->width(), v->sizeHintForColumn(box->modelColumn()));
        // Items are not shortened with an ellipsis.
        EXPECT_EQ(v->textElideMode(), Qt::ElideNone);
        box->hidePopup();
    }
}

// An assistive technology's "toggle" or "press" on an axle count acts as a
// click does; an item the program chooses starts nothing.
TEST_F(PageDb, AxleChoiceByAnAssistiveTechnologyActsAsAClick)
{
    for (const QString &action :
         {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        SCOPED_TRACE(action.toStdString());
        TWeighingPage *p = openPage();
        auto *axles = zvtest::child<zv::RadioGroup>(p, "RGAxis");
        // An item set by the program does not open the axle table.
        axles->setItemIndex(1);
        EXPECT_FALSE(p->axleWindow()->isVisible()) << "a choice of the program";
        // Cleared, so the action below makes the choice anew.
        axles->setItemIndex(-1);

        // Item 1 is 3 axles.
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(axles->item(1)); // "3 (Три)"
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->actionInterface(), nullptr);
        item->actionInterface()->doAction(action);
        // The action may act after the event loop runs, so the choice and the table are waited
        // for.
        ASSERT_TRUE(waitFor([&] { return axles->itemIndex() == 1; }, 2000));
        ASSERT_TRUE(waitFor([&] { return p->axleWindow()->isVisible(); }, 2000));
        EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditWg")->text(), QStringLiteral("0"));
        // 3 axles chosen and none weighed yet.
        EXPECT_EQ(zvtest::child<QLineEdit>(p, "EditOst")->text(), QStringLiteral("3"));
        // The table closed before the next action on a new page.
        p->axleWindow()->close();
    }
}

TEST_F(PageDb, MeasurementStateGivesTheButtonsCaption)
{
    using zv::journal::MeasurementState;
    struct Case {
        int mode;
        MeasurementState state;
        // The caption depends on the mode as well as on the state. Idle is "Записать" in mode 0
        // and "Начать" in mode 1. An automatic capture ends with the plural "измерения". A pending
        // retry has its own caption in both modes.
        const char *caption;
    } cases[] = {
        {0, MeasurementState::Idle, "Записать измерение"},
        {1, MeasurementState::Idle, "Начать измерение"},
        {1, MeasurementState::Capturing, "Закончить измерение"},
        {1, MeasurementState::CapturingAutomatically, "Закончить измерения"},
        {0, MeasurementState::RetryPending, "Повторить запись в БД"},
        {1, MeasurementState::RetryPending, "Повторить запись в БД"},
    };
    TWeighingPage *p = openPage();
    for (const Case &c : cases) {
        // The mode comes from the settings, set before the state, so the caption is worked out
        // with the new mode.
        zv::settings().modeIndex = c.mode;
        p->setMeasurementState(c.state);
        EXPECT_EQ(p->measurementState(), c.state);
        EXPECT_EQ(zvtest::caption(zvtest::child<QPushButton>(p, "BtSaveW")), QString::fromUtf8(c.caption));
    }
}

// ---------------------------------------------------------------- a busy day

// With hundreds of events in the day, a weighing and its pair change only
// their own rows of the grids: the rows read stay a handful, the grid holds
// the day plus the new events, stands on the newest, shows the net on the
// loaded event and draws the weight just measured red.
TEST_F(PageDb, BusyDayGridTakesTheNewRowsWithoutReadingTheDayAgain)
{
    // 300 events of the test day, every 10 s from 06:00:10 to 06:50:00, each of vehicle 3, paired
    // and with its own document number.
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                       "INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, ID_EVENTYP, MODE_EN_DP, ID_TRANSP, "
                       "WCARGO, RESFIELD_1, RESFIELD_2, AT_OP_AUTO, ID_DOCUMEN) "
                       "SELECT i, '2026-03-17', time('06:00:00', '+' || (i * 10) || ' seconds'), 126, 0, 3, "
                       "'15000', '', 1, 0, i FROM n"));
    TWeighingPage *p = openPage();
    auto *grid = zvtest::child<QTableView>(p, "DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 300);
    auto &dm = zv::store::TBVDMod1::instance();
    // Rows the journal and document queries have read so far. The difference over one weighing
    // shows what it read.
    const auto rowsRead = [&dm] { return dm.BVQWrEvJrn.rowsRead() + dm.BVQDoc.rowsRead(); };

    qint64 before = rowsRead();
    weighVehicle(p, false, {"6000", "9000", "9000"});
    // The new event is added without reading the day's 300 rows again.
    EXPECT_LE(rowsRead() - before, 3);
    ASSERT_EQ(grid->model()->rowCount(), 301);
    // The grid stands on the newest row, the new event at 10:00 after the 06:50 one.
    EXPECT_EQ(grid->currentIndex().row(), 300);
    // 6000 + 9000 + 9000 = 24000 in "Вес".
    EXPECT_EQ(grid->model()->index(300, 6).data().toString(), QStringLiteral("24000"));

    // Twenty minutes later, within the 60-minute interval, so the pair is made without a question.
    zv::Clock::advanceSeconds(20 * 60);
    before = rowsRead();
    weighVehicle(p, true, {"4000", "3900"});
    // Recording the empty weighing and pairing it with the loaded one reads at most 5 rows.
    EXPECT_LE(rowsRead() - before, 5);
    ASSERT_EQ(grid->model()->rowCount(), 302);
    EXPECT_EQ(grid->currentIndex().row(), 301);
    // The net 24000 - 7900 = 16100 is written on the loaded event's row.
    EXPECT_EQ(grid->model()->index(300, 7).data().toString(), QStringLiteral("16100")); // the loaded event's net
    // One row in the documents grid afterwards, for the pair.
    EXPECT_EQ(zvtest::child<QTableView>(p, "DBGrid3")->model()->rowCount(), 1);
    grid->viewport()->update();
    // The empty event just recorded is drawn red; the loaded row above it, with another weight, is
    // not.
    EXPECT_EQ(cellColour(p, 301, 0), QColor(255, 0, 0));
    EXPECT_NE(cellColour(p, 300, 0), QColor(255, 0, 0));
}
