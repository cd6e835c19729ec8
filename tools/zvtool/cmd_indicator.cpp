// zvtool indicator: the weight indicator simulator. Sends telegrams to a
// serial device or to a pseudo-terminal that the workstation opens as its port.
#include "cli.h"
#include "commands.h"

#include "scale/core/pseudoterminal.h"
#include "scale/core/simulator.h"

#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace zv::scale;
using zvtool::Options;

namespace {

// Carries the message of a rejected option value. runIndicator catches it around option parsing
// and the device open and rethrows it as zvtool::UsageError, so a bad value ends as a command-line
// error.
struct Failure {
    QString text;
};

// Returns fallback when the option is absent. Otherwise it parses the trimmed text as a double and
// accepts it only inside [min, max], bounds included. For example, --interval " 250 " gives 250,
// while --interval 0 with min 1 throws Failure.
double toNumber(const Options &p, const QString &name, double fallback, double min, double max)
{
    if (!p.isSet(name))
        return fallback;
    bool ok = false;
    const double v = p.value(name).trimmed().toDouble(&ok);
    // The isfinite test is needed because NaN compares false against both bounds and would
    // otherwise pass the range check.
    if (!ok || !std::isfinite(v) || v < min || v > max)
        throw Failure{
            QStringLiteral("--%1: \"%2\" не является числом от %3 до %4").arg(name, p.value(name)).arg(min).arg(max)};
    return v;
}

// Splits the value on commas, trims and parses each part, and checks only the lower bound. For
// example, "5020, 7310" gives {5020, 7310}. "1,2," or an empty value throws, because the empty
// part does not parse.
std::vector<double> toList(const Options &p, const QString &name, std::vector<double> fallback, double min)
{
    if (!p.isSet(name))
        return fallback;
    std::vector<double> values;
    const QStringList parts = p.value(name).split(QLatin1Char(','));
    for (const QString &part : parts) {
        bool ok = false;
        const double v = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < min)
            throw Failure{QStringLiteral("--%1: \"%2\" не является списком чисел не меньше %3 через запятую")
                              .arg(name, p.value(name))
                              .arg(min)};
        values.push_back(v);
    }
    return values;
}

// Maps a numeric line speed to its termios constant. Any speed outside the table returns 0, which
// openDevice treats as "not a standard speed".
speed_t speedConstant(int baud)
{
    switch (baud) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return 0;
    }
}

