// quorvane-list: keeps the saved connections of list.srv without a window,
// for administrators of headless machines.

#include "connections/SavedConnectionsTable.h"
#include "connections/Secret.h"
#include "connections/TableFactory.h"
#include "dbase/TextCodec.h"
#include "startup/ExecutablePath.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using quorvane::SavedConnectionsTable;

constexpr const char* kUsage =
    "Usage:\n"
    "  quorvane-list init DIR\n"
    "  quorvane-list show [--dir DIR]\n"
    "  quorvane-list add --descr D [--host H] [--port N] [--user U] [--password-stdin] [--dir DIR]\n"
    "  quorvane-list set --descr D [--new-descr D2] [--host H] [--port N] [--user U]\n"
    "                    [--password-stdin] [--dir DIR]\n"
    "  quorvane-list remove --descr D [--dir DIR]\n"
    "\n"
    "Keeps the saved connections of list.srv (beside the program unless --dir is given).\n"
    "init creates an empty table and refuses to overwrite one. show prints one line per\n"
    "saved connection: description, host, port and user separated by tabs; never the\n"
    "password. add and set ask for the password at a prompt without echo; with\n"
    "--password-stdin they read one line from standard input instead. set changes the\n"
    "first saved connection whose description is exactly D; remove deletes it.\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    bool passwordStdin = false;
    bool ifMissing = false;
};

