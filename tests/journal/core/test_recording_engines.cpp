// Recording and pairing on both engines, and several recorders on one
// database at once, the file as the server: no identifier given twice, no
// weighing lost, no event in two pairs, every pair one that the same
// weighings recorded one after another would make; a recorder killed at any
// moment leaves no half pair and holds up no other; a busy file is said and
// the weighing kept for another try; a server restart is reported and
// recording goes on afterwards. Through all of it the journal's
// chain stays one chain without a gap, and what is changed outside the
// program is named by its audit on either engine.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <thread>
#include <utility>

#include "base/clock.h"
#include "base/messages.h"
#include "base/runvalues.h"
#include "base/settingsfile.h"
#include "base/settingsvalues.h"
#include "journal/core/eventrecorder.h"
#include "store/core/database.h"
#include "store/core/datamodule.h"
#include "store/core/journalchain.h"
#include "store/core/location.h"
#include "support/globalstate.h"
#include "support/outsideconnection.h"
#include "support/pdfwords.h"
#include "support/pgserver.h"
#include "support/process.h"
#include "support/recorderui.h"
#include "support/testdatabase.h"

using namespace zv::journal;
using zvtest::Engine;

namespace {

constexpr int Vehicles = 20;

void sql(const QString &text) { zv::store::Database::exec(text); }
QVariant scalar(const QString &text) { return zvtest::TempDatabase::value(text); }

QStringList rowsOf(const QString &sql) { return zvtest::TempDatabase::rows(sql); }

// The vehicles Н1..Н20, a cargo and a driver.
void addReference()
{
    for (int i = 1; i <= Vehicles; ++i)
        sql(QStringLiteral("INSERT INTO TRANSPORT (ID_TRANSP, STATENUMB, NAMETRANSP, W_EMPTYCAR) VALUES "
                           "(%1, 'Н%1', 'КАМАЗ', '0')")
                .arg(i));
    sql(QStringLiteral("INSERT INTO CARGO (ID_CARGO, NAMECARGO) VALUES (1, 'Щебень')"));
    sql(QStringLiteral("INSERT INTO DRIVER (ID_DRIVER, LASTN_DRIV, FIRSN_DRIV) VALUES (1, 'Петров', 'Иван')"));
}

// What a recording may never leave behind, each as the rows that break it.
struct Invariant {
    const char *what;
    const char *sql;
};
const Invariant Invariants[] = {
    {"an identifier given twice", "SELECT ID_RECORD FROM EVENJRN GROUP BY ID_RECORD HAVING COUNT(*) > 1"},
    {"a loaded event with a net weight is paired, and a paired one has its net weight",
     "SELECT ID_RECORD FROM EVENJRN WHERE MODE_EN_DP IN (0, 2) AND "
     "(CASE WHEN RESFIELD_1 <> '' THEN 1 ELSE 0 END) <> (CASE WHEN RESFIELD_2 = 1 THEN 1 ELSE 0 END)"},
    {"an empty weighing carries no net weight",
     "SELECT ID_RECORD FROM EVENJRN WHERE MODE_EN_DP IN (1, 3) AND RESFIELD_1 <> ''"},
    {"paired loaded and paired empty events of a vehicle and day come in equal numbers",
     "SELECT ID_TRANSP FROM EVENJRN WHERE RESFIELD_2 = 1 GROUP BY ID_TRANSP, DATE_EVEN HAVING "
     "SUM(CASE WHEN MODE_EN_DP IN (0, 2) THEN 1 ELSE 0 END) <> SUM(CASE WHEN MODE_EN_DP IN (1, 3) THEN 1 ELSE 0 END)"},
    {"every paired loaded event has its document",
     "SELECT E.ID_RECORD FROM EVENJRN E WHERE E.MODE_EN_DP IN (0, 2) AND E.RESFIELD_2 = 1 AND NOT EXISTS "
     "(SELECT 1 FROM DOCUMENT D WHERE D.ID_DOCUMEN = E.ID_DOCUMEN)"},
    {"every document has its event", "SELECT D.ID_DOCUMEN FROM DOCUMENT D WHERE NOT EXISTS "
                                     "(SELECT 1 FROM EVENJRN E WHERE E.ID_DOCUMEN = D.ID_DOCUMEN)"},
};

void expectInvariants()
{
    for (const Invariant &inv : Invariants)
        EXPECT_EQ(rowsOf(QString::fromLatin1(inv.sql)), QStringList()) << inv.what;
}

// The journal's chain after recorders ran at once: one chain, every link
// following the one before without a gap, every row as its last link has it.
void expectOneCleanChain()
{
    const zv::store::AuditReport r = zv::store::auditJournal(zv::store::Database::connection().connectionName());
    EXPECT_TRUE(r.clean()) << r.summary().toStdString();
    EXPECT_EQ(r.head.seq, r.links);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt()
                  + scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENT")).toInt(),
              r.rows);
}

class QuietUi : public zvtest::AgreeingRecorderUi {
public:
    void showNetWeight(const NetWeightInfo &info) override { shown.push_back(info); }
    std::vector<NetWeightInfo> shown;
};

