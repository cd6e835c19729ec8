/*
 * Reads one dBase table and its memo file and turns each field into a cell for a column of the
 * target database. readHeader must run first: it opens the table, checks the header and field
 * descriptors, and picks a DbfTextCodec from the language-driver byte. openMemo then pairs the
 * table with its .dbt file as a DbfMemoFile. record hands out records from a buffer refilled in
 * blocks, and convert turns one field into a DbfCell, taking hand-written quick paths first and
 * falling back to value and the from* helpers. A fault of the file throws DbError through refuse,
 * while a value that cannot be converted only returns false with problem set.
 */
#include "store/core/dbftable.h"

#include "base/cp1251.h"
#include "store/core/dberror.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVariant>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

namespace zv::store {

namespace {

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

} // namespace

// Text decoding of one table, chosen by its language-driver byte. Every code
// page an installation may use has one byte per character, so decoding is a
// table from byte to UTF-8, which the engine takes as it is.
class DbfTextCodec {
public:
    // Builds, once per table, a 256-entry map from each byte to its UTF-8 sequence, so decoding a
    // field is a table lookup per byte. Driver bytes 0x26 and 0x65 choose cp866 from Cp866High.
    // The bytes 0x00, 0x03, 0x57 and 0xC9 leave decodeByte empty. So do an unlisted byte and a
    // listed code page Qt cannot build, and all of these fall to windows-1251.
    explicit DbfTextCodec(unsigned char driver)
    {
        // Only ever called for bytes 0x80 to 0xFF. An empty function at the end of the switch
        // selects the windows-1251 fallback.
        std::function<QChar(uchar)> decodeByte;
        switch (driver) {
        case 0x26:
        case 0x65:
            m_name = QStringLiteral("cp866");
            // b is at least 0x80 here, so b - 0x80 stays within the table's 128 entries.
            decodeByte = [](uchar b) { return QChar(Cp866High[b - 0x80]); };
            break;
        case 0x00:
        case 0x03: // "Windows ANSI": the installation's own ANSI code page
        case 0x57:
        case 0xC9:
            break;
        default: {
            static const QHash<int, const char *> others = {
                {0x01, "IBM437"}, {0x02, "IBM850"},       {0x58, "windows-1252"}, {0x59, "windows-1252"},
                {0x64, "IBM852"}, {0xC8, "windows-1250"}, {0xCA, "windows-1254"}, {0xCB, "windows-1253"},
            };
            // An unknown driver: the installation's own code page.
            const char *name = others.value(driver, nullptr);
            // A code page Qt has no decoder for leaves decodeByte empty, so the table falls back
            // to windows-1251 rather than refusing.
            if (name && QStringDecoder(name).isValid()) {
                m_name = QString::fromLatin1(name);
                // A fresh decoder per byte carries no state between bytes. It runs at most 128
                // times, only while the map is built. An empty result becomes U+FFFD.
                decodeByte = [name](uchar b) {
                    QStringDecoder d(name);
                    const char c = char(b);
                    const QString s = d.decode(QByteArrayView(&c, 1));
                    return s.isEmpty() ? QChar(QChar::ReplacementCharacter) : s.front();
                };
            }
        }
        }
        // Reached for the windows-1251 driver bytes and for every code page that could not be set
        // up above.
        if (!decodeByte) {
            m_name = QStringLiteral("windows-1251");
            decodeByte = [](uchar b) {
                const QString s = zv::fromCp1251(QByteArray(1, char(b)));
                return s.isEmpty() ? QChar(QChar::ReplacementCharacter) : s.front();
            };
        }
        // Bytes below 0x80 map to themselves. Others are encoded as one, two or three UTF-8 bytes
        // by code point. For example U+0410 becomes D0 90 and U+2591 becomes E2 96 91. Three bytes
        // suffice because a char16_t never exceeds 0xFFFF.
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

    // Appends to out without clearing it, so callers that reuse a string clear it first.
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
    // Goes through appendUtf8 and a temporary UTF-8 string, so it decodes exactly as appendUtf8
    // does.
    QString decode(const char *p, qsizetype n) const
    {
        std::string s;
        appendUtf8(p, n, s);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    QString name() const { return m_name; }

private:
    // Up to three UTF-8 bytes, of which the first n are used.
    struct Seq {
        char b[3] = {};
        quint8 n = 0;
    };
    // Indexed by the raw byte. Entries below 0x80 are filled too but are bypassed by appendUtf8.
    std::array<Seq, 256> m_map;
    QString m_name;
};

namespace {

// Little-endian: the bytes 01 02 give 0x0201.
quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
// Big-endian, used for level 7 integers: the bytes 00 00 01 02 give 0x0102.
quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Level 7 keeps doubles (numbers and timestamps) big-endian with the sign bit
// flipped, so that their bytes sort as the values do. All zero bytes: no value.
std::optional<double> sortableDouble(const char *p)
{
    // The eight bytes are read most significant first, whatever the host's byte order.
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | uchar(p[i]);
    if (bits == 0)
        return std::nullopt;
    // Undoes the flip. A set top bit marks a non-negative value, whose top bit is cleared. Any
    // other value had all its bits inverted. For example, 1.0 (0x3FF0000000000000) is stored as
    // 0xBFF0000000000000, and -1.0 is stored as 0x400FFFFFFFFFFFFF. Both come back unchanged.
    bits = (bits & 0x8000000000000000ull) ? (bits ^ 0x8000000000000000ull) : ~bits;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Version bytes of FoxPro tables, whose memo files (.fpt) have another layout.
bool isFoxPro(uchar version)
{
    // readHeader refuses tables with these version bytes before anything else is read.
    return version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5 || version == 0xFB;
}

} // namespace

// The memo file of a table.
class DbfMemoFile {
public:
    // Outside means block 0 or a start beyond the file. PastEnd means the memo runs past the end,
    // or cannot be read, or has a length field shorter than its own head. TooLarge means the memo
    // exceeds the caller's limit.
    enum Status { Ok, Outside, PastEnd, TooLarge };

    // refuse is expected not to return: openMemo passes a callback that throws, so each check ends
    // open on failure. The block size stays 512 for version byte 0x83. Otherwise the 16-bit value
    // at offset 20 is used if it is a positive multiple of 64, else the 32-bit value at offset 4
    // if it is a multiple of 64 within 64..65536. For example, 0 at offset 20 and 1024 at offset 4
    // give 1024.
    void open(const QString &path, uchar tableVersion, const std::function<void(const QString &)> &refuse)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly))
            refuse(QStringLiteral("файл примечаний %1 не открывается (%2)")
                       .arg(QDir::toNativeSeparators(path), m_file.errorString()));
        m_size = m_file.size();
        // A memo file shorter than 512 bytes is refused before its header is read.
        if (m_size < 512)
            refuse(QStringLiteral("файл примечаний %1 слишком короткий").arg(QDir::toNativeSeparators(path)));
        // The header fields used lie within the first 24 bytes (offset 20 plus two).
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
        // Reset first, so every return reports a length: 0 for Outside, or the bytes counted so
        // far.
        length = 0;
        // The block number is counted in blocks of m_blockSize: block 3 with 512-byte blocks
        // starts at byte 1536. Callers treat block 0 as no memo, and here it is Outside.
        const qint64 start = qint64(block) * m_blockSize;
        if (block == 0 || start >= m_size)
            return Outside;
        uchar h[8];
        // Fewer than 8 bytes can be read near the end of the file. Then the signature test fails
        // and the scan below handles the block.
        const qint64 got = readAt(start, reinterpret_cast<char *>(h), qMin<qint64>(8, m_size - start));
        // A block starting with this four-byte signature holds, at offset 4, a length that
        // includes the 8-byte head. A length of 108 means 100 bytes of text from start + 8.
        if (got >= 8 && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
            const quint32 len = le32(h + 4);
            if (len < 8)
                return PastEnd;
            length = qint64(len) - 8;
            // The extent is checked before the limit, so a memo that is both too long and past the
            // end reports PastEnd.
            if (start + 8 + length > m_size)
                return PastEnd;
            if (length > limit)
                return TooLarge;
            // A null out checks only the extent and reads none of the text.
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
        // Without the signature, the memo is scanned in 16 KiB pieces for byte 0x1A, so memory
        // stays bounded. length counts the bytes before the marker. The limit is tested after each
        // piece, so TooLarge reports the count reached at that point.
        char buf[16384];
        qint64 pos = start;
        while (pos < m_size) {
            const qint64 n = readAt(pos, buf, qMin<qint64>(sizeof buf, m_size - pos));
            // A failed or empty read ends the scan and gives PastEnd.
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
        // Reached when the file ends without the end-of-text byte.
        return PastEnd;
    }

private:
    // Returns -1 when the seek fails, otherwise the count of bytes read, which may be short.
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

namespace {

// An invalid or null variant becomes Null. Int and LongLong become Int, Double becomes Double, and
// QByteArray becomes Blob. Every other type, the ISO date and time strings of the from* helpers
// among them, is stored as UTF-8 text through toString.
void setVariant(DbfCell &c, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        c.kind = DbfCell::Null;
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        c.kind = DbfCell::Int;
        c.i = v.toLongLong();
        return;
    case QMetaType::Double:
        c.kind = DbfCell::Double;
        c.d = v.toDouble();
        return;
    case QMetaType::QByteArray:
        c.kind = DbfCell::Blob;
        c.blob = v.toByteArray();
        return;
    default: {
        c.kind = DbfCell::Text;
        const QByteArray u = v.toString().toUtf8();
        c.text.assign(u.constData(), size_t(u.size()));
    }
    }
}

// Leading and trailing blanks of a fixed-width field.
void trimmed(const char *&p, int &n)
{
    // Strips spaces and NUL bytes from both ends, moving p forward. An all-blank field leaves n at
    // 0.
    while (n > 0 && (p[0] == ' ' || p[0] == '\0'))
        ++p, --n;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
}

// A whole number written in ASCII ("  -12", "40.000"). False for anything
// else, which the careful path then judges.
bool parseInteger(const char *p, int n, qint64 &v)
{
    // Accepts an optional sign, at most 18 digits, and then only zeros after a point. Eighteen
    // digits keep value * 10 from overflowing qint64. Examples: "-12" gives -12, "40.000" gives
    // 40, ".0" gives 0. On the other hand "1.5", "12a", "+" and "." give false.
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
    // Digits before the point, or zeros after it, count as a number.
    bool any = i > digitsStart;
    if (i < n && p[i] == '.') {
        // ".0" and "40.000": zeros after the point only.
        for (++i; i < n; ++i) {
            if (p[i] != '0')
                return false;
            any = true;
        }
    }
    if (!any)
        return false;
    // Any character left over, a second point for example, rejects the value.
    if (i != n)
        return false;
    v = negative ? -value : value;
    return true;
}

// Numbers as dBase writes them: a point, no thousands separators ("2,50"
// is not 250).
const QLocale &numberLocale()
{
    // Built once, on first use. With RejectGroupSeparator, "2,50" fails to parse instead of being
    // read as 250.
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    return c;
}

// A whole number the 64-bit integer of a column holds (2^63 itself does not).
bool fitsInteger(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

} // namespace

// Of the files whose names equal `name` without letter case, the one named
// exactly so; otherwise the only one. Several and none exact: ambiguous.
// Returns the file name or an empty string; `ambiguous` lists the rivals.
QString pickFileIgnoringCase(const QStringList &entries, const QStringList &exactNames, const QString &name,
                             QStringList *ambiguous)
{
    // Exact names are tried in the order given, and the first one present among the matches wins.
    // Entries {"a.DBT", "a.dbt"} with exact names {"a.dbt", "a.DBT"} give "a.dbt".
    QStringList matches;
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            matches << e;
    for (const QString &exact : exactNames)
        if (matches.contains(exact))
            return exact;
    // With no exact name, a single case-insensitive match is taken as it is.
    if (matches.size() == 1)
        return matches.first();
    // ambiguous is written only when several matched. With no match it is left as it was, so
    // callers pass it empty.
    if (matches.size() > 1 && ambiguous)
        *ambiguous = matches;
    return {};
}

// Opens nothing. readHeader does the opening and the checks.
DbfTable::DbfTable(const QString &path) : m_path(path) {}

DbfTable::~DbfTable() = default;

// m_codec exists only after readHeader.
QString DbfTable::codecName() const { return m_codec->name(); }

// Throws, with the table's native path in front of the fault. Every check in this class relies on
// refuse not returning.
void DbfTable::refuse(const QString &fault) const
{
    throw DbError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), fault));
}

// Opens the table, checks the header against the file size, and parses the field descriptors. It
// must run before openMemo, record and convert, all of which use what it sets.
void DbfTable::readHeader()
{
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("файл не открывается (%1)").arg(m_file.errorString()));
    const qint64 fileSize = m_file.size();
    // The first 32 bytes are common to all levels. They hold the version byte, the record count
    // and the two lengths.
    QByteArray head = m_file.read(32);
    if (head.size() < 32)
        refuse(QStringLiteral("файл слишком короткий для заголовка dBase"));
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    m_version = h[0];
    // FoxPro is recognised before the level test, so these tables get their own message.
    if (isFoxPro(m_version))
        refuse(QStringLiteral("таблица формата FoxPro (байт версии 0x%1, примечания в файле .fpt) не читается: "
                              "импортируются таблицы dBase III, IV и уровня 7 с примечаниями в .dbt")
                   .arg(m_version, 2, 16, QLatin1Char('0')));
    // The low three bits give the level. Levels 3 and 5 have 32-byte descriptors from offset 32.
    // Level 4 is level 7, with 48-byte descriptors from offset 68. The version bytes 0x83 and 0x8B
    // both give level 3.
    const int level = m_version & 0x07;
    m_level7 = level == 4;
    if (level != 3 && level != 4 && level != 5)
        refuse(QStringLiteral("неизвестный формат таблицы (байт версии 0x%1)").arg(m_version, 2, 16, QLatin1Char('0')));
    m_records = le32(h + 4);
    m_headerLength = le16(h + 8);
    m_recordLength = le16(h + 10);
    const int descStart = m_level7 ? 68 : 32;
    const int descSize = m_level7 ? 48 : 32;
    // The header must reach at least one byte past where the descriptors start, and it must fit in
    // the file.
    if (m_headerLength < descStart + 1 || m_headerLength > fileSize)
        refuse(QStringLiteral("неверная длина заголовка (%1)").arg(m_headerLength));
    // head now holds the whole header, from which the driver byte and the descriptors are read.
    head += m_file.read(m_headerLength - 32);
    if (head.size() != m_headerLength)
        refuse(QStringLiteral("заголовок не читается"));
    h = reinterpret_cast<const uchar *>(head.constData());
    // Offset 29 holds the driver byte. For level 7 it may be replaced from the driver name below.
    unsigned char driver = h[29];
    if (m_level7) {
        // Level 7 names its language driver as well ("DB866RU0", "ancyrr" ...).
        const QByteArray name = head.mid(32, 32).toLower();
        if (name.contains("866") || name.startsWith("cyrr"))
            driver = 0x65;
        else if (name.contains("ancyr") || name.contains("winru") || name.contains("1251"))
            driver = 0xC9;
    }
    m_codec = std::make_unique<DbfTextCodec>(driver);

