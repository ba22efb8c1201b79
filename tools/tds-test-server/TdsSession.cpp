#include "TdsSession.h"

#include "SqlServerMessages.h"
#include "TdsAttentionReceived.h"
#include "TdsBatchExecutor.h"
#include "TdsByteReader.h"
#include "TdsConnectionClosed.h"
#include "TdsLanguages.h"
#include "TdsLogin7.h"
#include "TdsNames.h"
#include "TdsPrelogin.h"
#include "TdsProtocolError.h"
#include "TdsSessionKilled.h"
#include "TdsTokenWriter.h"
#include "Ucs2Text.h"

#include <algorithm>

namespace quorvane::test {
namespace {

constexpr std::uint8_t kEnvDatabase = 1;
constexpr std::uint8_t kEnvLanguage = 2;
constexpr std::uint8_t kEnvPacketSize = 4;
constexpr std::uint32_t kDefaultPacketSize = 4096;
// SQL Server 2019 RTM: 15.0.2000.
constexpr std::uint32_t kProgramVersion = 0x0F0007D0;

// The highest version both sides speak; LOGINACK names it.
std::uint32_t negotiatedVersion(std::uint32_t client)
{
    static constexpr std::uint32_t kKnown[] = {0x74000004, 0x730B0003, 0x730A0003, 0x72090002, 0x71000001};
    for (std::uint32_t version : kKnown)
        if (client >= version)
            return version;
    return kKnown[std::size(kKnown) - 1];
}

std::uint32_t negotiatedPacketSize(std::uint32_t requested)
{
    return requested == 0 ? kDefaultPacketSize : std::clamp<std::uint32_t>(requested, 512, 32767);
}

} // namespace

TdsSession::TdsSession(int fd, std::uint16_t spid, TdsServerState& state) : channel_(fd, spid), state_(state) {}

void TdsSession::run() noexcept
{
    try {
        converse();
    } catch (const TdsConnectionClosed&) {
        // The client left or the server dropped it: nothing to answer.
    } catch (const std::exception&) {
        // A malformed stream: SQL Server hangs up on those too.
    }
    state_.leaveSession(channel_.spid());
}

void TdsSession::converse()
{
    if (state_.faults().silentLogin)
        return ignoreUntilClosed();
    TdsMessage first = handshake();
    if (first.type != TdsMessage::kLogin7)
        throw TdsProtocolError("expected LOGIN7");
    TdsLogin7 request = TdsLogin7::parse(first.payload);
    if (!login(request))
        return;
    if (state_.faults().dropAfterLogin)
        return;
    serve();
}

// A server that took the connection and hangs: whatever comes is read and
// left unanswered until the client gives up or the server drops it.
void TdsSession::ignoreUntilClosed()
{
    for (;;)
        channel_.read();
}

// PRELOGIN is optional before LOGIN7; answer it if it comes. When both
// sides encrypt, the TLS handshake follows and the login arrives through it;
// encryption then stays on, unless only the login was to be encrypted.
TdsMessage TdsSession::handshake()
{
    if (state_.strictEncryption()) {
        // TDS 8.0 takes nothing in clear: a client that starts with a
        // PRELOGIN packet is one that cannot speak it.
        if (!channel_.startsWithTls())
            throw TdsConnectionClosed();
        channel_.startTlsFirst(state_.tlsContext());
        loginEncryption_ = TdsLoginEncryption::Whole;
        TdsMessage prelogin = channel_.read();
        if (prelogin.type != TdsMessage::kPrelogin)
            return prelogin;
        channel_.send(TdsMessage::kTabularResult, TdsPrelogin::reply(TdsPrelogin::kEncryptOn));
        return channel_.read();
    }
    TdsMessage message = channel_.read();
    if (message.type != TdsMessage::kPrelogin)
        return message;
    const std::uint8_t requested = TdsPrelogin::requestedEncryption(message.payload);
    const std::uint8_t answer = TdsPrelogin::answer(requested, state_.encryption());
    channel_.send(TdsMessage::kTabularResult, TdsPrelogin::reply(answer));
    if (answer == TdsPrelogin::kEncryptNotSup)
        return channel_.read();
    // A client that cannot encrypt has nothing to say to a forcing server.
    if (requested == TdsPrelogin::kEncryptNotSup)
        throw TdsConnectionClosed();
    channel_.startTls(state_.tlsContext());
    TdsMessage login = channel_.read();
    if (answer == TdsPrelogin::kEncryptOff) {
        channel_.stopTls();
        loginEncryption_ = TdsLoginEncryption::LoginOnly;
    } else {
        loginEncryption_ = TdsLoginEncryption::Whole;
    }
    return login;
}

// The checks in SQL Server's order: the password, whether it must be
// changed first, then the database the login asks for (or its default one):
// it must exist, be online, let the login in, and not be held by another
// session in single-user mode.
bool TdsSession::login(const TdsLogin7& request)
{
    session_.tdsVersion = negotiatedVersion(request.tdsVersion);
    std::optional<TdsLogin> account = state_.acceptedLogin(request.user, request.password);
    if (!account) {
        refuse(request, SqlServerMessages::loginFailed(request.user));
        return false;
    }
    if (account->mustChangePassword) {
        refuse(request, SqlServerMessages::of(18488, {request.user}));
        return false;
    }
    session_.login = account->user;
    session_.sysadmin = account->sysadmin;
    if (std::optional<SqlServerMessage> refusal = databaseRefusal(request, *account)) {
        refuse(request, *refusal);
        return false;
    }
    state_.enterSession(channel_.spid(), session_.database);
    // Recorded first: once the client holds the acknowledgement, tests may look.
    state_.recordLogin(request.user, true, loginEncryption_);
    acknowledge(request, *account);
    return true;
}

std::optional<SqlServerMessage> TdsSession::databaseRefusal(const TdsLogin7& request, const TdsLogin& account)
{
    const bool asked = !request.database.empty();
    const std::string wanted = asked ? request.database : account.defaultDatabase;
    const SqlServerMessage cannotOpen =
        asked ? SqlServerMessages::cannotOpenLoginDatabase(wanted) : SqlServerMessages::of(4064);
    std::optional<TdsCatalogDatabase> database = state_.findDatabase(wanted);
    // master is always there, listed or not.
    if (!database && TdsNames::same(wanted, "master")) {
        session_.database = "master";
        return std::nullopt;
    }
    if (!database || !state_.hasAccess(session_, *database))
        return cannotOpen;
    if (database->singleUser && state_.databaseInUse(database->name, channel_.spid()))
        return SqlServerMessages::of(924, {database->name});
    session_.database = database->name;
    return std::nullopt;
}

// SQL Server answers a failed login with the error and a DONE, then closes.
void TdsSession::refuse(const TdsLogin7& request, const SqlServerMessage& reason)
{
    state_.recordLogin(request.user, false);
    TdsTokenWriter reply(session_.tdsVersion, state_.serverName());
    reply.message(reason);
    // 18488 is itself the login's failure; the others are followed by it.
    if (reason.number != 18456 && reason.number != 18488)
        reply.message(SqlServerMessages::loginFailed(request.user));
    reply.done(TdsTokenWriter::kDoneError, 0, 0);
    channel_.send(TdsMessage::kTabularResult, reply.finish());
}

// The order SQL Server uses: database, its 5701, collation, language, its
// 5703, LOGINACK, packet size, DONE. The language is the one the login asks
// for, else the login's default; one the server lacks gets 4015 and the
// default.
void TdsSession::acknowledge(const TdsLogin7& request, const TdsLogin& account)
{
    std::uint32_t packetSize = negotiatedPacketSize(request.packetSize);
    std::string requested = std::to_string(request.packetSize == 0 ? kDefaultPacketSize : request.packetSize);
    TdsTokenWriter reply(session_.tdsVersion, state_.serverName());
    std::optional<std::string> language =
        TdsLanguages::named(request.language.empty() ? account.defaultLanguage : request.language);
    session_.language = language.value_or(TdsLanguages::kDefault);
    reply.setItalian(TdsLanguages::italian(session_.language));
    reply.envChange(kEnvDatabase, session_.database, "master");
    reply.message(SqlServerMessages::changedDatabase(session_.database));
    reply.envChangeCollation(TdsTokenWriter::defaultCollation());
    if (!language)
        reply.message(SqlServerMessages::of(4015, {request.language, TdsLanguages::kDefault}));
    reply.envChange(kEnvLanguage, session_.language, "");
    reply.message(SqlServerMessages::changedLanguage(session_.language));
    reply.loginAck(session_.tdsVersion, "Microsoft SQL Server", kProgramVersion);
    reply.envChange(kEnvPacketSize, std::to_string(packetSize), requested);
    channel_.send(TdsMessage::kTabularResult, reply.finish());
    channel_.setPacketSize(packetSize);
}

void TdsSession::serve()
{
    for (;;) {
        TdsMessage message = channel_.read();
        if (message.type == TdsMessage::kSqlBatch)
            answerBatch(message);
        else if (message.type == TdsMessage::kAttention)
            answerAttention();
        else
            throw TdsProtocolError("only SQL batches are served");
    }
}

// From TDS 7.2 on a batch starts with ALL_HEADERS, whose first DWORD is its
// own total length.
std::u16string TdsSession::batchText(const std::string& payload) const
{
    std::string_view text = payload;
    if (session_.tdsVersion >= 0x72000000) {
        TdsByteReader reader(payload);
        std::uint32_t headers = reader.u32();
        if (headers < 4 || headers > payload.size())
            throw TdsProtocolError("bad ALL_HEADERS length");
        text.remove_prefix(headers);
    }
    if (text.size() % 2 != 0)
        throw TdsProtocolError("batch text with an odd number of bytes");
    return ucs2FromBytes(text);
}

void TdsSession::answerBatch(const TdsMessage& message)
{
    std::u16string text = batchText(message.payload);
    state_.recordBatch(ucs2ToUtf8(text));
    if (state_.faults().silentAfterLogin)
        return;
    if (state_.killed(channel_.spid()))
        throw TdsConnectionClosed();
    std::string reply;
    try {
        reply = TdsBatchExecutor(state_, channel_, session_).run(text);
    } catch (const TdsAttentionReceived& attention) {
        // A request stopped before it said anything ends with the
        // acknowledgment alone.
        if (!attention.messages.empty())
            endCancelledReply(attention.messages);
        return answerAttention();
    } catch (const TdsSessionKilled&) {
        endCancelledReply({SqlServerMessages::of(596)});
        throw TdsConnectionClosed();
    }
    channel_.send(TdsMessage::kTabularResult, reply);
}

// The reply of the stopped request ends as any failed one does, with its own
// end-of-message: a client reading message by message sees it complete
// before the acknowledgment, which comes on its own.
void TdsSession::endCancelledReply(const std::vector<SqlServerMessage>& messages)
{
    TdsTokenWriter reply(session_.tdsVersion, state_.serverName());
    reply.setItalian(TdsLanguages::italian(session_.language));
    for (const SqlServerMessage& message : messages)
        reply.message(message);
    reply.done(TdsTokenWriter::kDoneError, 0, 0);
    channel_.send(TdsMessage::kTabularResult, reply.finish());
}

// SQL Server acknowledges a cancel with a message of its own holding a lone
// DONE with the attention flag, whether a request was running or not.
void TdsSession::answerAttention()
{
    state_.recordAttention();
    if (state_.faults().silentAfterLogin)
        return;
    TdsTokenWriter reply(session_.tdsVersion, state_.serverName());
    reply.done(TdsTokenWriter::kDoneAttention, 0, 0);
    channel_.send(TdsMessage::kTabularResult, reply.finish());
}

} // namespace quorvane::test