// A weighing of vehicle N<vehicle> by driver 1, loaded with cargo 1 unless empty.
WeighingInput vehicleWeighing(int vehicle, bool empty, double weight)
{
    WeighingInput in;
    in.CurrTranspID = vehicle;
    in.stateNumber = QStringLiteral("Н%1").arg(vehicle);
    in.CurrDriverID = 1;
    in.driver = QStringLiteral("Петров Иван");
    in.empty = empty;
    if (!empty) {
        in.CurrCargoID = 1;
        in.cargo = QStringLiteral("Щебень");
    }
    in.WeightTotal = weight;
    return in;
}

class RecordingEngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        zvtest::resetGlobalState();
        if (!db.available())
            GTEST_SKIP() << db.reason().toStdString();
        addReference();
        zv::run().CurrUserID = 1;
        zv::Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(8, 0)));
    }
    void TearDown() override { zvtest::resetGlobalState(); }

    RecordResult weigh(const QString &time, int vehicle, bool empty, double weight)
    {
        zv::Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime::fromString(time, QStringLiteral("hh:mm:ss"))));
        WeighingInput in = vehicleWeighing(vehicle, empty, weight);
        return EventRecorder(zv::store::TBVDMod1::instance(), ui).InsertRecordEven(in);
    }

    zvtest::EngineDatabase db{GetParam()};
    QuietUi ui;
};

// The journal of a pair on either engine: the net weight on the loaded
// event, both marked, the document of the pair, the empty weight of the
// vehicle; an earlier open empty weighing is withdrawn by a later one.
TEST_P(RecordingEngineTest, PairAndWithdrawnEmptyWeighing)
{
    const RecordResult loaded = weigh(QStringLiteral("08:00:00"), 3, false, 25300);
    ASSERT_EQ(loaded.outcome, RecordResult::Outcome::Recorded);
    EXPECT_EQ(loaded.counterpartId, 0);
    const RecordResult empty = weigh(QStringLiteral("08:20:00"), 3, true, 7300);
    ASSERT_EQ(empty.outcome, RecordResult::Outcome::Recorded);
    EXPECT_EQ(empty.counterpartId, loaded.recordId);
    EXPECT_TRUE(empty.paired);
    EXPECT_EQ(empty.netText, QStringLiteral("18000"));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].netText, QStringLiteral("18000"));
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT ID_RECORD, MODE_EN_DP, RESFIELD_1, RESFIELD_2, TIME_EVEN FROM EVENJRN "
                                    "ORDER BY ID_RECORD")),
              (QStringList{QStringLiteral("%1|0|18000|1|08:00:00").arg(loaded.recordId),
                           QStringLiteral("%1|1||1|08:20:00").arg(empty.recordId)}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT W_EMPTYCAR FROM TRANSPORT WHERE ID_TRANSP = 3")).toString(),
              QStringLiteral("7300"));
    EXPECT_GT(empty.documentId, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DOCUMENT")).toInt(), 1);

    const RecordResult first = weigh(QStringLiteral("09:00:00"), 3, true, 7200);
    const RecordResult second = weigh(QStringLiteral("09:10:00"), 3, true, 7100);
    EXPECT_EQ(second.supersededId, first.recordId);
    const RecordResult again = weigh(QStringLiteral("09:30:00"), 3, false, 20100);
    EXPECT_EQ(again.counterpartId, second.recordId);
    EXPECT_EQ(again.netText, QStringLiteral("13000"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT RESFIELD_2 FROM EVENJRN WHERE ID_RECORD = %1").arg(first.recordId)).toInt(),
              -1);
    expectInvariants();
}

// The office's commands on a journal recorded by zvtool record, on either
// engine: the report, the workbook, the waybill of the pair's document and
// the exchange file of the loaded weighing (it carries the net weight) read
// what the recording wrote.
TEST_P(RecordingEngineTest, OfficeCommandsReadTheRecordedPair)
{
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::close();
    const QString tool = QStringLiteral(ZVTOOL_PATH);
    const auto run = [&](const QStringList &args) {
        return zvtest::runTool(tool, args + QStringList{QStringLiteral("--db"), db.location()});
    };
    const auto eventOf = [](const zvtest::ToolRun &r) {
        return QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("event")).toInt();
    };
    const auto loaded = run({QStringLiteral("record"), QStringLiteral("--vehicle"), QStringLiteral("Н5"),
                             QStringLiteral("--weight"), QStringLiteral("24000"), QStringLiteral("--cargo"),
                             QStringLiteral("1"), QStringLiteral("--driver"), QStringLiteral("1")});
    ASSERT_EQ(loaded.code, 0) << loaded.err.toStdString();
    const auto empty = run({QStringLiteral("record"), QStringLiteral("--vehicle"), QStringLiteral("Н5"),
                            QStringLiteral("--weight"), QStringLiteral("8000"), QStringLiteral("--empty")});
    ASSERT_EQ(empty.code, 0) << empty.err.toStdString();
    const int document =
        scalar(QStringLiteral("SELECT ID_DOCUMEN FROM EVENJRN WHERE ID_RECORD = %1").arg(eventOf(loaded))).toInt();
    ASSERT_GT(document, 0);

    QTemporaryDir out;
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    const QString report = out.filePath(QStringLiteral("report.pdf"));
    const auto printed = run({QStringLiteral("report"), QStringLiteral("--pdf"), report, QStringLiteral("--from"),
                              today, QStringLiteral("--to"), today});
    ASSERT_EQ(printed.code, 0) << printed.err.toStdString();
    QStringList words;
    for (const zvtest::PdfPage &page : zvtest::pdfPages(report))
        for (const zvtest::PdfWord &w : page.words)
            words << w.text;
    EXPECT_TRUE(words.contains(QStringLiteral("Н5"))) << words.join(' ').toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("16000")) || words.contains(QStringLiteral("16 000")))
        << words.join(' ').toStdString();

    const QString workbook = out.filePath(QStringLiteral("journal.xlsx"));
    const auto exported = run({QStringLiteral("export-xlsx"), QStringLiteral("--from"), today, QStringLiteral("--to"),
                               today, QStringLiteral("--out"), workbook});
    EXPECT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_GT(QFileInfo(workbook).size(), 0);

    const QString waybill = out.filePath(QStringLiteral("waybill.pdf"));
    const auto drawn = run({QStringLiteral("waybill"), QStringLiteral("--document"), QString::number(document),
                            QStringLiteral("--pdf"), waybill});
    EXPECT_EQ(drawn.code, 0) << drawn.err.toStdString();
    EXPECT_GT(QFileInfo(waybill).size(), 0);
    // Its transport section names the vehicle and the weighing's masses
    // (the pair's document keeps none of its own).
    const QList<zvtest::PdfPage> pages = zvtest::pdfPages(waybill);
    ASSERT_EQ(pages.size(), 2);
    QStringList transport;
    for (const zvtest::PdfWord &w : pages[1].words)
        transport << w.text;
    for (const char *word : {"Н5", "24.000", "8.000", "16.000"})
        EXPECT_TRUE(transport.contains(QString::fromUtf8(word))) << word << ": " << transport.join(' ').toStdString();

    const QString exchange = out.filePath(QStringLiteral("1c"));
    QDir().mkpath(exchange);
    const auto file1c = run({QStringLiteral("export-1c"), QStringLiteral("--event"), QString::number(eventOf(loaded)),
                             QStringLiteral("--dir"), exchange});
    EXPECT_EQ(file1c.code, 0) << file1c.err.toStdString();
    EXPECT_FALSE(QDir(exchange).entryList(QDir::Files).isEmpty());
}