    // Running offset of each field within the record, not counting the deletion-flag byte that
    // convert skips.
    int offset = 0;
    // The 0x0D byte ends the descriptors before the header does.
    for (int pos = descStart; pos < m_headerLength; pos += descSize) {
        if (uchar(head[pos]) == 0x0D)
            break;
        // A descriptor running past the end of the header is refused rather than read short.
        if (pos + descSize > m_headerLength)
            refuse(QStringLiteral("описание полей не завершено"));
        const auto *d = reinterpret_cast<const uchar *>(head.constData() + pos);
        DbfField fld;
        // Names are NUL-terminated within 11 bytes, or 32 for level 7, then trimmed and
        // uppercased.
        const int nameLen = m_level7 ? 32 : 11;
        int n = 0;
        while (n < nameLen && d[n] != 0)
            ++n;
        fld.name = QString::fromLatin1(reinterpret_cast<const char *>(d), n).trimmed().toUpper();
        fld.type = char(d[m_level7 ? 32 : 11]);
        fld.length = d[m_level7 ? 33 : 16];
        fld.decimals = d[m_level7 ? 34 : 17];
        // A length of 44 with 1 in the decimals byte gives a 300-byte character field.
        if (fld.type == 'C' && !m_level7)
            fld.length += fld.decimals * 256; // long character fields keep the high byte there
        fld.offset = offset;
        // Position counts the fields from 1, in header order.
        fld.position = int(m_fields.size()) + 1;
        offset += fld.length;
        if (fld.name.isEmpty())
            refuse(QStringLiteral("поле без имени в заголовке"));
        // Any type letter outside this list refuses the table.
        if (QStringLiteral("CNFDLMBGI+O@").indexOf(QLatin1Char(fld.type)) < 0)
            refuse(QStringLiteral("поле %1 неизвестного типа '%2'").arg(fld.name, QString(QLatin1Char(fld.type))));
        m_fields.append(fld);
    }
    if (m_fields.isEmpty())
        refuse(QStringLiteral("в заголовке нет полей"));
    // The record length must equal the sum of the field lengths plus the deletion flag. Fields of
    // 10 and 8 bytes need a record length of 19.
    if (offset + 1 != m_recordLength)
        refuse(QStringLiteral("длина записи %1 не равна сумме длин полей %2").arg(m_recordLength).arg(offset + 1));
    // Computed in 64 bits because the record count and record length come straight from the file.
    // The message reports how many whole records the file holds.
    const qint64 needed = qint64(m_headerLength) + qint64(m_records) * m_recordLength;
    if (needed > fileSize)
        refuse(QStringLiteral("файл обрезан: заголовок обещает %1 записей, в файле их %2")
                   .arg(m_records)
                   .arg((fileSize - m_headerLength) / std::max(1, m_recordLength)));
    // Any M, B or G field makes openMemo look for a memo file.
    for (const DbfField &fld : m_fields)
        if (fld.type == 'M' || fld.type == 'B' || fld.type == 'G')
            m_needsMemo = true;
}

