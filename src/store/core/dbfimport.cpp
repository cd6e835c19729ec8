#include "store/core/dbfimport.h"

#include "app/core/cp1251.h"
#include "store/core/catalogue.h"
#include "store/core/database.h"
#include "store/core/dberror.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringDecoder>

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace zv::store {

QString ImportFinding::text() const
{
    return QStringLiteral("%1, запись %2, поле %3: %4").arg(table).arg(record).arg(field, problem);
}

namespace {

// Records read between two progress reports.
constexpr quint32 ProgressStep = 8192;
// Bytes of a table read at once.
constexpr qint64 ReadBlockBytes = 1 << 20;

// Upper half of the DOS code page of older Russian installations
// (Windows-1251 comes from the shared codec).
const char16_t Cp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Text decoding of one table, chosen by its language-driver byte. Every code
// page an installation may use has one byte per character, so decoding is a
// table from byte to UTF-8, which the engine takes as it is.
class TextCodec {
public:
    explicit TextCodec(unsigned char driver)
    {
        std::function<QChar(uchar)> decodeByte;
        switch (driver) {
        case 0x26:
        case 0x65:
            m_name = QStringLiteral("cp866");
            decodeByte = [](uchar b) { return QChar(Cp866High[b - 0x80]); };
            break;
        case 0x00:
        case 0x03: // "Windows ANSI": the installation's own ANSI code page
        case 0x57:
        case 0xC9:
            break;
        default: {
            static const QHash<int, const char *> others = {
                {0x01, "IBM437"},       {0x02, "IBM850"},       {0x58, "windows-1252"}, {0x59, "windows-1252"},
                {0x64, "IBM852"},       {0xC8, "windows-1250"}, {0xCA, "windows-1254"}, {0xCB, "windows-1253"},
            };
            // An unknown driver: the installation's own code page.
            const char *name = others.value(driver, nullptr);
            if (name && QStringDecoder(name).isValid()) {
                m_name = QString::fromLatin1(name);
                decodeByte = [name](uchar b) {
                    QStringDecoder d(name);
                    const char c = char(b);
                    const QString s = d.decode(QByteArrayView(&c, 1));
                    return s.isEmpty() ? QChar(QChar::ReplacementCharacter) : s.front();
                };
            }
        }
        }
        if (!decodeByte) {
            m_name = QStringLiteral("windows-1251");
            decodeByte = [](uchar b) {
                const QString s = zv::fromCp1251(QByteArray(1, char(b)));
                return s.isEmpty() ? QChar(QChar::ReplacementCharacter) : s.front();
            };
        }
        for (int b = 0; b < 256; ++b) {
            Seq &s = m_map[size_t(b)];
            const char16_t u = b < 0x80 ? char16_t(b) : decodeByte(uchar(b)).unicode();
            if (u < 0x80) {
                s.b[0] = char(u);
                s.n = 1;
            } else if (u < 0x800) {
                s.b[0] = char(0xC0 | (u >> 6));
                s.b[1] = char(0x80 | (u & 0x3F));
                s.n = 2;
            } else {
                s.b[0] = char(0xE0 | (u >> 12));
                s.b[1] = char(0x80 | ((u >> 6) & 0x3F));
                s.b[2] = char(0x80 | (u & 0x3F));
                s.n = 3;
            }
        }
    }

    void appendUtf8(const char *p, qsizetype n, std::string &out) const
    {
        for (qsizetype i = 0; i < n; ++i) {
            const auto b = uchar(p[i]);
            if (b < 0x80) {
                out.push_back(char(b));
            } else {
                const Seq &s = m_map[b];
                out.append(s.b, s.n);
            }
        }
    }
    QString decode(const char *p, qsizetype n) const
    {
        std::string s;
        appendUtf8(p, n, s);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    QString name() const { return m_name; }

private:
    struct Seq {
        char b[3] = {};
        quint8 n = 0;
    };
    std::array<Seq, 256> m_map;
    QString m_name;
};

struct DbfField {
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0; // within the record, after the deletion flag
    int position = 0; // from 1
};

quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
quint32 be32(const uchar *p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]); }

// Level 7 keeps doubles (numbers and timestamps) big-endian with the sign bit
// flipped, so that their bytes sort as the values do. All zero bytes: no value.
std::optional<double> sortableDouble(const char *p)
{
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | uchar(p[i]);
    if (bits == 0)
        return std::nullopt;
    bits = (bits & 0x8000000000000000ull) ? (bits ^ 0x8000000000000000ull) : ~bits;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Version bytes of FoxPro tables, whose memo files (.fpt) have another layout.
bool isFoxPro(uchar version)
{
    return version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5 || version == 0xFB;
}

// Of the files whose names equal `name` without letter case, the one named
// exactly so; otherwise the only one. Several and none exact: ambiguous.
// Returns the file name or an empty string; `ambiguous` lists the rivals.
QString pickFile(const QStringList &entries, const QStringList &exactNames, const QString &name, QStringList *ambiguous)
{
    QStringList matches;
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            matches << e;
    for (const QString &exact : exactNames)
        if (matches.contains(exact))
            return exact;
    if (matches.size() == 1)
        return matches.first();
    if (matches.size() > 1 && ambiguous)
        *ambiguous = matches;
    return {};
}

// The memo file of a table.
class MemoFile {
public:
    enum Status { Ok, Outside, PastEnd, TooLarge };

    void open(const QString &path, uchar tableVersion, const std::function<void(const QString &)> &refuse)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly))
            refuse(QStringLiteral("файл примечаний %1 не открывается (%2)")
                       .arg(QDir::toNativeSeparators(path), m_file.errorString()));
        m_size = m_file.size();
        if (m_size < 512)
            refuse(QStringLiteral("файл примечаний %1 слишком короткий").arg(QDir::toNativeSeparators(path)));
        uchar h[24];
        if (m_file.read(reinterpret_cast<char *>(h), sizeof h) != qint64(sizeof h))
            refuse(QStringLiteral("файл примечаний %1 не читается").arg(QDir::toNativeSeparators(path)));
        m_blockSize = 512;
        // dBase IV and later keep the block size in the header.
        if (tableVersion != 0x83) {
            const int size = le16(h + 20);
            const quint32 alt = le32(h + 4);
            if (size >= 64 && size % 64 == 0)
                m_blockSize = size;
            else if (alt >= 64 && alt <= 65536 && alt % 64 == 0)
                m_blockSize = int(alt);
        }
    }
    QString path() const { return m_file.fileName(); }

    // The memo starting at block. With out null only its extent is checked.
    // length is the memo's length (as far as known for TooLarge).
    Status read(quint32 block, qint64 limit, QByteArray *out, qint64 &length)
    {
        length = 0;
        const qint64 start = qint64(block) * m_blockSize;
        if (block == 0 || start >= m_size)
            return Outside;
        uchar h[8];
        const qint64 got = readAt(start, reinterpret_cast<char *>(h), qMin<qint64>(8, m_size - start));
        if (got >= 8 && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
            const quint32 len = le32(h + 4);
            if (len < 8)
                return PastEnd;
            length = qint64(len) - 8;
            if (start + 8 + length > m_size)
                return PastEnd;
            if (length > limit)
                return TooLarge;
            if (out) {
                out->resize(length);
                if (readAt(start + 8, out->data(), length) != length)
                    return PastEnd;
            }
            return Ok;
        }
        // dBase III: the text runs to the end-of-text marker, read in pieces.
        if (out)
            out->clear();
        char buf[16384];
        qint64 pos = start;
        while (pos < m_size) {
            const qint64 n = readAt(pos, buf, qMin<qint64>(sizeof buf, m_size - pos));
            if (n <= 0)
                break;
            const void *end = std::memchr(buf, 0x1A, size_t(n));
            const qint64 take = end ? static_cast<const char *>(end) - buf : n;
            length += take;
            if (length > limit)
                return TooLarge;
            if (out)
                out->append(buf, take);
            if (end)
                return Ok;
            pos += n;
        }
        return PastEnd;
    }

