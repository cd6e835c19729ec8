// Speed and memory of the dBase import on a generated installation.
//
//   bench_import [--events N] [--memo-mb M] [--floor import_floor.py] [--dir DIR] [--keep]
//
// Generates, in DIR (default ./zv-bench-import), an installation whose
// journal holds N events (default 1 000 000, about 450 bytes each), imports it
// with `zvtool db import` in a child process and reports its wall time and
// peak resident memory (getrusage of the child). With --floor, the plain
// reference script runs on the same journal in the same run, and the ratio of
// the two times is printed. Then a second installation whose snapshots fill a
// memo file of at least M megabytes (default 1100) is imported the same way
// for the peak memory with a large memo file. The generated files are removed
// at the end unless --keep is given.
#include "store/core/catalogue.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using zv::store::catalogue;
using zv::store::ColumnDef;
using zv::store::FieldType;
using zv::store::TableDef;

namespace {

struct Field {
    QByteArray name;
    char type;
    int length;
};

// Writes ASCII characters unchanged and maps the Cyrillic letters U+0410 to U+044F linearly onto
// bytes 0xC0 to 0xFF (U+0418 gives 0xC8). Any other character, Ё included, becomes '?'.
QByteArray cp1251(const QString &s)
{
    QByteArray out;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u < 0x80)
            out += char(u);
        else if (u >= 0x0410 && u <= 0x044F)
            out += char(0xC0 + (u - 0x0410));
        else
            out += '?';
    }
    return out;
}

// Stores the low `bytes` bytes of v little-endian at offset at, in place, so b must already hold
// at least at + bytes bytes. For example, v = 0x01F4 with bytes 2 gives F4 01.
void putLe(QByteArray &b, int at, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A dBase IV table written record by record straight to its file.
class TableWriter {
public:
    // The whole header is written at construction, so the record count must be known before the
    // first add. The header length is 32 + 32 per field + 1; the 18 journal fields give 609.
    TableWriter(const QString &path, const std::vector<Field> &fields, quint32 records, bool memo)
        : m_fields(fields), m_file(path)
    {
        m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const int headerLength = 32 + 32 * int(fields.size()) + 1;
        // Starts at 1 for the flag byte that add puts before every record as a space.
        m_recordLength = 1;
        for (const Field &f : fields)
            m_recordLength += f.length;
        QByteArray h(32, '\0');
        // The first header byte depends only on whether a memo file goes with the table;
        // writeJournal is the only caller that passes true.
        h[0] = char(memo ? 0x8B : 0x03);
        h[1] = 124;
        h[2] = 1;
        h[3] = 1;
        putLe(h, 4, records, 4);
        putLe(h, 8, quint32(headerLength), 2);
        putLe(h, 10, quint32(m_recordLength), 2);
        h[29] = char(0xC9);
        // Each field gets a 32-byte descriptor: the name cut to ten bytes, the type letter at 11
        // and the width at 16. For 'C' the width's high byte goes to 17, so character fields may
        // be wider than 255.
        for (const Field &f : fields) {
            QByteArray d(32, '\0');
            std::memcpy(d.data(), f.name.constData(), size_t(std::min<qsizetype>(f.name.size(), 10)));
            d[11] = f.type;
            d[16] = char(f.length & 0xFF);
            d[17] = char(f.type == 'C' ? f.length >> 8 : 0);
            h += d;
        }
        h += char(0x0D);
        m_file.write(h);
    }
    // Flushes the buffered records before the end byte, which keeps the records ahead of it.
    // Nothing checks that the number of adds matches the count in the header.
    ~TableWriter()
    {
        flush();
        m_file.write("\x1A", 1);
    }
    // One record of texts, each padded to its field (numbers to the right).
    void add(const std::vector<QByteArray> &values)
    {
        m_buf += ' ';
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const Field &f = m_fields[i];
            // Values longer than their field are cut. Values missing at the end leave the field
            // blank; the reference tables pass only four values.
            QByteArray v = i < values.size() ? values[i].left(f.length) : QByteArray();
            const QByteArray pad(f.length - v.size(), ' ');
            // A value of "42" in an N field of width 10 becomes eight spaces followed by "42".
            // Other types are padded on the right.
            m_buf += (f.type == 'N' || f.type == 'B') ? pad + v : v + pad;
        }
        // Records gather in memory and go to the file in writes of about 1 MiB, not one write per
        // record.
        if (m_buf.size() > (1 << 20))
            flush();
    }

private:
    void flush()
    {
        m_file.write(m_buf);
        m_buf.clear();
    }
    std::vector<Field> m_fields;
    QFile m_file;
    QByteArray m_buf;
    int m_recordLength = 1;
};

