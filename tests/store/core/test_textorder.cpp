// The order and comparison of texts: the program's sorting and the engine's
// collation ZVTEXT, LIKE and zv_ciprefix agree, ignore letter case for
// Cyrillic as for Latin, put Ё after Е; every connection has them, and the
// schema never needs them (the plain sqlite3 shell reads the database).
#include <QProcess>
#include <random>

#include "store/core/textorder.h"
#include "storefixture.h"

using namespace zv::store;

namespace {

class TextOrderTest : public StoreTest {};

// The alphabet's order, each small letter right after its capital's place.
const QStringList Alphabet = {"Alpha", "beta", "Абрикос", "азот", "Ель",    "ель", "Ершов", "Ёж", "ёлка",
                              "Ёршик", "Жук",  "Иванов",  "июль", "Щебень", "Юла", "Якорь", "яма"};

TEST_F(TextOrderTest, ListsSortInTheAlphabetsOrderInTheProgramAndTheEngine)
{
    QStringList shuffled = Alphabet;
    std::mt19937 order(23);
    std::shuffle(shuffled.begin(), shuffled.end(), order);
    QStringList sorted = shuffled;
    std::stable_sort(sorted.begin(), sorted.end(), TextLess());
    // "Ель" and "ель" are equal: either may come first.
    auto canonical = [](QStringList l) {
        for (QString &s : l)
            if (s == QStringLiteral("ель"))
                s = QStringLiteral("Ель");
        return l;
    };
    EXPECT_EQ(canonical(sorted), canonical(Alphabet));

    // The same through the engine, on the store's connection and on a
    // connection of its own (as zvtool and the journal browser open).
    sql(QStringLiteral("CREATE TABLE WORDS (W VARCHAR(50))"));
    for (const QString &w : shuffled)
        sql(QStringLiteral("INSERT INTO WORDS VALUES ('%1')").arg(w));
    EXPECT_EQ(canonical(zvtest::TempDatabase::column(QStringLiteral("SELECT W FROM WORDS ORDER BY W COLLATE ZVTEXT"))),
              canonical(Alphabet));
    {
        QSqlDatabase other = Database::openFile(Database::filePath(), QStringLiteral("zv-textorder"), false);
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT W FROM WORDS WHERE W LIKE '%ЁЛ%' OR W COLLATE ZVTEXT = 'ЯМА' "
                                          "ORDER BY W COLLATE ZVTEXT")))
            << q.lastError().text().toStdString();
        QStringList got;
        while (q.next())
            got << q.value(0).toString();
        EXPECT_EQ(got, QStringList({"ёлка", "яма"}));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("zv-textorder"));
}

TEST_F(TextOrderTest, LikeEqualityAndPrefixIgnoreLetterCase)
{
    const struct {
        const char *pattern;
        const char *text;
        bool like;
    } cases[] = {
        {"%песок%", "Песок строительный", true},
        {"%ПЕСОК%", "Песок строительный", true},
        {"%Песок%", "ПЕСОК РЕЧНОЙ", true},
        {"п_сок%", "ПЕСОК", true},
        {"%sand%", "Quartz SAND", true},
        {"%ёлка", "ЁЛКА", true},
        {"%елка", "ёлка", false}, // Ё is a letter of its own
        {"%песок", "Песок строительный", false},
        {"щебень", "Щебень", true},
        {"щебень_", "Щебень", false},
        {"%", "", true},
        {"_", "", false},
        {"a%b%c", "AxxBxxC", true},
        {"a%b%c", "AxxBxx", false},
    };
    for (const auto &c : cases) {
        const QString p = QString::fromUtf8(c.pattern), t = QString::fromUtf8(c.text);
        EXPECT_EQ(likeText(p, t), c.like) << c.pattern << " / " << c.text;
        // The engine's LIKE, as the program writes it, agrees.
        Dataset q(Dataset::Kind::Query, QStringLiteral("like"));
        q.sql().add(QStringLiteral("SELECT CASE WHEN '%1' LIKE '%2' THEN 1 ELSE 0 END").arg(t, p));
        q.open();
        EXPECT_EQ(q.field(0).asInteger(), c.like ? 1 : 0) << c.pattern << " / " << c.text;
    }
    EXPECT_TRUE(likeText(QStringLiteral("100!%"), QStringLiteral("100%"), U'!'));
    EXPECT_FALSE(likeText(QStringLiteral("100!%"), QStringLiteral("1000"), U'!'));
    EXPECT_EQ(compareText(QStringLiteral("ПЕСОК"), QStringLiteral("песок")), 0);
    EXPECT_LT(compareText(QStringLiteral("Песок"), QStringLiteral("песок речной")), 0);
    EXPECT_GT(compareText(QStringLiteral("Ёж"), QStringLiteral("Ель")), 0);
    EXPECT_LT(compareText(QStringLiteral("Ёж"), QStringLiteral("Жук")), 0);
    EXPECT_TRUE(startsWithText(QStringLiteral("Ёлкин"), QStringLiteral("ёЛ")));
    EXPECT_FALSE(startsWithText(QStringLiteral("Елкин"), QStringLiteral("ёл")));
    EXPECT_EQ(zvtest::TempDatabase::value(QStringLiteral("SELECT zv_ciprefix('Иванов', 'ИВА')")).toInt(), 1);
}

TEST_F(TextOrderTest, TheSchemaNeedsNoAddedCollationAndThePlainShellReadsTheDatabase)
{
    // The program's opening (list indexes and all) adds nothing that names ZVTEXT.
    Database::connection();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%ZVTEXT%'")).toInt(), 0);
    dm().closeAll();
    Database::close();
    QProcess shell;
    shell.start(
        QStringLiteral("sqlite3"),
        {Database::filePath(), QStringLiteral("SELECT NAMECARGO FROM CARGO ORDER BY NAMECARGO; PRAGMA quick_check;")});
    if (!shell.waitForStarted())
        GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(shell.waitForFinished());
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_TRUE(shell.readAllStandardOutput().trimmed().endsWith("ok"));
}

} // namespace