private:
    qint64 readAt(qint64 pos, char *to, qint64 n)
    {
        if (!m_file.seek(pos))
            return -1;
        return m_file.read(to, n);
    }

    QFile m_file;
    qint64 m_size = 0;
    int m_blockSize = 512;
};

// One converted value, ready to be bound to a statement.
struct Cell {
    enum Kind { Null, Int, Double, Text, Blob };
    Kind kind = Null;
    qint64 i = 0;
    double d = 0;
    std::string text;
    QByteArray blob;
};

// How a field of the file becomes a column of the database.
enum class Conv { CText, CTime, NInt, NFloat, DDate, Memo, Generic };

struct ColumnPlan {
    int column = 0;               // index in the table's catalogue definition
    const ColumnDef *col = nullptr;
    const DbfField *field = nullptr;
    Conv conv = Conv::Generic;
    bool identifier = false;      // the row's identifier: damage stops the import
};

void setVariant(Cell &c, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        c.kind = Cell::Null;
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        c.kind = Cell::Int;
        c.i = v.toLongLong();
        return;
    case QMetaType::Double:
        c.kind = Cell::Double;
        c.d = v.toDouble();
        return;
    case QMetaType::QByteArray:
        c.kind = Cell::Blob;
        c.blob = v.toByteArray();
        return;
    default: {
        c.kind = Cell::Text;
        const QByteArray u = v.toString().toUtf8();
        c.text.assign(u.constData(), size_t(u.size()));
    }
    }
}

// Leading and trailing blanks of a fixed-width field.
void trimmed(const char *&p, int &n)
{
    while (n > 0 && (p[0] == ' ' || p[0] == '\0'))
        ++p, --n;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
}

// A whole number written in ASCII ("  -12", "40.000"). False for anything
// else, which the careful path then judges.
bool parseInteger(const char *p, int n, qint64 &v)
{
    int i = 0;
    bool negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+'))
        negative = p[i++] == '-';
    const int digitsStart = i;
    qint64 value = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') {
        if (i - digitsStart >= 18)
            return false;
        value = value * 10 + (p[i++] - '0');
    }
    if (i == digitsStart)
        return false;
    if (i < n && p[i] == '.') {
        for (++i; i < n; ++i)
            if (p[i] != '0')
                return false;
    }
    if (i != n)
        return false;
    v = negative ? -value : value;
    return true;
}

class DbfTable {
public:
    explicit DbfTable(const QString &path) : m_path(path) {}

