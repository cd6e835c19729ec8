// The names the save dialogs propose: in the documents folder until a file
// is saved, then in the folder of the last one; characters a file name may
// not hold replaced.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "widgets/filedialogs.h"

namespace {

using zv::FileDialogs;

class ProposedNames : public ::testing::Test {
protected:
    void SetUp() override { FileDialogs::clearNext(); }
    void TearDown() override { FileDialogs::clearNext(); }
};

TEST_F(ProposedNames, DocumentsFolderThenTheLastFolderUsed)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(FileDialogs::proposedPath(QStringLiteral("Отчет_01.12.2026-14.12.2026.pdf")),
              QDir(documents).filePath(QStringLiteral("Отчет_01.12.2026-14.12.2026.pdf")));

    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("мой.pdf"));
    FileDialogs::setNextFileName(chosen);
    const QString proposal = FileDialogs::proposedPath(QStringLiteral("ТТН_1_02.03.2026.pdf"));
    EXPECT_EQ(FileDialogs::saveFile(nullptr, QStringLiteral("Сохранить"), proposal, QString()), chosen);
    EXPECT_EQ(FileDialogs::lastProposed(), proposal);
    EXPECT_EQ(FileDialogs::proposedPath(QStringLiteral("x.pdf")), QDir(dir.path()).filePath(QStringLiteral("x.pdf")));

    // A cancelled dialog keeps the last folder; a folder since removed gives
    // the documents folder again.
    FileDialogs::setNextFileName(QString());
    EXPECT_TRUE(FileDialogs::saveFile(nullptr, QStringLiteral("Сохранить"), proposal, QString()).isEmpty());
    EXPECT_EQ(QFileInfo(FileDialogs::proposedPath(QStringLiteral("x.pdf"))).absolutePath(),
              QFileInfo(dir.path()).absoluteFilePath());
    dir.remove();
    EXPECT_EQ(FileDialogs::proposedPath(QStringLiteral("x.pdf")), QDir(documents).filePath(QStringLiteral("x.pdf")));
}

TEST_F(ProposedNames, CharactersAFileNameCannotHoldAreReplaced)
{
    const struct {
        const char *name, *safe;
    } cases[] = {
        {"ТТН_12/3_02.03.2026.pdf", "ТТН_12_3_02.03.2026.pdf"},
        {"a\\b:c*d?e\"f<g>h|i.pdf", "a_b_c_d_e_f_g_h_i.pdf"},
        {"Журнал 01.03.2026-31.03.2026.xlsx", "Журнал 01.03.2026-31.03.2026.xlsx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileDialogs::safeFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe)) << c.name;
}

} // namespace