// zvtool record on either engine: one JSON object per weighing, the pair it
// made; the command line checked before anything is written.
TEST_P(RecordingEngineTest, ZvtoolRecord)
{
    zv::store::TBVDMod1::instance().closeAll();
    zv::store::Database::close();
    const QString tool = QStringLiteral(ZVTOOL_PATH);
    const auto record = [&](const QStringList &extra) {
        return zvtest::runTool(tool,
                               QStringList{QStringLiteral("record"), QStringLiteral("--db"), db.location()} + extra);
    };
    const auto loaded =
        record({QStringLiteral("--vehicle"), QStringLiteral("Н5"), QStringLiteral("--weight"), QStringLiteral("24000"),
                QStringLiteral("--cargo"), QStringLiteral("1"), QStringLiteral("--driver"), QStringLiteral("1")});
    ASSERT_EQ(loaded.code, 0) << loaded.err.toStdString();
    const QJsonObject first = QJsonDocument::fromJson(loaded.out.toUtf8()).object();
    EXPECT_GT(first.value(QStringLiteral("event")).toInt(), 0) << loaded.out.toStdString();
    EXPECT_TRUE(first.value(QStringLiteral("counterpart")).isNull());
    EXPECT_TRUE(first.value(QStringLiteral("net")).isNull());

    const auto empty = record({QStringLiteral("--vehicle"), QStringLiteral("Н5"), QStringLiteral("--weight"),
                               QStringLiteral("8000"), QStringLiteral("--empty")});
    ASSERT_EQ(empty.code, 0) << empty.err.toStdString();
    const QJsonObject second = QJsonDocument::fromJson(empty.out.toUtf8()).object();
    EXPECT_EQ(second.value(QStringLiteral("counterpart")).toInt(), first.value(QStringLiteral("event")).toInt());
    EXPECT_EQ(second.value(QStringLiteral("net")).toString(), QStringLiteral("16000"));

    struct Wrong {
        QStringList args;
        int code;
        const char *says;
    };
    const Wrong wrong[] = {
        {{QStringLiteral("--weight"), QStringLiteral("100")}, 2, "--vehicle"},
        {{QStringLiteral("--vehicle"), QStringLiteral("Н5")}, 2, "--weight"},
        {{QStringLiteral("--vehicle"), QStringLiteral("Н5"), QStringLiteral("--weight"), QStringLiteral("сто")},
         2,
         "не является числом"},
        {{QStringLiteral("--vehicle"), QStringLiteral("Н5"), QStringLiteral("--weight"), QStringLiteral("1"),
          QStringLiteral("--driver")},
         2,
         "не указано значение"},
        {{QStringLiteral("--vehicle"), QStringLiteral("Н5"), QStringLiteral("--weight"), QStringLiteral("1"),
          QStringLiteral("--colour"), QStringLiteral("red")},
         2,
         "--colour"},
        {{QStringLiteral("--vehicle"), QStringLiteral("Х999"), QStringLiteral("--weight"), QStringLiteral("1"),
          QStringLiteral("--empty")},
         1,
         "Х999"},
        {{QStringLiteral("--vehicle"), QStringLiteral("Н5"), QStringLiteral("--weight"), QStringLiteral("1"),
          QStringLiteral("--cargo"), QStringLiteral("42")},
         1,
         "груза 42"},
    };
    for (const Wrong &w : wrong) {
        const auto run = record(w.args);
        EXPECT_EQ(run.code, w.code) << w.args.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(w.says))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    const auto help = zvtest::runTool(tool, {QStringLiteral("record"), QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--vehicle")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 2) << "nothing written by a refusal";
}

// The journal's chain on either engine: recordings through the program keep
// it valid; an event changed, deleted or put in through a connection that
// is not the program's and a link rewritten are each named, by the audit and
// by `zvtool db audit`, and a recording afterwards covers none of them.
TEST_P(RecordingEngineTest, ChainNamesWhatWasChangedOutsideTheProgram)
{
    using Kind = zv::store::AuditFinding::Kind;
    const auto audit = [] { return zv::store::auditJournal(zv::store::Database::connection().connectionName()); };
    const auto findings = [](const zv::store::AuditReport &r) {
        QStringList out;
        for (const auto &f : r.findings)
            out << QStringLiteral("%1 %2 %3")
                       .arg(int(f.kind))
                       .arg(f.table)
                       .arg(f.kind == Kind::BrokenLink ? f.seq : f.key);
        return out;
    };
    const auto tool = [&] {
        return zvtest::runTool(QStringLiteral(ZVTOOL_PATH),
                               {QStringLiteral("db"), QStringLiteral("audit"), QStringLiteral("--db"), db.location()});
    };
    const RecordResult loaded = weigh(QStringLiteral("08:00:00"), 3, false, 25300);
    const RecordResult empty = weigh(QStringLiteral("08:20:00"), 3, true, 7300);
    const RecordResult other = weigh(QStringLiteral("08:30:00"), 4, false, 15000);
    ASSERT_TRUE(empty.paired);
    zv::store::AuditReport r = audit();
    EXPECT_TRUE(r.clean()) << r.summary().toStdString();
    EXPECT_EQ(r.rows, 3 /*events*/ + 1 /*document*/);
    EXPECT_EQ(r.head.seq, r.links);
    const auto clean = tool();
    EXPECT_EQ(clean.code, 0) << clean.out.toStdString() << clean.err.toStdString();
    EXPECT_TRUE(clean.out.contains(QStringLiteral("изменений вне программы не найдено"))) << clean.out.toStdString();

    {
        zvtest::OutsideConnection sh(db.location());
        sh.exec(QStringLiteral("UPDATE EVENJRN SET WCARGO = '26300' WHERE ID_RECORD = %1").arg(loaded.recordId));
        sh.exec(QStringLiteral("DELETE FROM EVENJRN WHERE ID_RECORD = %1").arg(other.recordId));
        sh.exec(QStringLiteral("INSERT INTO EVENJRN (ID_RECORD, DATE_EVEN, TIME_EVEN, WCARGO, ID_DOCUMEN) "
                               "VALUES (900, '2024-05-06', '07:00:00', '30000', 900)"));
    }
    const qint64 linksBefore = r.links;
    weigh(QStringLiteral("10:00:00"), 5, true, 7400);
    r = audit();
    EXPECT_GT(r.links, linksBefore);
    EXPECT_EQ(findings(r), (QStringList{QStringLiteral("%1 EVENJRN %2").arg(int(Kind::Changed)).arg(loaded.recordId),
                                        QStringLiteral("%1 EVENJRN %2").arg(int(Kind::Missing)).arg(other.recordId),
                                        QStringLiteral("%1 EVENJRN 900").arg(int(Kind::Added))}));
    const auto named = tool();
    EXPECT_EQ(named.code, 1);
    EXPECT_TRUE(named.out.contains(QStringLiteral("EVENJRN 900: запись добавлена вне программы")))
        << named.out.toStdString();

    {
        zvtest::OutsideConnection sh(db.location());
        sh.exec(QStringLiteral("UPDATE JRNCHAIN SET STAMP = '2000-01-01 00:00:00' WHERE SEQ = 2"));
    }
    r = audit();
    ASSERT_FALSE(r.findings.isEmpty());
    EXPECT_EQ(r.findings.first().kind, Kind::BrokenLink);
    EXPECT_EQ(r.findings.first().seq, 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordingEngineTest, zvtest::bothEngines(), zvtest::engineName);

// A file that another program keeps writing longer than the busy time: the
// weighing is not recorded and the operator is told that the database is
// busy; the measurement is kept, and recorded as it stands once the file is
// free, with its pair. Nothing of it is written meanwhile. (The file's own
// case: a server locks rows, and waits for a vehicle weighed elsewhere.)
TEST(RecordingOnTheFile, ABusyFileIsSaidAndTheWeighingKept)
{
    zvtest::resetGlobalState();
    {
        zvtest::EngineDatabase db(Engine::Sqlite);
        addReference();
        zv::run().CurrUserID = 1;
        QuietUi ui;
        const auto weigh = [&](const QString &time, bool empty, double weight) {
            zv::Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime::fromString(time, QStringLiteral("hh:mm:ss"))));
            return EventRecorder(zv::store::TBVDMod1::instance(), ui)
                .InsertRecordEven(vehicleWeighing(3, empty, weight));
        };
        const RecordResult loaded = weigh(QStringLiteral("08:00:00"), false, 25300);
        ASSERT_EQ(loaded.outcome, RecordResult::Outcome::Recorded);
        // The run's connection waits half a second for the file, not the program's 15 s.
        sql(QStringLiteral("PRAGMA busy_timeout = 500"));
        zv::Messages::clear();

        RecordResult busy;
        {
            zvtest::OutsideConnection other(db.location());
            other.exec(QStringLiteral("BEGIN IMMEDIATE"));
            busy = weigh(QStringLiteral("08:20:00"), true, 7300);
            other.exec(QStringLiteral("ROLLBACK"));
        }
        EXPECT_EQ(busy.outcome, RecordResult::Outcome::WriteFailed);
        EXPECT_EQ(busy.recordId, 0);
        EXPECT_FALSE(busy.paired);
        EXPECT_EQ(busy.saveButtonCaption, CaptionRetryRecording) << "the measurement is kept for another try";
        const QList<zv::ShownMessage> said = zv::Messages::shown();
        ASSERT_EQ(said.size(), 1) << zv::Messages::shownTexts().join('\n').toStdString();
        EXPECT_EQ(said[0].kind, zv::ShownMessage::Error);
        EXPECT_TRUE(said[0].text.contains(QStringLiteral("занята другой программой"))) << said[0].text.toStdString();
        EXPECT_TRUE(said[0].text.contains(QStringLiteral("Взвешивание не записано"))) << said[0].text.toStdString();
        EXPECT_TRUE(ui.shown.empty());
        EXPECT_EQ(rowsOf(QStringLiteral("SELECT ID_RECORD, RESFIELD_1, RESFIELD_2 FROM EVENJRN")),
                  QStringList{QStringLiteral("%1||0").arg(loaded.recordId)});

        const RecordResult again = weigh(QStringLiteral("08:21:00"), true, 7300);
        EXPECT_EQ(again.outcome, RecordResult::Outcome::Recorded);
        EXPECT_TRUE(again.paired);
        EXPECT_EQ(again.counterpartId, loaded.recordId);
        EXPECT_EQ(again.netText, QStringLiteral("18000"));
        expectInvariants();
    }
    zvtest::resetGlobalState();
}

// --- several recorders on one database --------------------------------------------

// A recorder process, followed through what it prints: one line per weighing,
// the JSON object of `zvtool record` for one recorded, "failed" for one that
// was not.
class LoadRecorder {
public:
    LoadRecorder(const QString &program, const QStringList &args)
    {
        m_p.start(program, args);
        EXPECT_TRUE(m_p.waitForStarted(10000));
    }
    // The workstation's recorder in a process of its own (recording_load_helper).
    static std::unique_ptr<LoadRecorder> workstation(const QString &location, int seed, int count, int vehicles,
                                                     const QStringList &options)
    {
        return std::make_unique<LoadRecorder>(
            QStringLiteral(RECORDING_LOAD_HELPER),
            QStringList{location, QString::number(seed), QString::number(count), QString::number(vehicles)} + options);
    }
    static std::unique_ptr<LoadRecorder> workstation(const QString &location, int seed, int count, bool keepGoing)
    {
        return workstation(location, seed, count, Vehicles,
                           keepGoing ? QStringList{QStringLiteral("keep-going")} : QStringList());
    }
    // A gate's script: `zvtool record` once per weighing, one after another,
    // `count` weighings of random vehicles Н1..Н<vehicles> (bash's RANDOM from
    // `seed`), loaded with cargo 1 and driver 1 or empty. A weighing the tool
    // did not record is said as "failed" and tried again, at most 20 times.
    static std::unique_ptr<LoadRecorder> gate(const QString &location, int seed, int count, int vehicles)
    {
        static const QString script = QStringLiteral(R"(
RANDOM=$3
for ((i = 0; i < $4; i++)); do
  v=$((1 + RANDOM % $5))
  if ((RANDOM % 2)); then args=(--empty --weight $((6000 + RANDOM % 1000)))
  else args=(--cargo 1 --driver 1 --weight $((20000 + RANDOM % 5000))); fi
  for ((try = 0; try < 20; try++)); do
    "$1" record --db "$2" --vehicle "Н$v" "${args[@]}" && break
    echo failed
    sleep 0.1
  done
done
)");
        return std::make_unique<LoadRecorder>(QStringLiteral("bash"),
                                              QStringList{QStringLiteral("-c"), script, QStringLiteral("gate"),
                                                          QStringLiteral(ZVTOOL_PATH), location, QString::number(seed),
                                                          QString::number(count), QString::number(vehicles)});
    }
    ~LoadRecorder()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(10000);
        }
    }
    // Reads what it printed so far; the lines so far.
    const QStringList &lines()
    {
        // Without an event loop the pipe is read here.
        if (m_p.state() == QProcess::Running)
            m_p.waitForReadyRead(20);
        m_buffer += m_p.readAllStandardOutput();
        m_errors += m_p.readAllStandardError();
        qsizetype nl;
        while ((nl = m_buffer.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_buffer.left(nl));
            m_buffer.remove(0, nl + 1);
        }
        return m_lines;
    }
    bool finish(int ms)
    {
        // The pipes are read while it runs: a full pipe would stop it.
        QElapsedTimer t;
        t.start();
        while (m_p.state() != QProcess::NotRunning && t.elapsed() < ms)
            if (!m_p.waitForFinished(100))
                lines();
        lines();
        return m_p.state() == QProcess::NotRunning && m_p.exitStatus() == QProcess::NormalExit && m_p.exitCode() == 0;
    }
    void killHard()
    {
        m_p.kill(); // SIGKILL
        m_p.waitForFinished(10000);
        lines();
    }
    QString errors()
    {
        lines();
        return QString::fromUtf8(m_errors);
    }
    int count(const QString &what)
    {
        int n = 0;
        for (const QString &l : lines())
            n += what.isEmpty() ? l.startsWith(QLatin1Char('{')) : l == what;
        return n;
    }