    [[noreturn]] void refuse(const QString &fault) const
    {
        throw DbError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), fault));
    }

    void readHeader()
    {
        m_file.setFileName(m_path);
        if (!m_file.open(QIODevice::ReadOnly))
            refuse(QStringLiteral("файл не открывается (%1)").arg(m_file.errorString()));
        const qint64 fileSize = m_file.size();
        QByteArray head = m_file.read(32);
        if (head.size() < 32)
            refuse(QStringLiteral("файл слишком короткий для заголовка dBase"));
        const auto *h = reinterpret_cast<const uchar *>(head.constData());
        m_version = h[0];
        if (isFoxPro(m_version))
            refuse(QStringLiteral("таблица формата FoxPro (байт версии 0x%1, примечания в файле .fpt) не читается: "
                                  "импортируются таблицы dBase III, IV и уровня 7 с примечаниями в .dbt")
                       .arg(m_version, 2, 16, QLatin1Char('0')));
        const int level = m_version & 0x07;
        m_level7 = level == 4;
        if (level != 3 && level != 4 && level != 5)
            refuse(QStringLiteral("неизвестный формат таблицы (байт версии 0x%1)").arg(m_version, 2, 16, QLatin1Char('0')));
        m_records = le32(h + 4);
        m_headerLength = le16(h + 8);
        m_recordLength = le16(h + 10);
        const int descStart = m_level7 ? 68 : 32;
        const int descSize = m_level7 ? 48 : 32;
        if (m_headerLength < descStart + 1 || m_headerLength > fileSize)
            refuse(QStringLiteral("неверная длина заголовка (%1)").arg(m_headerLength));
        head += m_file.read(m_headerLength - 32);
        if (head.size() != m_headerLength)
            refuse(QStringLiteral("заголовок не читается"));
        h = reinterpret_cast<const uchar *>(head.constData());
        unsigned char driver = h[29];
        if (m_level7) {
            // Level 7 names its language driver as well ("DB866RU0", "ancyrr" ...).
            const QByteArray name = head.mid(32, 32).toLower();
            if (name.contains("866") || name.startsWith("cyrr"))
                driver = 0x65;
            else if (name.contains("ancyr") || name.contains("winru") || name.contains("1251"))
                driver = 0xC9;
        }
        m_codec = std::make_unique<TextCodec>(driver);

        int offset = 0;
        for (int pos = descStart; pos < m_headerLength; pos += descSize) {
            if (uchar(head[pos]) == 0x0D)
                break;
            if (pos + descSize > m_headerLength)
                refuse(QStringLiteral("описание полей не завершено"));
            const auto *d = reinterpret_cast<const uchar *>(head.constData() + pos);
            DbfField fld;
            const int nameLen = m_level7 ? 32 : 11;
            int n = 0;
            while (n < nameLen && d[n] != 0)
                ++n;
            fld.name = QString::fromLatin1(reinterpret_cast<const char *>(d), n).trimmed().toUpper();
            fld.type = char(d[m_level7 ? 32 : 11]);
            fld.length = d[m_level7 ? 33 : 16];
            fld.decimals = d[m_level7 ? 34 : 17];
            if (fld.type == 'C' && !m_level7)
                fld.length += fld.decimals * 256; // long character fields keep the high byte there
            fld.offset = offset;
            fld.position = int(m_fields.size()) + 1;
            offset += fld.length;
            if (fld.name.isEmpty())
                refuse(QStringLiteral("поле без имени в заголовке"));
            if (QStringLiteral("CNFDLMBGI+O@").indexOf(QLatin1Char(fld.type)) < 0)
                refuse(QStringLiteral("поле %1 неизвестного типа '%2'").arg(fld.name, QString(QLatin1Char(fld.type))));
            m_fields.append(fld);
        }
        if (m_fields.isEmpty())
            refuse(QStringLiteral("в заголовке нет полей"));
        if (offset + 1 != m_recordLength)
            refuse(QStringLiteral("длина записи %1 не равна сумме длин полей %2").arg(m_recordLength).arg(offset + 1));
        const qint64 needed = qint64(m_headerLength) + qint64(m_records) * m_recordLength;
        if (needed > fileSize)
            refuse(QStringLiteral("файл обрезан: заголовок обещает %1 записей, в файле их %2")
                       .arg(m_records)
                       .arg((fileSize - m_headerLength) / std::max(1, m_recordLength)));
        for (const DbfField &fld : m_fields)
            if (fld.type == 'M' || fld.type == 'B' || fld.type == 'G')
                m_needsMemo = true;
    }

    // Pairs the table with its memo file: the one with exactly the table's
    // name first, refusing when several differ only in letter case.
    void openMemo(const QStringList &entries)
    {
        if (!m_needsMemo)
            return;
        const QFileInfo fi(m_path);
        const QString base = fi.completeBaseName();
        const bool upperExt = fi.suffix() == fi.suffix().toUpper() && fi.suffix() != fi.suffix().toLower();
        const QStringList exact{base + (upperExt ? QStringLiteral(".DBT") : QStringLiteral(".dbt")),
                                base + (upperExt ? QStringLiteral(".dbt") : QStringLiteral(".DBT"))};
        QStringList rivals;
        QString memoName = pickFile(entries, exact, base + QStringLiteral(".dbt"), &rivals);
        if (memoName.isEmpty() && !rivals.isEmpty()) {
            // Same base name, both extensions: neither is the table's own.
            QStringList sameBase;
            for (const QString &r : rivals)
                if (QFileInfo(r).completeBaseName() == base)
                    sameBase << r;
            if (sameBase.size() == 1)
                memoName = sameBase.first();
        }
        if (memoName.isEmpty() && !rivals.isEmpty())
            refuse(QStringLiteral("неясно, какой файл примечаний принадлежит таблице: %1").arg(rivals.join(QStringLiteral(", "))));
        if (memoName.isEmpty()) {
            if (!pickFile(entries, {}, base + QStringLiteral(".fpt"), nullptr).isEmpty())
                refuse(QStringLiteral("примечания в файле FoxPro %1.fpt не читаются; нужен файл примечаний dBase %1.dbt")
                           .arg(base));
            refuse(QStringLiteral("нет файла примечаний %1.dbt для полей примечаний").arg(base));
        }
        m_memo = std::make_unique<MemoFile>();
        m_memo->open(fi.dir().absoluteFilePath(memoName), m_version, [this](const QString &f) { refuse(f); });
    }

    const QVector<DbfField> &fields() const { return m_fields; }
    quint32 recordCount() const { return m_records; }
    QString path() const { return m_path; }
    QString codecName() const { return m_codec->name(); }

    // The record r (from 0), read in blocks as the records are walked in order.
    const char *record(quint32 r)
    {
        if (r < m_bufFirst || r >= m_bufFirst + m_bufCount) {
            const quint32 perBlock = quint32(std::max<qint64>(1, ReadBlockBytes / std::max(1, m_recordLength)));
            const quint32 count = std::min(perBlock, m_records - r);
            m_buf.resize(qsizetype(count) * m_recordLength);
            if (!m_file.seek(qint64(m_headerLength) + qint64(r) * m_recordLength)
                || m_file.read(m_buf.data(), m_buf.size()) != m_buf.size())
                refuse(QStringLiteral("запись %1 не читается (%2)").arg(r + 1).arg(m_file.errorString()));
            m_bufFirst = r;
            m_bufCount = count;
        }
        return m_buf.constData() + qint64(r - m_bufFirst) * m_recordLength;
    }

    quint64 memosRead() const { return m_memosRead; }

    // Converts one field of a record (the deletion flag first) for its
    // column. False with problem set when the value cannot be converted.
    bool convert(const char *rec, const ColumnPlan &plan, Cell &cell, qint64 maxMemo, bool readMemo, QString &problem)
    {
        const DbfField &f = *plan.field;
        const char *p = rec + 1 + f.offset;
        int n = f.length;
        cell.kind = Cell::Null;
        switch (plan.conv) {
        case Conv::CText: {
            while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
                --n;
            cell.kind = Cell::Text;
            cell.text.clear();
            m_codec->appendUtf8(p, n, cell.text);
            return true;
        }
        case Conv::CTime: {
            trimmed(p, n);
            cell.kind = Cell::Text;
            cell.text.clear();
            // h:m[:s] with one or two digits each becomes hh:mm:ss.
            int parts[3] = {0, 0, 0};
            int count = 0, digits = 0, i = 0;
            bool ok = n > 0;
            for (; i < n && ok; ++i) {
                if (p[i] >= '0' && p[i] <= '9' && digits < 2) {
                    parts[count] = parts[count] * 10 + (p[i] - '0');
                    ++digits;
                } else if (p[i] == ':' && digits > 0 && count < 2) {
                    ++count;
                    digits = 0;
                } else {
                    ok = false;
                }
            }
            if (ok && digits > 0 && count >= 1) {
                char out[16];
                std::snprintf(out, sizeof out, "%02d:%02d:%02d", parts[0], parts[1], parts[2]);
                cell.text.assign(out, 8);
            } else {
                m_codec->appendUtf8(p, n, cell.text);
            }
            return true;
        }
        case Conv::NInt: {
            trimmed(p, n);
            if (n == 0 || p[0] == '*')
                return true;
            if (parseInteger(p, n, cell.i)) {
                cell.kind = Cell::Int;
                return true;
            }
            break;
        }
        case Conv::NFloat: {
            trimmed(p, n);
            if (n == 0 || p[0] == '*')
                return true;
            const char *q = p;
            if (*q == '+')
                ++q;
            const auto r = std::from_chars(q, p + n, cell.d);
            if (r.ec == std::errc() && r.ptr == p + n && q < p + n) {
                cell.kind = Cell::Double;
                return true;
            }
            break;
        }
        case Conv::DDate: {
            trimmed(p, n);
            if (n == 0 || (n == 8 && std::memcmp(p, "00000000", 8) == 0))
                return true;
            bool digits = n == 8;
            for (int i = 0; i < n && digits; ++i)
                digits = p[i] >= '0' && p[i] <= '9';
            if (digits) {
                const int y = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
                const int m = (p[4] - '0') * 10 + (p[5] - '0');
                const int d = (p[6] - '0') * 10 + (p[7] - '0');
                if (QDate::isValid(y, m, d)) {
                    char out[40];
                    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
                    cell.kind = Cell::Text;
                    cell.text.assign(out, 10);
                    return true;
                }
            }
            problem = QStringLiteral("неверная дата \"%1\"").arg(QString::fromLatin1(p, n));
            return false;
        }
        case Conv::Memo:
            return memo(p, f, *plan.col, cell, maxMemo, readMemo, problem);
        case Conv::Generic:
            break;
        }
        // Everything else, and the values the quick paths above turned down.
        const QVariant v = value(p, f, *plan.col, problem);
        if (!problem.isEmpty())
            return false;
        setVariant(cell, v);
        return true;
    }