// Pairs the table with its memo file: the one with exactly the table's
// name first, refusing when several differ only in letter case.
void DbfTable::openMemo(const QStringList &entries)
{
    // Without memo fields there is no memo file, and convert never reaches the memo path.
    if (!m_needsMemo)
        return;
    const QFileInfo fi(m_path);
    const QString base = fi.completeBaseName();
    // True only when the suffix has letters and all of them are upper case: "DBF" gives true,
    // "dbf" and "Dbf" false. The memo with the same letter case as the table's suffix is tried
    // first.
    const bool upperExt = fi.suffix() == fi.suffix().toUpper() && fi.suffix() != fi.suffix().toLower();
    const QStringList exact{base + (upperExt ? QStringLiteral(".DBT") : QStringLiteral(".dbt")),
                            base + (upperExt ? QStringLiteral(".dbt") : QStringLiteral(".DBT"))};
    QStringList rivals;
    QString memoName = pickFileIgnoringCase(entries, exact, base + QStringLiteral(".dbt"), &rivals);
    // Used when several names match without letter case and none is exact. For example, table
    // "Jrn.Dbf" with "Jrn.Dbt" and "JRN.DBT" picks "Jrn.Dbt", the only one whose base name has the
    // table's own case.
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
        refuse(QStringLiteral("неясно, какой файл примечаний принадлежит таблице: %1")
                   .arg(rivals.join(QStringLiteral(", "))));
    // No memo file: a matching .fpt gets its own message, otherwise the missing .dbt refuses. Both
    // calls throw.
    if (memoName.isEmpty()) {
        if (!pickFileIgnoringCase(entries, {}, base + QStringLiteral(".fpt"), nullptr).isEmpty())
            refuse(QStringLiteral("примечания в файле FoxPro %1.fpt не читаются; нужен файл примечаний dBase %1.dbt")
                       .arg(base));
        refuse(QStringLiteral("нет файла примечаний %1.dbt для полей примечаний").arg(base));
    }
    m_memo = std::make_unique<DbfMemoFile>();
    // The callback throws through this table's refuse, so memo file faults name the table's path.
    m_memo->open(fi.dir().absoluteFilePath(memoName), m_version, [this](const QString &f) { refuse(f); });
}

