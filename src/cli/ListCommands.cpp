#include "cli/ListCommands.h"

#include "cli/ListConsole.h"
#include "cli/ListOptions.h"
#include "cli/PasswordPrompt.h"
#include "cli/UsageError.h"
#include "connections/DescriptionCharacters.h"
#include "connections/SavedConnectionsSchema.h"
#include "connections/SavedConnectionsTable.h"
#include "connections/Secret.h"
#include "connections/TableFactory.h"
#include "errors/DatabaseError.h"
#include "errors/ErrorText.h"
#include "errors/GeneralError.h"
#include "startup/ExecutablePath.h"
#include "startup/Version.h"
#include "text/ControlCharacters.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::cli {

namespace {

using quorvane::SavedConnectionsTable;
using Schema = quorvane::SavedConnectionsSchema;

constexpr std::string_view kDescr = Schema::name(Schema::Descr);

constexpr const char* kUsage =
    "Usage:\n"
    "  quorvane-list init DIR [--if-missing]\n"
    "  quorvane-list show [--dir DIR]\n"
    "  quorvane-list add --descr D [--host H] [--port N] [--user U] [--password-stdin] [--dir DIR]\n"
    "  quorvane-list set --descr D [--new-descr D2] [--host H] [--port N] [--user U]\n"
    "                    [--password-stdin] [--dir DIR]\n"
    "  quorvane-list remove --descr D [--dir DIR]\n"
    "  quorvane-list --help | --version\n"
    "\n"
    "Keeps the saved connections of list.srv (beside the program unless --dir is given).\n"
    "Options may come before or after the command.\n"
    "init creates an empty table in the folder DIR, which must exist, and refuses to\n"
    "overwrite one; with --if-missing it leaves an existing table alone. show prints one\n"
    "line per saved connection: description, host, port and user separated by tabs;\n"
    "never the password. In a value, a tab is shown as \\t, a line break as \\n or\n"
    "\\r, and other control characters and those that show as nothing by their code\n"
    "(\\x1b, \\u202e, \\u200b). No description holds either.\n"
    "add and set ask for the password at a prompt without echo; with\n"
    "--password-stdin they read one line from standard input instead. set changes\n"
    "the first saved connection whose description is exactly D; remove deletes it.\n"
    "Exit status: 0 done, 1 failed (show: also when a row could not be read whole,\n"
    "after listing every row), 2 wrong usage.\n";

std::string tablePath(const ListOptions& o)
{
    if (auto dir = o.value("--dir"))
        return (std::filesystem::path(*dir) / Schema::kFileName).string();
    return quorvane::tablePathBesideExecutable();
}

// No description, server name or login needs a control character, and one
// that holds a line break, or a bidirectional control that reorders what
// follows, would read as something else wherever it is listed.
void requireNoControlCharacters(const ListOptions& o, const std::vector<std::string>& names)
{
    for (const auto& name : names) {
        auto v = o.value(name);
        if (v && quorvane::firstControlCharacter(*v))
            throw UsageError(name + " must not hold line breaks, tabs or other control characters");
    }
}

// Nor does a description hold a character that shows as nothing: two rows
// would read as one, and the one typed would not find the other.
void requireDescriptionCharacters(const ListOptions& o, const std::string& name)
{
    auto v = o.value(name);
    if (v && quorvane::characterRefusedInDescription(*v))
        throw UsageError(name + " must not hold characters that show as nothing (U+200B to U+200F, U+061C, U+FEFF)");
}

bool isNumeric(const ColumnOption& c) { return Schema::column(c.column).type == 'N'; }

// `others` and the options of the columns.
std::vector<std::string> withColumnOptions(std::vector<std::string> others)
{
    for (const ColumnOption& c : kColumnOptions)
        others.emplace_back(c.option);
    return others;
}

// `descrOption` and the options of the text columns.
std::vector<std::string> textOptions(const std::string& descrOption)
{
    std::vector<std::string> options = {descrOption};
    for (const ColumnOption& c : kColumnOptions)
        if (!isNumeric(c))
            options.emplace_back(c.option);
    return options;
}

int32_t wholeNumber(const std::string& option, const std::string& text)
{
    try {
        std::size_t used = 0;
        long long v = std::stoll(text, &used);
        if (used == text.size() && v >= INT32_MIN && v <= INT32_MAX)
            return static_cast<int32_t>(v);
    } catch (const std::exception&) {
    }
    throw UsageError(option + " needs a whole number, not \"" + text + "\"");
}

void openTable(SavedConnectionsTable& table, const ListOptions& o, bool readOnly)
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

void applyFields(SavedConnectionsTable& table, const ListOptions& o, bool isNew, ListConsole& console)
{
    if (auto d = o.value(isNew ? "--descr" : "--new-descr"))
        table.setFieldText(kDescr, *d);
    // A new row's numbers start at 0, as the window's do.
    for (const ColumnOption& c : kColumnOptions) {
        const std::string_view column = Schema::name(c.column);
        const auto value = o.value(c.option);
        if (value && isNumeric(c))
            table.setFieldInt(column, wholeNumber(c.option, *value));
        else if (value)
            table.setFieldText(column, *value);
        else if (isNew && isNumeric(c))
            table.setFieldInt(column, 0);
    }
    if (isNew || o.passwordStdin) {
        Secret password;
        readPassword(console.input, o.passwordStdin, console.err, password);
        table.setPassword(std::move(password));
    }
}

// The folder of a new table: init's one argument, or --dir.
std::filesystem::path initFolder(const ListOptions& o)
{
    auto dir = o.value("--dir");
    if (dir && !o.positional.empty())
        throw UsageError("init takes its folder once, as DIR or --dir");
    if (!dir && o.positional.size() != 1)
        throw UsageError("init needs the folder of the new table");
    return dir ? *dir : o.positional.front();
}

// The folder is not made: a mistyped name would leave a table where the
// program never looks. Said about the table, since the index, made first,
// would otherwise be the one reported missing.
void requireFolder(const std::filesystem::path& dir)
{
    if (dir.empty())
        return; // the current folder
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(dir, error).type();
    const std::string table = (dir / Schema::kFileName).string();
    const bool missing = type == std::filesystem::file_type::not_found;
    if (missing || (!error && type != std::filesystem::file_type::directory))
        throw GeneralError({.kind = ErrorKind::Io,
                            .file = table,
                            .step = FileStep::MakeTable,
                            .problem = missing ? Problem::FolderMissing : Problem::NotAFolder,
                            .value = dir.string()});
}

// A stored value as show prints it: on one line, tabs only between values,
// nothing a terminal would act on. The table may have been written by
// another program, which checked nothing.
std::string shown(const std::string& value) { return quorvane::escapeControlCharacters(value); }

// A column's value as show prints it. A number another program wrote that
// is not a number hides no row: it is shown as stored, a warning names its
// row, and `unreadable` makes show fail once every row is listed.
std::string shownValue(const SavedConnectionsTable& table, const ColumnOption& c, int row, ListConsole& console,
                       bool& unreadable)
{
    const std::string_view column = Schema::name(c.column);
    if (!isNumeric(c))
        return shown(table.fieldText(column));
    try {
        return std::to_string(table.fieldInt(column));
    } catch (const DatabaseError& e) {
        const std::string reason = errorClause(e.failure());
        console.err << "quorvane-list: row " << row + 1 << " (\"" << shown(table.fieldText(kDescr)) << "\"), column \""
                    << column << "\": " << reason << "; shown as stored.\n";
        unreadable = true;
        return shown(table.fieldText(column));
    }
}

int dispatch(const ListOptions& o, ListConsole& console)
{
    if (o.command == "init")
        return initCommand(o, console);
    if (o.command == "show")
        return showCommand(o, console);
    if (o.command == "add")
        return addCommand(o, console);
    if (o.command == "set")
        return setCommand(o, console);
    if (o.command == "remove")
        return removeCommand(o, console);
    throw UsageError("unknown command " + o.command);
}

} // namespace

