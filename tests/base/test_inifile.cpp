// The settings file format: Windows-1251 on disk, names without letter case,
// keys replaced in their own line, foreign lines kept.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/cp1251.h"
#include "base/inifile.h"

using zv::IniFile;

namespace {
// Uses EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
// return void.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Each of the 256 byte values decodes and encodes back to itself, so no byte is lost on a round
// trip.
TEST(Cp1251, RoundTripsEveryByteAndEncodesCyrillic)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(zv::toCp1251(zv::fromCp1251(all)), all);

    // Each Cyrillic letter and the space become one byte: 17 characters give 34 hex digits. A
    // character outside the table is encoded as "?".
    EXPECT_EQ(zv::toCp1251(QStringLiteral("Статический режим")).toHex(),
              QByteArray("d1f2e0f2e8f7e5f1eae8e920f0e5e6e8ec"));
    EXPECT_EQ(zv::fromCp1251(QByteArray::fromHex("b8a8b9")), QStringLiteral("ёЁ№"));
    EXPECT_EQ(zv::toCp1251(QStringLiteral("漢")), QByteArray("?"));
}

// Section and key names match whatever their letter case. readString falls back to its default
// when the section is absent. value returns an empty optional for an absent key.
TEST(IniFile, NamesAreComparedWithoutLetterCase)
{
    IniFile ini;
    ini.setText(QStringLiteral("[set mode]\r\nmodeindex = 1\r\n"));
    EXPECT_EQ(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("ModeIndex")), QStringLiteral("1"));
    EXPECT_TRUE(ini.hasKey(QStringLiteral("SET MODE"), QStringLiteral("MODEINDEX")));
    EXPECT_FALSE(ini.value(QStringLiteral("Set Mode"), QStringLiteral("Mode")).has_value());
    EXPECT_EQ(ini.readString(QStringLiteral("Nope"), QStringLiteral("Mode"), QStringLiteral("def")),
              QStringLiteral("def"));
}

// The existing key keeps its own spelling, MODEINDEX, and only its value changes. A new key goes
// after the last key of its section, before the blank line, even when the section is named in
// other letter case. An unknown section is appended at the end after a blank line.
TEST(IniFile, WriteReplacesInPlaceAndKeepsForeignLines)
{
    IniFile ini;
    ini.setText(QStringLiteral("; written by hand\r\n"
                               "[Set Mode]\r\n"
                               "Mode=Статический режим\r\n"
                               "Extra=keep me\r\n"
                               "MODEINDEX=0\r\n"
                               "\r\n"
                               "[Other]\r\n"
                               "; a note\r\n"
                               "Key=1\r\n"));
    ini.writeString(QStringLiteral("Set Mode"), QStringLiteral("ModeIndex"), QStringLiteral("1"));
    ini.writeString(QStringLiteral("set mode"), QStringLiteral("NewKey"), QStringLiteral("x"));
    ini.writeString(QStringLiteral("Fresh"), QStringLiteral("A"), QStringLiteral("b"));
    EXPECT_EQ(ini.text(), QStringLiteral("; written by hand\r\n"
                                         "[Set Mode]\r\n"
                                         "Mode=Статический режим\r\n"
                                         "Extra=keep me\r\n"
                                         "MODEINDEX=1\r\n"
                                         "NewKey=x\r\n"
                                         "\r\n"
                                         "[Other]\r\n"
                                         "; a note\r\n"
                                         "Key=1\r\n"
                                         "\r\n"
                                         "[Fresh]\r\n"
                                         "A=b\r\n"));
}

// A line starting with ";" is a comment, even when it looks like a key, so reading and writing use
// the uncommented line.
TEST(IniFile, CommentedKeyIsNotAKey)
{
    IniFile ini;
    ini.setText(QStringLiteral("[S]\n;Port=COM9\nPort=COM1\n"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("Port")), QStringLiteral("COM1"));
    ini.writeString(QStringLiteral("S"), QStringLiteral("Port"), QStringLiteral("COM2"));
    // Unix line ends of a file stay Unix line ends.
    EXPECT_EQ(ini.text(), QStringLiteral("[S]\n;Port=COM9\nPort=COM2\n"));
}

