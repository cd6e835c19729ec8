/*
 * Fields are declared with addField, and each addRecord then encodes one value per declared field
 * into fixed-width bytes through encodeField. Memo values go as 512-byte blocks into an in-memory
 * memo image, and their block number goes into the record. dbf() builds the header from the fields
 * and record count at the time of the call and appends the records; write() saves that image, plus
 * the memo file when an M, B or G field exists. A record keeps the widths of the fields that
 * existed when it was added.
 */
#pragma once
// Writes small dBase tables (III, IV, level 7) with their .dbt memo files,
// the way an installation's tables look, for the import tests. Texts are
// encoded here independently of the importer's own tables.
#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstring>

// length is the field's width in bytes within a record; decimals is written into the descriptor
// and used to format N and F numbers.
struct DbfSpec {
    QString name;
    char type;
    int length;
    int decimals = 0;
};

// Maps each character to one byte: ASCII unchanged, Cyrillic letters by offset into the code
// page's letter range, anything else '?'. In 1251 the 64 letters from U+0410 run on from 0xC0, so
// U+0410 gives 0xC0. In 866 they split, with U+0410..U+043F from 0x80 and U+0440..U+044F from
// 0xE0. Any other code page turns all non-ASCII into '?'.
inline QByteArray encodeCyrillic(const QString &s, int codePage)
{
    QByteArray out;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u < 0x80)
            out += char(u);
        else if (codePage == 1251 && u >= 0x0410 && u <= 0x044F)
            out += char(0xC0 + (u - 0x0410));
        else if (codePage == 1251 && u == 0x0401)
            out += char(0xA8);
        else if (codePage == 1251 && u == 0x0451)
            out += char(0xB8);
        else if (codePage == 866 && u >= 0x0410 && u <= 0x043F)
            out += char(0x80 + (u - 0x0410));
        else if (codePage == 866 && u >= 0x0440 && u <= 0x044F)
            out += char(0xE0 + (u - 0x0440));
        else if (codePage == 866 && u == 0x0401)
            out += char(0xF0);
        else if (codePage == 866 && u == 0x0451)
            out += char(0xF1);
        else
            out += '?';
    }
    return out;
}

class DbfWriter {
public:
    // version: 0x03 dBase III, 0x83 dBase III with memo, 0x8B dBase IV with
    // memo, 0x04 / 0x8C level 7. driver: language-driver byte.
    DbfWriter(unsigned char version, unsigned char driver, int codePage)
        : m_version(version), m_driver(driver), m_codePage(codePage)
    {
        // The memo starts as one 512-byte header block, so the first stored memo gets block 1; the
        // 512 put at offset 20 matches the block size storeMemo pads to.
        m_memo = QByteArray(512, '\0');
        putLe16(m_memo, 20, 512);
    }

    void addField(const QString &name, char type, int length, int decimals = 0)
    {
        m_fields.append({name, type, length, decimals});
    }
    const QList<DbfSpec> &fields() const { return m_fields; }

    // One value per field: QString for C, numbers for N/F/I/+/O, QDate for
    // D/@, bool for L, QString or QByteArray for M/B. An invalid QVariant
    // leaves the field blank.
    void addRecord(const QList<QVariant> &values, bool deleted = false)
    {
        // The first byte is the deletion flag. A value list shorter than the fields leaves the
        // remaining fields blank, and extra values are ignored.
        QByteArray rec(1, deleted ? '*' : ' ');
        for (int i = 0; i < m_fields.size(); ++i)
            rec += encodeField(m_fields[i], i < values.size() ? values[i] : QVariant());
        m_records.append(rec);
    }
    // A record given byte by byte (for broken values).
    void addRawRecord(const QByteArray &rec) { m_records.append(rec); }

    // 0x04 and 0x8C both have 4 in their low three bits; 0x83 and 0x8B give 3.
    bool level7() const { return (m_version & 0x07) == 4; }

    QByteArray dbf() const
    {
        const int descSize = level7() ? 48 : 32;
        const int start = level7() ? 68 : 32;
        // The +1 is the 0x0D after the descriptors, so two fields in dBase III give 32 + 2*32 + 1
        // = 97.
        const int headerLength = start + descSize * int(m_fields.size()) + 1;
        // Starts at 1 for each record's deletion flag byte.
        int recordLength = 1;
        for (const DbfSpec &f : m_fields)
            recordLength += f.length;
        QByteArray h(start, '\0');
        h[0] = char(m_version);
        h[1] = char(124);
        h[2] = 5;
        h[3] = 6;
        // Raw records are counted too, whatever their length.
        putLe32(h, 4, quint32(m_records.size()));
        putLe16(h, 8, quint16(headerLength));
        putLe16(h, 10, quint16(recordLength));
        h[29] = char(m_driver);
        for (const DbfSpec &f : m_fields) {
            QByteArray d(descSize, '\0');
            const QByteArray n = f.name.toLatin1();
            // Names are cut to 10 bytes (31 in level 7); shorter names leave the descriptor's zero
            // fill after them.
            std::memcpy(d.data(), n.constData(), size_t(std::min<qsizetype>(n.size(), level7() ? 31 : 10)));
            d[level7() ? 32 : 11] = f.type;
            d[level7() ? 33 : 16] = char(f.length);
            d[level7() ? 34 : 17] = char(f.decimals);
            h += d;
        }
        h += char(0x0D);
        QByteArray out = h;
        for (const QByteArray &r : m_records)
            out += r;
        out += char(0x1A);
        return out;
    }
    QByteArray dbt() const { return m_memo; }
    bool hasMemo() const
    {
        for (const DbfSpec &f : m_fields)
            if (f.type == 'M' || f.type == 'B' || f.type == 'G')
                return true;
        return false;
    }