// The record r (from 0), read in blocks as the records are walked in order.
const char *DbfTable::record(quint32 r)
{
    // r must be below the record count. A miss reads from r as many records as fit in
    // ReadBlockBytes, but at least one. With 200-byte records that is 5242 records, or 2000 when r
    // is 10000 of 12000. Walking in order reads each byte once. The pointer returned stays valid
    // only until a call that refills the buffer.
    if (r < m_bufFirst || r >= m_bufFirst + m_bufCount) {
        const quint32 perBlock = quint32(std::max<qint64>(1, ReadBlockBytes / std::max(1, m_recordLength)));
        const quint32 count = std::min(perBlock, m_records - r);
        m_buf.resize(qsizetype(count) * m_recordLength);
        // A short read is refused, not padded.
        if (!m_file.seek(qint64(m_headerLength) + qint64(r) * m_recordLength)
            || m_file.read(m_buf.data(), m_buf.size()) != m_buf.size())
            refuse(QStringLiteral("запись %1 не читается (%2)").arg(r + 1).arg(m_file.errorString()));
        m_bufFirst = r;
        m_bufCount = count;
    }
    return m_buf.constData() + qint64(r - m_bufFirst) * m_recordLength;
}

// Converts one field of a record (the deletion flag first) for its
// column. False with problem set when the value cannot be converted.
bool DbfTable::convert(const char *rec, const DbfColumnPlan &plan, DbfCell &cell, qint64 maxMemo, bool readMemo,
                       QString &problem)
{
    // plan.conv chooses the quick path. The cell starts as Null, so the early returns for blank
    // values give an empty value.
    const DbfField &f = *plan.field;
    // The quick paths below narrow p and n to the trimmed value; the careful
    // path is always handed the whole field, and reads nothing beyond it.
    const char *const field = rec + 1 + f.offset;
    const char *p = field;
    int n = f.length;
    cell.kind = DbfCell::Null;
    switch (plan.conv) {
    // Only trailing blanks and NULs are dropped, and leading blanks are kept. This path never
    // reports a problem.
    case DbfConversion::CText: {
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        cell.kind = DbfCell::Text;
        cell.text.clear();
        m_codec->appendUtf8(p, n, cell.text);
        return true;
    }
    // Examples: "9:5" gives "09:05:00" and "12:30:45" stays "12:30:45". "9", "9:" and "123:00" are
    // kept as their raw text. A blank field gives empty text. A time is never a problem here.
    case DbfConversion::CTime: {
        trimmed(p, n);
        cell.kind = DbfCell::Text;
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
        // At least one colon is needed, and digits must follow the last one.
        if (ok && digits > 0 && count >= 1) {
            char out[16];
            std::snprintf(out, sizeof out, "%02d:%02d:%02d", parts[0], parts[1], parts[2]);
            cell.text.assign(out, 8);
        } else {
            m_codec->appendUtf8(p, n, cell.text);
        }
        return true;
    }
    case DbfConversion::NInt: {
        trimmed(p, n);
        // A blank field, or one starting with '*', stays Null.
        if (n == 0 || p[0] == '*')
            return true;
        // A value parseInteger turns down, such as "1.5" or "1e3", goes on to value, which may
        // still accept it or report the problem.
        if (parseInteger(p, n, cell.i)) {
            cell.kind = DbfCell::Int;
            return true;
        }
        break;
    }
    case DbfConversion::NFloat: {
        trimmed(p, n);
        if (n == 0 || p[0] == '*')
            return true;
        const char *q = p;
        if (*q == '+')
            ++q;
        // std::from_chars does not take a leading '+', hence the skip. q < p + n rejects a lone
        // "+". The whole text must be consumed, and a finite result is required. Anything else
        // goes on to the careful path.
        const auto r = std::from_chars(q, p + n, cell.d);
        if (r.ec == std::errc() && r.ptr == p + n && q < p + n && std::isfinite(cell.d)) {
            cell.kind = DbfCell::Double;
            return true;
        }
        break;
    }
    case DbfConversion::DDate: {
        trimmed(p, n);
        // Only eight digits that form a real calendar day pass (a 31st of February does not). The
        // problem quotes the trimmed raw value, and the careful path is not tried.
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
                cell.kind = DbfCell::Text;
                cell.text.assign(out, 10);
                return true;
            }
        }
        problem = QStringLiteral("неверная дата \"%1\"").arg(QString::fromLatin1(p, n));
        return false;
    }
    case DbfConversion::Memo:
        // Gets the untrimmed field, since memo itself decides how to read the block number.
        return memo(p, f, *plan.col, cell, maxMemo, readMemo, problem);
    case DbfConversion::Generic:
        break;
    }
    // Everything else, and the values the quick paths above turned down.
    const QVariant v = value(field, f, *plan.col, problem);
    if (!problem.isEmpty())
        return false;
    setVariant(cell, v);
    return true;
}

