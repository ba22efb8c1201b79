#pragma once

#include "TdsTestServer.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::test {

// The SQL Server edition the test server plays: what it calls itself in
// messages, whether it can compress a backup (Express and Web cannot), and
// the recovery model new databases get.
class TdsEdition {
public:
    // "express", "web", "standard", "enterprise" or "developer"; nothing for
    // any other word.
    static std::optional<TdsEdition> named(std::string_view key);
    static TdsEdition developer();

    // As SERVERPROPERTY('Edition') gives it, e.g. "Express Edition (64-bit)".
    const std::string& name() const { return name_; }
    bool compressesBackups() const { return compresses_; }
    // The model database's recovery model as installed: SIMPLE on Express,
    // FULL on the others.
    TdsRecoveryModel modelRecoveryModel() const;

private:
    TdsEdition(std::string name, bool compresses) : name_(std::move(name)), compresses_(compresses) {}

    std::string name_;
    bool compresses_;
};

} // namespace quorvane::test