private:
    QProcess m_p;
    QByteArray m_buffer;
    QByteArray m_errors;
    QStringList m_lines;
};

// Recorders that connect on their own to a database of one engine: the
// reference rows are there, the test's own connection is closed.
template<typename Base>
class OwnConnectionsTest : public Base {
protected:
    explicit OwnConnectionsTest(Engine engine) : db(engine) {}
    void SetUp() override
    {
        zvtest::resetGlobalState();
        if (!db.available())
            GTEST_SKIP() << db.reason().toStdString();
        addReference();
        zv::store::TBVDMod1::instance().closeAll();
        zv::store::Database::close();
    }
    void TearDown() override { zvtest::resetGlobalState(); }

    zvtest::EngineDatabase db;
};

// Several recorders on one database: the file and the server share each test.
class RecordersTest : public OwnConnectionsTest<::testing::TestWithParam<Engine>> {
protected:
    RecordersTest() : OwnConnectionsTest(GetParam()) {}
};

// The server's own tests: its restart and its loss.
class ServerRecordingTest : public OwnConnectionsTest<::testing::Test> {
protected:
    ServerRecordingTest() : OwnConnectionsTest(Engine::Server) {}
};

struct Recorded {
    int id = 0;
    int transp = 0;
    int mode = 0;
    int seconds = 0;
    QString weight;
    int link = 0;
    QString net;
};