int initCommand(const ListOptions& o, ListConsole&)
{
    o.allowOnly({"--dir"}, false, 1);
    std::filesystem::path dir = initFolder(o);
    if (o.ifMissing && std::filesystem::exists(dir / Schema::kFileName))
        return 0;
    requireFolder(dir);
    quorvane::TableFactory::createEmpty(dir.string());
    return 0;
}

int showCommand(const ListOptions& o, ListConsole& console)
{
    o.allowOnly({"--dir"}, false);
    SavedConnectionsTable table;
    openTable(table, o, true);
    // Damaged records are left out of the rows; said once, and show fails
    // once every row is listed.
    const std::optional<Failure> leftOut = table.recordsLeftOut();
    if (leftOut)
        console.err << "quorvane-list: " << errorText(*leftOut) << '\n';
    bool unreadable = leftOut.has_value();
    for (int i = 0; i < table.presentedCount(); ++i) {
        table.moveTo(i);
        // Whole before it is printed: a warning goes out before its row.
        std::string line = shown(table.fieldText(kDescr));
        for (const ColumnOption& c : kColumnOptions)
            line += '\t' + shownValue(table, c, i, console, unreadable);
        console.out << line << '\n';
    }
    return unreadable ? 1 : 0;
}

int addCommand(const ListOptions& o, ListConsole& console)
{
    o.allowOnly(withColumnOptions({"--dir", "--descr"}), true);
    if (!o.value("--descr"))
        throw UsageError("add needs --descr");
    requireNoControlCharacters(o, textOptions("--descr"));
    requireDescriptionCharacters(o, "--descr");
    SavedConnectionsTable table;
    openTable(table, o, false);
    table.append();
    applyFields(table, o, true, console);
    table.post();
    return 0;
}

int setCommand(const ListOptions& o, ListConsole& console)
{
    o.allowOnly(withColumnOptions({"--dir", "--descr", "--new-descr"}), true);
    auto descr = o.value("--descr");
    if (!descr)
        throw UsageError("set needs --descr");
    requireNoControlCharacters(o, textOptions("--new-descr"));
    requireDescriptionCharacters(o, "--new-descr");
    SavedConnectionsTable table;
    openTable(table, o, false);
    findExactly(table, *descr);
    table.edit();
    applyFields(table, o, false, console);
    table.post();
    return 0;
}

int removeCommand(const ListOptions& o, ListConsole&)
{
    o.allowOnly({"--dir", "--descr"}, false);
    auto descr = o.value("--descr");
    if (!descr)
        throw UsageError("remove needs --descr");
    SavedConnectionsTable table;
    openTable(table, o, false);
    findExactly(table, *descr);
    table.remove();
    return 0;
}

int runQuorvaneList(const std::vector<std::string>& args, ListConsole& console)
{
    try {
        const ListOptions o = parseListOptions(args);
        if (o.help) {
            console.out << kUsage;
            return 0;
        }
        if (o.version) {
            console.out << "quorvane-list " << quorvane::kVersion << '\n';
            return 0;
        }
        return dispatch(o, console);
    } catch (const UsageError& e) {
        console.err << "quorvane-list: " << e.what() << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        console.err << "quorvane-list: " << e.what() << '\n';
        return 1;
    }
}

} // namespace quorvane::cli