bool DbfTable::memo(const char *p, const DbfField &f, const ColumnDef &col, DbfCell &cell, qint64 maxMemo,
                    bool readMemo, QString &problem)
{
    const bool blob = col.type == FieldType::Blob;
    quint32 block = 0;
    // A 4-byte field holds the block number as a little-endian binary value. Other widths hold it
    // as ASCII digits, refused when outside 0..0xFFFFFFFF.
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
    // Block 0 or a blank field means no memo. Text-like columns get an empty string, blobs stay
    // Null.
    if (block == 0) {
        if (!blob) {
            cell.kind = DbfCell::Text;
            cell.text.clear();
        }
        return true;
    }
    qint64 length = 0;
    // A check reads only the extent of texts and pictures.
    const bool needBytes = readMemo || (col.type != FieldType::Text && col.type != FieldType::Blob);
    // The bytes go into cell.blob, which also serves as scratch space for text.
    QByteArray *out = needBytes ? &cell.blob : nullptr;
    switch (m_memo->read(block, maxMemo, out, length)) {
    case DbfMemoFile::Outside:
        problem = QStringLiteral("ссылка на блок %1 вне файла примечаний").arg(block);
        return false;
    case DbfMemoFile::PastEnd:
        problem = QStringLiteral("примечание с блока %1 обрывается: файл примечаний кончается раньше").arg(block);
        return false;
    case DbfMemoFile::TooLarge:
        problem = QStringLiteral("примечание с блока %1 больше предела (%2 байт и более, предел %3 байт): пропущено")
                      .arg(block)
                      .arg(length)
                      .arg(maxMemo);
        return false;
    case DbfMemoFile::Ok:
        break;
    }
    // Counts every memo whose extent is valid, including those a later conversion turns down.
    ++m_memosRead;
    if (!out)
        return true;
    if (blob) {
        cell.kind = DbfCell::Blob;
        return true;
    }
    // The raw bytes stay in cell.blob alongside the decoded text.
    if (col.type == FieldType::Text) {
        cell.kind = DbfCell::Text;
        cell.text.clear();
        m_codec->appendUtf8(cell.blob.constData(), cell.blob.size(), cell.text);
        return true;
    }
    // For other column types the decoded text goes through fromText: a memo "12" for an Integer
    // column gives 12.
    const QVariant v = fromText(m_codec->decode(cell.blob.constData(), cell.blob.size()), col, problem);
    if (!problem.isEmpty())
        return false;
    setVariant(cell, v);
    return true;
}