// What the recorders reported, event → counterpart (0: none): each recorded
// weighing reported once.
QHash<int, int> reportedPairs(const std::vector<std::unique_ptr<LoadRecorder>> &recorders)
{
    QHash<int, int> counterpartOf;
    for (const auto &r : recorders) {
        for (const QString &line : r->lines()) {
            if (!line.startsWith(QLatin1Char('{')))
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            const int event = o.value(QStringLiteral("event")).toInt();
            EXPECT_GT(event, 0) << line.toStdString();
            EXPECT_FALSE(counterpartOf.contains(event)) << "identifier given twice: " << event;
            counterpartOf.insert(event, o.value(QStringLiteral("counterpart")).toInt(0));
        }
    }
    return counterpartOf;
}

// The journal after recorders ran at once, against what they reported.
// No event is in two pairs: neither as the counterpart of two weighings nor
// as a weighing paired and also taken as another's counterpart. Every loaded
// event's net weight is its own gross weight less the weight of the one empty
// event it is paired with. And replayed one after another in the order each
// vehicle's weighings were committed (their identifiers: a vehicle's
// recordings never overlap), every weighing must find the counterpart it
// found (of equal time differences any may be taken), withdraw what it
// withdrew and leave the journal as it is.
void expectPairsAsOneAfterAnother(const QHash<int, int> &counterpartOf)
{
    QHash<int, int> pairOf; // event → the other event of its pair
    for (auto it = counterpartOf.cbegin(); it != counterpartOf.cend(); ++it) {
        if (it.value() == 0)
            continue;
        for (const auto &[one, other] : {std::pair{it.key(), it.value()}, std::pair{it.value(), it.key()}}) {
            EXPECT_FALSE(pairOf.contains(one))
                << "event " << one << " is in two pairs: with " << pairOf.value(one) << " and with " << other;
            pairOf.insert(one, other);
        }
    }

    std::map<int, std::vector<Recorded>> byVehicle;
    QHash<int, Recorded> byId;
    QSqlQuery q(zv::store::Database::connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT ID_RECORD, ID_TRANSP, MODE_EN_DP, TIME_EVEN, WCARGO, RESFIELD_2, "
                                      "RESFIELD_1 FROM EVENJRN ORDER BY ID_RECORD")));
    while (q.next()) {
        Recorded e;
        e.id = q.value(0).toInt();
        e.transp = q.value(1).toInt();
        e.mode = q.value(2).toInt();
        e.seconds = secondsOfTimeText(q.value(3).toString());
        e.weight = q.value(4).toString();
        e.link = q.value(5).toInt();
        e.net = q.value(6).toString();
        byVehicle[e.transp].push_back(e);
        byId.insert(e.id, e);
    }
    int pairs = 0;
    for (const Recorded &e : std::as_const(byId)) {
        const bool paired = pairOf.contains(e.id);
        EXPECT_EQ(e.link == 1, paired) << "event " << e.id << " marked " << e.link << " in the journal";
        if (!paired || isEmptyKind(e.mode))
            continue;
        ++pairs;
        const Recorded &other = byId.value(pairOf.value(e.id));
        EXPECT_TRUE(isEmptyKind(other.mode) && other.transp == e.transp)
            << "loaded event " << e.id << " paired with " << other.id;
        EXPECT_EQ(e.net, netWeightText(e.weight.toDouble() - other.weight.toDouble()))
            << "loaded event " << e.id << " (" << e.weight.toStdString() << ") paired with empty event " << other.id
            << " (" << other.weight.toStdString() << ")";
    }
    EXPECT_GT(pairs, 0);

    for (auto &[vehicle, events] : byVehicle) {
        std::map<int, int> link;               // the replay's RESFIELD_2
        std::map<int, QString> net;            // the replay's RESFIELD_1
        std::vector<const Recorded *> open[2]; // open loaded [0] and empty [1] weighings
        for (const Recorded &e : events) {
            const int kind = isEmptyKind(e.mode) ? 1 : 0;
            if (kind == 1 && open[1].size() == 1) {
                link[open[1].front()->id] = -1;
                open[1].clear();
            }
            auto &candidates = open[1 - kind];
            const int actual = counterpartOf.value(e.id);
            if (candidates.empty()) {
                EXPECT_EQ(actual, 0) << "vehicle " << vehicle << " event " << e.id << " found a pair none would find";
                link[e.id] = 0;
                open[kind].push_back(&e);
                continue;
            }
            int best = std::numeric_limits<int>::max();
            for (const Recorded *c : candidates)
                best = std::min(best, e.seconds - c->seconds);
            const auto chosen = std::find_if(candidates.begin(), candidates.end(), [&](const Recorded *c) {
                return c->id == actual && e.seconds - c->seconds == best;
            });
            if (chosen == candidates.end()) {
                ADD_FAILURE() << "vehicle " << vehicle << " event " << e.id << " paired with " << actual
                              << ", not with the nearest open weighing";
                break;
            }
            const Recorded *loaded = kind == 0 ? &e : *chosen;
            const Recorded *emptyOne = kind == 0 ? *chosen : &e;
            link[e.id] = link[(*chosen)->id] = 1;
            net[loaded->id] = netWeightText(loaded->weight.toDouble() - emptyOne->weight.toDouble());
            candidates.erase(chosen);
        }
        for (const Recorded &e : events) {
            EXPECT_EQ(e.link, link[e.id]) << "vehicle " << vehicle << " event " << e.id;
            EXPECT_EQ(e.net, net[e.id]) << "vehicle " << vehicle << " event " << e.id;
        }
    }
}