private:
    bool memo(const char *p, const DbfField &f, const ColumnDef &col, Cell &cell, qint64 maxMemo, bool readMemo,
              QString &problem)
    {
        const bool blob = col.type == FieldType::Blob;
        quint32 block = 0;
        if (f.length == 4) {
            block = le32(reinterpret_cast<const uchar *>(p));
        } else {
            int n = f.length;
            trimmed(p, n);
            if (n > 0) {
                qint64 b = 0;
                if (!parseInteger(p, n, b) || b < 0 || b > 0xFFFFFFFFll) {
                    problem = QStringLiteral("неверный номер блока примечания \"%1\"").arg(QString::fromLatin1(p, n));
                    return false;
                }
                block = quint32(b);
            }
        }
        if (block == 0) {
            if (!blob) {
                cell.kind = Cell::Text;
                cell.text.clear();
            }
            return true;
        }
        qint64 length = 0;
        // A check reads only the extent of texts and pictures.
        const bool needBytes = readMemo || (col.type != FieldType::Text && col.type != FieldType::Blob);
        QByteArray *out = needBytes ? &cell.blob : nullptr;
        switch (m_memo->read(block, maxMemo, out, length)) {
        case MemoFile::Outside:
            problem = QStringLiteral("ссылка на блок %1 вне файла примечаний").arg(block);
            return false;
        case MemoFile::PastEnd:
            problem = QStringLiteral("примечание с блока %1 обрывается: файл примечаний кончается раньше").arg(block);
            return false;
        case MemoFile::TooLarge:
            problem = QStringLiteral("примечание с блока %1 больше предела (%2 байт и более, предел %3 байт): пропущено")
                          .arg(block)
                          .arg(length)
                          .arg(maxMemo);
            return false;
        case MemoFile::Ok:
            break;
        }
        ++m_memosRead;
        if (!out)
            return true;
        if (blob) {
            cell.kind = Cell::Blob;
            return true;
        }
        if (col.type == FieldType::Text) {
            cell.kind = Cell::Text;
            cell.text.clear();
            m_codec->appendUtf8(cell.blob.constData(), cell.blob.size(), cell.text);
            return true;
        }
        const QVariant v = fromText(m_codec->decode(cell.blob.constData(), cell.blob.size()), col, problem);
        if (!problem.isEmpty())
            return false;
        setVariant(cell, v);
        return true;
    }

    // The careful conversion of any field for a column of any type.
    QVariant value(const char *p, const DbfField &f, const ColumnDef &col, QString &problem) const
    {
        auto bad = [&](const QString &what) -> QVariant {
            problem = what;
            return {};
        };
        switch (f.type) {
        case 'C': {
            QString s = m_codec->decode(p, f.length);
            while (!s.isEmpty() && (s.back() == QLatin1Char(' ') || s.back() == QChar(0)))
                s.chop(1);
            return fromText(s, col, problem);
        }
        case 'N':
        case 'F': {
            const QString s = QString::fromLatin1(p, f.length).trimmed();
            if (s.isEmpty() || s.startsWith(QLatin1Char('*')))
                return col.type == FieldType::Text ? QVariant(QString()) : QVariant();
            return fromText(s, col, problem);
        }
        case 'D': {
            const QString s = QString::fromLatin1(p, f.length).trimmed();
            if (s.isEmpty() || s == QLatin1String("00000000"))
                return {};
            const QDate d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
            if (!d.isValid())
                return bad(QStringLiteral("неверная дата \"%1\"").arg(s));
            return fromDate(d, col, problem);
        }
        case 'L': {
            const char c = p[0];
            if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
                return fromInteger(1, col, problem);
            if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
                return fromInteger(0, col, problem);
            return {};
        }
        case 'I':
        case '+': {
            if (f.length != 4)
                return bad(QStringLiteral("длина целого поля %1").arg(f.length));
            const auto *u = reinterpret_cast<const uchar *>(p);
            const qint64 v = m_level7 ? qint32(be32(u) ^ 0x80000000u) : qint32(le32(u));
            return fromInteger(v, col, problem);
        }
        case 'O': {
            if (f.length != 8)
                return bad(QStringLiteral("длина числового поля %1").arg(f.length));
            const auto d = sortableDouble(p);
            if (!d)
                return {};
            return fromDouble(*d, col, problem);
        }
        case '@': {
            if (f.length != 8)
                return bad(QStringLiteral("длина поля даты-времени %1").arg(f.length));
            const auto stamp = sortableDouble(p);
            if (!stamp)
                return {};
            // Milliseconds since 1 January 4713 BC (Julian day 0 at midnight).
            const QDate d = QDate::fromJulianDay(qint64(std::floor(*stamp / 86400000.0)));
            if (!d.isValid())
                return bad(QStringLiteral("неверная дата-время"));
            return fromDate(d, col, problem);
        }
        }
        return bad(QStringLiteral("неизвестный тип поля"));
    }

    static QVariant fromText(const QString &s, const ColumnDef &col, QString &problem)
    {
        switch (col.type) {
        case FieldType::Integer: {
            if (s.trimmed().isEmpty())
                return {};
            bool ok = false;
            const double d = QLocale::c().toDouble(s.trimmed(), &ok);
            if (!ok || d != std::floor(d)) {
                problem = QStringLiteral("\"%1\" не целое число").arg(s);
                return {};
            }
            return qint64(d);
        }
        case FieldType::Float: {
            if (s.trimmed().isEmpty())
                return {};
            bool ok = false;
            const double d = QLocale::c().toDouble(s.trimmed(), &ok);
            if (!ok) {
                problem = QStringLiteral("\"%1\" не число").arg(s);
                return {};
            }
            return d;
        }
        case FieldType::Date: {
            if (s.trimmed().isEmpty())
                return {};
            QDate d = QDate::fromString(s.trimmed(), QStringLiteral("dd.MM.yyyy"));
            if (!d.isValid())
                d = QDate::fromString(s.trimmed(), Qt::ISODate);
            if (!d.isValid()) {
                problem = QStringLiteral("\"%1\" не дата").arg(s);
                return {};
            }
            return d.toString(Qt::ISODate);
        }
        case FieldType::Time: {
            static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
            const auto m = re.match(s.trimmed());
            if (!m.hasMatch())
                return s.trimmed();
            const auto two = [](const QString &x) { return x.rightJustified(2, QLatin1Char('0')); };
            return two(m.captured(1)) + QLatin1Char(':') + two(m.captured(2)) + QLatin1Char(':')
                + two(m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3));
        }
        case FieldType::Blob:
            return s.toUtf8();
        default:
            return s;
        }
    }
    static QVariant fromInteger(qint64 v, const ColumnDef &col, QString &problem)
    {
        if (col.type == FieldType::Integer)
            return v;
        if (col.type == FieldType::Float)
            return double(v);
        if (col.type == FieldType::Text)
            return QString::number(v);
        problem = QStringLiteral("целое значение %1 для поля другого типа").arg(v);
        return {};
    }
    static QVariant fromDouble(double v, const ColumnDef &col, QString &problem)
    {
        if (col.type == FieldType::Float)
            return v;
        if (col.type == FieldType::Integer) {
            if (v != std::floor(v)) {
                problem = QStringLiteral("%1 не целое число").arg(v);
                return {};
            }
            return qint64(v);
        }
        if (col.type == FieldType::Text)
            return QString::number(v, 'g', 15);
        problem = QStringLiteral("число %1 для поля другого типа").arg(v);
        return {};
    }
    static QVariant fromDate(const QDate &d, const ColumnDef &col, QString &problem)
    {
        if (col.type == FieldType::Date)
            return d.toString(Qt::ISODate);
        if (col.type == FieldType::Text)
            return d.toString(QStringLiteral("dd.MM.yyyy"));
        problem = QStringLiteral("дата %1 для поля другого типа").arg(d.toString(QStringLiteral("dd.MM.yyyy")));
        return {};
    }

    QString m_path;
    QFile m_file;
    QByteArray m_buf;
    quint32 m_bufFirst = 0;
    quint32 m_bufCount = 0;
    std::unique_ptr<MemoFile> m_memo;
    uchar m_version = 0;
    bool m_level7 = false;
    bool m_needsMemo = false;
    quint32 m_records = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    quint64 m_memosRead = 0;
    std::unique_ptr<TextCodec> m_codec;
    QVector<DbfField> m_fields;
};

