// The unattended command line's one table of options: reading a job from
// the words, writing it back as the words that run it, and the help, the
// manual page and the completion that document the same options.

#include "jobs/JobCommandLine.h"

#include "errors/DatabaseError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

std::vector<std::string> optionNames()
{
    std::vector<std::string> names;
    for (const JobOption& option : jobOptions())
        names.emplace_back(option.name);
    return names;
}

// The options of a backup, the only job a schedule runs.
std::vector<std::string> backupOptionNames()
{
    std::vector<std::string> names;
    for (const JobOption& option : jobOptions())
        if (option.of == OptionOf::Backup)
            names.emplace_back(option.name);
    return names;
}

BackupOptions optionsOf(std::vector<std::string> words)
{
    words.insert(words.begin(), {"Produzione", "Vendite", "v.bak"});
    return backupJobOf(words).options;
}

TEST(JobCommandLine, ReadsTheThreeArgumentsAndTheOptionsAndIgnoresOtherWords)
{
    const BackupJob one = backupJobOf({"Produzione", "Vendite", "D:\\{database}.bak"});
    EXPECT_EQ(one.description, "Produzione");
    EXPECT_EQ(one.database, "Vendite");
    EXPECT_EQ(one.file, "D:\\{database}.bak");
    EXPECT_EQ(one.naming, FileNaming::Template);
    EXPECT_EQ(one.kind, BackupKind::Full);
    EXPECT_FALSE(one.options.any());
    EXPECT_TRUE(backupJobOf({"Produzione", "--all-databases", "x.bak"}).everyDatabase());

    EXPECT_FALSE(optionsOf({}).any());
    EXPECT_FALSE(optionsOf({"ignored", "too"}).any());
    const BackupOptions all = optionsOf({"--compress", "x", "--verify", "--copy-only", "--verify"});
    EXPECT_TRUE(all.verify);
    EXPECT_TRUE(all.copyOnly);
    EXPECT_TRUE(all.compress);
    const BackupOptions copyOnly = optionsOf({"--copy-only"});
    EXPECT_FALSE(copyOnly.verify);
    EXPECT_TRUE(copyOnly.copyOnly);
    EXPECT_FALSE(copyOnly.compress);
}

TEST(JobCommandLine, IgnoresEveryOtherWordAsBefore)
{
    for (const std::string word : {"--verfy", "-v", "--VERIFY", "--all-databases", "extra"}) {
        const BackupOptions options = optionsOf({word});
        EXPECT_FALSE(options.verify || options.copyOnly || options.compress) << word;
    }
}