// Four recorders of 500 weighings each among 20 vehicles, as fast as they
// can: every pair one that the weighings recorded one after another would
// make.
TEST_P(RecordersTest, ConcurrentRecordersPairAsOneAfterAnother)
{
    constexpr int Processes = 4, Each = 500;
    std::vector<std::unique_ptr<LoadRecorder>> recorders;
    for (int p = 0; p < Processes; ++p)
        recorders.push_back(LoadRecorder::workstation(db.location(), 11 + p, Each, false));
    for (auto &r : recorders)
        EXPECT_TRUE(r->finish(600000)) << r->errors().toStdString();
    const QHash<int, int> counterpartOf = reportedPairs(recorders);
    ASSERT_EQ(counterpartOf.size(), Processes * Each) << "every weighing reported recorded";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), Processes * Each) << "none lost";
    expectInvariants();
    expectOneCleanChain();
    expectPairsAsOneAfterAnother(counterpartOf);
}

// Four gates' scripts running `zvtool record` once per weighing beside a
// workstation that records without a pause, all weighing the same five
// vehicles: no weighing lost or refused, no event in two pairs, every net
// weight the loaded weight less its own empty one, every pair as one after
// another.
TEST_P(RecordersTest, GatesAndAWorkstationPairAsOneAfterAnother)
{
    constexpr int Gates = 4, EachGate = 40, Five = 5;
    const QString stop = db.scratch() + QStringLiteral("/gates-done");
    std::vector<std::unique_ptr<LoadRecorder>> recorders;
    recorders.push_back(
        LoadRecorder::workstation(db.location(), 7, 100000, Five, {QStringLiteral("stop-file=") + stop}));
    for (int g = 0; g < Gates; ++g)
        recorders.push_back(LoadRecorder::gate(db.location(), 31 + g, EachGate, Five));
    for (size_t i = 1; i < recorders.size(); ++i)
        EXPECT_TRUE(recorders[i]->finish(600000)) << "gate " << i << ": " << recorders[i]->errors().toStdString();
    QFile(stop).open(QIODevice::WriteOnly);
    EXPECT_TRUE(recorders[0]->finish(60000)) << recorders[0]->errors().toStdString();

    int failed = 0;
    for (auto &r : recorders)
        failed += r->count(QStringLiteral("failed"));
    EXPECT_EQ(failed, 0) << "no weighing refused";
    for (size_t i = 1; i < recorders.size(); ++i)
        EXPECT_EQ(recorders[i]->count({}), EachGate) << "gate " << i << ": " << recorders[i]->errors().toStdString();
    const int workstation = recorders[0]->count({});
    EXPECT_GT(workstation, 0);
    const QHash<int, int> counterpartOf = reportedPairs(recorders);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), counterpartOf.size()) << "none lost";
    std::printf("%d weighings of the gates, %d of the workstation\n", Gates * EachGate, workstation);
    expectInvariants();
    expectOneCleanChain();
    expectPairsAsOneAfterAnother(counterpartOf);
}

