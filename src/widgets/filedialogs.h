#pragma once
// One place for file and folder choosers; tests set the next answer.
#include <QString>

class QWidget;

namespace zv {

class FileDialogs {
public:
    // Empty result means the operator cancelled.
    static QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    static QString saveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    static QString folder(QWidget *parent, const QString &caption, const QString &root);

    // A file name proposed in the folder a file was last saved to in this
    // run, else in the user's documents folder. Characters a file name may
    // not hold (/ \ : * ? " < > |) become "_".
    static QString proposedPath(const QString &fileName);
    // The file name made safe, without a folder.
    static QString safeFileName(const QString &fileName);

    // --- test seam: the next call returns this instead of showing a dialog
    // (an empty text answers "cancelled").
    static void setNextFileName(const QString &name);
    static void clearNext();
    // The name the last save dialog proposed (its `dir`); cleared with
    // clearNext(), which also forgets the last folder.
    static QString lastProposed();
};

} // namespace zv
