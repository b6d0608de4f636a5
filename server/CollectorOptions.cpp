#include "CollectorOptions.h"

#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>

namespace collector {

namespace {

// A whole decimal number in [minimum, maximum], or nothing.
std::optional<qint64> number(const QString& text, qint64 minimum, qint64 maximum)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

} // namespace

const char* CollectorOptions::usage()
{
    return "Usage: lumivue-collector [OPTIONS]\n"
           "       lumivue-collector forget DEVICE_ID [--db DATABASE]\n"
           "\n"
           "Receives the analytics reports of Lumivue (POST /report.do), stores them exactly once\n"
           "and serves a dashboard (GET /) and a JSON API (GET /api/summary, /api/dashboard,\n"
           "/api/sessions.csv, /api/events.csv).\n"
           "\n"
           "Options:\n"
           "  --listen HOST:PORT       address to serve on (default 127.0.0.1:8642, the app's\n"
           "                           default server)\n"
           "  --db DATABASE            sqlite:PATH or postgresql://USER[:PASSWORD]@HOST[:PORT]/NAME\n"
           "                           (default sqlite:$XDG_DATA_HOME/lumivue-collector/collector.sqlite)\n"
           "                           (libpq options as ?sslmode=verify-full&...)\n"
           "  --keep-days N            delete reports and sessions older than N days, hourly\n"
           "  --dashboard-token TOKEN  required for the dashboard and API (as ?token=TOKEN or\n"
           "                           'Authorization: Bearer TOKEN'); needed when HOST is not a\n"
           "                           loopback address. Reports are accepted without it.\n"
           "                           LUMIVUE_COLLECTOR_TOKEN in the environment gives it too.\n"
           "  --max-body BYTES         largest report accepted (default 1048576); larger: 413\n"
           "  -h, --help               show this help\n"
           "  --version                show the version\n"
           "\n"
           "forget DEVICE_ID deletes everything stored about one device (its id as the app\n"
           "reports it, or the hashed id the collector keeps) and prints how many sessions went.\n"
           "\n"
           "Answers to reports: 200 stored (or stored before), 400 not a report (with the reason),\n"
           "413 too large, 503 storage failed (the app keeps the report and sends it again).\n"
           "\n"
           "Exit status: 0 success, 1 the database or address could not be used, 2 wrong usage.\n";
}

bool CollectorOptions::isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString CollectorOptions::defaultDatabase()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QStringLiteral("sqlite:")
        + QDir(data).filePath(QStringLiteral("lumivue-collector/collector.sqlite"));
}

ParsedOptions CollectorOptions::parse(const QStringList& arguments, const QString& environmentToken)
{
    CollectorOptions options;
    options.dashboardToken = environmentToken;
    auto fail = [](const QString& error) { return ParsedOptions { std::nullopt, error }; };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            options.command = Command::Help;
            return { options, {} };
        }
        if (argument == QLatin1String("--version")) {
            options.command = Command::Version;
            return { options, {} };
        }
        if (argument == QLatin1String("forget") && i == 0) {
            if (arguments.size() < 2 || arguments[1].isEmpty() || arguments[1].startsWith(QLatin1Char('-')))
                return fail(QStringLiteral("forget needs a DEVICE_ID"));
            options.command = Command::Forget;
            options.forgetDevice = arguments[++i];
            continue;
        }
        static const QStringList valued { QStringLiteral("--listen"), QStringLiteral("--db"),
            QStringLiteral("--keep-days"), QStringLiteral("--dashboard-token"),
            QStringLiteral("--max-body") };
        if (!valued.contains(argument))
            return fail(QStringLiteral("unknown argument '%1'").arg(argument));
        if (i + 1 >= arguments.size())
            return fail(QStringLiteral("%1 needs a value").arg(argument));
        const QString value = arguments[++i];
        if (argument == QLatin1String("--listen")) {
            const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
            const auto port = colon > 0 ? number(value.mid(colon + 1), 0, 65535) : std::nullopt;
            QString host = value.left(std::max<qsizetype>(colon, 0));
            if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
                host = host.mid(1, host.size() - 2);
            if (!port || host.isEmpty())
                return fail(QStringLiteral("--listen wants HOST:PORT, not '%1'").arg(value));
            options.host = host;
            options.port = static_cast<quint16>(*port);
        } else if (argument == QLatin1String("--db")) {
            if (!value.startsWith(QLatin1String("sqlite:"))
                && !value.startsWith(QLatin1String("postgresql://"))
                && !value.startsWith(QLatin1String("postgres://")))
                return fail(QStringLiteral("--db wants sqlite:PATH or postgresql://…, not '%1'").arg(value));
            options.database = value;
        } else if (argument == QLatin1String("--keep-days")) {
            const auto days = number(value, 1, 100 * 366);
            if (!days)
                return fail(QStringLiteral("--keep-days wants a number of days from 1, not '%1'").arg(value));
            options.keepDays = static_cast<int>(*days);
        } else if (argument == QLatin1String("--dashboard-token")) {
            if (value.isEmpty())
                return fail(QStringLiteral("--dashboard-token must not be empty"));
            options.dashboardToken = value;
        } else {
            const auto bytes = number(value, 1, qint64(1) << 30);
            if (!bytes)
                return fail(
                    QStringLiteral("--max-body wants a size from 1 byte to 1 GiB, not '%1'").arg(value));
            options.maxBodyBytes = *bytes;
        }
    }
    if (options.command == Command::Serve && !isLoopback(options.host) && options.dashboardToken.isEmpty())
        return fail(QStringLiteral("serving on %1 needs --dashboard-token").arg(options.host));
    return { options, {} };
}

} // namespace collector
