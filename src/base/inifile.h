#pragma once
// INI text file as the workstation keeps its settings: section and key names
// compared without letter case, a written key replaces its own line, every
// other line (unknown keys, comments, blank lines, other programs' sections)
// is written back byte for byte with its own line end.
//
// The file is Windows-1251. A file saved by a UTF-8 editor (a byte order mark,
// or bytes beyond ASCII that are valid UTF-8) is read as UTF-8 and stays
// UTF-8: the lines the program writes are encoded like the rest of the file.
#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

namespace zv {

class IniFile {
public:
    // No real settings file comes near this size; a larger one is refused
    // unread (reading it would hold up the program for seconds).
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    IniFile() = default;
    explicit IniFile(const QString &path) : m_path(path) {}

    // Reads the file. A missing file is an empty file, not an error; false
    // (with the reason in *error) when an existing file cannot be read or is
    // larger than MaxFileSize. After a failure the object is empty.
    bool load(QString *error = nullptr);
    // Writes the file atomically (a failed write leaves the old file intact).
    bool save(QString *error = nullptr) const;

    // The file's content as bytes (what save writes) and from bytes (what
    // load reads).
    QByteArray bytes() const;
    void setBytes(const QByteArray &bytes);

    // The content as text, every line with its own line end. setText keeps
    // the line ends given; the text is saved as Windows-1251 unless it holds
    // characters Windows-1251 lacks, then as UTF-8.
    void setText(const QString &text);
    QString text() const;
    QString path() const { return m_path; }
    bool isUtf8() const { return m_utf8; }

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    // The value with the blanks around it removed; nullopt when the key is missing.
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;

    // Replaces the key's line in place (a line already holding that value is
    // left as it is), else adds it at the end of its section, else adds the
    // section at the end of the file. New lines take the line end most lines
    // of the file have.
    void writeString(const QString &section, const QString &key, const QString &value);

private:
    enum class Eol { None, Lf, CrLf };
    struct Line {
        QString text;   // decoded, without its line end
        QByteArray raw; // bytes as read, without the line end
        Eol eol = Eol::CrLf;
        bool written = false; // written by the program: encoded from text on saving
    };
    struct Pos {
        int sectionLine = -1; // line of "[section]"
        int keyLine = -1;     // line of the key inside it
        int lastContent = -1; // last non-blank line of the section
    };
    Pos find(const QString &section, const QString &key) const;
    Eol dominantEol() const;
    QByteArray encode(const QString &text) const;
    void insertLine(int at, const QString &text);

    QString m_path;
    QVector<Line> m_lines;
    bool m_utf8 = false;
    bool m_bom = false;
};

} // namespace zv
