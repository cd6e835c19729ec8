#pragma once
// What the weighing page asks of the workstation around it and needs the
// answer to before it goes on. The wiring gives the page one; without it
// nothing is deleted from the journal and the threshold is not checked.
#include <QString>

class QWidget;

namespace zv::journal {

class WeighingPageQuestions {
public:
    virtual ~WeighingPageQuestions() = default;
    // The journal password dialog over `parent`; true when the operator gave it.
    virtual bool journalPasswordGiven(QWidget *parent) = 0;
    // The text of the threshold box of the settings ("Минимальный вес"),
    // checked before a dynamic measurement is processed.
    virtual QString thresholdText() const = 0;
};

} // namespace zv::journal