// The order here must match the order of the values that writeJournal passes to add.
std::vector<Field> journalFields()
{
    return {{"ID_RECORD", 'N', 10},  {"DATE_EVEN", 'D', 8},   {"TIME_EVEN", 'C', 8},   {"ID_EVENTYP", 'N', 10},
            {"MODE_EN_DP", 'N', 1},  {"ID_TRANSP", 'N', 10},  {"ID_DRIVER", 'N', 10},  {"ID_OPERAT", 'N', 10},
            {"ID_CARGO", 'N', 10},   {"ID_CARGOTY", 'N', 10}, {"PROPCARGO", 'C', 100}, {"COMMENT", 'C', 200},
            {"WCARGO", 'C', 20},     {"RESFIELD_1", 'C', 20}, {"RESFIELD_2", 'N', 2},  {"AT_OP_AUTO", 'N', 1},
            {"ID_DOCUMEN", 'N', 10}, {"PICTURECAR", 'B', 10}};
}

// The other 26 tables, empty but for a few reference rows.
void writeReferenceTables(const QString &dir)
{
    for (const TableDef &t : catalogue()) {
        if (t.name == QLatin1String("EVENJRN"))
            continue;
        std::vector<Field> fields;
        for (const ColumnDef &c : t.columns) {
            if (c.type == FieldType::Integer || c.type == FieldType::Float)
                fields.push_back({c.name.toLatin1(), 'N', 10});
            else if (c.type == FieldType::Date)
                fields.push_back({c.name.toLatin1(), 'D', 8});
            else
                fields.push_back({c.name.toLatin1(), 'C', std::max(c.size, 1)});
        }
        // The 500 passed to the writer must equal the number of adds below. Every other table is
        // declared empty and gets no records.
        const bool names = t.name == QLatin1String("DRIVER") || t.name == QLatin1String("CARGO");
        TableWriter w(dir + QLatin1Char('/') + t.fileStem + QStringLiteral(".dbf"), fields, names ? 500 : 0, false);
        for (int i = 1; names && i <= 500; ++i)
            w.add({QByteArray::number(i), cp1251(QStringLiteral("Иванов%1").arg(i)), cp1251(QStringLiteral("Иван")),
                   cp1251(QStringLiteral("Иванович"))});
    }
}

