#pragma once

#include "SqlServerMessage.h"
#include "TdsByteWriter.h"
#include "TdsColumn.h"
#include "TdsDateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvane::test {

// Builds the token stream of one server reply. It keeps track of the DONE
// tokens it wrote so that finish() can leave exactly one final DONE, with
// DONE_MORE on all earlier ones, as SQL Server ends a reply.
class TdsTokenWriter {
public:
    // monostate is NULL; a string is the text of a character column and the
    // raw bytes of a binary or uniqueidentifier one.
    using Value = std::variant<std::monostate, std::string, std::int32_t, std::int64_t, bool, TdsNumeric, TdsDateTime>;

    static constexpr std::uint16_t kDoneMore = 0x0001;
    static constexpr std::uint16_t kDoneError = 0x0002;
    static constexpr std::uint16_t kDoneCount = 0x0010;
    static constexpr std::uint16_t kDoneAttention = 0x0020;

    static constexpr std::uint16_t kCommandSelect = 0x00C1;
    static constexpr std::uint16_t kCommandExecute = 0x00E0;

    // `tdsVersion` is the negotiated one (e.g. 0x74000004): before 7.2 some
    // fields are narrower.
    TdsTokenWriter(std::uint32_t tdsVersion, std::string serverName);

    void envChange(std::uint8_t type, const std::string& newValue, const std::string& oldValue);
    void envChangeCollation(const std::string& newCollation);
    void message(const SqlServerMessage& message);
    // Messages that have an Italian wording go out in Italian from now on
    // (the session's language is Italiano).
    void setItalian(bool italian) { italian_ = italian; }
    void loginAck(std::uint32_t tdsVersion, const std::string& programName, std::uint32_t programVersion);
    void columns(const std::vector<TdsColumn>& columns);
    // One ROW for the columns last described.
    void row(const std::vector<Value>& values);
    void returnStatus(std::int32_t status);
    void done(std::uint16_t status, std::uint16_t command, std::uint64_t rows);
    void doneInProc(std::uint16_t status, std::uint16_t command, std::uint64_t rows);
    void doneProc(std::uint16_t status, std::uint16_t command, std::uint64_t rows);

    // Makes the last DONE final, adding a plain DONE if anything followed it,
    // and hands over the stream.
    std::string finish();
    // Hands over the tokens written so far, for TdsPacketChannel::sendPart,
    // and goes on with an empty stream. Only before any DONE.
    std::string takeSoFar();

    // The collation SQL Server reports for SQL_Latin1_General_CP1_CI_AS.
    static std::string defaultCollation();

private:
    void doneToken(std::uint8_t token, std::uint16_t status, std::uint16_t command, std::uint64_t rows);
    void collation();
    void value(const TdsColumn& column, const Value& value);
    void fixedValue(const TdsColumn& column, const Value& value);
    void textValue(const TdsColumn& column, const Value& value);
    bool tds72() const { return tdsVersion_ >= 0x72000000; }

    std::uint32_t tdsVersion_;
    std::string serverName_;
    TdsByteWriter out_;
    std::vector<TdsColumn> columns_;
    std::optional<std::size_t> lastDoneStatusAt_;
    std::uint16_t lastDoneStatus_ = 0;
    bool doneIsLast_ = false;
    bool italian_ = false;
};

} // namespace quorvane::test
