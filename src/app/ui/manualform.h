#pragma once
// Where the user manual is to be found.
#include <QDialog>

namespace zv::app {

class TBVRefForm : public QDialog {
    Q_OBJECT
public:
    explicit TBVRefForm(QWidget *parent = nullptr);
};

} // namespace zv::app