Options parse(int argc, char** argv)
{
    static const std::vector<std::string> withValue = {"--dir", "--descr", "--new-descr",
                                                       "--host", "--port", "--user"};
    Options o;
    if (argc < 2)
        throw UsageError("a command is missing");
    o.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--password-stdin") {
            o.passwordStdin = true;
        } else if (a == "--if-missing") {
            o.ifMissing = true;
        } else if (std::find(withValue.begin(), withValue.end(), a) != withValue.end()) {
            if (i + 1 >= argc)
                throw UsageError(a + " needs a value");
            if (o.values.count(a))
                throw UsageError(a + " is given twice");
            o.values[a] = argv[++i];
        } else if (a.starts_with("--")) {
            throw UsageError("unknown option " + a);
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

std::optional<std::string> value(const Options& o, const std::string& name)
{
    auto it = o.values.find(name);
    return it == o.values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void allowOnly(const Options& o, const std::vector<std::string>& allowed, bool passwords,
               std::size_t positionals = 0)
{
    for (const auto& [name, v] : o.values)
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            throw UsageError(name + " does not go with " + o.command);
    if (o.passwordStdin && !passwords)
        throw UsageError("--password-stdin does not go with " + o.command);
    if (o.positional.size() > positionals)
        throw UsageError("unexpected argument " + o.positional.back());
    if (o.ifMissing && o.command != "init")
        throw UsageError("--if-missing does not go with " + o.command);
}

std::string tablePath(const Options& o)
{
    if (auto dir = value(o, "--dir"))
        return (std::filesystem::path(*dir) / "list.srv").string();
    return quorvane::tablePathBesideExecutable();
}

void dropLineBreak(quorvane::Secret& line)
{
    if (!line.empty() && line.view().back() == '\r')
        line.pop_back();
}

// show prints one saved connection per line, its columns split by tabs; a
// value holding a line break or a tab would break that, and no description,
// server name or login needs a control character.
void requireNoControlCharacters(const Options& o, const std::vector<std::string>& names)
{
    for (const auto& name : names) {
        auto v = value(o, name);
        if (v && std::any_of(v->begin(), v->end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
            throw UsageError(name + " must not hold line breaks, tabs or other control characters");
    }
}

// The password goes to the server as UTF-8; bytes that are not UTF-8 could
// never log in.
void checkPassword(const quorvane::Secret& password)
{
    if (!quorvane::TextCodec::isValidUtf8(password.view()))
        throw std::runtime_error("the password is not valid UTF-8");
}

// Reads one line from `fd` into `line` (line break not included), a byte at
// a time: no stream buffer keeps a copy of it, and the secret wipes a buffer
// it outgrows. False at the end of the input with nothing read.
bool readLine(int fd, quorvane::Secret& line)
{
    for (;;) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

// The terminal's settings from before the prompt, for the signal handler
// that puts them back: a signal (Ctrl+C above all) is the one way to end the
// program at the prompt, and it must not leave the user typing blind.
termios terminalBeforePrompt{};

extern "C" void restoreTerminalAndEnd(int signal)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminalBeforePrompt);
    static const char lineBreak = '\n';
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, &lineBreak, 1);
    // The handler was reset on entry: the signal now ends the program as it
    // would have without us.
    raise(signal);
}

// The terminal's echo off while the password is typed, back on afterwards,
// also when the user presses Ctrl+C (or the session ends) at the prompt.
class EchoOff {
public:
    EchoOff()
    {
        tcgetattr(STDIN_FILENO, &terminalBeforePrompt);
        struct sigaction restore{};
        restore.sa_handler = restoreTerminalAndEnd;
        sigemptyset(&restore.sa_mask);
        restore.sa_flags = SA_RESETHAND;
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &restore, &before_[i]);
        termios silent = terminalBeforePrompt;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    ~EchoOff()
    {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminalBeforePrompt);
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &before_[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    std::array<struct sigaction, 4> before_{};
};

// One line from standard input, or from the terminal without echo, into
// `password`.
void readPassword(bool fromStdin, quorvane::Secret& password)
{
    if (fromStdin) {
        if (!readLine(STDIN_FILENO, password))
            throw std::runtime_error("no password on standard input");
    } else {
        if (!isatty(STDIN_FILENO))
            throw std::runtime_error("standard input is not a terminal: give the password with --password-stdin");
        std::fputs("Password: ", stderr);
        {
            EchoOff echoOff;
            readLine(STDIN_FILENO, password);
        }
        std::fputs("\n", stderr);
    }
    dropLineBreak(password);
    checkPassword(password);
}

int32_t portValue(const std::string& text)
{
    try {
        std::size_t used = 0;
        long long v = std::stoll(text, &used);
        if (used == text.size() && v >= INT32_MIN && v <= INT32_MAX)
            return static_cast<int32_t>(v);
    } catch (const std::exception&) {
    }
    throw UsageError("--port needs a whole number, not \"" + text + "\"");
}

void openTable(SavedConnectionsTable& table, const Options& o, bool readOnly)
{
    table.setFileName(tablePath(o));
    table.setReadOnly(readOnly);
    table.open();
}

// Moves to the first saved connection whose description is exactly `descr`.
void findExactly(SavedConnectionsTable& table, const std::string& descr)
{
    for (int i = 0; i < table.presentedCount(); ++i)
        if (table.descriptionAt(i) == descr) {
            table.moveTo(i);
            return;
        }
    throw std::runtime_error("no saved connection is described as \"" + descr + "\"");
}

void applyFields(SavedConnectionsTable& table, const Options& o, bool isNew)
{
    if (auto d = value(o, isNew ? "--descr" : "--new-descr"))
        table.setFieldText("descr", *d);
    if (auto h = value(o, "--host"))
        table.setFieldText("host", *h);
    if (auto p = value(o, "--port"))
        table.setFieldInt("port", portValue(*p));
    else if (isNew)
        table.setFieldInt("port", 0);
    if (auto u = value(o, "--user"))
        table.setFieldText("user", *u);
    if (isNew || o.passwordStdin) {
        quorvane::Secret password;
        readPassword(o.passwordStdin, password);
        table.setPassword(std::move(password));
    }
}

int init(const Options& o)
{
    allowOnly(o, {}, false, 1);
    if (o.positional.size() != 1)
        throw UsageError("init needs the folder of the new table");
    std::filesystem::path dir = o.positional.front();
    if (o.ifMissing && std::filesystem::exists(dir / "list.srv"))
        return 0;
    quorvane::TableFactory::createEmpty(dir.string());
    return 0;
}

int show(const Options& o)
{
    allowOnly(o, {"--dir"}, false);
    SavedConnectionsTable table;
    openTable(table, o, true);
    for (int i = 0; i < table.presentedCount(); ++i) {
        table.moveTo(i);
        // Read by column: the value would reveal the password, which show
        // never needs.
        std::cout << table.fieldText("descr") << '\t' << table.fieldText("host") << '\t'
                  << table.fieldInt("port") << '\t' << table.fieldText("user") << '\n';
    }
    return 0;
}

int add(const Options& o)
{
    allowOnly(o, {"--dir", "--descr", "--host", "--port", "--user"}, true);
    if (!value(o, "--descr"))
        throw UsageError("add needs --descr");
    requireNoControlCharacters(o, {"--descr", "--host", "--user"});
    SavedConnectionsTable table;
    openTable(table, o, false);
    table.append();
    applyFields(table, o, true);
    table.post();
    return 0;
}

int set(const Options& o)
{
    allowOnly(o, {"--dir", "--descr", "--new-descr", "--host", "--port", "--user"}, true);
    auto descr = value(o, "--descr");
    if (!descr)
        throw UsageError("set needs --descr");
    requireNoControlCharacters(o, {"--new-descr", "--host", "--user"});
    SavedConnectionsTable table;
    openTable(table, o, false);
    findExactly(table, *descr);
    table.edit();
    applyFields(table, o, false);
    table.post();
    return 0;
}

int remove(const Options& o)
{
    allowOnly(o, {"--dir", "--descr"}, false);
    auto descr = value(o, "--descr");
    if (!descr)
        throw UsageError("remove needs --descr");
    SavedConnectionsTable table;
    openTable(table, o, false);
    findExactly(table, *descr);
    table.remove();
    return 0;
}

int run(const Options& o)
{
    if (o.command == "init")
        return init(o);
    if (o.command == "show")
        return show(o);
    if (o.command == "add")
        return add(o);
    if (o.command == "set")
        return set(o);
    if (o.command == "remove")
        return remove(o);
    throw UsageError("unknown command " + o.command);
}

} // namespace

int main(int argc, char** argv)
{
    // The program holds a password in clear while it saves it: no core file
    // may keep it.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    try {
        return run(parse(argc, argv));
    } catch (const UsageError& e) {
        std::cerr << "quorvane-list: " << e.what() << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "quorvane-list: " << e.what() << '\n';
        return 1;
    }
}
