#include "startup/CommandLine.h"

#include "jobs/JobCommandLine.h"
#include "text/Utf8.h"

#include <utility>

namespace quorvane {

namespace {

constexpr char16_t quote = u'"';

bool isSeparator(char16_t unit) { return unit >= 1 && unit <= 32; }

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the UTF-16 code point at `at` and advances past it.
char32_t nextCodePoint(std::u16string_view text, std::size_t& at)
{
    const char16_t unit = text[at++];
    if (isHighSurrogate(unit) && at < text.size() && isLowSurrogate(text[at])) {
        const char16_t low = text[at++];
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
    }
    // A lone surrogate stays what it is (see appendUtf8): a stand-in
    // character would make a path name another file.
    return unit;
}

} // namespace

std::vector<std::string> splitWindowsCommandLine(std::u16string_view commandLine)
{
    std::vector<std::string> words;
    std::string word;
    // A word exists as soon as anything of it is seen, a pair of quotes
    // included, even when that adds no character.
    bool inWord = false;
    bool quoted = false;
    auto finishWord = [&] {
        if (inWord)
            words.push_back(std::move(word));
        word.clear();
        inWord = false;
    };

    std::size_t at = 0;
    while (at < commandLine.size()) {
        const char16_t unit = commandLine[at];
        if (unit == quote) {
            const bool pair = at + 1 < commandLine.size() && commandLine[at + 1] == quote;
            if (!pair)
                quoted = !quoted;
            at += pair ? 2 : 1;
            inWord = true;
        } else if (!quoted && isSeparator(unit)) {
            ++at;
            finishWord();
        } else {
            appendUtf8(word, nextCodePoint(commandLine, at));
            inWord = true;
        }
    }
    finishWord();
    return words;
}

std::vector<std::string> argumentsFromArgv(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

RunKind runKindOf(const std::vector<std::string>& arguments)
{
    if (arguments.size() >= 3)
        return RunKind::Unattended;
    if (arguments.size() == 1 && arguments[0] == "--help")
        return RunKind::Help;
    if (arguments.size() == 1 && arguments[0] == "--version")
        return RunKind::Version;
    return RunKind::Interactive;
}

std::string programHelp()
{
    return "Usage:\n"
           "  quorvane                                 open the window\n"
           "  quorvane DESCRIPTION DATABASE FILE [OPTION]...\n"
           "                                           back DATABASE up into FILE, unattended\n"
           "  quorvane DESCRIPTION --all-databases FILE [OPTION]...\n"
           "                                           back every database up, each into its FILE\n"
           "  quorvane DESCRIPTION DATABASE FILE --restore [OPTION]...\n"
           "                                           restore DATABASE from the backup in FILE\n"
           "  quorvane --help | --version\n"
           "\n"
           "Has Microsoft SQL Server write a backup of one of its databases: a full one,\n"
           "or the differential or log backup --type asks for.\n"
           "DESCRIPTION names a saved connection of list.srv, beside the program (capitals\n"
           "A to Z do not matter; a row is found only by its exact text: a * at its start or\n"
           "end finds nothing in its place). FILE is a path\n"
           "on the server's machine: the server writes it. In FILE, {database}, {type}\n"
           "(full, diff or log), {date} (YYYY-MM-DD) and {time} (HHMMSS, the run's start)\n"
           "are replaced; with --all-databases FILE must contain {database}, and every\n"
           "database but tempdb is backed up, one after another (offline or restoring ones,\n"
           "snapshots and those the login may not open are skipped, and so are master for\n"
           "--type differential or log and databases in the SIMPLE recovery model for\n"
           "--type log). A log backup of a database in SIMPLE is refused before it is sent.\n"
           "With --restore, DATABASE is restored from the full backup in FILE, or with\n"
           "--from-history from the chain the server's history holds of the database FILE\n"
           "names (its full backup, the latest differential on it, then its log backups,\n"
           "up to --stop-at); under another name than the backup's database, its files go\n"
           "to the server's default folders, named after DATABASE. A database that exists\n"
           "is replaced only with --replace; the system databases are never restored.\n"
           "\n"
           "Options, after FILE:\n" +
           optionsHelp() +
           "\n"
           "The unattended run needs no display. On standard output it prints only a line\n"
           "for each old backup --keep-days deleted and, with --all-databases, one line\n"
           "that sums the run up; on standard error the databases it skips or takes a\n"
           "full backup of instead (at a terminal also the server's progress). It ends\n"
           "with one of these statuses:\n"
           "  0  the backup (or restore) is complete and the connection closed\n"
           "  1  an unexpected failure, or an option's value it cannot take\n"
           "  2  list.srv, or the saved connection found in it, cannot be read\n"
           "  3  no saved connection has that description\n"
           "  4  the server could not be reached, or refused the login\n"
           "  5  the server refused or failed the backup (with --all-databases: or there\n"
           "     was none to back up), or the database name or path cannot be sent\n"
           "  6  the backup is complete but closing the connection failed\n"
           "  7  the backup was written but does not verify (--verify)\n"
           "  8  a differential or log backup had no full backup to build on (without\n"
           "     --full-if-needed)\n"
           "  9  the backup was written but its verification was not done: the connection\n"
           "     broke first, or the login may not verify (--verify)\n"
           "  10 the backup is complete but its old backups could not all be deleted\n"
           "     (--keep-days)\n"
           "  11 the restore was refused before it began, or the server refused or failed it\n"
           "  12 the backup was written but could not be restored under a scratch name, or\n"
           "     that scratch database could not be dropped (--test-restore)\n"
           "  13 the restored copy of the backup failed DBCC CHECKDB (--test-restore)\n"
           "With --all-databases the status is the first failure's.\n"
           "Saved connections are kept in the window, or with quorvane-list.\n";
}

} // namespace quorvane