// Opens the path write-only and returns the descriptor, which the caller owns. Raw mode and the
// speed are applied only when the path is a terminal. A regular file or FIFO is written as it
// stands, and its --baud is never checked against the table.
int openDevice(const QString &path, int baud)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOCTTY keeps a serial port from becoming the controlling terminal. O_NONBLOCK keeps open
    // from waiting for carrier. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw zvtool::WorkError{
            QStringLiteral("порт %1 не открывается: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
    // The speed table is consulted only here. For example, --baud 14400 is rejected on a tty but
    // accepted for a plain file.
    if (::isatty(fd)) {
        termios tio{};
        const speed_t speed = speedConstant(baud);
        if (speed == 0) {
            ::close(fd);
            throw Failure{QStringLiteral("--baud: %1 не является стандартной скоростью линии").arg(baud)};
        }
        // If the attributes cannot be read, the port is used with whatever settings it already
        // has.
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::cfsetispeed(&tio, speed);
            ::cfsetospeed(&tio, speed);
            // CLOCAL makes the line ignore modem control signals, so writes do not depend on
            // carrier detect.
            tio.c_cflag |= CLOCAL;
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    return fd;
}

// The passes the run sends in turn.
struct Plan {
    std::vector<SimScenario> passes;
    bool endless = false; // constant mode and --loop
};

// Turns the mode options into passes, with static as the default mode. Each mode reads only its
// own options and ignores the rest. With --loop, the static and vehicle modes add a second pass
// with the empty vehicle. Every rejected value throws Failure.
Plan buildPlan(const Options &p)
{
    const QString mode = p.isSet(QStringLiteral("mode")) ? p.value(QStringLiteral("mode")) : QStringLiteral("static");
    const bool loop = p.isSet(QStringLiteral("loop"));
    Plan plan;
    // Constant mode overrides this to true, so a constant weight is sent until --duration runs out
    // or a write fails.
    plan.endless = loop;

    if (mode == QLatin1String("constant")) {
        const int interval = int(toNumber(p, QStringLiteral("interval"), 100, 1, 60000));
        plan.passes.push_back(constantScenario(toNumber(p, QStringLiteral("weight"), 12340, -1e7, 1e7), interval));
        plan.endless = true;
    } else if (mode == QLatin1String("steps")) {
        const int interval = int(toNumber(p, QStringLiteral("interval"), 100, 1, 60000));
        // With no --weights, the built-in default list is used.
        const auto weights = toList(p, QStringLiteral("weights"), {5020, 7310, 7290}, -1e7);
        plan.passes.push_back(stepScenario(weights, toNumber(p, QStringLiteral("hold"), 2, 0, 3600), interval));
    } else if (mode == QLatin1String("static")) {
        const int interval = int(toNumber(p, QStringLiteral("interval"), 100, 1, 60000));
        StaticWeighing w;
        // This must be read before --axles replaces the default axles. Once the user supplies
        // their own loaded axles, the built-in empty axles no longer match them, so the empty pass
        // is sent only when --empty-axles is given.
        const bool ownAxles = p.isSet(QStringLiteral("axles"));
        w.axlesKg = toList(p, QStringLiteral("axles"), w.axlesKg, 0);
        w.leadSeconds = toNumber(p, QStringLiteral("lead"), w.leadSeconds, 0, 3600);
        w.rampSeconds = toNumber(p, QStringLiteral("ramp"), w.rampSeconds, 0, 3600);
        w.holdSeconds = toNumber(p, QStringLiteral("hold"), w.holdSeconds, 0, 3600);
        w.gapSeconds = toNumber(p, QStringLiteral("gap"), w.gapSeconds, 0, 3600);
        w.tailSeconds = toNumber(p, QStringLiteral("tail"), w.tailSeconds, 0, 3600);
        w.noiseKg = toNumber(p, QStringLiteral("noise"), 0, 0, 1e6);
        // The cast truncates fractions. For example, --seed 1.9 gives 1. The upper bound is the
        // largest uint32 value.
        w.seed = std::uint32_t(toNumber(p, QStringLiteral("seed"), 1, 0, 4294967295.0));
        plan.passes.push_back(staticScenario(w, interval));
        const std::vector<double> emptyDefault =
            ownAxles ? std::vector<double>() : std::vector<double>{3020, 2150, 2130};
        const auto empty = toList(p, QStringLiteral("empty-axles"), emptyDefault, 0);
        // The empty pass reuses every timing, noise and seed value of the loaded pass; only the
        // axle weights change.
        if (loop && !empty.empty()) {
            w.axlesKg = empty;
            plan.passes.push_back(staticScenario(w, interval));
        }
    } else if (mode == QLatin1String("vehicle")) {
        VehicleCrossing v;
        const bool ownAxles = p.isSet(QStringLiteral("axles"));
        v.axlesKg = toList(p, QStringLiteral("axles"), v.axlesKg, 0);
        v.spacingMm = toList(p, QStringLiteral("spacing"), v.spacingMm, 1);
        v.speedKmh = toNumber(p, QStringLiteral("speed"), v.speedKmh, 0.01, 200);
        v.platformMm = toNumber(p, QStringLiteral("platform"), v.platformMm, 1, 100000);
        v.contactMm = toNumber(p, QStringLiteral("contact"), v.contactMm, 1, 5000);
        v.readingsPerSecond = int(toNumber(p, QStringLiteral("rate"), v.readingsPerSecond, 1, 1000));
        v.noiseKg = toNumber(p, QStringLiteral("noise"), v.noiseKg, 0, 1e6);
        v.seed = std::uint32_t(toNumber(p, QStringLiteral("seed"), 1, 0, 4294967295.0));
        // With --loop, lead and tail default to 3 and 5 seconds. These quiet readings separate
        // consecutive crossings.
        v.leadSeconds = toNumber(p, QStringLiteral("lead"), loop ? 3 : v.leadSeconds, 0, 3600);
        v.tailSeconds = toNumber(p, QStringLiteral("tail"), loop ? 5 : v.tailSeconds, 0, 3600);
        // A non-empty text means the crossing parameters were rejected, and that text becomes the
        // error message as it stands.
        const QString bad = validateCrossing(v);
        if (!bad.isEmpty())
            throw Failure{bad};
        // The default interval is derived from the rate. For example, rate 10 gives 100 ms, and
        // rate 3 gives 333.33, truncated to 333 ms. Either way it replaces the interval that
        // vehicleScenario set.
        const int interval = int(toNumber(p, QStringLiteral("interval"), 1000.0 / v.readingsPerSecond, 1, 60000));
        auto pass = vehicleScenario(v);
        pass.intervalMs = interval;
        plan.passes.push_back(pass);
        const std::vector<double> emptyDefault =
            ownAxles ? std::vector<double>() : std::vector<double>{3000, 2400, 2400};
        const auto empty = toList(p, QStringLiteral("empty-axles"), emptyDefault, 0);
        if (loop && !empty.empty()) {
            v.axlesKg = empty;
            // A different seed gives the empty crossing different noise from the loaded one. The
            // uint32 value wraps to 0 at its maximum.
            v.seed += 1;
            const QString badEmpty = validateCrossing(v);
            if (!badEmpty.isEmpty())
                throw Failure{QStringLiteral("--empty-axles: ") + badEmpty};
            pass = vehicleScenario(v);
            pass.intervalMs = interval;
            plan.passes.push_back(pass);
        }
    } else {
        throw Failure{QStringLiteral("--mode: \"%1\" не является одним из constant, steps, static, vehicle").arg(mode)};
    }
    // A pass with no readings would make the endless send loop spin without ever sleeping, so a
    // plan containing one is refused.
    for (const auto &pass : plan.passes)
        if (pass.readings.empty())
            throw Failure{QStringLiteral("в сценарии нет ни одного показания: задайте время побольше")};
    return plan;
}

} // namespace