struct RoundTrip {
    const char* name;
    BackupJob job;
    std::vector<std::string> words;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class JobWrittenBack : public testing::TestWithParam<RoundTrip> {};

// What a job is written as is the command line that runs it, and reads back
// as the same job: for each option alone, all of them, every database, and
// arguments a shell would have to quote.
TEST_P(JobWrittenBack, IsTheCommandLineThatReadsBackAsTheSameJob)
{
    const RoundTrip& c = GetParam();
    EXPECT_EQ(commandLineOf(c.job), c.words);
    EXPECT_EQ(backupJobOf(commandLineOf(c.job)), c.job);
}

BackupJob jobWith(BackupOptions options, std::optional<std::string> database = "Vendite")
{
    return {
        .description = "Produzione", .database = std::move(database), .file = "/b/{database}.bak", .options = options};
}

INSTANTIATE_TEST_SUITE_P(
    Options, JobWrittenBack,
    testing::Values(
        RoundTrip{"Plain", jobWith({}), {"Produzione", "Vendite", "/b/{database}.bak"}},
        RoundTrip{"Verify", jobWith({.verify = true}), {"Produzione", "Vendite", "/b/{database}.bak", "--verify"}},
        RoundTrip{
            "CopyOnly", jobWith({.copyOnly = true}), {"Produzione", "Vendite", "/b/{database}.bak", "--copy-only"}},
        RoundTrip{
            "Compress", jobWith({.compress = true}), {"Produzione", "Vendite", "/b/{database}.bak", "--compress"}},
        RoundTrip{"AllOptionsInTheTablesOrder",
                  jobWith({.verify = true, .copyOnly = true, .compress = true}),
                  {"Produzione", "Vendite", "/b/{database}.bak", "--verify", "--copy-only", "--compress"}},
        RoundTrip{"KeepDays",
                  [] {
                      BackupJob job = jobWith({.verify = true});
                      job.keepDays = 14;
                      return job;
                  }(),
                  {"Produzione", "Vendite", "/b/{database}.bak", "--verify", "--keep-days", "14"}},
        RoundTrip{"EveryDatabase",
                  jobWith({.verify = true}, std::nullopt),
                  {"Produzione", "--all-databases", "/b/{database}.bak", "--verify"}},
        RoundTrip{"WordsAShellWouldQuote",
                  {.description = "Sede * \"Nord\"", .database = "it's [x]", .file = "C:\\My Backups\\{date} a.bak"},
                  {"Sede * \"Nord\"", "it's [x]", "C:\\My Backups\\{date} a.bak"}}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// An option with a value is one row like the others: the table reads the
// word after it, writes it back after the name, and the help names the
// value. A full backup, the default, is written as no option at all.
TEST(JobCommandLine, TheKindIsAnOptionWithAValue)
{
    for (const auto& [kind, word] :
         {std::pair{BackupKind::Full, "full"}, {BackupKind::Differential, "differential"}, {BackupKind::Log, "log"}}) {
        BackupJob job = jobWith({.verify = true});
        job.kind = kind;
        const std::vector<std::string> words = commandLineOf(job);
        EXPECT_EQ(backupJobOf(words), job) << word;
        std::vector<std::string> expected{"Produzione", "Vendite", "/b/{database}.bak"};
        if (kind != BackupKind::Full)
            expected.insert(expected.end(), {"--type", word});
        expected.emplace_back("--verify");
        EXPECT_EQ(words, expected) << word;
        EXPECT_EQ(backupJobOf({"P", "D", "f", "--type", word}).kind, kind) << word;
    }
    EXPECT_EQ(backupJobOf({"P", "D", "f", "--type", "log", "--compress"}).kind, BackupKind::Log);
    EXPECT_EQ(backupJobOf({"P", "D", "f", "--type", "log", "--type", "differential"}).kind, BackupKind::Differential);
    // The value is the next word, whatever it reads; words are compared as
    // typed, like the options' names.
    for (const std::vector<std::string>& refused : {std::vector<std::string>{"P", "D", "f", "--type", "--verify"},
                                                    {"P", "D", "f", "--type"},
                                                    {"P", "D", "f", "--type", "Log"},
                                                    {"P", "D", "f", "--type", "diff"}}) {
        try {
            backupJobOf(refused);
            ADD_FAILURE() << refused.back();
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::InvalidValue);
            EXPECT_EQ(e.failure().problem, Problem::BackupTypeUnknown);
        }
    }
}

TEST(JobCommandLine, FullIfNeededIsAWordAloneOfTheJobItself)
{
    BackupJob job = jobWith({}, std::nullopt);
    job.kind = BackupKind::Log;
    job.fullIfNeeded = true;
    const std::vector<std::string> words = commandLineOf(job);
    EXPECT_EQ(words, (std::vector<std::string>{"Produzione", "--all-databases", "/b/{database}.bak", "--type", "log",
                                               "--full-if-needed"}));
    EXPECT_EQ(backupJobOf(words), job);
    EXPECT_FALSE(backupJobOf({"P", "D", "f", "--type", "log"}).fullIfNeeded);
}

TEST(JobCommandLine, TheDaysToKeepAreAWholeNumberWithinAHundredYears)
{
    auto days = [](const std::string& value) {
        return backupJobOf({"Produzione", "Vendite", "v.bak", "--keep-days", value}).keepDays;
    };
    EXPECT_EQ(days("1"), 1);
    EXPECT_EQ(days("36500"), 36500);
    for (const std::string refused : {"0", "36501", "-1", "+7", "7d", " 7", "1e3", "99999999999", ""}) {
        try {
            days(refused);
            ADD_FAILURE() << "taken: " << refused;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::InvalidValue) << refused;
            EXPECT_EQ(e.failure().problem, Problem::KeepDaysInvalid) << refused;
            EXPECT_EQ(e.failure().value, refused);
        }
    }
    EXPECT_FALSE(backupJobOf({"Produzione", "Vendite", "v.bak"}).keepDays);
}

TEST(JobCommandLine, HelpListsEveryOptionWithItsWordsInOneColumn)
{
    EXPECT_EQ(optionsHelp(),
              "  --type full|differential|log\n"
              "                the kind of backup: full (the default), differential or log\n"
              "  --full-if-needed\n"
              "                where a differential or log backup has no base, take a full one\n"
              "  --verify      take the backup WITH CHECKSUM, then have the server read it back\n"
              "  --copy-only   COPY_ONLY (full or log): leave the base and the log chain as they are\n"
              "  --compress    COMPRESSION, where the server's edition has it\n"
              "  --test-restore\n"
              "                then restore it as a scratch copy, DBCC CHECKDB it, drop it\n"
              "  --keep-days N\n"
              "                then delete the database's backups of this kind in that folder older than N days\n"
              "  --restore     restore DATABASE from FILE's backup instead of backing it up\n"
              "  --replace     let the restore replace a database of that name, its data lost\n"
              "  --from-history\n"
              "                restore the chain of backups of the database FILE names\n"
              "  --stop-at TIME\n"
              "                stop that chain at TIME, YYYY-MM-DD HH:MM[:SS] (server's clock)\n");
}

class RestoreWrittenBack : public testing::TestWithParam<std::pair<RestoreJob, std::vector<std::string>>> {};

// A restore is written as the words that read back as the same restore:
// one file, replacing, the history up to a moment.
TEST_P(RestoreWrittenBack, IsTheCommandLineThatReadsBackAsTheSameRestore)
{
    const auto& [job, words] = GetParam();
    EXPECT_EQ(commandLineOf(job), words);
    EXPECT_EQ(jobOf(words), Job(job));
}

INSTANTIATE_TEST_SUITE_P(
    Restores, RestoreWrittenBack,
    testing::Values(std::pair{RestoreJob{.description = "Produzione", .database = "Copia", .source = "D:\\b\\v.bak"},
                              std::vector<std::string>{"Produzione", "Copia", "D:\\b\\v.bak", "--restore"}},
                    std::pair{
                        RestoreJob{.description = "P", .database = "Vendite", .source = "/b/v.bak", .replace = true},
                        std::vector<std::string>{"P", "Vendite", "/b/v.bak", "--restore", "--replace"}},
                    std::pair{RestoreJob{.description = "P",
                                         .database = "Vendite_ieri",
                                         .source = "Vendite",
                                         .from = RestoreSource::History,
                                         .stopAt = "2026-12-14 10:30"},
                              std::vector<std::string>{"P", "Vendite_ieri", "Vendite", "--restore", "--from-history",
                                                       "--stop-at", "2026-12-14 10:30"}}));

TEST(JobCommandLine, AnOptionOfTheOtherKindOfJobIsRefused)
{
    struct Case {
        std::vector<std::string> words;
        const char* option;
        const char* with;
    };
    for (const Case& c : std::vector<Case>{
             {{"P", "D", "f", "--restore", "--verify"}, "--verify", "--restore"},
             {{"P", "D", "f", "--test-restore", "--restore"}, "--test-restore", "--restore"},
             {{"P", "D", "f", "--restore", "--keep-days", "3"}, "--keep-days", "--restore"},
             {{"P", "D", "f", "--replace"}, "--replace", "a backup"},
             {{"P", "D", "f", "--stop-at", "2026-12-14 10:30"}, "--stop-at", "a backup"},
             {{"P", "--all-databases", "f", "--restore"}, "--all-databases", "--restore"},
         }) {
        try {
            jobOf(c.words);
            ADD_FAILURE() << c.option << " was taken";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.failure().problem, Problem::OptionNotForJob) << c.option;
            EXPECT_EQ(e.failure().name, c.option);
            EXPECT_EQ(e.failure().value, c.with);
        }
    }
    EXPECT_TRUE(std::holds_alternative<RestoreJob>(jobOf({"P", "D", "f", "--restore", "extra", "--replace"})));
    EXPECT_TRUE(backupJobOf({"P", "D", "f", "--test-restore"}).options.testRestore);
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "--copy-only" as mdoc writes it: "\-\-copy\-only" after "Fl ", which
// writes the first dash.
std::string mdocName(const std::string& option)
{
    std::string written;
    for (char c : option.substr(1))
        written += c == '-' ? std::string("\\-") : std::string(1, c);
    return written;
}

std::vector<std::string> matches(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

TEST(JobCommandLine, TheManualPageListsExactlyTheTablesOptions)
{
    const std::string page = fileText(QUORVANE_SOURCE_DIR "/packaging/man/quorvane.1");
    const std::size_t list = page.find("Options of the unattended run:");
    ASSERT_NE(list, std::string::npos);
    const std::string options = page.substr(list, page.find("\n.El\n", list) - list);
    std::vector<std::string> expected;
    for (const std::string& name : optionNames())
        expected.push_back(mdocName(name));
    EXPECT_EQ(matches(options, std::regex(R"(\n\.It Fl (\S+))")), expected);

    // The backups' options in both backup forms of the synopsis, one
    // database and every one; then the restore's form, --restore itself
    // given and the others optional.
    const std::string synopsis = page.substr(0, page.find(".Sh DESCRIPTION"));
    std::vector<std::string> backups;
    std::vector<std::string> restores;
    for (const JobOption& option : jobOptions())
        if (option.of == OptionOf::Backup)
            backups.push_back(mdocName(option.name));
        else if (std::string(option.name) != "--restore")
            restores.push_back(mdocName(option.name));
    std::vector<std::string> forms = backups;
    forms.insert(forms.end(), backups.begin(), backups.end());
    forms.insert(forms.end(), restores.begin(), restores.end());
    EXPECT_EQ(matches(synopsis, std::regex(R"(\n\.Op Fl (\S+))")), forms);
    EXPECT_EQ(matches(synopsis, std::regex(R"(\n\.Fl (\\-restore)\n)")), std::vector<std::string>{"\\-restore"});
}

TEST(JobCommandLine, TheCompletionOffersExactlyTheTablesOptions)
{
    const std::string script = fileText(QUORVANE_SOURCE_DIR "/packaging/bash-completion/quorvane");
    const std::vector<std::string> lists =
        matches(script, std::regex(R"re(\n\s*\*\)\s*\n\s*COMPREPLY=\(\$\(compgen -W "([^"]*)")re"));
    ASSERT_EQ(lists.size(), 1u) << script;
    std::string expected;
    for (const std::string& name : optionNames())
        expected += (expected.empty() ? "" : " ") + name;
    EXPECT_EQ(lists[0], expected);
}

// quorvane-schedule takes the unattended run's backup options after its
// own: its manual page names each, and its completion offers exactly them.
TEST(JobCommandLine, TheSchedulesManualPageAndCompletionKnowTheTablesOptions)
{
    const std::string page = fileText(QUORVANE_SOURCE_DIR "/packaging/man/quorvane-schedule.1");
    for (const std::string& name : backupOptionNames())
        EXPECT_NE(page.find("\n.Fl " + mdocName(name)), std::string::npos) << name;
    const std::string script = fileText(QUORVANE_SOURCE_DIR "/packaging/bash-completion/quorvane-schedule");
    const std::vector<std::string> lists = matches(script, std::regex(R"re(\n\s*local job_options="([^"]*)")re"));
    ASSERT_EQ(lists.size(), 1u) << script;
    std::string expected;
    for (const std::string& name : backupOptionNames())
        expected += (expected.empty() ? "" : " ") + name;
    EXPECT_EQ(lists[0], expected);
}

} // namespace
} // namespace quorvane