// A missing file loads successfully as empty text. It is not an error.
TEST(IniFile, FileOnDiskIsWindows1251AndMissingFileIsEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("belvor.ini"));
    IniFile missing(path);
    QString error;
    EXPECT_TRUE(missing.load(&error)) << error.toStdString();
    EXPECT_TRUE(missing.text().isEmpty());

    // The value and the comment are given as Windows-1251 bytes. The new value must be saved in
    // that encoding, and its UTF-8 form must not appear.
    writeBytes(path, QByteArray("[Set Mode]\r\nMode=") + QByteArray::fromHex("c4e8ede0ece8f7e5f1eae8e920f0e5e6e8ec")
                         + "\r\n;\xcc\xee\xe9 \xea\xee\xec\xec\xe5\xed\xf2\xe0\xf0\xe8\xe9\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("Mode")), QStringLiteral("Динамический режим"));
    ini.writeString(QStringLiteral("Set Limit"), QStringLiteral("Limit"), QStringLiteral("Пороговый вес"));
    ASSERT_TRUE(ini.save());
    const QByteArray bytes = readBytes(path);
    EXPECT_TRUE(bytes.contains(QByteArray("Limit=") + QByteArray::fromHex("cfeef0eee3eee2fbe920e2e5f1") + "\r\n"))
        << bytes.toHex().constData();
    // The comment in Cyrillic survives byte for byte.
    EXPECT_TRUE(bytes.contains("\r\n;\xcc\xee\xe9 \xea\xee\xec\xec\xe5\xed\xf2\xe0\xf0\xe8\xe9\r\n"));
    EXPECT_FALSE(bytes.contains(QStringLiteral("Пороговый").toUtf8()));
}

// The path names a directory, so load fails and fills in the error text.
TEST(IniFile, UnreadableExistingFileIsReported)
{
    QTemporaryDir dir;
    IniFile ini(dir.path()); // a directory cannot be read as a file
    QString error;
    EXPECT_FALSE(ini.load(&error));
    EXPECT_FALSE(error.isEmpty());
}

// Each case gives the file's bytes, the text expected from Mode, and whether the file should be
// taken as UTF-8. Plain UTF-8 and UTF-8 with a byte order mark are detected as UTF-8. Windows-1251
// is not, even when parts of it form valid UTF-8 sequences.
TEST(IniFile, FileSavedByAUtf8EditorIsReadAsUtf8AndStaysUtf8)
{
    const struct {
        QByteArray bytes;
        const char *mode; // UTF-8 of the expected text
        bool utf8;        // the file's own encoding
    } cases[] = {
        {QStringLiteral("[Set Mode]\r\nMode=Динамический режим\r\n").toUtf8(), "Динамический режим", true},
        {QByteArray("\xEF\xBB\xBF") + QStringLiteral("[Set Mode]\nMode=Статический режим\n").toUtf8(),
         "Статический режим", true},
        {zv::toCp1251(QStringLiteral("[Set Mode]\r\nMode=Динамический режим\r\n")), "Динамический режим", false},
        // Windows-1251 that happens to be valid UTF-8 in places stays Windows-1251.
        {zv::toCp1251(QStringLiteral("[Set Mode]\r\nMode=Ёж ё\r\n")), "Ёж ё", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().constData());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("belvor.ini"));
        writeBytes(path, c.bytes);
        IniFile ini(path);
        ASSERT_TRUE(ini.load());
        EXPECT_EQ(ini.isUtf8(), c.utf8);
        EXPECT_EQ(ini.readString(QStringLiteral("Set Mode"), QStringLiteral("Mode")), QString::fromUtf8(c.mode));
        // A new line in Cyrillic is written in the file's own encoding.
        ini.writeString(QStringLiteral("Set Limit"), QStringLiteral("Limit"), QStringLiteral("Пороговый вес"));
        ASSERT_TRUE(ini.save());
        const QByteArray after = readBytes(path);
        // The new section is appended, so the saved file must begin with the original bytes
        // unchanged.
        EXPECT_TRUE(after.startsWith(c.bytes)) << after.toHex().constData();
        const QString limit = QStringLiteral("Limit=Пороговый вес");
        EXPECT_TRUE(after.contains(c.utf8 ? limit.toUtf8() : zv::toCp1251(limit))) << after.toHex().constData();
    }
}

// Other programs' lines are written back byte for byte, whatever their
// characters; only the lines of the keys written change.
TEST(IniFile, ForeignTextOutsideWindows1251SurvivesARoundTrip)
{
    // The foreign section holds characters that Windows-1251 cannot encode, so it survives only if
    // untouched lines are written back from their original bytes.
    const QByteArray foreign = QStringLiteral("[Other Program]\r\nName=Müller 中文\r\n; ≠ ✓ 😀\r\n\r\n").toUtf8();
    const QByteArray own = QStringLiteral("[Set Mode]\r\nMode=Статический режим\r\nModeIndex=0\r\n").toUtf8();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("belvor.ini"));
    writeBytes(path, foreign + own);

    IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(QStringLiteral("Other Program"), QStringLiteral("Name")), QStringLiteral("Müller 中文"));
    ini.writeString(QStringLiteral("Set Mode"), QStringLiteral("Mode"), QStringLiteral("Динамический режим"));
    ini.writeString(QStringLiteral("Set Mode"), QStringLiteral("ModeIndex"), QStringLiteral("1"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readBytes(path),
              foreign + QStringLiteral("[Set Mode]\r\nMode=Динамический режим\r\nModeIndex=1\r\n").toUtf8());
}