// Requires exactly one of --pty and --device, builds the plan and the telegram form, then writes
// one telegram per reading, paced by each pass's interval. Returns 0 when the plan or --duration
// ends and 1 when a write fails.
int zvtool::runIndicator(const QStringList &args)
{
    const QStringList valued{QStringLiteral("device"), QStringLiteral("baud"),        QStringLiteral("mode"),
                             QStringLiteral("weight"), QStringLiteral("weights"),     QStringLiteral("hold"),
                             QStringLiteral("axles"),  QStringLiteral("empty-axles"), QStringLiteral("spacing"),
                             QStringLiteral("speed"),  QStringLiteral("platform"),    QStringLiteral("contact"),
                             QStringLiteral("rate"),   QStringLiteral("noise"),       QStringLiteral("seed"),
                             QStringLiteral("lead"),   QStringLiteral("ramp"),        QStringLiteral("gap"),
                             QStringLiteral("tail"),   QStringLiteral("interval"),    QStringLiteral("duration"),
                             QStringLiteral("drift"),  QStringLiteral("overload")};
    const Options p(args, valued,
                    {QStringLiteral("pty"), QStringLiteral("loop"), QStringLiteral("decimal"),
                     QStringLiteral("no-newline"), QStringLiteral("decorate")});
    QTextStream err(stderr);
    p.expectNoPositional();
    // The two flags compare equal when both or neither are set, and both cases are refused.
    if (p.isSet(QStringLiteral("pty")) == p.isSet(QStringLiteral("device")))
        throw zvtool::UsageError{QStringLiteral("задайте либо --pty, либо --device ПУТЬ")};

    TelegramForm form;
    form.decimal = p.isSet(QStringLiteral("decimal"));
    form.lineEnd = !p.isSet(QStringLiteral("no-newline"));
    form.decorated = p.isSet(QStringLiteral("decorate"));

    Plan plan;
    double durationSeconds = 0;
    PseudoTerminal pty;
    int deviceFd = -1;
    // Only Failure is converted to UsageError here. A WorkError from openDevice (the port does not
    // open) passes through unchanged.
    try {
        plan = buildPlan(p);
        form.driftKg = toNumber(p, QStringLiteral("drift"), 0, -1e6, 1e6);
        form.overloadKg = toNumber(p, QStringLiteral("overload"), 0, 0, 1e7);
        // A duration of 0 means no time limit.
        durationSeconds = toNumber(p, QStringLiteral("duration"), 0, 0, 1e9);
        if (p.isSet(QStringLiteral("device")))
            deviceFd = openDevice(p.value(QStringLiteral("device")),
                                  int(toNumber(p, QStringLiteral("baud"), 9600, 1, 4000000)));
    } catch (const Failure &f) {
        throw zvtool::UsageError{f.text};
    }
    // The pseudo-terminal is opened only after every option has been accepted, so a usage error
    // prints no port name.
    if (p.isSet(QStringLiteral("pty"))) {
        QString why;
        if (!pty.open(&why))
            throw zvtool::WorkError{why};
        // The first line is the port name for the workstation; scripts wait for it.
        std::fprintf(stdout, "%s\n", QFile::encodeName(pty.slavePath()).constData());
        // stdout to a pipe is block-buffered, so without the flush a waiting script would not see
        // the port name.
        std::fflush(stdout);
    }
    const int fd = deviceFd >= 0 ? deviceFd : pty.masterFd();

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const auto stopAt =
        durationSeconds > 0
            ? started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(durationSeconds))
            : Clock::time_point::max();
    auto next = started;
    // The modulo cycles the passes in endless mode. For example, a loaded and an empty pass
    // alternate as 0, 1, 0, 1, and so on.
    for (size_t pass = 0;; ++pass) {
        // A plan that is not endless sends each pass exactly once.
        if (!plan.endless && pass == plan.passes.size())
            break;
        const SimScenario &s = plan.passes[pass % plan.passes.size()];
        const auto step = std::chrono::milliseconds(s.intervalMs);
        for (const SimReading &r : s.readings) {
            // The limit is checked before each telegram. The run stops at the first telegram that
            // falls due at or after the limit.
            if (Clock::now() >= stopAt)
                return 0;
            // errno is read right after the failed write, before any other call can change it.
            if (writeToLine(fd, makeTelegram(r.kg, r.stable, form)) == LineWrite::Failed) {
                err << "zvtool indicator: запись в порт не удалась: " << QString::fromLocal8Bit(std::strerror(errno))
                    << "\n";
                return 1;
            }
            pty.drainInput();
            // Paced by the clock, not by the sleeps: a late wake-up does not
            // stretch the whole run.
            next += step;
            // For example, with a 100 ms step, waking 30 ms late leaves a 70 ms sleep, so the
            // average rate holds. If the process is more than 1 s behind, such as after 10 s
            // stopped, next restarts from now instead.
            if (Clock::now() - next > std::chrono::seconds(1))
                next = Clock::now(); // after a stop (suspended process): resume, no burst
            std::this_thread::sleep_until(next);
        }
    }
    if (deviceFd >= 0)
        ::close(deviceFd);
    return 0;
}