    void write(const QString &dbfPath) const
    {
        QFile f(dbfPath);
        f.open(QIODevice::WriteOnly);
        f.write(dbf());
        if (hasMemo()) {
            QString memoPath = dbfPath;
            // chop(4) drops a four-character extension; the memo is named .DBT only when the table
            // path ends in upper-case .DBF, otherwise .dbt.
            memoPath.chop(4);
            QFile m(memoPath
                    + (dbfPath.endsWith(QLatin1String(".DBF")) ? QStringLiteral(".DBT") : QStringLiteral(".dbt")));
            m.open(QIODevice::WriteOnly);
            m.write(dbt());
        }
    }

private:
    static void putLe16(QByteArray &b, int at, quint16 v)
    {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    }
    static void putLe32(QByteArray &b, int at, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    }

    // Cuts from the end when the value is too long, then fills with spaces on the left (right set,
    // for numbers) or on the right. For example, "12.30" at width 8 becomes three spaces followed
    // by the digits.
    QByteArray pad(QByteArray b, int n, bool right) const
    {
        if (b.size() > n)
            b.truncate(n);
        const QByteArray fill(n - b.size(), ' ');
        return right ? fill + b : b + fill;
    }

    // Returns the start block taken before appending. Versions with 3 in the low bits, other than
    // 0x8B, end the data with two 0x1A bytes. The others get an 8-byte prefix whose second word is
    // the data length plus 8. Zero padding rounds up to 512, so 10 bytes plus the terminators get
    // 500 more. The header's first word then holds the new block count.
    int storeMemo(const QByteArray &data)
    {
        const int block = int(m_memo.size() / 512);
        QByteArray chunk;
        if ((m_version & 0x07) == 3 && m_version != 0x8B) {
            chunk = data + "\x1A\x1A";
        } else {
            chunk = QByteArray("\xFF\xFF\x08\x00", 4);
            QByteArray len(4, '\0');
            putLe32(len, 0, quint32(data.size() + 8));
            chunk += len + data;
        }
        chunk += QByteArray((512 - chunk.size() % 512) % 512, '\0');
        m_memo += chunk;
        putLe32(m_memo, 0, quint32(m_memo.size() / 512));
        return block;
    }

    // Gives 8 bytes that sort bytewise in numeric order. A negative value has all its bits
    // inverted, a non-negative one gets its top bit set, and the bytes are written most
    // significant first.
    static QByteArray sortable(quint64 bits, bool negative)
    {
        bits = negative ? ~bits : (bits | 0x8000000000000000ull);
        QByteArray out(8, '\0');
        for (int i = 7; i >= 0; --i) {
            out[i] = char(bits & 0xFF);
            bits >>= 8;
        }
        return out;
    }

    QByteArray encodeField(const DbfSpec &f, const QVariant &v)
    {
        // An invalid QVariant and a null one both count as blank.
        const bool blank = !v.isValid() || v.isNull();
        switch (f.type) {
        case 'C':
            return pad(blank ? QByteArray() : encodeCyrillic(v.toString(), m_codePage), f.length, false);
        case 'N':
        case 'F':
            if (blank)
                return QByteArray(f.length, ' ');
            // A QString is copied as Latin-1 text, right-aligned, with no check that it is a
            // number.
            if (v.typeId() == QMetaType::QString)
                return pad(v.toString().toLatin1(), f.length, true);
            return pad(QByteArray::number(v.toDouble(), 'f', f.decimals), f.length, true);
        case 'D':
            return blank ? QByteArray(8, ' ') : v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
        case 'L':
            return QByteArray(1, blank ? '?' : (v.toBool() ? 'T' : 'F'));
        case 'I':
        case '+': {
            QByteArray out(4, '\0');
            const quint32 raw = quint32(qint32(v.toInt()));
            // Level 7 flips the sign bit and stores the value big-endian, so 1 becomes 80 00 00
            // 01; the other versions store it little-endian as it is.
            const quint32 enc = level7() ? (raw ^ 0x80000000u) : raw;
            for (int i = 0; i < 4; ++i)
                out[level7() ? 3 - i : i] = char((enc >> (8 * i)) & 0xFF);
            return out;
        }
        case 'O': {
            const double d = v.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            return blank ? QByteArray(8, '\0') : sortable(bits, d < 0);
        }
        case '@': {
            if (blank)
                return QByteArray(8, '\0');
            // Stored as the Julian day number in milliseconds, always encoded as non-negative.
            const double ms = double(v.toDate().toJulianDay()) * 86400000.0;
            quint64 bits;
            std::memcpy(&bits, &ms, sizeof bits);
            return sortable(bits, false);
        }
        case 'M':
        case 'B':
        case 'G': {
            if (blank)
                return QByteArray(f.length, ' ');
            const QByteArray data =
                v.typeId() == QMetaType::QByteArray ? v.toByteArray() : encodeCyrillic(v.toString(), m_codePage);
            const int block = storeMemo(data);
            // A 4-byte memo field holds the block number as little-endian binary. Any other width
            // holds it as right-aligned decimal text, so block 1 in a 10-byte field is nine spaces
            // and then 1.
            if (f.length == 4) {
                QByteArray out(4, '\0');
                putLe32(out, 0, quint32(block));
                return out;
            }
            return pad(QByteArray::number(block), f.length, true);
        }
        }
        // An unknown type comes out as spaces across the field's width.
        return QByteArray(f.length, ' ');
    }

    unsigned char m_version;
    unsigned char m_driver;
    int m_codePage;
    QList<DbfSpec> m_fields;
    QList<QByteArray> m_records;
    // The whole memo image, header block included; each storeMemo call makes it longer.
    QByteArray m_memo;
};