TEST(IniFile, LoadAndSaveWithoutChangesKeepsEveryByte)
{
    // The cases cover an empty file, mixed line ends, no final line end, a byte order mark, a byte
    // the table leaves unassigned, invalid UTF-8 and a lone CR.
    const QByteArray files[] = {
        QByteArray(),
        QByteArray("[A]\r\nk=1\nx=2\r\n\r\n[B]\ny = 3"), // mixed ends, no final line end
        QByteArray("\xEF\xBB\xBF[A]\nName=\xC3\xBC\n"),  // UTF-8 with a byte order mark
        QByteArray("[A]\r\nk=\x98\xC0\xFF\r\n"),         // Windows-1251 with its unassigned byte
        QByteArray("[A]\r\nk=\xC3\r\n\xFF\xFE\r\r\n"),   // not UTF-8, a lone CR inside a line
        QByteArray("\n\n[A]\n\n"),
    };
    for (const QByteArray &bytes : files) {
        SCOPED_TRACE(bytes.toHex().constData());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("belvor.ini"));
        writeBytes(path, bytes);
        IniFile ini(path);
        ASSERT_TRUE(ini.load());
        // Writing a value a key already holds changes nothing either.
        if (ini.hasKey(QStringLiteral("B"), QStringLiteral("y")))
            ini.writeString(QStringLiteral("B"), QStringLiteral("y"), QStringLiteral("3"));
        ASSERT_TRUE(ini.save());
        EXPECT_EQ(readBytes(path).toHex(), bytes.toHex());
    }
}

// Each line keeps its own line end; new lines take the end most lines have.
TEST(IniFile, MixedLineEndsAreKeptLineByLine)
{
    // In the first case, 4 lines end in CR LF and 1 in LF, so new lines get CR LF. The
    // unterminated "y=3" gains an end because "z=7" follows it. In the second case, 5 lines end in
    // LF and 1 in CR LF.
    const struct {
        QByteArray before;
        QByteArray after;
    } cases[] = {
        // Mostly CR LF: the replaced LF line stays LF, new lines get CR LF.
        {"[A]\r\nk=1\nx=2\r\n; note\r\n[B]\r\ny=3",
         "[A]\r\nk=5\nx=2\r\n; note\r\nnew=a\r\n[B]\r\ny=3\r\nz=7\r\n\r\n[C]\r\nc=1\r\n"},
        // Mostly LF: new lines get LF, the CR LF line keeps it.
        {"[A]\nk=1\r\nx=2\n; note\n[B]\ny=3\n", "[A]\nk=5\r\nx=2\n; note\nnew=a\n[B]\ny=3\nz=7\n\n[C]\nc=1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before.constData());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("belvor.ini"));
        writeBytes(path, c.before);
        IniFile ini(path);
        ASSERT_TRUE(ini.load());
        ini.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("5"));
        ini.writeString(QStringLiteral("A"), QStringLiteral("new"), QStringLiteral("a"));
        ini.writeString(QStringLiteral("B"), QStringLiteral("z"), QStringLiteral("7"));
        ini.writeString(QStringLiteral("C"), QStringLiteral("c"), QStringLiteral("1"));
        ASSERT_TRUE(ini.save());
        EXPECT_EQ(readBytes(path), c.after);
    }
}

// No real settings file is larger than 1 MB: a larger one is refused unread
// and stays as it is.
TEST(IniFile, OversizedFileIsRefusedAndLeftAlone)
{
    QByteArray line("; ");
    // Lines of 66 bytes are appended while they fit, and ";" pads the rest, so the file is exactly
    // MaxFileSize bytes long and still loads.
    line += QByteArray(62, 'x') + "\r\n"; // 66 bytes
    QByteArray limit = "[Set Mode]\r\nModeIndex=1\r\n";
    while (limit.size() + line.size() <= IniFile::MaxFileSize)
        limit += line;
    limit += QByteArray(IniFile::MaxFileSize - limit.size(), ';');
    ASSERT_EQ(limit.size(), IniFile::MaxFileSize);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("belvor.ini"));
    writeBytes(path, limit);
    IniFile atLimit(path);
    ASSERT_TRUE(atLimit.load());
    EXPECT_EQ(atLimit.readString(QStringLiteral("Set Mode"), QStringLiteral("ModeIndex")), QStringLiteral("1"));

    // One byte more is refused with an error naming the limit. Nothing is read, so no key exists,
    // and the file on disk keeps every byte.
    const QByteArray over = limit + "\n";
    writeBytes(path, over);
    IniFile ini(path);
    QString error;
    EXPECT_FALSE(ini.load(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("1024 КБ"))) << error.toStdString();
    EXPECT_FALSE(ini.hasKey(QStringLiteral("Set Mode"), QStringLiteral("ModeIndex")));
    EXPECT_EQ(readBytes(path), over);
}
