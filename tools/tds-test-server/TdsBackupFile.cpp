#include "TdsBackupFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace quorvane::test {
namespace {

const std::string kHeader = "Quorvane TDS test server backup media\n";
const std::string kSealLabel = "seal: ";

// FNV-1a: enough to notice any changed byte; no security is asked of it.
std::string sealOf(const std::string& text)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

// Names may hold any character, line ends included: they travel as hex.
std::string hex(const std::string& bytes)
{
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

long long millisecondsOf(std::chrono::system_clock::time_point when)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

std::chrono::system_clock::time_point timeOf(long long milliseconds)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
}

const char* modelName(TdsRecoveryModel model)
{
    return model == TdsRecoveryModel::Simple       ? "SIMPLE"
           : model == TdsRecoveryModel::BulkLogged ? "BULK-LOGGED"
                                                   : "FULL";
}

TdsRecoveryModel modelNamed(const std::string& name)
{
    return name == "SIMPLE"        ? TdsRecoveryModel::Simple
           : name == "BULK-LOGGED" ? TdsRecoveryModel::BulkLogged
                                   : TdsRecoveryModel::Full;
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }

std::string setText(const TdsBackupSet& set)
{
    std::ostringstream out;
    out << "set " << set.position << " of database '" << set.database << "'\n"
        << "name: " << hex(set.database) << "\n"
        << "database id: " << set.databaseId << "\ntype: " << set.type << "\n"
        << "first lsn: " << set.firstLsn << "\nlast lsn: " << set.lastLsn << "\n"
        << "checkpoint lsn: " << set.checkpointLsn << "\ndatabase backup lsn: " << set.databaseBackupLsn << "\n"
        << "differential base lsn: " << set.differentialBaseLsn.value_or(0) << "\n"
        << "begins log chain: " << yesNo(set.beginsLogChain) << "\n"
        << "started: " << millisecondsOf(set.started) << "\nfinished: " << millisecondsOf(set.finished) << "\n"
        << "checksums: " << yesNo(set.checksums) << "\ncompressed: " << yesNo(set.compressed) << "\n"
        << "copy-only: " << yesNo(set.copyOnly) << "\nsnapshot: " << yesNo(set.snapshot) << "\n"
        << "recovery model: " << modelName(set.recoveryModel) << "\npages: " << set.pages << "\n"
        << "media set: " << set.mediaSetId << "\nuser: " << hex(set.userName) << "\n"
        << "force offline: " << yesNo(set.forceOffline) << "\ndamaged database: " << yesNo(set.damagedDatabase) << "\n";
    for (std::size_t i = 0; i < set.files.size(); ++i) {
        const TdsDatabaseFile& file = set.files[i];
        out << "file " << i << ": " << file.type << " " << file.pages << " " << hex(file.logicalName) << " "
            << hex(file.physicalName) << "\n";
    }
    return out.str();
}

TdsBackupSet setFrom(const std::map<std::string, std::string>& fields)
{
    auto field = [&](const char* key) {
        auto found = fields.find(key);
        if (found == fields.end())
            throw std::invalid_argument(key);
        return found->second;
    };
    TdsBackupSet set;
    set.database = unhex(field("name"));
    set.databaseId = std::stoi(field("database id"));
    set.type = field("type").at(0);
    set.firstLsn = std::stoull(field("first lsn"));
    set.lastLsn = std::stoull(field("last lsn"));
    set.checkpointLsn = std::stoull(field("checkpoint lsn"));
    set.databaseBackupLsn = std::stoull(field("database backup lsn"));
    if (TdsLsn base = std::stoull(field("differential base lsn")); base != 0)
        set.differentialBaseLsn = base;
    set.beginsLogChain = field("begins log chain") == "yes";
    set.started = timeOf(std::stoll(field("started")));
    set.finished = timeOf(std::stoll(field("finished")));
    set.checksums = field("checksums") == "yes";
    set.compressed = field("compressed") == "yes";
    set.copyOnly = field("copy-only") == "yes";
    set.snapshot = field("snapshot") == "yes";
    set.recoveryModel = modelNamed(field("recovery model"));
    set.pages = std::stoull(field("pages"));
    set.mediaSetId = std::stoi(field("media set"));
    set.userName = unhex(field("user"));
    set.forceOffline = field("force offline") == "yes";
    set.damagedDatabase = field("damaged database") == "yes";
    for (std::size_t i = 0; fields.count("file " + std::to_string(i)) != 0; ++i) {
        std::istringstream file(fields.at("file " + std::to_string(i)));
        TdsDatabaseFile read;
        std::string logical;
        std::string physical;
        file >> read.type >> read.pages >> logical >> physical;
        read.logicalName = unhex(logical);
        read.physicalName = unhex(physical);
        set.files.push_back(read);
    }
    return set;
}

// The sets are the blocks that start with "set N of database"; the seal must
// be the content's own and the last thing in the file.
TdsBackupFile::Reading parse(const std::string& text)
{
    TdsBackupFile::Reading reading;
    if (text.compare(0, kHeader.size(), kHeader) != 0)
        return reading;
    reading.condition = TdsBackupFile::Condition::Damaged;
    const std::size_t sealAt = text.rfind(kSealLabel);
    if (sealAt == std::string::npos)
        return reading;
    const std::string content = text.substr(0, sealAt);
    std::istringstream lines(content.substr(kHeader.size()));
    std::map<std::string, std::string> fields;
    std::string line;
    try {
        while (std::getline(lines, line)) {
            if (line.rfind("set ", 0) == 0) {
                if (!fields.empty())
                    reading.sets.push_back(setFrom(fields));
                fields.clear();
                fields["position"] = line.substr(4, line.find(' ', 4) - 4);
                continue;
            }
            const std::size_t colon = line.find(": ");
            if (colon != std::string::npos)
                fields[line.substr(0, colon)] = line.substr(colon + 2);
        }
        if (!fields.empty())
            reading.sets.push_back(setFrom(fields));
    } catch (const std::exception&) {
        return reading;
    }
    for (std::size_t i = 0; i < reading.sets.size(); ++i)
        reading.sets[i].position = static_cast<std::int32_t>(i) + 1;
    if (!reading.sets.empty() && text.substr(sealAt) == kSealLabel + sealOf(content) + "\n")
        reading.condition = TdsBackupFile::Condition::Intact;
    return reading;
}

} // namespace

// Windows tells a missing file (2) from a missing folder (3).
int TdsBackupFile::windowsErrorFor(int error, const std::string& path)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        return 5;
    if (error == ENOSPC)
        return 112;
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const bool folderThere = folder.empty() || std::filesystem::is_directory(folder, ignored);
    return folderThere ? 2 : 3;
}

std::string TdsBackupFile::text(const std::vector<TdsBackupSet>& sets, bool damaged)
{
    std::string content = kHeader;
    for (const TdsBackupSet& set : sets)
        content += setText(set);
    std::string seal = sealOf(content);
    if (damaged)
        seal[0] = seal[0] == '0' ? '1' : '0';
    return content + kSealLabel + seal + "\n";
}

TdsBackupFile::Reading TdsBackupFile::read(const std::string& path)
{
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Reading missing;
        missing.windowsError = windowsErrorFor(errno, path);
        return missing;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

} // namespace quorvane::test