// Columns that the program reads by position, whatever the file calls them.
struct PositionalColumn {
    const char *table;
    const char *column;
    int position; // from 1
};
const PositionalColumn Positional[] = {
    {"FIELD", "NAMEFIELD", 2},
    {"FIELD", "NAMETABLE", 6},
    {"OPERATION", "OPER", 1},
};

QVector<ColumnPlan> planFor(const TableDef &t, const DbfTable &f)
{
    QVector<ColumnPlan> plan;
    for (int ci = 0; ci < t.columns.size(); ++ci) {
        const ColumnDef &col = t.columns[ci];
        const DbfField *fld = nullptr;
        for (const PositionalColumn &pc : Positional)
            if (t.name == QLatin1String(pc.table) && col.name == QLatin1String(pc.column)
                && pc.position <= f.fields().size())
                fld = &f.fields()[pc.position - 1];
        for (int i = 0; !fld && i < f.fields().size(); ++i)
            if (f.fields()[i].name.compare(col.name, Qt::CaseInsensitive) == 0)
                fld = &f.fields()[i];
        if (!fld)
            continue;
        ColumnPlan p;
        p.column = ci;
        p.col = &col;
        p.field = fld;
        const char ft = fld->type;
        if (ft == 'C' && col.type == FieldType::Text)
            p.conv = Conv::CText;
        else if (ft == 'C' && col.type == FieldType::Time)
            p.conv = Conv::CTime;
        else if ((ft == 'N' || ft == 'F') && col.type == FieldType::Integer)
            p.conv = Conv::NInt;
        else if ((ft == 'N' || ft == 'F') && col.type == FieldType::Float)
            p.conv = Conv::NFloat;
        else if (ft == 'D' && col.type == FieldType::Date)
            p.conv = Conv::DDate;
        else if (ft == 'M' || ft == 'B' || ft == 'G')
            p.conv = Conv::Memo;
        else
            p.conv = Conv::Generic;
        // The first column of an entity table is the identifier by which the
        // program finds the row: a row must not arrive without it.
        p.identifier = ci == 0 && t.indexed.contains(col.name);
        plan.append(p);
    }
    return plan;
}

