/*
 * Keeps an INI file as a list of lines, each holding its decoded text, its raw bytes and its line
 * end. load and setBytes split the bytes and choose UTF-8 or Windows-1251 once for the whole file.
 * find locates a section and key by scanning, and writeString edits or inserts lines through it.
 * bytes() writes raw bytes for untouched lines and re-encodes only the lines marked written, and
 * save hands that result to AtomicFile.
 */
#include "base/inifile.h"

#include "base/atomicfile.h"

#include <QFile>
#include <QStringDecoder>

#include "base/cp1251.h"

namespace zv {
namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

// "[name]" -> name; empty optional for other lines.
std::optional<QString> sectionName(const QString &line)
{
    // A section line is "[" followed by anything up to the first "]", and text after it is
    // ignored: "[Set Camera] ; note" names "Set Camera".
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QString &line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// Key part of a "key=value" line; empty optional for other lines.
std::optional<QString> keyName(const QString &line)
{
    if (isComment(line))
        return std::nullopt;
    const int eq = line.indexOf(QLatin1Char('='));
    // A line with no "=", or one that starts with "=", has no key.
    if (eq <= 0)
        return std::nullopt;
    return line.left(eq).trimmed();
}

// Everything after the first "=", trimmed: "a = b=c" gives "b=c".
QString valueOf(const QString &line) { return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed(); }

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless, so hasError() reports whether any byte sequence of this one call was invalid.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    Q_UNUSED(text);
    return !utf8.hasError();
}

// A character without a Windows-1251 byte comes back as '?', which makes the comparison false.
bool fitsCp1251(const QString &text) { return fromCp1251(toCp1251(text)) == text; }

} // namespace