// The journal: events events, ten years at about 274 a day. With
// pictureBytes, every event carries a snapshot of that size in the memo file.
void writeJournal(const QString &dir, quint32 events, qint64 pictureBytes)
{
    const QByteArray prop = cp1251(QStringLiteral("Щебень гранитный фракции 5-20, влажность 4%"));
    const QByteArray comment = cp1251(QStringLiteral("Перевес на второй оси, водитель предупреждён"));
    QFile memo(dir + QStringLiteral("/EvenJrn.dbt"));
    memo.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The memo file starts with a 512-byte header whose block size (512) sits at offset 20. Offset
    // 0 receives the next free block only after all snapshots are written.
    QByteArray head(512, '\0');
    putLe(head, 20, 512, 2);
    memo.write(head);
    // Block 0 is the header, so the first snapshot starts at block 1.
    quint32 nextBlock = 1;
    QByteArray picture;
    if (pictureBytes > 0) {
        picture.resize(pictureBytes);
        // A fixed seed with a linear congruential step fills the snapshot with the top byte of
        // each value, so every run writes the same bytes.
        quint32 x = 12345;
        for (qint64 i = 0; i < pictureBytes; ++i) {
            x = x * 1103515245u + 12345u;
            picture[i] = char(x >> 24);
        }
    }
    TableWriter w(dir + QStringLiteral("/EvenJrn.dbf"), journalFields(), events, true);
    const QDate first(2015, 1, 1);
    for (quint32 i = 1; i <= events; ++i) {
        // 274 events fall on each day, so i = 274 moves to the next day. Times advance in steps of
        // 300 s from 06:00; the last slot, 273 × 300 = 81 900 s, wraps past midnight to 04:45
        // through QTime::addSecs.
        const QDate day = first.addDays(i / 274);
        const int second = int(i % 274) * 300;
        QByteArray block;
        if (pictureBytes > 0) {
            picture[0] = char(i); // each snapshot a little different
            // Each memo entry starts with an 8-byte header: four fixed bytes, then the length of
            // the data plus that header at offset 4.
            QByteArray h("\xFF\xFF\x08\x00", 4);
            h.resize(8);
            putLe(h, 4, quint32(picture.size() + 8), 4);
            memo.write(h);
            memo.write(picture);
            const qint64 used = 8 + picture.size();
            // Pads each entry to whole 512-byte blocks. For 1 000 000 bytes, used is 1 000 008,
            // the remainder is 72 and pad is 440, so the entry takes 1954 blocks.
            const qint64 pad = (512 - used % 512) % 512;
            memo.write(QByteArray(pad, '\0'));
            // The record's PICTURECAR field holds the entry's first block, taken before nextBlock
            // moves past it.
            block = QByteArray::number(nextBlock);
            nextBlock += quint32((used + pad) / 512);
        }
        // The values cycle with i. For example, odd events get type 127 with no second weight and
        // no cargo id, every third event lacks the property text and every fiftieth lacks a
        // document number.
        w.add({QByteArray::number(i), day.toString(QStringLiteral("yyyyMMdd")).toLatin1(),
               QTime(6, 0).addSecs(second).toString(QStringLiteral("H:mm:ss")).toLatin1(),
               QByteArray::number(126 + i % 2), QByteArray::number(i % 2), QByteArray::number(1 + i % 500),
               QByteArray::number(1 + i % 300), QByteArray::number(2), QByteArray::number(i % 2 ? 0 : 1 + i % 40),
               QByteArray::number(105), i % 3 ? QByteArray() : prop, i % 10 ? QByteArray() : comment,
               QByteArray::number(8000 + i % 20000), i % 2 ? QByteArray() : QByteArray::number(5000 + i % 9000),
               QByteArray::number(i % 2), QByteArray("0"), i % 50 ? QByteArray::number(i) : QByteArray(), block});
    }
    // Writes the next free block into the first four header bytes once it is known, then seeks
    // back to put only those bytes.
    putLe(head, 0, nextBlock, 4);
    memo.seek(0);
    memo.write(head.left(4));
}

struct Run {
    int code = -1;
    double seconds = 0;    // wall
    double cpuSeconds = 0; // user and system
    long maxRssKb = 0;
};