struct Source {
    const TableDef *def = nullptr;
    std::unique_ptr<DbfTable> file;
    QString fault;
};

// Finds, reads the header of and pairs with its memo file the .dbf of every
// catalogue table. A fault is thrown, or with keepFaults kept in the source.
std::vector<Source> openSources(const QDir &src, bool keepFaults)
{
    const QStringList entries = src.entryList(QDir::Files);
    std::vector<Source> sources;
    for (const TableDef &t : catalogue()) {
        Source s;
        s.def = &t;
        try {
            const QString name = t.fileStem + QStringLiteral(".dbf");
            QStringList rivals;
            const QString file = pickFile(entries, {name, t.fileStem + QStringLiteral(".DBF")}, name, &rivals);
            if (!rivals.isEmpty())
                throw DbError(QStringLiteral("%1: таблицу %2 содержат несколько файлов, различающихся только регистром "
                                             "букв (%3); оставьте один")
                                  .arg(QDir::toNativeSeparators(src.absolutePath()), t.name,
                                       rivals.join(QStringLiteral(", "))));
            if (file.isEmpty())
                throw DbError(
                    QStringLiteral("%1: файл не найден").arg(QDir::toNativeSeparators(src.absoluteFilePath(name))));
            s.file = std::make_unique<DbfTable>(src.absoluteFilePath(file));
            s.file->readHeader();
            s.file->openMemo(entries);
        } catch (const DbError &e) {
            if (!keepFaults)
                throw;
            s.fault = e.message();
        }
        sources.push_back(std::move(s));
    }
    return sources;
}

void bindCell(sqlite3_stmt *st, int i, const Cell &c)
{
    switch (c.kind) {
    case Cell::Null:
        sqlite3_bind_null(st, i);
        break;
    case Cell::Int:
        sqlite3_bind_int64(st, i, c.i);
        break;
    case Cell::Double:
        sqlite3_bind_double(st, i, c.d);
        break;
    case Cell::Text:
        sqlite3_bind_text(st, i, c.text.data(), int(c.text.size()), SQLITE_STATIC);
        break;
    case Cell::Blob:
        sqlite3_bind_blob64(st, i, c.blob.constData(), sqlite3_uint64(c.blob.size()), SQLITE_STATIC);
        break;
    }
}

// Reads the records of one table, converting every mapped field; write (when
// given) stores each row. Findings are counted and reported; a damaged
// identifier is thrown unless this is a check.
class TableReader {
public:
    TableReader(Source &s, const ImportOptions &o, ImportResult &r, bool check, int index, int count)
        : m_src(s), m_opt(o), m_res(r), m_check(check), m_index(index), m_count(count)
    {
    }