// Recorders killed at random moments, inside their transactions too, and
// started again: whatever moment a kill hits, no pair is left half written
// and no document without its event, and the recorders that live on are not
// held up by the killed one's transaction (on the file the engine lets its
// lock go with the process; on the server with the connection).
TEST_P(RecordersTest, KilledRecordersLeaveNoHalfPair)
{
    std::mt19937 rng(20240506);
    std::vector<std::unique_ptr<LoadRecorder>> recorders;
    for (int p = 0; p < 3; ++p)
        recorders.push_back(LoadRecorder::workstation(db.location(), 100 + p, 1000000, true));
    for (int kill = 0; kill < 12; ++kill) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + rng() % 400));
        auto &victim = recorders[rng() % recorders.size()];
        victim->killHard();
        victim = LoadRecorder::workstation(db.location(), 200 + kill, 1000000, true);
    }
    // Every recorder records on after the last kill: none was held up until
    // its busy time ran out (it would have said "failed").
    std::vector<int> before;
    for (auto &r : recorders)
        before.push_back(r->count({}));
    QElapsedTimer waited;
    waited.start();
    const auto recordedSince = [&] {
        for (size_t i = 0; i < recorders.size(); ++i)
            if (recorders[i]->count({}) < before[i] + 3)
                return false;
        return true;
    };
    while (!recordedSince() && waited.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(recordedSince()) << "a recorder stood still after the kills";
    int failed = 0;
    for (auto &r : recorders)
        failed += r->count(QStringLiteral("failed"));
    EXPECT_EQ(failed, 0) << "a weighing refused beside the killed recorders";
    for (auto &r : recorders)
        r->killHard();
    EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 20);
    expectInvariants();
    expectOneCleanChain();
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordersTest, zvtest::bothEngines(), zvtest::engineName);

