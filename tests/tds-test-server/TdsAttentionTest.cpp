#include "RawTdsClient.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

constexpr int kDoneError = 0x0002;
constexpr int kDoneAttention = 0x0020;
constexpr std::uint8_t kTabularResult = 0x04;

// Message texts travel as UCS-2, little-endian.
std::string ucs2(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The acknowledgment of a cancel: a message holding nothing but one final
// DONE (13 bytes under TDS 7.4) with the attention flag.
void expectAcknowledgment(const RawTdsClient::Message& message)
{
    EXPECT_EQ(message.type, kTabularResult);
    EXPECT_EQ(message.payload.size(), 13u);
    EXPECT_EQ(RawTdsClient::lastDoneStatus(message.payload), kDoneAttention);
}

// What an independent client sees, message by message, when it cancels a
// backup whose progress it is already reading: the backup's reply ends (its
// errors, a final DONE with the error flag, end of message), then the
// acknowledgment arrives alone, and the connection serves the next batch.
TEST(TdsAttentionTest, CancelEndsTheStreamedReplyThenAcknowledgesInAMessageOfItsOwn)
{
    TempDir dir;
    TdsTestServer server;
    server.setBackupDelay(std::chrono::minutes(1));
    RawTdsClient client(server.port(), "sa", "secret");
    client.sendBatch("BACKUP DATABASE master TO DISK = N'" + dir.file("cancelled.bak") + "' WITH STATS = 1");

    RawTdsClient::Packet progress = client.readPacket();
    ASSERT_FALSE(progress.endsMessage);
    client.sendAttention();

    RawTdsClient::Message rest = client.readMessage();
    std::string reply = progress.payload + rest.payload;
    EXPECT_NE(reply.find(ucs2("The backup or restore was aborted.")), std::string::npos);
    EXPECT_EQ(RawTdsClient::lastDoneStatus(reply), kDoneError);
    expectAcknowledgment(client.readMessage());
    EXPECT_FALSE(std::filesystem::exists(dir.file("cancelled.bak")));

    client.sendBatch("exec sp_databases");
    EXPECT_EQ(client.readMessage().type, kTabularResult);
    EXPECT_EQ(server.attentionsReceived(), 1u);
}

TEST(TdsAttentionTest, CancelWhileIdleIsAcknowledgedAlone)
{
    TdsTestServer server;
    RawTdsClient client(server.port(), "sa", "secret");

    client.sendAttention();

    expectAcknowledgment(client.readMessage());
    EXPECT_EQ(server.attentionsReceived(), 1u);
}

// A listing the server is still working on has sent nothing yet: the
// acknowledgment is the whole answer, and the connection lists again.
TEST(TdsAttentionTest, CancelOfASlowListingIsAcknowledgedAlone)
{
    TdsTestServer server;
    server.setListingDelay(std::chrono::minutes(1));
    RawTdsClient client(server.port(), "sa", "secret");
    client.sendBatch("exec sp_databases");
    ASSERT_TRUE(server.waitForBatches(1, std::chrono::seconds(20)));

    client.sendAttention();

    expectAcknowledgment(client.readMessage());
    EXPECT_EQ(server.attentionsReceived(), 1u);
    server.setListingDelay(std::chrono::milliseconds(0));
    client.sendBatch("exec sp_databases");
    EXPECT_NE(client.readMessage().payload.find(ucs2("tempdb")), std::string::npos);
}

} // namespace
} // namespace quorvane::test
