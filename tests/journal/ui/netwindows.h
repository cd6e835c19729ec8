#pragma once
// The operator at the window "Информация": every net-weight window shown
// while the tests run is read (label, net weight, cargo) and closed with OK
// from inside its own event loop.
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <functional>

#include "journal/ui/netweightform.h"
#include "support/gui.h"

using zv::journal::TBVWNettoForm;

namespace zvtest {

class NetWindows {
public:
    struct Shown {
        QString label, netto, cargo;
    };
    static QList<Shown> shown() { return state().list; }
    // Forgets what was shown (and starts watching).
    static void clearShown() { state().list.clear(); }
    // Sees each window before it is closed.
    static void setObserver(std::function<void(TBVWNettoForm &)> observer) { state().observer = std::move(observer); }

private:
    struct State {
        QList<Shown> list;
        std::function<void(TBVWNettoForm &)> observer;
        EveryShown<TBVWNettoForm> watcher{[](TBVWNettoForm &f) {
            State &s = state();
            s.list.append({f.labelText(), f.nettoText(), f.cargoText()});
            if (s.observer)
                s.observer(f);
            child<QPushButton>(&f, "BtOk")->click();
        }};
    };
    static State &state()
    {
        static State *s = new State; // lives as long as the application
        return *s;
    }
};

} // namespace zvtest