// Runs a program, its output into log, and measures it.
Run runChild(const std::vector<std::string> &argv, const QString &log)
{
    // The timer starts before fork, so the wall time includes process creation and exec.
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    // The child sends stdout and stderr into the log and ends with 127 if execvp fails, which the
    // parent reports as exit code 127.
    if (pid == 0) {
        const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    Run r;
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    // A child killed by a signal is reported as code -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // On Linux ru_maxrss is the child's peak resident set in kilobytes.
    r.maxRssKb = ru.ru_maxrss;
    // CPU time is user plus system time, with seconds and microseconds summed separately.
    r.cpuSeconds =
        double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return r;
}

// The exit code is appended only when the run did not exit with 0.
QString figures(const Run &r)
{
    return QStringLiteral("%1 s wall, %2 s CPU, peak RSS %3 MB%4")
        .arg(r.seconds, 0, 'f', 2)
        .arg(r.cpuSeconds, 0, 'f', 2)
        .arg(double(r.maxRssKb) / 1024.0, 0, 'f', 1)
        .arg(r.code == 0 ? QString() : QStringLiteral(" (exit code %1)").arg(r.code));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    quint32 events = 1000000;
    qint64 memoMb = 1100;
    QString floor, dir = QStringLiteral("zv-bench-import");
    bool keep = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--events") && hasValue)
            events = args[++i].toUInt();
        else if (a == QLatin1String("--memo-mb") && hasValue)
            memoMb = args[++i].toLongLong();
        else if (a == QLatin1String("--floor") && hasValue)
            floor = args[++i];
        else if (a == QLatin1String("--dir") && hasValue)
            dir = args[++i];
        else if (a == QLatin1String("--keep"))
            keep = true;
        else {
            // Any unknown argument, or an option given without its value, prints the usage line
            // and ends with 2.
            QTextStream(stderr) << "usage: bench_import [--events N] [--memo-mb M] [--floor import_floor.py] "
                                   "[--dir DIR] [--keep]\n";
            return 2;
        }
    }
    const std::string zvtool = ZVTOOL_PATH;
    dir = QDir(dir).absolutePath();
    // Earlier output is removed first, so each run generates its files fresh.
    QDir(dir).removeRecursively();
    const QString inst = dir + QStringLiteral("/journal");
    QDir().mkpath(inst);

    QElapsedTimer t;
    t.start();
    writeReferenceTables(inst);
    writeJournal(inst, events, 0);
    out << "Generated " << events << " events (" << QFileInfo(inst + QStringLiteral("/EvenJrn.dbf")).size() / 1000000
        << " MB) in " << QString::number(double(t.elapsed()) / 1000.0, 'f', 1) << " s\n";
    out.flush();

    Run floorRun;
    if (!floor.isEmpty()) {
        floorRun = runChild({"python3", floor.toStdString(), (inst + QStringLiteral("/EvenJrn.dbf")).toStdString(),
                             (dir + QStringLiteral("/floor.db")).toStdString()},
                            dir + QStringLiteral("/floor.log"));
        out << "Reference script:      " << figures(floorRun) << "\n";
        out.flush();
    }
    const Run check =
        runChild({zvtool, "db", "import", "--check", inst.toStdString()}, dir + QStringLiteral("/check.log"));
    out << "zvtool db import --check: " << figures(check) << "\n";
    const Run imp = runChild({zvtool, "db", "import", inst.toStdString(), (dir + QStringLiteral("/db")).toStdString()},
                             dir + QStringLiteral("/import.log"));
    out << "zvtool db import:      " << figures(imp) << "\n";
    // The ratio is printed only when the reference exited with 0 and took measurable time, which
    // avoids a division by zero.
    if (!floor.isEmpty() && floorRun.code == 0 && floorRun.seconds > 0)
        out << "Ratio import / reference: " << QString::number(imp.seconds / floorRun.seconds, 'f', 2)
            << " wall (goal at most 0.55), " << QString::number(imp.cpuSeconds / floorRun.cpuSeconds, 'f', 2)
            << " CPU\n";
    out.flush();

    if (memoMb > 0) {
        const QString big = dir + QStringLiteral("/snapshots");
        QDir().mkpath(big);
        writeReferenceTables(big);
        const qint64 pictureBytes = 1000 * 1000;
        // Rounds up to whole snapshots. The default of 1100 gives 1 153 433 600 bytes, which is
        // 1154 snapshots of 1 000 000 bytes.
        const auto count = quint32((memoMb * 1024 * 1024 + pictureBytes - 1) / pictureBytes);
        writeJournal(big, count, pictureBytes);
        out << "Generated " << count << " events with snapshots of " << pictureBytes / 1000 << " kB, memo file "
            << QFileInfo(big + QStringLiteral("/EvenJrn.dbt")).size() / (1024 * 1024) << " MB\n";
        out.flush();
        const Run memo =
            runChild({zvtool, "db", "import", big.toStdString(), (dir + QStringLiteral("/db-snapshots")).toStdString()},
                     dir + QStringLiteral("/import-snapshots.log"));
        out << "zvtool db import with the large memo file: " << figures(memo) << "\n";
    }
    // Removes the installations, the databases and the logs together.
    if (!keep)
        QDir(dir).removeRecursively();
    return 0;
}