    TableReport run(const QVector<ColumnPlan> &plan, const std::function<void(const std::vector<Cell> &, quint32)> &write)
    {
        DbfTable &f = *m_src.file;
        TableReport rep;
        rep.table = m_src.def->name;
        rep.file = f.path();
        rep.codePage = f.codecName();
        rep.records = f.recordCount();
        std::vector<Cell> cells(size_t(plan.size()));
        QString problem;
        ImportProgress pr;
        pr.stage = ImportProgress::Rows;
        pr.table = rep.table;
        pr.tableIndex = m_index;
        pr.tableCount = m_count;
        pr.total = rep.records;
        if (m_opt.progress)
            m_opt.progress(pr);
        for (quint32 r = 0; r < rep.records; ++r) {
            if (m_opt.progress && r > 0 && r % ProgressStep == 0) {
                pr.done = r;
                m_opt.progress(pr);
            }
            const char *rec = f.record(r);
            if (rec[0] == '*') {
                ++rep.deleted;
                continue;
            }
            if (plan.isEmpty())
                continue;
            for (int i = 0; i < plan.size(); ++i) {
                Cell &c = cells[size_t(i)];
                problem.clear();
                if (!f.convert(rec, plan[i], c, m_opt.maxMemoBytes, !m_check, problem)) {
                    ++rep.findings;
                    report(rep, r + 1, plan[i], problem);
                    // Imported as an empty value; texts are never NULL.
                    c.kind = plan[i].col->type == FieldType::Text ? Cell::Text : Cell::Null;
                    c.text.clear();
                }
            }
            if (write)
                write(cells, r + 1);
            ++rep.rows;
        }
        rep.memos = f.memosRead();
        pr.done = rep.records;
        if (m_opt.progress)
            m_opt.progress(pr);
        return rep;
    }

private:
    void report(const TableReport &rep, quint32 record, const ColumnPlan &p, const QString &problem)
    {
        ImportFinding fd;
        fd.table = rep.table;
        fd.file = rep.file;
        fd.record = record;
        fd.field = p.field->name;
        fd.problem = problem;
        fd.fatal = p.identifier;
        if (fd.fatal && !m_check)
            throw DbError(QStringLiteral("%1: запись %2, поле %3: %4 (идентификатор записи; импорт невозможен)")
                              .arg(QDir::toNativeSeparators(rep.file))
                              .arg(record)
                              .arg(fd.field, problem));
        if (fd.fatal)
            m_res.refused = true;
        ++m_res.findingCount;
        if (m_res.findings.size() < ImportResult::MaxKeptFindings)
            m_res.findings.append(fd);
        if (m_opt.finding)
            m_opt.finding(fd);
    }

    Source &m_src;
    const ImportOptions &m_opt;
    ImportResult &m_res;
    bool m_check;
    int m_index;
    int m_count;
};

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("The database driver is not SQLite"));
    return *static_cast<sqlite3 *const *>(v.data());
}

void execRaw(sqlite3 *h, const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(h));
        sqlite3_free(err);
        throw DbError(msg);
    }
}

// Rows of a statement's first column as texts.
QStringList column(sqlite3 *h, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
    return out;
}

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

bool syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDWR);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString nativePath(const QString &p) { return QDir::toNativeSeparators(p); }

} // namespace

ImportResult checkDbfDirectory(const QString &dbfDir, const ImportOptions &options)
{
    QElapsedTimer timer;
    timer.start();
    const QDir src(dbfDir);
    if (!src.exists())
        throw DbError(QStringLiteral("Каталог \"%1\" не найден").arg(nativePath(dbfDir)));
    ImportResult result;
    std::vector<Source> sources = openSources(src, true);
    const int count = int(sources.size());
    for (int i = 0; i < count; ++i) {
        Source &s = sources[size_t(i)];
        TableReport rep;
        if (s.fault.isEmpty()) {
            try {
                TableReader reader(s, options, result, true, i, count);
                rep = reader.run(planFor(*s.def, *s.file), {});
            } catch (const DbError &e) {
                s.fault = e.message();
            }
        }
        if (!s.fault.isEmpty()) {
            rep = TableReport();
            rep.table = s.def->name;
            rep.file = s.file ? s.file->path() : QString();
            rep.fault = s.fault;
            result.refused = true;
        }
        result.counts.append({rep.table, int(rep.rows)});
        result.tables.append(rep);
    }
    result.elapsedMs = timer.elapsed();
    return result;
}