// The server restarted in the middle of a run: the recorders report the
// weighings they cannot record, and record again once it is back, without
// being restarted themselves.
TEST_F(ServerRecordingTest, ServerRestartIsReportedAndSurvived)
{
    QString why;
    zvtest::PgServer *server = zvtest::PgServer::shared(&why);
    ASSERT_NE(server, nullptr) << why.toStdString();
    std::vector<std::unique_ptr<LoadRecorder>> recorders;
    for (int p = 0; p < 2; ++p)
        recorders.push_back(LoadRecorder::workstation(db.location(), 300 + p, 1000000, true));
    const auto waitFor = [&](auto done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return recorders[0]->count({}) > 5 && recorders[1]->count({}) > 5; }));
    ASSERT_TRUE(server->stop());
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    std::vector<int> before;
    for (auto &r : recorders)
        before.push_back(r->count({}));
    ASSERT_TRUE(server->start());
    for (size_t i = 0; i < recorders.size(); ++i) {
        EXPECT_TRUE(waitFor([&] { return recorders[i]->count({}) > before[i] + 5; }))
            << "recorder " << i << " did not record again: " << recorders[i]->errors().toStdString();
        EXPECT_GT(recorders[i]->count(QStringLiteral("failed")), 0) << "the lost server was reported";
    }
    for (auto &r : recorders)
        r->killHard();
    zv::store::Database::close();
    expectInvariants();
    expectOneCleanChain();
}

// A lost server is said once, in one box naming the server and the engine's
// reason, however many weighings meet it; none of them is reported recorded;
// recording works again when the server is back, without a restart, and a
// later loss is said again.
TEST_F(ServerRecordingTest, ALostServerIsSaidOnceAndRecordingGoesOn)
{
    QString why;
    zvtest::PgServer *server = zvtest::PgServer::shared(&why);
    ASSERT_NE(server, nullptr) << why.toStdString();
    struct StartAgain {
        zvtest::PgServer *s;
        ~StartAgain() { s->start(); }
    } startAgain{server};
    zv::run().CurrUserID = 1;
    QuietUi ui;
    int second = 0;
    const auto weigh = [&](int vehicle, bool empty) {
        zv::Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(9, 0).addSecs(++second)));
        return EventRecorder(zv::store::TBVDMod1::instance(), ui)
            .InsertRecordEven(vehicleWeighing(vehicle, empty, empty ? 9000 : 25000));
    };
    const auto errors = [] {
        QStringList texts;
        for (const auto &m : zv::Messages::shown())
            if (m.kind == zv::ShownMessage::Error)
                texts << m.text;
        return texts;
    };
    ASSERT_EQ(weigh(1, false).outcome, RecordResult::Outcome::Recorded);

    ASSERT_TRUE(server->stop());
    for (int i = 0; i < 3; ++i) {
        const RecordResult r = weigh(2 + i, false);
        EXPECT_EQ(r.outcome, RecordResult::Outcome::WriteFailed) << i;
        EXPECT_EQ(r.recordId, 0) << i;
    }
    const QString name = zv::store::parseServerLocation(db.location()).display();
    QStringList said = errors();
    ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
    EXPECT_TRUE(said.first().contains(name)) << said.first().toStdString();
    EXPECT_GT(said.first().size(), name.size() + 60) << "the engine's reason is given: " << said.first().toStdString();

    ASSERT_TRUE(server->start());
    const RecordResult back = weigh(1, true);
    EXPECT_EQ(back.outcome, RecordResult::Outcome::Recorded);
    EXPECT_TRUE(back.paired) << "the weighing before the loss is its counterpart";
    EXPECT_EQ(errors().size(), 1);

    ASSERT_TRUE(server->stop());
    EXPECT_EQ(weigh(6, false).outcome, RecordResult::Outcome::WriteFailed);
    EXPECT_EQ(errors().size(), 2) << "a new loss is said again";
    ASSERT_TRUE(server->start());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM EVENJRN")).toInt(), 2);
    expectInvariants();
}

} // namespace
