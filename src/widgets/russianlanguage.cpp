/*
 * An application-wide event filter and a translator together put the toolkit's own windows into
 * Russian: the filter sets the locale on chosen widgets as they are polished, the translator
 * supplies the texts. The filter is installed before the translation is tried, so it stays in
 * place even when loading fails.
 */
#include "widgets/russianlanguage.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDialog>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zv {
namespace {

// Gives each of the toolkit's calendars, date boxes and dialogs the Russian
// locale when it is polished, just before it is first shown.
class RussianLocaleFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish comes before a widget is first shown; every other event, and any object that is
        // no widget, passes through untouched.
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        // inherits() matches by class name, so subclasses of these dialogs count as well.
        const bool toolkitDialog =
            qobject_cast<QDialog *>(w)
            && (w->inherits("QFileDialog") || w->inherits("QPrintPreviewDialog") || w->inherits("QPrintDialog")
                || w->inherits("QPageSetupDialog") || w->inherits("QColorDialog") || w->inherits("QFontDialog"));
        // A widget that already has a Russian locale keeps the one it has.
        if ((toolkitDialog || qobject_cast<QCalendarWidget *>(w) || qobject_cast<QDateTimeEdit *>(w))
            && w->locale().language() != QLocale::Russian)
            w->setLocale(russianLocale());
        // Returning false lets the event go on to the widget.
        return false;
    }
};

} // namespace

QLocale russianLocale() { return QLocale(QLocale::Russian, QLocale::Russia); }

bool installRussianLanguage(QApplication &app)
{
    app.installEventFilter(new RussianLocaleFilter(&app));
    auto *translator = new QTranslator(&app);
    if (!translator->load(russianLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that failed to load is deleted at once rather than left as a child of the
        // application.
        delete translator;
        return false;
    }
    QApplication::installTranslator(translator);
    return true;
}

} // namespace zv