// The careful conversion of any field for a column of any type.
QVariant DbfTable::value(const char *p, const DbfField &f, const ColumnDef &col, QString &problem) const
{
    // Sets problem and returns an invalid QVariant, which callers treat as an empty value.
    auto bad = [&](const QString &what) -> QVariant {
        problem = what;
        return {};
    };
    switch (f.type) {
    // The whole width is decoded. Trailing blanks and NULs are chopped, leading ones are kept for
    // fromText.
    case 'C': {
        QString s = m_codec->decode(p, f.length);
        while (!s.isEmpty() && (s.back() == QLatin1Char(' ') || s.back() == QChar(0)))
            s.chop(1);
        return fromText(s, col, problem);
    }
    case 'N':
    case 'F': {
        // Blanks and the zero bytes some writers pad with, on either side.
        const char *t = p;
        int n = f.length;
        trimmed(t, n);
        const QString s = QString::fromLatin1(t, n);
        if (s.isEmpty() || s.startsWith(QLatin1Char('*')))
            return col.type == FieldType::Text ? QVariant(QString()) : QVariant();
        return fromText(s, col, problem);
    }
    case 'D': {
        const QString s = QString::fromLatin1(p, f.length).trimmed();
        if (s.isEmpty() || s == QLatin1String("00000000"))
            return {};
        // yyyyMMdd must be a valid day, or the trimmed value is reported.
        const QDate d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            return bad(QStringLiteral("неверная дата \"%1\"").arg(s));
        return fromDate(d, col, problem);
    }
    case 'L': {
        // Only the first byte counts. Anything other than these letters, a blank or '?' for
        // example, gives Null.
        const char c = p[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
            return fromInteger(1, col, problem);
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
            return fromInteger(0, col, problem);
        return {};
    }
    case 'I':
    case '+': {
        // Level 7 stores the integer big-endian with the sign bit flipped: 80 00 00 05 gives 5 and
        // 7F FF FF FF gives -1. Other levels store a little-endian signed integer.
        if (f.length != 4)
            return bad(QStringLiteral("длина целого поля %1").arg(f.length));
        const auto *u = reinterpret_cast<const uchar *>(p);
        const qint64 v = m_level7 ? qint32(be32(u) ^ 0x80000000u) : qint32(le32(u));
        return fromInteger(v, col, problem);
    }
    case 'O': {
        // Only eight-byte fields are read. All zero bytes give Null.
        if (f.length != 8)
            return bad(QStringLiteral("длина числового поля %1").arg(f.length));
        const auto d = sortableDouble(p);
        if (!d)
            return {};
        return fromDouble(*d, col, problem);
    }
    case '@': {
        // The stamp divided by 86,400,000 ms and floored gives the Julian day, and the time of day
        // is dropped. A stamp of 2451545 days plus one hour gives day 2451545.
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
    // Any other type letter, M, B or G among them, is reported as a problem.
    return bad(QStringLiteral("неизвестный тип поля"));
}

// Turns text into a value of the column's type. A blank value gives Null for numeric and date
// columns.
QVariant DbfTable::fromText(const QString &s, const ColumnDef &col, QString &problem)
{
    switch (col.type) {
    // toLongLong is tried first, then a C-locale double that must be whole and fit in 64 bits.
    // "40.000" gives 40 and "1e3" gives 1000, while "1.5" and "2,50" are problems.
    case FieldType::Integer: {
        if (s.trimmed().isEmpty())
            return {};
        bool ok = false;
        const qint64 whole = s.trimmed().toLongLong(&ok);
        if (ok)
            return whole;
        const double d = numberLocale().toDouble(s.trimmed(), &ok);
        if (!ok || !std::isfinite(d) || d != std::floor(d)) {
            problem = QStringLiteral("\"%1\" не целое число").arg(s);
            return {};
        }
        if (!fitsInteger(d)) {
            problem = QStringLiteral("\"%1\" не умещается в целое число").arg(s);
            return {};
        }
        return qint64(d);
    }
    case FieldType::Float: {
        if (s.trimmed().isEmpty())
            return {};
        bool ok = false;
        const double d = numberLocale().toDouble(s.trimmed(), &ok);
        if (!ok || !std::isfinite(d)) {
            problem = QStringLiteral("\"%1\" не число").arg(s);
            return {};
        }
        return d;
    }
    // dd.MM.yyyy is tried before ISO. The result is always in ISO form.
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
    // Text that does not look like a time is kept trimmed and is not a problem. "7:3" gives
    // "07:03:00".
    case FieldType::Time: {
        static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
        const auto m = re.match(s.trimmed());
        if (!m.hasMatch())
            return s.trimmed();
        const auto two = [](const QString &x) { return x.rightJustified(2, QLatin1Char('0')); };
        return two(m.captured(1)) + QLatin1Char(':') + two(m.captured(2)) + QLatin1Char(':')
               + two(m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3));
    }
    // A blob column gets the text's UTF-8 bytes. Any other column gets the text as it is,
    // untrimmed.
    case FieldType::Blob:
        return s.toUtf8();
    default:
        return s;
    }
}
// Integer, Float and Text columns accept a whole number. Any other type, a Date column for a
// logical field for example, is a problem.
QVariant DbfTable::fromInteger(qint64 v, const ColumnDef &col, QString &problem)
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
// Text takes up to 15 significant digits, so 0.1 becomes "0.1". An Integer column needs a whole
// value below 2^63 in magnitude: 2^63 itself is refused.
QVariant DbfTable::fromDouble(double v, const ColumnDef &col, QString &problem)
{
    if (!std::isfinite(v)) {
        problem = QStringLiteral("%1 не число").arg(v);
        return {};
    }
    if (col.type == FieldType::Float)
        return v;
    if (col.type == FieldType::Integer) {
        if (v != std::floor(v)) {
            problem = QStringLiteral("%1 не целое число").arg(v);
            return {};
        }
        if (!fitsInteger(v)) {
            problem = QStringLiteral("%1 не умещается в целое число").arg(v, 0, 'g', 17);
            return {};
        }
        return qint64(v);
    }
    if (col.type == FieldType::Text)
        return QString::number(v, 'g', 15);
    problem = QStringLiteral("число %1 для поля другого типа").arg(v);
    return {};
}
// A Date column gets ISO form, a Text column dd.MM.yyyy. Any other column type is a problem.
QVariant DbfTable::fromDate(const QDate &d, const ColumnDef &col, QString &problem)
{
    if (col.type == FieldType::Date)
        return d.toString(Qt::ISODate);
    if (col.type == FieldType::Text)
        return d.toString(QStringLiteral("dd.MM.yyyy"));
    problem = QStringLiteral("дата %1 для поля другого типа").arg(d.toString(QStringLiteral("dd.MM.yyyy")));
    return {};
}

} // namespace zv::store