bool IniFile::load(QString *error)
{
    // Cleared first, so every failure path and a missing file leave the object empty.
    setBytes(QByteArray());
    QFile f(m_path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Read one byte beyond the limit: the size a file system reports is not
    // to be trusted for every kind of file.
    const QByteArray bytes = f.read(MaxFileSize + 1);
    // A file of exactly MaxFileSize bytes is accepted, and one byte more is refused; the message
    // gives the limit as 1024 KB.
    if (bytes.size() > MaxFileSize) {
        if (error)
            *error = QStringLiteral("файл больше %1 КБ, такого файла настроек не бывает; он не прочитан и не "
                                    "будет изменён")
                         .arg(MaxFileSize / 1024);
        return false;
    }
    // A read that stopped on an error is refused rather than taken as a shorter file.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    setBytes(bytes);
    return true;
}

bool IniFile::save(QString *error) const
{
    // Whole or not at all: a full disk leaves the old file, never an empty one.
    AtomicFile f(m_path);
    // The chain stops at the first failing step, whose reason is in errorString(); a file never
    // committed is removed by the AtomicFile destructor.
    if (!f.open() || !f.write(bytes()) || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

void IniFile::setBytes(const QByteArray &all)
{
    m_lines.clear();
    // The byte order mark is removed before splitting and remembered, so bytes() writes it back.
    m_bom = all.startsWith(Utf8Bom);
    const QByteArray bytes = m_bom ? all.mid(Utf8Bom.size()) : all;
    // A UTF-8 editor's file: its letters beyond ASCII are valid UTF-8, which
    // Windows-1251 Cyrillic text practically never is.
    m_utf8 = m_bom || (!isAscii(bytes) && isValidUtf8(bytes));

    qsizetype start = 0;
    // Splits on '\n'. A '\r' right before it makes the end CrLf and is cut from the line; a lone
    // '\r' elsewhere stays in the text. "a\r\nb" gives "a" with CrLf and "b" with None. A final
    // '\n' adds no empty last line.
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        Line line;
        qsizetype end = nl < 0 ? bytes.size() : nl;
        if (nl < 0) {
            line.eol = Eol::None;
        } else if (end > start && bytes[end - 1] == '\r') {
            line.eol = Eol::CrLf;
            --end;
        } else {
            line.eol = Eol::Lf;
        }
        line.raw = bytes.mid(start, end - start);
        // raw is kept so that an untouched line is written back exactly, even where decoding and
        // encoding again would not give the same bytes.
        line.text = m_utf8 ? QString::fromUtf8(line.raw) : fromCp1251(line.raw);
        m_lines.append(line);
        start = nl < 0 ? bytes.size() : nl + 1;
    }
}

QByteArray IniFile::bytes() const
{
    QByteArray out;
    if (m_bom)
        out += Utf8Bom;
    for (const Line &line : m_lines) {
        // Only lines the program wrote are encoded again; every other line gives back its bytes as
        // read.
        out += line.written ? encode(line.text) : line.raw;
        if (line.eol == Eol::CrLf)
            out += "\r\n";
        else if (line.eol == Eol::Lf)
            out += '\n';
    }
    return out;
}

void IniFile::setText(const QString &text)
{
    m_bom = false;
    // Whole text fits Windows-1251: Windows-1251; otherwise UTF-8, without a byte order mark.
    m_utf8 = !fitsCp1251(text);
    m_lines.clear();
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        Line line;
        qsizetype end = nl < 0 ? text.size() : nl;
        if (nl < 0) {
            line.eol = Eol::None;
        } else if (end > start && text[end - 1] == QLatin1Char('\r')) {
            line.eol = Eol::CrLf;
            --end;
        } else {
            line.eol = Eol::Lf;
        }
        line.text = text.mid(start, end - start);
        // These lines are not marked written, so bytes() writes this encoded form.
        line.raw = encode(line.text);
        m_lines.append(line);
        start = nl < 0 ? text.size() : nl + 1;
    }
}

QString IniFile::text() const
{
    QString out;
    for (const Line &line : m_lines) {
        out += line.text;
        if (line.eol == Eol::CrLf)
            out += QLatin1String("\r\n");
        else if (line.eol == Eol::Lf)
            out += QLatin1Char('\n');
    }
    return out;
}

QByteArray IniFile::encode(const QString &text) const { return m_utf8 ? text.toUtf8() : toCp1251(text); }

IniFile::Eol IniFile::dominantEol() const
{
    // Windows line ends unless most lines of the file end otherwise.
    int crlf = 0, lf = 0;
    for (const Line &line : m_lines) {
        if (line.eol == Eol::CrLf)
            ++crlf;
        else if (line.eol == Eol::Lf)
            ++lf;
    }
    // A tie, or a file without line ends, gives CrLf: two Lf lines and two CrLf lines give CrLf.
    return lf > crlf ? Eol::Lf : Eol::CrLf;
}

void IniFile::insertLine(int at, const QString &text)
{
    // Taken before the insert, so the new line does not count itself.
    const Eol eol = dominantEol();
    // The line before a new one needs a line end of its own (a file whose
    // last line has none).
    if (at > 0 && m_lines[at - 1].eol == Eol::None)
        m_lines[at - 1].eol = eol;
    Line line;
    line.text = text;
    line.eol = eol;
    line.written = true;
    m_lines.insert(at, line);
}

// Scans from the top, matching the section without letter case. The scan stops at the first
// section heading after the match, so a later section of the same name is never read or written.
// An empty key searches for the section only.
IniFile::Pos IniFile::find(const QString &section, const QString &key) const
{
    Pos pos;
    bool inside = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString &line = m_lines[i].text;
        if (auto name = sectionName(line)) {
            if (inside)
                break; // only the first section of that name counts
            if (same(*name, section)) {
                inside = true;
                pos.sectionLine = i;
                pos.lastContent = i;
            }
            continue;
        }
        if (!inside)
            continue;
        // Comments count as content, so a new key goes after a comment that ends the section but
        // before trailing blank lines.
        if (!line.trimmed().isEmpty())
            pos.lastContent = i;
        if (pos.keyLine < 0 && !key.isEmpty()) {
            // Only the first line of a repeated key is read or changed.
            if (auto k = keyName(line); k && same(*k, key))
                pos.keyLine = i;
        }
    }
    return pos;
}

bool IniFile::hasSection(const QString &section) const { return find(section, QString()).sectionLine >= 0; }

bool IniFile::hasKey(const QString &section, const QString &key) const { return find(section, key).keyLine >= 0; }

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const Pos p = find(section, key);
    if (p.keyLine < 0)
        return std::nullopt;
    return valueOf(m_lines[p.keyLine].text);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    return value(section, key).value_or(def);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const Pos p = find(section, key);
    if (p.keyLine >= 0) {
        Line &line = m_lines[p.keyLine];
        // Compared with the trimmed value, so writing "5" to "Key = 5" keeps its spacing and
        // bytes.
        if (valueOf(line.text) == value)
            return; // unchanged: the line keeps its bytes
        // Keep the key as it is spelled in the file, and the line's own end.
        line.text = line.text.left(line.text.indexOf(QLatin1Char('='))).trimmed() + QLatin1Char('=') + value;
        line.written = true;
        return;
    }
    const QString text = key + QLatin1Char('=') + value;
    if (p.sectionLine >= 0) {
        // In "[A]", "x=1", "" a new key goes in at index 2, before the blank line.
        insertLine(p.lastContent + 1, text);
        return;
    }
    // A blank line separates the new section from a last line that has text.
    if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
        insertLine(m_lines.size(), QString());
    insertLine(m_lines.size(), QLatin1Char('[') + section + QLatin1Char(']'));
    insertLine(m_lines.size(), text);
}

} // namespace zv
