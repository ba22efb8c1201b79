#include "server/ReportQueues.h"

#include "errors/DatabaseError.h"
#include "server/ServerMessages.h"
#include "server/WatchedWait.h"

#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

namespace {

// What FreeTDS says when it hands a server message to the error handler.
constexpr std::string_view kEchoText = "General SQL Server error: Check messages from the SQL Server";

// The N of "N percent processed.", or -1 when the text holds no number. The
// message is known by its number; its words are the login's language's
// ("Elaborazione completata al N percento."), so the percent is the first
// number in it, wherever the language puts it.
int percentIn(const char* text)
{
    if (text == nullptr)
        return -1;
    const std::string_view view(text);
    const std::size_t digit = view.find_first_of("0123456789");
    if (digit == std::string_view::npos)
        return -1;
    int percent = -1;
    const std::from_chars_result read = std::from_chars(view.data() + digit, view.data() + view.size(), percent);
    return read.ec == std::errc() ? percent : -1;
}

std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

// Removes from `queue` what `conn` may claim (see examine) and keeps the rest
// in order.
template <typename Entry>
std::vector<Entry> takeFor(std::deque<Entry>& queue, const DBPROCESS* conn)
{
    std::vector<Entry> taken;
    std::deque<Entry> kept;
    for (Entry& entry : queue) {
        if (conn == nullptr || entry.connection == nullptr || entry.connection == conn)
            taken.push_back(std::move(entry));
        else
            kept.push_back(std::move(entry));
    }
    queue = std::move(kept);
    return taken;
}

} // namespace

ReportQueues& ReportQueues::process()
{
    // DB-Library's handlers are process-wide, so their queues are too; a
    // function-local static makes the set-up happen exactly once, even when
    // two threads come first at the same time.
    static const bool installed = [] {
        dbinit();
        dberrhandle(&ReportQueues::onError);
        dbmsghandle(&ReportQueues::onMessage);
        return true;
    }();
    static_cast<void>(installed);
    return fedByHandlers();
}

ReportQueues& ReportQueues::fedByHandlers()
{
    // Never destroyed: a connection closed while the program ends (a static
    // owner, a handler the library calls late) still finds its queues.
    static ReportQueues* const queues = new ReportQueues;
    return *queues;
}

void ReportQueues::addClientError(ClientError error)
{
    std::lock_guard lock(mutex_);
    clientErrors_.push_back(std::move(error));
}

void ReportQueues::addServerMessage(ServerMessage message)
{
    std::lock_guard lock(mutex_);
    serverMessages_.push_back(std::move(message));
}

void ReportQueues::examine(const DBPROCESS* conn)
{
    std::vector<ClientError> errors;
    std::vector<ServerMessage> messages;
    {
        std::lock_guard lock(mutex_);
        errors = takeFor(clientErrors_, conn);
        messages = takeFor(serverMessages_, conn);
    }

    Failure failure{.kind = ErrorKind::ServerReport};
    std::vector<ServerReport>& lines = failure.reports;
    for (const ClientError& error : errors) {
        // The two lines stand on their own: an OS error that came with a
        // library error of no weight is still worth its line.
        if (error.severity > 1)
            lines.push_back({ServerReport::Source::Library, error.number, error.severity, error.text});
        if (error.osNumber > 1)
            lines.push_back({ServerReport::Source::System, error.osNumber, error.severity, error.osText});
    }
    for (const ServerMessage& message : messages) {
        if (message.severity > 1)
            lines.push_back({ServerReport::Source::Server, message.number, message.severity, message.text});
    }
    if (lines.empty())
        return;
    throw DatabaseError(std::move(failure));
}

void ReportQueues::discard(const DBPROCESS* conn)
{
    std::lock_guard lock(mutex_);
    std::erase_if(clientErrors_, [conn](const ClientError& e) { return e.connection == conn; });
    std::erase_if(serverMessages_, [conn](const ServerMessage& m) { return m.connection == conn; });
}

bool ReportQueues::isEchoOfServerMessage(const DBPROCESS* conn, int severity, int number, int osNumber,
                                         const char* text) const
{
    if (number == SYBESMSG)
        return true;
    // Under the server's own number only the library's fixed text is the
    // echo; any other report that happens to share number and severity is
    // the library's own and kept.
    return echo_.pending && osNumber == DBNOERR && echo_.connection == conn && echo_.number == number &&
           echo_.severity == severity && text != nullptr && std::string_view(text) == kEchoText;
}

int ReportQueues::onError(DBPROCESS* conn, int severity, int number, int osNumber, char* text, char* osText)
{
    WatchedWait* const wait = WatchedWait::onThisThread();
    if (wait != nullptr)
        wait->noteError(number, osNumber);
    // The wait decides itself: on, an attention, or give up. Only a wait
    // that outlasted its limit (or one outside any wait: closing) is a
    // failure to report.
    if (number == SYBETIME && wait != nullptr) {
        const int answer = wait->answerTimeOut();
        if (answer != INT_CANCEL || wait->cancelled())
            return answer;
    }
    ReportQueues& queues = fedByHandlers();
    {
        std::lock_guard lock(queues.mutex_);
        // FreeTDS hands each server message above severity 10 to the error
        // handler too, as "General SQL Server error: Check messages from the
        // SQL Server" (older releases under SYBESMSG, newer ones under the
        // server's own number). The message handler already queued the real
        // text; a second line saying "look there" would only repeat it.
        const bool echo = queues.isEchoOfServerMessage(conn, severity, number, osNumber, text);
        queues.echo_.pending = false;
        if (!echo)
            queues.clientErrors_.push_back({conn, severity, number, textOf(text), osNumber, textOf(osText)});
    }
    // Cancel the call that failed: it returns FAIL and the caller examines.
    return INT_CANCEL;
}

int ReportQueues::onMessage(DBPROCESS* conn, DBINT number, int /*state*/, int severity, char* text, char* /*server*/,
                            char* /*procedure*/, int /*line*/)
{
    WatchedWait* const wait = WatchedWait::onThisThread();
    if (wait != nullptr)
        wait->noteServerMessage(conn, static_cast<int>(number));
    // Progress is for whoever watches the work, never a line of a report:
    // at severity 10 it would otherwise read as an error.
    if (number == serverMessage::kPercentProcessed && severity <= 10) {
        const int percent = percentIn(text);
        if (wait != nullptr && percent >= 0)
            wait->reportProgress(percent);
        return 0;
    }
    ReportQueues& queues = fedByHandlers();
    {
        std::lock_guard lock(queues.mutex_);
        queues.serverMessages_.push_back({conn, severity, textOf(text), static_cast<int>(number)});
        queues.echo_ = {conn, severity, static_cast<int>(number), severity > 10};
    }
    // Let the library go on: the message is kept, the caller examines.
    return 0;
}

} // namespace quorvane