ImportResult importDbfDirectory(const QString &dbfDir, const QString &targetDir, const ImportOptions &options)
{
    QElapsedTimer timer;
    timer.start();
    const QDir src(dbfDir);
    if (!src.exists())
        throw DbError(QStringLiteral("Каталог \"%1\" не найден").arg(nativePath(dbfDir)));
    const QString target = QDir(targetDir).absolutePath();
    const QString finalPath = QDir(target).absoluteFilePath(QString::fromLatin1(Database::FileName));
    const QString tempPath = QDir(target).absoluteFilePath(QString::fromLatin1(ImportTempFileName));
    const auto refuseExisting = [&] {
        throw DbError(
            QStringLiteral("База данных \"%1\" уже существует; она не перезаписывается").arg(nativePath(finalPath)));
    };
    if (QFileInfo::exists(finalPath))
        refuseExisting();

    // Every file is found and its header read before anything is written.
    std::vector<Source> sources = openSources(src, false);
    QHash<QString, int> widths;
    for (const Source &s : sources)
        for (const DbfField &fld : s.file->fields())
            for (const ColumnDef &c : s.def->columns)
                if (c.name == fld.name && c.type == FieldType::Text && fld.length > c.size)
                    widths.insert(s.def->name + QLatin1Char('.') + c.name, fld.length);

    // The directories made here go again when the import fails.
    QStringList createdDirs;
    for (QString d = target; !QFileInfo::exists(d) && !QDir(d).isRoot(); d = QFileInfo(d).path())
        createdDirs.prepend(d);
    if (!QDir().mkpath(target))
        throw DbError(QStringLiteral("Каталог \"%1\" не может быть создан").arg(nativePath(target)));

    ImportResult result;
    const QString conn = QStringLiteral("zv-import");
    sqlite3_stmt *stmt = nullptr;
    try {
        // A temporary file left by an interrupted import is replaced; journal
        // files without their database belong to no database.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            if (QFile::exists(tempPath + QLatin1String(suffix))) {
                if (!QFile::remove(tempPath + QLatin1String(suffix)))
                    throw DbError(QStringLiteral("Файл \"%1\" не удаляется").arg(nativePath(tempPath + QLatin1String(suffix))));
                result.notes << QStringLiteral("Удалён файл прерванного импорта \"%1\"")
                                    .arg(nativePath(tempPath + QLatin1String(suffix)));
            }
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            if (QFile::exists(finalPath + QLatin1String(suffix))) {
                if (!QFile::remove(finalPath + QLatin1String(suffix)))
                    throw DbError(QStringLiteral("Файл \"%1\" не удаляется").arg(nativePath(finalPath + QLatin1String(suffix))));
                result.notes << QStringLiteral("Удалён файл журнала без базы данных \"%1\"")
                                    .arg(nativePath(finalPath + QLatin1String(suffix)));
            }

        {
            QSqlDatabase db = Database::openFile(tempPath, conn, true);
            sqlite3 *h = handleOf(db);
            // Bulk load: the temporary file needs no journal and no sync; a
            // crash only leaves it to be replaced. The durable settings
            // return before the file becomes the database.
            execRaw(h, QStringLiteral("PRAGMA journal_mode=OFF"));
            execRaw(h, QStringLiteral("PRAGMA synchronous=OFF"));
            execRaw(h, QStringLiteral("PRAGMA cache_size=-32768"));
            execRaw(h, QStringLiteral("BEGIN"));
            createSchema(conn, widths);
            // Indexes are built after the rows, and the numbering rule of new
            // journal rows must not touch an imported row: both wait.
            const QStringList later =
                column(h, QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index','trigger') AND sql IS "
                                         "NOT NULL ORDER BY type, rowid"));
            const QStringList drops = column(
                h, QStringLiteral("SELECT 'DROP ' || upper(type) || ' ' || name FROM sqlite_master WHERE type IN "
                                  "('index','trigger') AND sql IS NOT NULL"));
            for (const QString &d : drops)
                execRaw(h, d);

            const int count = int(sources.size());
            for (int ti = 0; ti < count; ++ti) {
                Source &s = sources[size_t(ti)];
                const QVector<ColumnPlan> plan = planFor(*s.def, *s.file);
                std::function<void(const std::vector<Cell> &, quint32)> write;
                if (!plan.isEmpty()) {
                    QStringList names, marks;
                    for (const ColumnPlan &p : plan) {
                        names << p.col->name;
                        marks << QStringLiteral("?");
                    }
                    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(s.def->name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                                               .toUtf8();
                    if (sqlite3_prepare_v3(h, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
                        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
                    write = [&](const std::vector<Cell> &cells, quint32 record) {
                        for (size_t i = 0; i < cells.size(); ++i)
                            bindCell(stmt, int(i) + 1, cells[i]);
                        if (sqlite3_step(stmt) != SQLITE_DONE)
                            s.file->refuse(QStringLiteral("запись %1 не записана: %2")
                                               .arg(record)
                                               .arg(QString::fromUtf8(sqlite3_errmsg(h))));
                        sqlite3_reset(stmt);
                    };
                }
                TableReader reader(s, options, result, false, ti, count);
                const TableReport rep = reader.run(plan, write);
                sqlite3_finalize(stmt);
                stmt = nullptr;
                result.counts.append({rep.table, int(rep.rows)});
                result.tables.append(rep);
            }

            if (options.progress) {
                ImportProgress pr;
                pr.stage = ImportProgress::Indexes;
                options.progress(pr);
            }
            for (const QString &sql : later)
                execRaw(h, sql);
            execRaw(h, QStringLiteral("COMMIT"));

            // The store's durable settings, then the check of the whole file.
            execRaw(h, QStringLiteral("PRAGMA journal_mode=WAL"));
            execRaw(h, QStringLiteral("PRAGMA synchronous=FULL"));
            if (options.progress) {
                ImportProgress pr;
                pr.stage = ImportProgress::Check;
                options.progress(pr);
            }
            // The structure of every page, record and row (the full check,
            // which also compares each index entry with its row, takes
            // several times longer on a journal of millions of rows; the
            // indexes were built from these rows a moment ago).
            const QStringList check = column(h, QStringLiteral("PRAGMA quick_check"));
            if (check != QStringList{QStringLiteral("ok")})
                throw DbError(QStringLiteral("Проверка целостности новой базы данных не пройдена: %1")
                                  .arg(check.mid(0, 5).join(QStringLiteral("; "))));
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
        if (QFile::exists(tempPath + QStringLiteral("-wal")))
            throw DbError(QStringLiteral("Журнал \"%1\" не перенесён в базу данных").arg(nativePath(tempPath + QStringLiteral("-wal"))));
        if (!syncPath(tempPath, false))
            throw DbError(QStringLiteral("Файл \"%1\" не записывается на диск").arg(nativePath(tempPath)));
        // The complete file takes the database's name in one step, and never
        // over a database that appeared meanwhile.
        if (::link(QFile::encodeName(tempPath).constData(), QFile::encodeName(finalPath).constData()) != 0) {
            if (errno == EEXIST)
                refuseExisting();
            if (QFileInfo::exists(finalPath) || !QFile::rename(tempPath, finalPath))
                throw DbError(QStringLiteral("Файл \"%1\" не переименовывается в \"%2\"")
                                  .arg(nativePath(tempPath), nativePath(finalPath)));
        }
        QFile::remove(tempPath);
        syncPath(target, true);
    } catch (...) {
        if (stmt)
            sqlite3_finalize(stmt);
        if (QSqlDatabase::contains(conn)) {
            QSqlDatabase::database(conn, false).close();
            QSqlDatabase::removeDatabase(conn);
        }
        removeDatabaseFiles(tempPath);
        for (auto it = createdDirs.crbegin(); it != createdDirs.crend(); ++it)
            QDir().rmdir(*it);
        throw;
    }
    result.elapsedMs = timer.elapsed();
    return result;
}

} // namespace zv::store
